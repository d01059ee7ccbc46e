#include "gameplay/race_state.h"

#include <limits>

#include "config/race_rules.h"
#include "gameplay/checkpoint_system.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

bool RaceState::IsTeamMatch() const {
    return m_raceRules && (m_raceRules->winCondition == GameRules::TeamRace ||
                           m_raceRules->winCondition == GameRules::TeamSectorsCaptured);
}

bool RaceState::OnVehicleFinished(GameVehicleId vehicle, bool local, double time) {
    if (!m_anyoneFinished) m_firstFinisher = vehicle;
    if (m_raceFinishingTime == 0.0 && (local || (m_checkpoints && m_checkpoints->AllFinished())))
        m_raceFinishingTime = time;
    const bool first = !m_anyoneFinished;
    m_anyoneFinished = true;
    return first;
}

namespace {

bool IsCaptureRule(GameRules r) { return r == GameRules::AllSectorsCaptured || r == GameRules::TeamSectorsCaptured; }

// The vehicle with the shortest best lap; 0 when no row has one.
GameVehicleId RaceStateFastestLap(const CheckpointSystem& checkpoints) {
    GameVehicleId best;
    float bestTime = std::numeric_limits<float>::infinity();
    for (const CheckpointComponent& c : checkpoints) {
        if (c.bestLap < 0) continue;
        const float t = checkpoints.GetLapTime(c.checkpoints_crossed, c.bestLap);
        if (t < bestTime) {
            bestTime = t;
            best = c.vehicle;
        }
    }
    return best;
}

}  // namespace

bool RaceState::UpdateResult(double now) {
    if (m_resultDecided) return false;
    const GameRules rule = m_raceRules ? m_raceRules->winCondition : GameRules::MainMenu;
    bool decided = false;
    if (IsCaptureRule(rule) && m_raceFinishingTime == 0.0 && m_scheduledCaptureRaceFinishTime != 0.0 &&
        m_scheduledCaptureRaceFinishTime < now) {
        m_winner = m_owningPlayer;
        m_winnerTeam = m_owningTeam;
        m_winReason = s32(rule);
        decided = m_winner.IsValid();
    } else if (m_raceFinishTime != 0.0 && m_raceFinishTime < now) {
        if (rule == GameRules::TimeTrial) {
            m_winner = m_checkpoints ? RaceStateFastestLap(*m_checkpoints) : GameVehicleId();
            m_winReason = s32(GameRules::TimeTrial);
        } else {
            m_winner = m_checkpoints ? m_checkpoints->GetWinner() : GameVehicleId();
            // The capture rules report the race rule they run on.
            m_winReason = rule == GameRules::TeamSectorsCaptured  ? s32(GameRules::TeamRace)
                          : rule == GameRules::AllSectorsCaptured ? s32(GameRules::FreeForAll)
                                                                  : s32(rule);
        }
        if (m_winner.IsValid() && m_vehicles) m_winnerTeam = m_vehicles->GetTeamId(m_winner);
        // A finished race without a winner is decided as well.
        decided = true;
    }
    m_resultDecided = decided;
    return decided;
}

void RaceState::PreTick(const FrameTimeSample& time, HudManager*, const TVec4<float> (&)[10],
                        ArrayView<const rde::string>) {
    if (!m_raceStarted || m_raceFinishTime != 0.0) return;
    double end = m_raceFinishingTime;
    if (m_scheduledRaceFinishTime != 0.0 && (end == 0.0 || m_scheduledRaceFinishTime < end))
        end = m_scheduledRaceFinishTime;
    if (end != 0.0 && end <= time.time) m_raceFinishTime = time.time;
}

bool RaceState::GetResult(GameVehicleId& winner, s32& winnerTeam, s32& winReason) const {
    winner = m_winner;
    winnerTeam = m_winnerTeam;
    winReason = m_winReason;
    return m_resultDecided;
}

}  // namespace tavik

/*
 * Decides when a race ends and who has won it. OnVehicleFinished starts the finish countdown, and
 * PreTick turns a hold of all sectors, the time limit or that countdown into a finish time.
 * UpdateResult compares the clock with those times and latches the winner, the winning team and
 * the reason, which GetResult hands out. In the time fields 0 stands for "not set", so the tests
 * against 0 decide which ending comes first. Countdown notices for local drivers are posted and
 * taken back along with the sector hold.
 */
#include "gameplay/race_state.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "config/race_rules.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/race_hud_hooks.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

bool RaceState::IsTeamMatch() const {
    return m_raceRules && (m_raceRules->winCondition == GameRules::TeamRace ||
                           m_raceRules->winCondition == GameRules::TeamSectorsCaptured);
}

// Returns true for the first finisher only. The finish countdown starts with the first local
// finisher, or once all have finished; a remote finisher alone does not start it, and later
// finishers do not restart it.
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

// The end of lap `lap` is on record: a best lap whose end is missing has no
// time to compare (a made-up 0 would win).
bool RaceStateLapEndRecorded(const CheckpointSystem& checkpoints, const CheckpointResults& results, s32 lap) {
    const trackposition end = checkpoints.NormaliseAt(s64(lap), 0, 0);
    for (const checkpoint_result& r : results)
        if (r.pos == end) return true;
    return false;
}

// The vehicle with the shortest best lap; 0 when no row has one.
GameVehicleId RaceStateFastestLap(const CheckpointSystem& checkpoints) {
    GameVehicleId best;
    // Starting from infinity lets the first recorded lap win. The strict comparison below keeps
    // the earlier row when two laps are equal.
    float bestTime = std::numeric_limits<float>::infinity();
    for (const CheckpointComponent& c : checkpoints) {
        if (c.bestLap < 0) continue;
        if (!RaceStateLapEndRecorded(checkpoints, c.checkpoints_crossed, c.bestLap)) continue;
        const float t = checkpoints.GetLapTime(c.checkpoints_crossed, c.bestLap);
        if (t < bestTime) {
            bestTime = t;
            best = c.vehicle;
        }
    }
    return best;
}

}  // namespace

// True only on the call that decides the result. From then on the early return keeps the winner
// fixed, whatever the race's fields do later.
bool RaceState::UpdateResult(double now) {
    if (m_resultDecided) return false;
    const GameRules rule = m_raceRules ? m_raceRules->winCondition : GameRules::MainMenu;
    bool decided = false;
    // A capture win needs that nobody has started the finish countdown. The comparison is strict:
    // a hold due at 210 is decided by the first call with a later time.
    if (IsCaptureRule(rule) && m_raceFinishingTime == 0.0 && m_scheduledCaptureRaceFinishTime != 0.0 &&
        m_scheduledCaptureRaceFinishTime < now) {
        m_winner = m_owningPlayer;
        m_winnerTeam = m_owningTeam;
        m_winReason = s32(rule);
        // Without a valid owner the result stays open and a later call tries again.
        decided = m_winner.IsValid();
    } else if (m_raceFinishTime != 0.0 && m_raceFinishTime < now) {
        if (rule == GameRules::TimeTrial) {
            // A time trial goes to the shortest best lap, not to the first car over the line.
            m_winner = m_checkpoints ? RaceStateFastestLap(*m_checkpoints) : GameVehicleId();
            m_winReason = s32(GameRules::TimeTrial);
        } else {
            m_winner = m_checkpoints ? m_checkpoints->GetWinner() : GameVehicleId();
            // The capture rules report the race rule they run on.
            m_winReason = rule == GameRules::TeamSectorsCaptured  ? s32(GameRules::TeamRace)
                          : rule == GameRules::AllSectorsCaptured ? s32(GameRules::FreeForAll)
                                                                  : s32(rule);
        }
        // Without a winner the team keeps its earlier value.
        if (m_winner.IsValid() && m_vehicles) m_winnerTeam = m_vehicles->GetTeamId(m_winner);
        // A finished race without a winner is decided as well.
        decided = true;
    }
    m_resultDecided = decided;
    return decided;
}

// The outputs are written even while the race is undecided, so check the return value before using
// them.
bool RaceState::GetResult(GameVehicleId& winner, s32& winnerTeam, s32& winReason) const {
    winner = m_winner;
    winnerTeam = m_winnerTeam;
    winReason = m_winReason;
    return m_resultDecided;
}

namespace {

constexpr const char* kRaceStateChannel = "GameScene";
constexpr s32 kRaceStateTeamColours = 8;

// (int)(c x 255), low 8 bits; a channel with no such int packs as 0.
u32 RaceStateColourChannel(float c) {
    // The fraction is cut off, so 0.5 gives 127 (7F) and 1.0 gives 255 (FF). Values above 1 wrap
    // instead of clamping: 1.5 gives 382, whose low byte is 126. The negated test also catches
    // NaN, for which the cast would be undefined.
    const double v = double(c) * 255.0;
    if (!(std::fabs(v) < 2147483648.0)) return 0;
    return u32(s32(v)) & 0xFFu;
}

}  // namespace

// Packs x into the top byte and w into the lowest: (1, 0.5, 0, 1) becomes FF7F00FF, the eight
// digits the notice text prints.
u32 PackCaptureColour(const TVec4<float>& c) {
    return RaceStateColourChannel(c.x) << 24 | RaceStateColourChannel(c.y) << 16 | RaceStateColourChannel(c.z) << 8 |
           RaceStateColourChannel(c.w);
}

bool RaceState::IsVehicleFinished(GameVehicleId vehicle) const {
    if (!vehicle.IsValid() || !m_checkpoints || !m_vehicles) return false;
    // The index is checked against the table before the lookup. A vehicle that is gone, or has no
    // checkpoint row, counts as not finished.
    if (!tqVerifyMsg(vehicle.Index() < m_vehicles->Capacity(), "i<base.Size()")) return false;
    const GameVehicle* v = m_vehicles->Find(vehicle);
    if (!v || !v->m_checkpoint.Get().IsValid()) return false;
    return m_checkpoints->IsFinished(v->m_checkpoint.Get());
}

// Ends the race for everyone at once, giving all the time elapsed since the start. The finish
// countdown in PreTick sets only the finish time and leaves the race times alone.
void RaceState::EndRaceAt(double now) {
    m_raceFinishTime = now;
    if (m_checkpoints) m_checkpoints->SetRaceTimeForAll(now - m_raceStartTime);
}

void RaceState::PreTick(const FrameTimeSample& time, RaceHudHooks* hud, const TVec4<float> (&sectorHudColours)[10],
                        ArrayView<const rde::string> teamColourNames) {
    // Once a finish time is set nothing here may move it. The steps below test it again because an
    // earlier step may have ended the race in this same tick, which lets a completed hold come
    // before the time limit.
    if (m_raceFinishTime > 0.0) return;
    const double now = time.time;
    const bool capture = m_raceRules && IsCaptureRule(m_raceRules->winCondition);

    // 1. A team holding every sector.
    if (capture) {
        tqAssertMsg(m_sectorUpgradeSystem, "m_sectorUpgradeSystem");
        if (m_sectorUpgradeSystem) PreTickSectorHold(now, hud, sectorHudColours, teamColourNames);
    }

    // 2. The time limit: in the capture rules the best owner so far is the
    // one credited.
    if (m_raceFinishTime == 0.0 && m_scheduledRaceFinishTime > 0.0 && now >= m_scheduledRaceFinishTime) {
        EndRaceAt(now);
        if (capture) {
            tqAssertMsg(m_sectorUpgradeSystem, "m_sectorUpgradeSystem");
            if (m_sectorUpgradeSystem) {
                m_sectorUpgradeSystem->FinishCapture(now);
                // A hold still running when time is up keeps its credit; the best owner is looked
                // up only when there is none.
                if (!m_owningPlayer.IsValid()) {
                    const SectorUpgradeSystem::Ownership best = m_sectorUpgradeSystem->GetBestSectorOwnership();
                    m_owningPlayer = best.vehicle;
                    m_owningTeam = best.team;
                }
            }
        }
    }

    // 3. The finish countdown, cut short once every local driver is in.
    if (m_raceFinishingTime != 0.0 && m_raceFinishTime == 0.0 && m_raceRules) {
        // Subtracted in double and only then narrowed, so a late clock time loses no precision.
        // With a countdown of 30 a first finish at 100 ends the race at 130 at the latest.
        if (float(now - m_raceFinishingTime) >= float(m_raceRules->finishCountdown)) {
            m_raceFinishTime = now;
        } else if (m_checkpoints && m_checkpoints->AllFinished()) {
            m_raceFinishTime = now;
        } else if (m_players && m_players->m_numLocalPlayers != 0) {
            // IsLocalDriver leaves out AI drivers and those of other machines, so they cannot keep
            // the countdown running. The loop stops at the first local driver still racing.
            bool allIn = true;
            for (u32 i = 0; i < m_players->NumPlayers() && allIn; ++i)
                if (m_players->IsLocalDriver(int(i))) allIn = IsVehicleFinished(m_players->GetVehicle(int(i)));
            if (allIn) m_raceFinishTime = now;
        }
    }
}

// Compares the current sector owners with the hold of the last tick: a broken hold is cleared, the
// same team's hold runs on to its end, and another team's starts a new countdown. PreTick calls it
// only for a capture rule with a sector system present, so the rules and that system are used here
// without a null test.
void RaceState::PreTickSectorHold(double now, RaceHudHooks* hud, const TVec4<float> (&sectorHudColours)[10],
                                  ArrayView<const rde::string> teamColourNames) {
    // Once someone has finished, holds no longer count.
    if (m_firstFinisher.IsValid()) {
        tqAssertMsg(m_raceRules->numLaps > 0, "m_raceRules->numLaps > 0");
        tqAssertMsg(!m_vehicles || m_firstFinisher.Index() < m_vehicles->Capacity(), "i<base.Size()");
        return;
    }

    const SectorUpgradeSystem& sectors = *m_sectorUpgradeSystem;
    // The owner of the first sector sets the team, and the rest must match it: teams 1, 1, 1 are a
    // hold, 1, 1, 0 are not, nor is a sector without an owner. The credit goes to the first
    // sector's vehicle.
    s32 team = -1;
    GameVehicleId credited;
    bool held = true;
    for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors && held; ++s) {
        const SectorUpgradeComponent* owner = sectors.Find(sectors.m_bestSectorTimes[s].ownerSectorComponent);
        if (!owner) {
            held = false;
        } else if (s == 0) {
            team = owner->teamId;
            credited = owner->vehicle;
        } else {
            held = owner->teamId == team;
        }
    }

    if (!held) {
        // Resetting the team to -1 makes a later hold by the same team count as new, with a full
        // countdown. Clearing the scheduled time keeps UpdateResult from awarding the broken hold.
        m_owningPlayer = GameVehicleId();
        m_owningTeam = -1;
        m_scheduledCaptureRaceFinishTime = 0.0;
        RemoveCaptureNotifications(hud);
        return;
    }

    // Only the team is compared, so teammates may take sectors from each other without restarting
    // the countdown, and the vehicle credited at its start stays credited.
    if (team == m_owningTeam) {
        if (m_raceFinishTime == 0.0 && m_scheduledCaptureRaceFinishTime > 0.0 &&
            now >= m_scheduledCaptureRaceFinishTime) {
            EndRaceAt(now);
            m_sectorUpgradeSystem->FinishCapture(now);
        }
        return;
    }

    // A new hold: its countdown starts now.
    m_owningPlayer = credited;
    m_owningTeam = team;
    // A hold starting at 200 with a countdown of 10 wins at 210 if it is not broken.
    m_scheduledCaptureRaceFinishTime = now + double(m_raceRules->sectorCaptureRaceCountdown);
    // Without a HUD the hold still counts; only its notices are left out.
    if (hud) PostCaptureNotifications(*hud, team, sectorHudColours, teamColourNames);
}

void RaceState::PostCaptureNotifications(RaceHudHooks& hud, s32 team, const TVec4<float> (&sectorHudColours)[10],
                                         ArrayView<const rde::string> teamColourNames) {
    if (!m_players) return;
    // Both limits are checked before the team is used as an index below; a team that fails either
    // gets no notice, while its hold goes on.
    const bool named = tqVerifyMsg(team >= 0 && team < s32(teamColourNames.Size()), "ownerTeam < (int)teamNames.Size()");
    const bool coloured = tqVerifyMsg(team >= 0 && team < kRaceStateTeamColours,
                                      "ownerTeam < sizeof( ArraySize_( sectorHUDColours.teamColours ).elems )");
    if (!named || !coloured) {
        tqLogWarn(kRaceStateChannel, "Capture notice skipped: team %d has no name or colour", team);
        return;
    }
    // Team colours start at the second entry, so team 0 reads entry 1 and team 7, the highest
    // allowed, entry 8.
    const u32 colour = PackCaptureColour(sectorHudColours[1 + team]);
    const char* name = teamColourNames[u32(team)].c_str();
    u32 hudIdx = 0;
    for (u32 i = 0; i < m_players->NumPlayers(); ++i) {
        if (!m_players->IsLocalDriver(int(i))) continue;
        // The number is taken before the checks, so a skipped driver still uses up a HUD and the
        // drivers after him keep theirs.
        const u32 h = hudIdx++;
        const GameVehicleId vid = m_players->GetVehicle(int(i));
        if (!tqVerifyMsg(vid.IsValid(), "vid")) {
            tqLogWarn(kRaceStateChannel, "Capture notice skipped: local driver %u has no vehicle", i);
            continue;
        }
        if (h >= RaceHudHooks::kMaxLocalHuds) {
            tqLogWarn(kRaceStateChannel, "Capture notice skipped: no HUD %u", h);
            continue;
        }
        // The vehicle table's team comes first, with the player row as a fallback. The row is
        // known to exist because IsLocalDriver accepted it.
        const s32 driverTeam = m_vehicles ? m_vehicles->GetTeamId(vid) : m_players->GetPlayer(int(i))->teamId;
        char text[RaceHudHooks::kNoticeTextSize];
        if (driverTeam == team)
            snprintf(text, sizeof(text),
                     "<span style = \"color: #%.8x;\">%s team</span> Hold All Sectors.<br/>Victory in ", colour, name);
        else
            snprintf(text, sizeof(text),
                     "<span style = \"color: #%.8x;\">%s team</span> Hold All Sectors.<br/>Defeat in ", colour, name);
        // The id is kept so that the notice can be taken back if the hold breaks; 0 means that the
        // HUD accepted none. The notice lasts as long as the hold's countdown.
        m_captureNotifications[h] = hud.AddHighPriorityNotification(
            h, text, float(m_raceRules->sectorCaptureRaceCountdown), m_captureEndsFlashTime, team);
    }
}

void RaceState::RemoveCaptureNotifications(RaceHudHooks* hud) {
    // Without a HUD the ids are kept, so a later call that has one can still remove the notices.
    if (!hud) return;
    for (u32 h = 0; h < RaceHudHooks::kMaxLocalHuds; ++h) {
        if (m_captureNotifications[h] == 0) continue;
        hud->RemoveHighPriorityNotification(h, m_captureNotifications[h]);
        // Cleared after the removal, so the repeated calls made while no team holds all sectors do
        // nothing.
        m_captureNotifications[h] = 0;
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::RaceState);

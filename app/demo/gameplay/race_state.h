#pragma once
// When a race is over and who won it. The gameplay data makes one per race
// scene; the fixed tick drives it.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/basic_string.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

struct RaceRules;
class GameVehicleSystem;
class CheckpointSystem;
class SectorUpgradeSystem;
class PlayerSystem;
class RaceHudHooks;

// A colour as the capture notice's markup writes it: 0xRRGGBBAA, each
// channel (int)(c x 255) cut to its low 8 bits; a channel that is not a
// number (or too large for one) packs as 0.
u32 PackCaptureColour(const TVec4<float>& colour);

class RaceState {
public:
    RaceState(const RaceRules* rules, GameVehicleSystem* vehicles, CheckpointSystem* checkpoints,
              SectorUpgradeSystem* sectorUpgrades, PlayerSystem* players)
        : m_raceRules(rules),
          m_vehicles(vehicles),
          m_checkpoints(checkpoints),
          m_sectorUpgradeSystem(sectorUpgrades),
          m_players(players) {}

    double GetStartTime() const { return m_raceStartTime; }
    // The race counts as finished once it has a finish time.
    bool IsRaceFinished() const { return m_raceFinishTime > 0.0; }
    // Every local player has left the results (or no human races).
    void SetRaceResultsFinished(double time) { m_raceResultsFinishedTime = time; }

    // Runs before a generic write of the record; there is nothing to prepare.
    void DoNothing() {}

    // --- Finishers and the result (race_state.cpp) ---
    // TeamRace or TeamSectorsCaptured.
    bool IsTeamMatch() const;
    // A vehicle crossed the final line; true for the first finisher. The
    // finish countdown starts with a local finisher, or once all have finished.
    bool OnVehicleFinished(GameVehicleId vehicle, bool local, double time);
    // True once, when the winner is decided; later calls answer false.
    bool UpdateResult(double now);
    // The decided flag; the outputs hold the stored result.
    bool GetResult(GameVehicleId& winner, s32& winnerTeam, s32& winReason) const;
    // The vehicle's checkpoint row has finished; false for id 0 or a vehicle
    // without one.
    bool IsVehicleFinished(GameVehicleId vehicle) const;

    // --- Pre-tick (race_state.cpp) ---
    // The race's per-tick step, nothing once it has finished: in the capture
    // rules a team holding all four sectors starts a countdown to its win
    // (with a notice on every local driver's HUD), then the time limit, then
    // the finish countdown. hud is null while re-predicting.
    // sectorHudColours: entry 0 neutral, entry 1 + t team t.
    void PreTick(const FrameTimeSample& time, RaceHudHooks* hud, const TVec4<float> (&sectorHudColours)[10],
                 ArrayView<const rde::string> teamColourNames);

    const RaceRules* m_raceRules;
    GameVehicleSystem* m_vehicles;
    CheckpointSystem* m_checkpoints;
    SectorUpgradeSystem* m_sectorUpgradeSystem;
    PlayerSystem* m_players;
    s32 m_captureNotifications[4] = {};
    float m_captureEndsFlashTime = 0.0f;  // "uidata"."CaptureEndsFlashTime"
    bool m_anyoneFinished = false;
    bool m_raceStarted = false;
    double m_raceStartTime = 0.0;
    double m_scheduledRaceFinishTime = 0.0;  // 0: no time limit
    double m_scheduledCaptureRaceFinishTime = 0.0;
    double m_raceFinishingTime = 0.0;
    double m_raceFinishTime = 0.0;  // 0: running
    double m_raceResultsFinishedTime = 0.0;
    GameVehicleId m_firstFinisher;
    GameVehicleId m_owningPlayer;
    s32 m_owningTeam = -1;
    bool m_resultDecided = false;
    GameVehicleId m_winner;
    s32 m_winReason = 0;
    s32 m_winnerTeam = 0;

private:
    void PreTickSectorHold(double now, RaceHudHooks* hud, const TVec4<float> (&sectorHudColours)[10],
                           ArrayView<const rde::string> teamColourNames);
    void PostCaptureNotifications(RaceHudHooks& hud, s32 team, const TVec4<float> (&sectorHudColours)[10],
                                  ArrayView<const rde::string> teamColourNames);
    void RemoveCaptureNotifications(RaceHudHooks* hud);
    // Every checkpoint row is told the race's length.
    void EndRaceAt(double now);
};

}  // namespace tavik

// What a backup carries of the race: the flags and times whole, the owners
// as 32-bit values (the owning player's two bytes zero-extended, so -1
// travels as 0xFFFF).
tqREFLECT(tavik::RaceState, "class tavik::RaceState", tqFIELD(m_anyoneFinished, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(m_raceStarted, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(m_raceStartTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(m_scheduledRaceFinishTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(m_scheduledCaptureRaceFinishTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(m_raceFinishingTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(m_raceFinishTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(m_raceResultsFinishedTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(m_owningTeam, ::tavik::bind::DataFormatIntRange(-1, 7, 32)),
          tqFIELD(m_owningPlayer, ::tavik::bind::DataFormatIntRange(-1, 63, 32)), tqBEFORE_SERIALIZE(DoNothing),
          ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::RaceState>>());

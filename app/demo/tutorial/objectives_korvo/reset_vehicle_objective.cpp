/*
 * Respawns one vehicle through the checkpoint system, then places it at the returned transform
 * with its speed set to m_speed. It passes on the first tick in every case, so a missing vehicle,
 * checkpoint row or respawn result skips the reset instead of holding up the lesson.
 */
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/assert.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

TutorialObjective::Result ResetVehicleObjective::Check(Scope& scope, TutorialModule&, ObjectiveContext&,
                                                       GameplayData& gameplay, GameSystems*,
                                                       const FrameTimeSample& time, const VehicleUserInput&,
                                                       const TutorialCallbacks&) {
    const GameVehicle* v = FindVehicleRow(gameplay, m_vehicle);
    if (!v || !FindCheckpointRow(gameplay, m_vehicle)) return Pass;
    Scope local(scope, "resetVehicleObjective");
    CheckpointSystem::RespawnInput in;
    in.id = v->m_checkpoint.Get();
    in.restartLap = 0;
    const ArrayView<CheckpointSystem::RespawnOutput> out =
        gameplay.m_checkpointSystem->Respawn(local, ArrayView<const CheckpointSystem::RespawnInput>(&in, 1), time.time);
    constexpr u32 worstCase = 1;
    // One request went in, so at most one result may come back, and only out[0] is read.
    tqAssertMsg(out.Size() <= worstCase, "numTeleports <= worstCase");
    if (out.Empty()) return Pass;
    const CheckpointSystem::RespawnOutput& o = out[0];
    // The velocity is built from the respawn transform, so the car leaves along its new heading,
    // not its old one.
    PlaceLessonVehicle(gameplay, o.vehicle, o.transform, ForwardVelocity(o.transform, m_speed), time.time);
    return Pass;
}

}  // namespace tavik

/*
 * Waits until the vehicle's track progress is past its start node, then puts it on that node at
 * rest with gravity off and starts the held-in-air mode towards a target pose. The constructor
 * picks the start node by vehicle id, Initialize resolves the names into transforms and a progress
 * threshold, and Check compares against that threshold. The threshold is negative until Initialize
 * gets to its end, and a negative one keeps Check waiting.
 */
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/assert_log.h"
#include "track/track.h"
#include "track/track_spatial.h"
#include "gameplay/heldinair.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

StartHeldInAirObjective::StartHeldInAirObjective(GameVehicleId vehicle, ArrayView<const char* const> startNodes,
                                                 const char* targetNode, const TVec3<float>& rotationRates)
    : m_vehicle(vehicle), m_targetNodeName(targetNode ? targetNode : ""), m_rotationRates(rotationRates) {
    const u32 count = startNodes.Size();
    // The count is a divisor below, so an empty list stops here and leaves both start names empty.
    if (!tqVerifyMsg(count != 0, "startNodes.length > 0")) return;
    // Vehicle ids count from 1.
    const u32 own = (u32(vehicle.Value()) + count - 1) % count;
    // The id wraps round the list: with 3 nodes, vehicle 1 takes index 0, vehicle 3 index 2 and
    // vehicle 4 index 0 again.
    m_startNodeName = startNodes[own] ? startNodes[own] : "";
    m_referenceNodeName = startNodes[0] ? startNodes[0] : "";
}

void StartHeldInAirObjective::Initialize(ObjectiveContext&, GameplayData& gameplay) {
    // Reset ahead of the early returns, so a failed run cannot leave Check using values from an
    // earlier one.
    m_startTransform = Mat4();
    m_targetTransform = Mat4();
    m_startProgress = -1.0f;
    if (!tqVerifyMsg(gameplay.m_track, "track")) return;
    const Track& track = *gameplay.m_track;
    Mat4 start, reference, target;
    const rde::string* names[3] = {&m_startNodeName, &m_referenceNodeName, &m_targetNodeName};
    Mat4* found[3] = {&start, &reference, &target};
    // The lookups write to locals; the members change only after all three nodes were found.
    for (u32 i = 0; i < 3; ++i) {
        if (track.FindNodeTransform(*names[i], *found[i])) continue;
        tqVerifyMsgBreakLog(false, "0", "StartHeldInAirObjective Failed to find node %s", names[i]->c_str());
        return;
    }
    m_startTransform = start;
    // The target node's rotation is kept and the loop below replaces just the translation: with
    // the first start at x 10, this start at x 14 and the target at x 50, this vehicle's target
    // lies at x 54.
    m_targetTransform = target;
    // Each player's target sits where the named one sits from the first start.
    for (u32 k = 0; k < 4; ++k) m_targetTransform[3][k] = start[3][k] + (target[3][k] - reference[3][k]);

    const TrackSpatial* spatial = track.GetTrackSpatial();
    if (!tqVerifyMsg(spatial && spatial->NumSamples() != 0, "trackSpatial")) return;
    float location = 0.0f;
    if (!spatial->PositionToLocation(start[3], location)) {
        tqVerifyMsgBreakLog(false, "0", "StartHeldInAirObjective Failed to find closest location on track to %s",
                            m_startNodeName.c_str());
        return;
    }
    // Dividing by the sample count makes the location a fraction comparable with
    // lastKnownTrackPos: 250 of 1000 samples gives 0.25.
    m_startProgress = location / float(spatial->NumSamples());
}

TutorialObjective::Result StartHeldInAirObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                         GameplayData& gameplay, GameSystems*,
                                                         const FrameTimeSample& time, const VehicleUserInput&,
                                                         const TutorialCallbacks&) {
    const CheckpointComponent* c = FindCheckpointRow(gameplay, m_vehicle);
    if (!c || m_startProgress < 0.0f) return None;
    // Progress equal to the threshold still waits, and so does a NaN, because the comparison is
    // negated.
    if (!(c->lastKnownTrackPos > m_startProgress)) return None;
    PlaceLessonVehicle(gameplay, m_vehicle, m_startTransform, TVec3<float>{0.0f, 0.0f, 0.0f}, time.time);
    gameplay.m_vehicles->SetGravityEnabled(m_vehicle, false);
    // TargetAnglePopupObjective::GhostPose takes the ghost's position from this transform while
    // the held mode is active.
    module.m_heldTransform = m_startTransform;
    if (module.m_heldInAir)
        module.m_heldInAir->Start(m_startTransform, m_targetTransform, gameplay, m_vehicle, m_rotationRates);
    return Pass;
}

}  // namespace tavik

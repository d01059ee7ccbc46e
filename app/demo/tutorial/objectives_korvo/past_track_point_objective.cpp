/*
 * Passes when the vehicle has crossed an exact number of checkpoints and is within a stretch of
 * track that starts at a named node, optionally teleporting it onto the node first. Initialize
 * must run before Check, because it resolves the node to a transform and a progress value.
 */
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/assert.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"

namespace tavik {

PastTrackPointObjective::PastTrackPointObjective(GameVehicleId vehicle, u32 checkpoints, const char* node,
                                                 bool teleport, float kmh)
    : m_vehicle(vehicle),
      m_checkpoints(checkpoints),
      m_nodeName(node ? node : ""),
      m_teleport(teleport),
      m_speed(kmh * kObjectiveKmhToMs) {}

void PastTrackPointObjective::Initialize(ObjectiveContext&, GameplayData& gameplay) {
    const TrackPoint p = FindTrackPoint(gameplay, m_nodeName, "PastTrackPointObjective");
    m_nodeTransform = p.transform;
    // -1 marks a node without a track location; Check then never passes.
    m_nodeProgress = p.located ? p.Progress() : -1.0f;
}

// The window covers 0.2 of the track and may wrap past the finish. A node at 0.5 accepts 0.5 to
// 0.7; one at 0.9 ends at 1.1, so it accepts 0.9 and up or 0.1 and below.
bool PastTrackPointObjective::InWindow(float nodeProgress, float progress) {
    const float end = nodeProgress + 0.2f;
    if (end > 1.0f) return progress >= nodeProgress || progress <= end - 1.0f;
    tqAssertMsg(nodeProgress < end, "startRange < endRange");
    return progress >= nodeProgress && progress <= end;
}

TutorialObjective::Result PastTrackPointObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                         GameplayData& gameplay, GameSystems*,
                                                         const FrameTimeSample& time, const VehicleUserInput&,
                                                         const TutorialCallbacks&) {
    const CheckpointComponent* c = FindCheckpointRow(gameplay, m_vehicle);
    if (!c || m_nodeProgress < 0.0f) return None;
    if (c->checkpoints_crossed.size() != m_checkpoints) return None;
    if (!InWindow(m_nodeProgress, c->lastKnownTrackPos)) return None;
    // Happens in the passing check, so the car is placed as the objective ends.
    if (m_teleport)
        PlaceLessonVehicle(gameplay, m_vehicle, m_nodeTransform, ForwardVelocity(m_nodeTransform, m_speed), time.time);
    return Pass;
}

}  // namespace tavik

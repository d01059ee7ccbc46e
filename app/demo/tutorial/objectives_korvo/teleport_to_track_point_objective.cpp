/*
 * Moves the vehicle to a named track node and sends it off along that node's heading at m_speed.
 * Initialize resolves the node, and Check updates the checkpoint system, places the car and
 * passes. A node that was not located keeps the objective waiting, while a vehicle without a
 * checkpoint row or a respawn zone passes unmoved.
 */
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"

namespace tavik {

TeleportToTrackPointObjective::TeleportToTrackPointObjective(GameVehicleId vehicle, const char* node, float kmh)
    : m_vehicle(vehicle), m_nodeName(node ? node : ""), m_speed(kmh * kObjectiveKmhToMs) {}

void TeleportToTrackPointObjective::Initialize(ObjectiveContext&, GameplayData& gameplay) {
    // The same lookup and texts as the objective that waits past a point.
    const TrackPoint p = FindTrackPoint(gameplay, m_nodeName, "PastTrackPointObjective");
    m_nodeTransform = p.transform;
    // The -1 marks a point that was not located, which Check recognises by its sign.
    m_nodeLocation = p.located ? p.location : -1.0f;
}

TutorialObjective::Result TeleportToTrackPointObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                               GameplayData& gameplay, GameSystems*,
                                                               const FrameTimeSample& time, const VehicleUserInput&,
                                                               const TutorialCallbacks&) {
    // Never to a zero transform.
    if (m_nodeLocation < 0.0f) return None;
    CheckpointComponent* c = FindCheckpointRow(gameplay, m_vehicle);
    if (!c || gameplay.m_checkpointSystem->GetLastRespawnZone(c->checkpoints_crossed) < 0) return Pass;
    // The checkpoint row gets the new location along with the car, so the recorded progress does
    // not stay behind at the old place.
    gameplay.m_checkpointSystem->Teleport(*c, m_nodeLocation, time.time);
    PlaceLessonVehicle(gameplay, m_vehicle, m_nodeTransform, ForwardVelocity(m_nodeTransform, m_speed), time.time);
    return Pass;
}

}  // namespace tavik

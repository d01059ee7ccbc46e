/*
 * Spawns a billboard icon at the track point that belongs to a named node. Initialize turns the
 * node into a track location, samples the track there and derives the icon's position, direction
 * and offset direction; Check hands them to the module and passes. If the node or its location is
 * not found, Check passes without spawning.
 */
#include <cmath>

#include "gameplay/gameplay_data.h"
#include "tavik/core/assert_log.h"
#include "track/track.h"
#include "track/track_spatial.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"
#include "tutorial/tutorial_module.h"

namespace tavik {

SpawnBillboardIconObjective::SpawnBillboardIconObjective(const char* iconName, const char* iconType,
                                                         const TVec4<float>& tint, const char* node, float value)
    : m_iconName(iconName ? iconName : ""),
      m_iconType(iconType ? iconType : ""),
      m_tint(tint),
      m_nodeName(node ? node : ""),
      m_value(value) {}

void SpawnBillboardIconObjective::Initialize(ObjectiveContext&, GameplayData& gameplay) {
    if (!tqVerifyMsg(gameplay.m_track, "track")) return;
    // Cleared before the lookups, so a repeated Initialize that fails in them cannot leave Check
    // spawning at the earlier place.
    m_placed = false;
    Mat4 node;
    if (!gameplay.m_track->FindNodeTransform(m_nodeName, node)) {
        tqVerifyMsgBreakLog(false, "0", "SpawnBillboardIconObjective Failed to find node %s", m_nodeName.c_str());
        return;
    }
    const TrackSpatial* spatial = gameplay.m_track->GetTrackSpatial();
    float location = 0.0f;
    if (!spatial || !spatial->PositionToLocation(node[3], location)) {
        tqVerifyMsgBreakLog(false, "0", "SpawnBillboardIconObjective Failed to find track location for node %s",
                            m_nodeName.c_str());
        return;
    }
    m_placed = true;
    TVec4<float> point, along;
    spatial->ReadSample(location, point, along);
    m_position = point;
    // Reversed, so the icon's direction runs against the sampled track direction.
    m_direction = {-along.x, -along.y, -along.z, -along.w};
    const TVec4<float>& at = node[3];
    const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The offset direction runs from the node to the sampled point, scaled to length 1: a
    // difference of (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A node exactly on the point
    // would divide by zero, so its own second axis is used instead.
    if (length > 0.0f)
        m_offsetDirection = {dx / length, dy / length, dz / length, point.w - at.w};
    else
        m_offsetDirection = node[1];
}

TutorialObjective::Result SpawnBillboardIconObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                             GameplayData&, GameSystems*, const FrameTimeSample&,
                                                             const VehicleUserInput&, const TutorialCallbacks&) {
    if (m_placed)
        module.SpawnBillboardIcon(m_iconName.c_str(), m_iconType.c_str(), m_tint,
                                  {m_position.x, m_position.y, m_position.z},
                                  {m_direction.x, m_direction.y, m_direction.z},
                                  {m_offsetDirection.x, m_offsetDirection.y, m_offsetDirection.z}, m_value);
    return Pass;
}

}  // namespace tavik

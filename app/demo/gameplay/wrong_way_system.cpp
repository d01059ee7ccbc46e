/*
 * For each row the post-update finds the path point nearest to the vehicle by a linear search,
 * takes the direction from the vehicle to the point after it as the track's direction, and sets
 * the flag when the forward axis opposes it. The export later copies the flags into the vehicle
 * records. Without m_vehicleSystem no row changes; without m_checkpoints no vehicle counts as
 * finished.
 */
#include "gameplay/wrong_way_system.h"

#include "gameplay/checkpoint_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/profile.h"
#include "track/track_spatial.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

TVec4<float> WrongWayDelta(const TVec4<float>& a, const TVec4<float>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

bool WrongWayFinished(const CheckpointSystem* checkpoints, CheckpointComponentId id) {
    if (!id.IsValid() || !checkpoints) return false;
    const CheckpointComponent* c = checkpoints->Find(id);
    return c && c->finishRacePos != 0;
}

}  // namespace

void WrongWaySystem::PostUpdate(const TrackPathData& path) {
    tqPROFILE_ZONE("WrongWaySystem_PostUpdate");
    const u32 n = path.points ? path.points->Count() : 0;
    // An empty path has no direction to compare with.
    if (n == 0 || !tqVerifyMsg(m_vehicleSystem, "m_vehicleSystem")) return;
    const List<TVec4<float>>& points = *path.points;
    for (WrongWayComponent& c : *this) {
        if (WrongWayFinished(m_checkpoints, c.checkpointId)) continue;
        const VehiclePhysicsResult* physics = m_vehicleSystem->GetPhysicsResult(c.vehicle);
        if (!physics) continue;
        const Mat4& m = physics->transform;
        const TVec4<float> p{m[3].x, m[3].y, m[3].z, 0.0f};

        // The start length is 9999 x sqrt(3), about 17319. The strict comparison below keeps the
        // lower index on a tie.
        TVec4<float> best{kSearchStart, kSearchStart, kSearchStart, 0.0f};
        float bestLength = Length(best);
        u32 nearest = n;
        for (u32 i = 0; i < n; ++i) {
            const TVec4<float> d = WrongWayDelta(p, points[i]);
            const float length = Length(d);
            if (length < bestLength) {
                best = d;
                bestLength = length;
                nearest = i;
            }
        }
        // Nothing within reach: no direction to compare with.
        if (nearest == n) continue;

        // The index wraps, so the path is a closed loop: with 100 points, nearest 99 aims at point
        // 0.
        const TVec4<float> dir = Normalize(WrongWayDelta(points[(nearest + 1) % n], p));
        const TVec4<float> fwd = Normalize(TVec4<float>{m[2].x, m[2].y, m[2].z, 0.0f});
        // Both vectors have unit length, so -0.6 means an angle of about 127 degrees.
        const float dot = Dot(fwd, dir);
        // A product that is not a number counts as wrong way.
        c.wrongWay = !(dot >= kWrongWayDot);
    }
}

void WrongWaySystem::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("WrongWaySystem");
    for (const WrongWayComponent& c : *this) {
        if (VehicleData* out = VehicleRecord(records, c.vehicle)) out->wrongWay = c.wrongWay;
    }
}

// One row without a vehicle refuses the whole table.
bool TableRowCheck<WrongWaySystem>::Check(BitStreamBase&, WrongWaySystem& system) {
    for (const WrongWayComponent& c : system)
        if (!c.vehicle.IsValid()) return false;
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::WrongWayComponent);
tqREGISTER_TYPE(tavik::WrongWaySystem);

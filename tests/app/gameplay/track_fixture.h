#pragma once
// A track built from data: a closed square path of 400 m sides in the x-z
// plane, one sample every 50 m, driven +x, +z, -x, -z from the origin; and
// the eight gates of a loop of four sectors of two subsectors each, one
// every 200 m from 100 m on (so none sits on a corner).
#include <cstring>
#include <vector>

#include "gameplay/checkpoint_system.h"
#include "track/track.h"

namespace tavik::test {

class SquareTrack {
public:
    static constexpr float kSide = 400.0f;
    static constexpr float kStep = 50.0f;
    static constexpr u32 kSamples = u32(4 * kSide / kStep);
    static constexpr u32 kZones = 8;

    SquareTrack() {
        std::vector<TVec4<float>> points;
        for (u32 i = 0; i < kSamples; ++i) points.push_back(PointAt(float(i) * kStep));
        // The counted-list layout the track's data holds.
        m_bytes.resize((sizeof(u32) + points.size() * sizeof(TVec4<float>) + 15) / 16);
        const u32 n = u32(points.size());
        auto* raw = reinterpret_cast<u8*>(m_bytes.data());
        memcpy(raw, &n, sizeof(n));
        memcpy(raw + sizeof(n), points.data(), points.size() * sizeof(TVec4<float>));
        track.m_pathData.points = reinterpret_cast<const List<TVec4<float>>*>(raw);
        track.BuildTrackSpatial();
    }

    // The path point at a distance along it (any distance, wrapped).
    static TVec4<float> PointAt(float d) {
        const float lap = 4 * kSide;
        d = d - lap * float(int(d / lap));
        if (d < 0) d += lap;
        if (d < kSide) return {d, 0, 0, 0};
        if (d < 2 * kSide) return {kSide, 0, d - kSide, 0};
        if (d < 3 * kSide) return {3 * kSide - d, 0, kSide, 0};
        return {0, 0, 4 * kSide - d, 0};
    }
    static TVec4<float> DirectionAt(float d) {
        const TVec4<float> a = PointAt(d), b = PointAt(d + 1.0f);
        return Normalize(Vec4Sub(b, a));
    }
    static float ZoneDistance(u32 zone) { return 100.0f + 200.0f * float(zone); }
    // A gate across the path at distance d: X lateral, Y up, Z forward.
    static Mat4 GateAt(float d) {
        const TVec4<float> fwd = DirectionAt(d);
        const TVec4<float> up{0, 1, 0, 0};
        const TVec4<float> p = PointAt(d);
        return Mat4(Cross(up, fwd), up, fwd, {p.x, p.y, p.z, 1.0f});
    }
    // The loop's gates; respawn transforms lifted by 1 m where asked.
    static std::vector<CheckpointZone> Zones(std::vector<bool> withRespawn = {}) {
        std::vector<CheckpointZone> zones;
        for (u32 k = 0; k < kZones; ++k) {
            const Mat4 gate = GateAt(ZoneDistance(k));
            Mat4 respawn = gate;
            if (k < withRespawn.size() && withRespawn[k]) respawn[3].y += 1.0f;
            zones.push_back(CheckpointZone::Create("zone", respawn, gate, s32(k / 2), s32(k % 2)));
        }
        return zones;
    }

    const TrackSpatial& Spatial() const { return *track.GetTrackSpatial(); }

    Track track;

private:
    std::vector<TVec4<float>> m_bytes;  // 16-byte units
};

}  // namespace tavik::test

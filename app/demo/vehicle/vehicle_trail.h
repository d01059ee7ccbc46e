#pragma once
// A vehicle's tyre-print trail: per wheel a ring of the latest contact
// samples, from which the trail renderer rebuilds the strips behind the
// rear wheels every frame.
//
// Threads: Push runs in the vehicle system's post-update, BuildTriList in
// the render task after the frame's simulation.
#include "vehicle/vd_vehicle.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct VehicleTrail {
    static constexpr u32 NUM_WHEELS = 4;
    static constexpr u32 kSamples = 16;
    // A trail draws its two rear wheels, each at most kSamples - 1 points.
    static constexpr u32 kMaxVertices = 2 * (kSamples - 1) * 2;
    static constexpr u32 kMaxIndices = 2 * (kSamples - 1) * 6;
    static constexpr float kAlpha = 0.75f;
    // Squared distance a wheel moves before its sample is committed.
    static constexpr float kMinStep = 0.1f;
    // The texture distance runs up to this and back down to 0.
    static constexpr float kMaxDistance = 1000.0f;

    struct Sample {
        double time = 0.0;  // 0: never written
        float texCoord = 0.0f;
        // The wheel's record whole; skidLong and skidLat hold the two print
        // intensities instead.
        WheelContact contact;
        float speed = 0.0f;  // km/h
        bool resetting = false;
    };
    struct Wheel {
        Sample samples[kSamples];
        u32 current = 0;  // the slot the next Push writes
    };

    // The 28 bytes of stream format "trails".
    struct Vertex {
        float position[3];
        float side;  // 0 edge A, 1 edge B
        float u;
        float alpha;
        float speed;
    };
    static_assert(sizeof(Vertex) == 28);

    // Zero everywhere but the enabled flag.
    VehicleTrail() = default;

    // One sample per wheel: speed in km/h, time the game time, resetting
    // while the vehicle is being reset.
    void Push(const WheelContact (&contacts)[NUM_WHEELS], float speed, double time, bool resetting);
    // Writes the strips of the rear wheels (at most kMaxVertices and
    // kMaxIndices, indices from vertex 0) and gives the triangle count.
    u32 BuildTriList(Vertex* vertices, u16* indices, double time, u32* outVertexCount) const;

    Wheel wheels[NUM_WHEELS];
    TVec4<float> colour;
    float direction = 0.0f;
    bool enabled = true;
};

}  // namespace tavik

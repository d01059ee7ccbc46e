/*
 * Records each wheel's ground contacts in a ring of samples and turns those of the rear wheels
 * into fading strips of triangles. Push writes the slot at the wheel's current index and moves on
 * only after enough travel or on a reset. BuildTriList then walks the ring backwards from the slot
 * before it, so the sample still being rewritten is not drawn.
 */
#include "vehicle/vehicle_trail.h"

#include <algorithm>

namespace tavik {

namespace {

constexpr u32 kLast = VehicleTrail::kSamples - 1;

u32 Older(u32 slot) { return slot == 0 ? kLast : slot - 1; }

float Saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

void PutVertex(VehicleTrail::Vertex& v, const TVec4<float>& edge, float side, float u, float alpha, float speed) {
    v = {{edge.x, edge.y, edge.z}, side, u, alpha, speed};
}

}  // namespace

void VehicleTrail::Push(const WheelContact (&contacts)[NUM_WHEELS], float speed, double time, bool resetting) {
    for (u32 w = 0; w < NUM_WHEELS; ++w) {
        Wheel& wheel = wheels[w];
        const u32 head = wheel.current;
        const u32 prevSlot = Older(head);
        const Sample& prev = wheel.samples[prevSlot];
        const float dx = contacts[w].bottom.x - prev.contact.bottom.x;
        const float dy = contacts[w].bottom.y - prev.contact.bottom.y;
        const float dz = contacts[w].bottom.z - prev.contact.bottom.z;
        // Squared distance: kMinStep is compared with it directly, and the texture coordinate
        // grows by it too.
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Until the wheel has moved far enough the same slot is rewritten.
        if (resetting || d2 > kMinStep) wheel.current = head == kLast ? 0 : head + 1;
        // The coordinate runs back and forth: up until it passes kMaxDistance, then down until it
        // falls below 0. The direction is one member shared by the wheels.
        if (prev.texCoord > kMaxDistance)
            direction = -1.0f;
        else if (direction == 0.0f || prev.texCoord < 0.0f)
            direction = 1.0f;

        Sample& s = wheel.samples[head];
        // Slot 0 restarts the coordinate at 0 on each lap of the ring.
        s.texCoord = prevSlot == kLast ? 0.0f : prev.texCoord + direction * d2;
        s.time = time;
        s.contact = contacts[w];
        s.resetting = resetting;
        s.speed = speed;
        const float scale = speed * 0.0016666667f;
        // Must follow the copy of the contact, which would overwrite it. At speed 600 the scale is
        // about 1, so a skid of 0.5 is stored as 1.
        s.contact.skidLong = (contacts[w].skidLong + 0.5f) * scale;
        s.contact.skidLat = (contacts[w].skidLat + 0.5f) * scale;
    }
}

// The caller's buffers need room, per drawn wheel, for two vertices for each slot but the head,
// and six indices for each joined pair. Indices are 16 bits wide, which bounds the total vertex
// count. The return value counts triangles, not indices.
u32 VehicleTrail::BuildTriList(Vertex* vertices, u16* indices, double time, u32* outVertexCount) const {
    u32 vertexCount = 0;
    u32 indexCount = 0;
    u32 triangleCount = 0;
    // Only the rear wheels print.
    for (u32 w = 2; w < NUM_WHEELS; ++w) {
        const Wheel& wheel = wheels[w];
        const u32 head = wheel.current;
        double prevTime = 0.0;
        bool stripContinues = false;
        // Newest first: the head slot is the one still being rewritten.
        for (u32 slot = Older(head); slot != head; slot = Older(slot)) {
            const Sample& p = wheel.samples[slot];
            if (p.time == 0.0 || p.resetting) {
                prevTime = 0.0;
                stripContinues = false;
                continue;
            }
            const u32 olderSlot = Older(slot);
            const Sample& older = wheel.samples[olderSlot];
            // True only if the next older sample will also be drawn. The quad below names that
            // sample's two vertices before they exist, so a looser test would leave indices
            // pointing at nothing.
            stripContinues = olderSlot != head && older.time != 0.0 && !older.resetting;

            const float age = float(time - p.time);
            const float span = prevTime != 0.0 ? float(prevTime - p.time) : age;
            const float e = (span + 1.0f) * age;
            // At age 0.2 and span 0.05, e is 0.21: the first factor is full, the second about
            // 0.61. The strip is gone once e reaches about 0.53.
            float alpha = Saturate(e * 11250.0f) * Saturate(1.0f - e * 1.875f) *
                          Saturate((p.contact.skidLong + p.contact.skidLat + 1.0f) * 0.5f);
            // Strips fade in at their newest and out at their oldest point.
            if (prevTime == 0.0 || !stripContinues) alpha = 0.0f;

            const u32 v = vertexCount;
            const float u = p.texCoord * 0.1f;
            PutVertex(vertices[v], p.contact.trailEdgeA, 0.0f, u, alpha, p.speed);
            PutVertex(vertices[v + 1], p.contact.trailEdgeB, 1.0f, u, alpha, p.speed);
            vertexCount += 2;
            if (stripContinues) {
                // For v = 4 the triangles are 4, 5, 6 and 6, 5, 7, sharing the edge between 5 and
                // 6.
                const u16 quad[6] = {u16(v), u16(v + 1), u16(v + 2), u16(v + 2), u16(v + 1), u16(v + 3)};
                std::copy(quad, quad + 6, indices + indexCount);
                indexCount += 6;
                triangleCount += 2;
                prevTime = p.time;
            }
        }
        const bool timeStripStarted = prevTime != 0.0;
        tqAssertMsg(!timeStripStarted || !stripContinues, "!timeStripStarted || !stripContinues");
    }
    tqAssertMsg(indexCount / 3 == triangleCount, "outIndexCount / 3 == outTriangleCount");
    *outVertexCount = vertexCount;
    return triangleCount;
}

}  // namespace tavik

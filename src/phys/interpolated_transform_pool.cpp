/*
 * Holds simulation poses in three buffers: 0 and 1 take turns as the newest and the previous step,
 * and 2 is what gets displayed. ClearDirty starts a step by swapping the first two, writes during
 * the step mark their slots dirty, and Interpolate then refreshes the display of just those slots.
 * The swap and the clearing belong together: a slot not written since the swap holds an older pose
 * in the newest buffer, and its clear bit keeps that pose off the display. While m_frozen is set,
 * neither swapping nor interpolation happens.
 */
#include "tavik/phys/interpolated_transform_pool.h"

#include <bit>
#include <cmath>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"

namespace tavik {
namespace {

// The largest multiple of 64 that fits u32, 4294967232. Adding 63 to it in RoundUpToWords still
// does not overflow.
constexpr u32 kMaxCapacity =
    0xFFFFFFFFu / InterpolatedTransformPool::kSlotsPerWord * InterpolatedTransformPool::kSlotsPerWord;

u32 RoundUpToWords(u32 slotCount) {
    if (!tqVerify(slotCount <= kMaxCapacity)) return kMaxCapacity;
    // Whole words let the dirty loops run without a partial last word: 65 slots become 128, and 0
    // stays 0.
    return (slotCount + InterpolatedTransformPool::kSlotsPerWord - 1) / InterpolatedTransformPool::kSlotsPerWord *
           InterpolatedTransformPool::kSlotsPerWord;
}

bool IsFinite(const TVec4<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// (1 - w) x newest + w x previous in x, y and z.
TVec4<float> BlendXyz(const TVec4<float>& newest, const TVec4<float>& previous, float w, float rowW) {
    const float n = 1.0f - w;
    return {n * newest.x + w * previous.x, n * newest.y + w * previous.y, n * newest.z + w * previous.z, rowW};
}

// Visits the set bits of every dirty word, lowest slot first.
template <class F>
void ForEachDirty(const ArrayPtr<u64>& dirty, u32 words, bool clear, F&& visit) {
    for (u32 w = 0; w < words; ++w) {
        // Works on a copy, so the stored word can be cleared before the visits. Bit 3 of word 1 is
        // slot 67.
        u64 bits = dirty[w];
        if (clear) dirty[w] = 0;
        while (bits) {
            visit(w * InterpolatedTransformPool::kSlotsPerWord + static_cast<u32>(std::countr_zero(bits)));
            // Removes the lowest set bit, so the loop runs once per dirty slot and not once per
            // bit.
            bits &= bits - 1;
        }
    }
}

}  // namespace

InterpolatedTransformPool::InterpolatedTransformPool(Scope& scope, u32 slotCount)
    : m_capacity(RoundUpToWords(slotCount)) {
    // Slots that were never written must still read as a valid pose, so all three buffers start at
    // identity.
    const Mat4 identity = Mat4Identity();
    for (ArrayPtr<Mat4>& buffer : m_transforms) {
        buffer = ArrayPtr<Mat4>(scope.Alloc<Mat4>(m_capacity), m_capacity);
        for (u32 i = 0; i < m_capacity; ++i) buffer.Data()[i] = identity;
    }
    const u32 words = m_capacity / kSlotsPerWord;
    m_dirty = ArrayPtr<u64>(scope.Alloc<u64>(words), words);
    for (u32 i = 0; i < words; ++i) m_dirty.Data()[i] = 0;
}

// Writes just the newest pose, so the display moves over from the previous one.
void InterpolatedTransformPool::SetTransform(u32 slot, const Mat4& transform) {
    if (!tqVerifyMsg(slot < m_capacity, "i<dbg_size")) return;
    m_transforms[m_current][slot] = transform;
    MarkDirty(slot);
}

// Writes both step buffers, so any weight blends two equal poses and the display jumps without
// sweeping through the gap.
void InterpolatedTransformPool::ResetTransform(u32 slot, const Mat4& transform) {
    if (!tqVerifyMsg(slot < m_capacity, "i<dbg_size")) return;
    m_transforms[0][slot] = transform;
    m_transforms[1][slot] = transform;
    MarkDirty(slot);
}

void InterpolatedTransformPool::ClearDirty(double /*stepTime*/) {
    if (m_frozen) return;
    tqAssertMsg(m_capacity / 64 * 64 == m_capacity, "m_capacity / 64 * 64 == m_capacity");
    m_current = 1 - m_current;
    for (u32 w = 0; w < m_capacity / kSlotsPerWord; ++w) m_dirty[w] = 0;
}

// The weight is the share of the previous pose: 0.25 shows three quarters newest and one quarter
// previous. NaN fails the second comparison and shows the newest.
void InterpolatedTransformPool::Interpolate(double weight) {
    if (m_frozen) return;
    if (weight >= 1) {
        tqPROFILE_ZONE("FastPath_Old");
        CopyDirty(m_transforms[1 - m_current]);
    } else if (!(weight > 0)) {
        tqPROFILE_ZONE("FastPath_New");
        CopyDirty(m_transforms[m_current]);
    } else {
        tqAssertMsg(m_capacity / 64 * 64 == m_capacity, "m_capacity/64*64 == m_capacity");
        BlendDirty(static_cast<float>(weight));
    }
}

void InterpolatedTransformPool::CopyDirty(const ArrayPtr<Mat4>& from) {
    const ArrayPtr<Mat4>& display = m_transforms[2];
    // Clears the bits as it copies, so these slots stay as displayed until they are written again.
    ForEachDirty(m_dirty, m_capacity / kSlotsPerWord, true, [&](u32 slot) { display[slot] = from[slot]; });
}

void InterpolatedTransformPool::BlendDirty(float w) {
    const ArrayPtr<Mat4>& newest = m_transforms[m_current];
    const ArrayPtr<Mat4>& previous = m_transforms[1 - m_current];
    const ArrayPtr<Mat4>& display = m_transforms[2];
    // The bits stay: every frame until the next step blends the same slots.
    ForEachDirty(m_dirty, m_capacity / kSlotsPerWord, false, [&](u32 slot) {
        const Mat4& n = newest[slot];
        const Mat4& p = previous[slot];
        Mat4 m;
        bool usable = true;
        for (u32 r = 0; r < 3; ++r) {
            const TVec4<float> row = BlendXyz(n.rows[r], p.rows[r], w, 0.0f);
            const float len = Length(row);
            // Opposite rows blend to nothing; the newest pose is the better guess.
            usable = usable && std::isfinite(len) && len != 0.0f;
            m.rows[r] = {row.x / len, row.y / len, row.z / len, 0.0f};
        }
        m.rows[3] = BlendXyz(n.rows[3], p.rows[3], w, 1.0f);
        // The order matters: SanitizeCamera asserts on a non-finite first element and does not
        // test the position, so both are checked before it is called.
        usable = usable && IsFinite(m.rows[3]) && SanitizeCamera(m);
        display[slot] = usable ? m : n;
    });
}

// Makes the axes unit length and mutually perpendicular. Row 0 keeps its direction, row 2 is
// rebuilt from rows 0 and 1, and row 1 is then rebuilt from the other two. The argument is written
// only on success, so a failed call leaves it unchanged.
bool SanitizeCamera(Mat4& camera) {
    tqAssertMsg(!std::isnan(camera.rows[0].x) && !std::isinf(camera.rows[0].x),
                "!isnan(camera[0][0]) && !isinf(camera[0][0])");
    Mat4 m = camera;
    m.rows[0] = Normalize(m.rows[0]);
    m.rows[1] = Normalize(m.rows[1]);
    m.rows[2] = Normalize(Cross(m.rows[0], m.rows[1]));
    m.rows[1] = Normalize(Cross(m.rows[2], m.rows[0]));
    for (u32 r = 0; r < 3; ++r) {
        m.rows[r].w = 0.0f;
        if (!IsFinite(m.rows[r])) return false;
    }
    m.rows[3].w = 1.0f;
    camera = m;
    return true;
}

}  // namespace tavik

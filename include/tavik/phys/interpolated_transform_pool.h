#pragma once
// Transforms of a fixed number of slots after the newest step and the step
// before it, and per rendered frame a display transform between the two.
// Only slots written since the last step are interpolated, so the cost
// follows the moving objects, not the pool size.
//
// No lock inside: the owner steps and interpolates it from one task at a time
// (the physics task, the vehicle system under its lock, the camera system),
// and readers of the display buffer run after the frame's interpolation.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"

namespace tavik {

class Scope;

class InterpolatedTransformPool {
public:
    static constexpr u32 kSlotsPerWord = 64;

    // The slot count is rounded up to a multiple of 64; the buffers come from
    // the scope and live as long as it.
    InterpolatedTransformPool(Scope& scope, u32 slotCount);

    // Slots at or above the capacity are reported and skipped. Both write
    // while the pool is frozen.
    void SetTransform(u32 slot, const Mat4& transform);
    // Into both step buffers, so no interpolation runs across a teleport.
    void ResetTransform(u32 slot, const Mat4& transform);
    // Once per step, before the step's writes; the time is not used.
    void ClearDirty(double stepTime);
    // weight: the previous step's share, 1 shows it, 0 the newest step.
    void Interpolate(double weight);

    u32 m_capacity;
    s32 m_current = 0;
    // 0 and 1: the step buffers, newest at m_current; 2: the display buffer.
    ArrayPtr<Mat4> m_transforms[3];
    ArrayPtr<u64> m_dirty;
    bool m_frozen = false;

private:
    void MarkDirty(u32 slot) { m_dirty[slot / kSlotsPerWord] |= u64(1) << (slot % kSlotsPerWord); }
    // Copies one step buffer's dirty slots to the display and clears the bits.
    void CopyDirty(const ArrayPtr<Mat4>& from);
    void BlendDirty(float weight);
};

// Re-orthonormalises rows 0-2 in place, keeping the direction of row 0 and
// the plane of rows 0 and 1; row 3 keeps its position and gets w = 1. When
// rows 0 and 1 give no basis (a row of no length, the two exactly in line, or
// values that are not finite) the matrix is left unchanged and false returned.
bool SanitizeCamera(Mat4& camera);

}  // namespace tavik

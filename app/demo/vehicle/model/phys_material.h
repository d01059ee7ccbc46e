#pragma once
// The vehicle model's ground surface and the defaults of a new one; the
// manager keeps one default material for hits on surfaces without their own.
// Wheels point at the surface under them without a reference, so a material
// must outlive the cars that drive on it.
#include "tavik/core/types.h"
#include "vehicle/model/vd_interfaces.h"

namespace tavik {

// Laid out as the ten 32-bit fields after the material's reference count.
struct SurfaceMaterialValues {
    float rollingFriction;  // = 0.01 // rolling-resistance coefficient
    float bumpMin;          // = 0    // lowest bump offset added to the ground
    float bumpMax;          // = 0    // highest bump offset
    float bumpScale;        // = 30   // side of the square the bump pattern repeats over (m)
    float staticFriction;   // = 0.6  // kept for the user
    float dynamicFriction;  // = 0.5  // kept for the user
    float restitution;      // = 0.2  // kept for the user
    s32 surfaceType;        // = 0    // 0..5, index into the tyre's surface grip table
    float grip;             // = 1    // scales the tyre's friction
    float diggable;         // = 0    // how deep tyres may sink (m); 0 is firm ground
};
static_assert(sizeof(SurfaceMaterialValues) == 40);

inline constexpr SurfaceMaterialValues kNewSurfaceMaterial = {0.01f, 0.0f, 0.0f, 30.0f, 0.6f,
                                                              0.5f,  0.2f, 0,    1.0f,  0.0f};

inline constexpr s32 kSurfaceKindCount = 6;

class PhysMaterial final : public IVdMaterial {
public:
    PhysMaterial() = default;

    // On the engine heap (tag "Native C++"); null when the heap gives nothing.
    static PhysMaterial* Create();

    // Case-insensitive; a name that is none of the six kinds (or null)
    // changes nothing.
    void SetSurfaceByName(const char* name) override;
    // "none" outside the six kinds.
    const char* GetSurfaceName() const override;
    // The kind's row; grip is kept, so a surface scaled by grip stays scaled.
    void SetSurfaceType(s32 type) override;
    s32 GetSurfaceType() const override { return values.surfaceType; }
    void SetGrip(float v) override { values.grip = v; }
    float GetGrip() const override { return values.grip; }
    void SetStaticFriction(float v) override { values.staticFriction = v; }
    float GetStaticFriction() const override { return values.staticFriction; }
    void SetDynamicFriction(float v) override { values.dynamicFriction = v; }
    float GetDynamicFriction() const override { return values.dynamicFriction; }
    void SetRestitution(float v) override { values.restitution = v; }
    float GetRestitution() const override { return values.restitution; }
    void SetRollingFriction(float v) override { values.rollingFriction = v; }
    float GetRollingFriction() const override { return values.rollingFriction; }
    void SetBumpMin(float v) override { values.bumpMin = v; }
    float GetBumpMin() const override { return values.bumpMin; }
    void SetBumpMax(float v) override { values.bumpMax = v; }
    float GetBumpMax() const override { return values.bumpMax; }
    void SetBumpScale(float v) override { values.bumpScale = v; }
    float GetBumpScale() const override { return values.bumpScale; }
    void SetDiggable(float v) override { values.diggable = v; }
    float GetDiggable() const override { return values.diggable; }

    SurfaceMaterialValues values = kNewSurfaceMaterial;
};

// The process's default surface, created before main; lives for the whole run.
PhysMaterial& DefaultSurfaceMaterial();

}  // namespace tavik

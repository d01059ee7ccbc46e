#pragma once
// The vehicle model's ground surface and the defaults of a new one; the
// manager keeps one default material for hits on surfaces without their own.
#include "tavik/core/types.h"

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

// Reference counted; the last Release destroys it.
class PhysMaterial {
public:
    PhysMaterial() = default;
    virtual ~PhysMaterial() = default;
    PhysMaterial(const PhysMaterial&) = delete;
    PhysMaterial& operator=(const PhysMaterial&) = delete;

    // On the engine heap (tag "Native C++"); null when the heap gives nothing.
    static PhysMaterial* Create();

    void AddRef() { ++m_refCount; }
    // Returns the count left; at 0 the material is gone.
    s32 Release();
    s32 RefCount() const { return m_refCount; }

private:
    s32 m_refCount = 1;
    u32 m_padding = 0;

public:
    SurfaceMaterialValues values = kNewSurfaceMaterial;
};

// The manager's default surface, created before main; lives for the whole run.
PhysMaterial& DefaultSurfaceMaterial();

}  // namespace tavik

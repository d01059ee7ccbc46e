/*
 * Holds the table of six ground kinds and copies a kind's row into a material's values, from which
 * the wheels read bumps, rolling friction and sink depth. Choosing by name ends in the choice by
 * index, so both leave the same values behind.
 */
#include "vehicle/model/phys_material.h"

#include <new>

#include "config/text_compare.h"
#include "tavik/core/heap.h"

namespace tavik {

namespace {
struct SurfaceKind {
    const char* name;
    float rollingFriction, bumpMin, bumpMax, bumpScale, diggable;
};
// The row number is the surface type, so moving a row changes what a stored type means. Only grass
// and sand have a diggable depth, which sends a wheel into the soft-ground branch of
// DetectContact.
constexpr SurfaceKind kSurfaceKinds[kSurfaceKindCount] = {
    {"Asphalt", 0.01f, 0.0f, 0.0f, 30.0f, 0.0f}, {"Grass", 0.1f, -0.03f, 0.03f, 8.0f, 1.0f},
    {"Sand", 0.13f, -0.03f, 0.03f, 8.0f, 1.0f},  {"Earth", 0.06f, -0.03f, 0.03f, 8.0f, 0.0f},
    {"Snow", 0.8f, -0.03f, 0.03f, 8.0f, 0.0f},   {"Ice", 0.01f, -0.01f, 0.01f, 8.0f, 0.0f},
};
}  // namespace

PhysMaterial* PhysMaterial::Create() {
    void* block = AlignedMalloc(sizeof(PhysMaterial), alignof(PhysMaterial), NativeCppTag());
    return block ? new (block) PhysMaterial() : nullptr;
}

void PhysMaterial::SetSurfaceByName(const char* name) {
    if (!name) return;
    for (s32 i = 0; i < kSurfaceKindCount; ++i) {
        if (EqualsIgnoringCase(name, kSurfaceKinds[i].name)) {
            SetSurfaceType(i);
            return;
        }
    }
}

const char* PhysMaterial::GetSurfaceName() const {
    const s32 t = values.surfaceType;
    return t >= 0 && t < kSurfaceKindCount ? kSurfaceKinds[t].name : "none";
}

// Both frictions and the restitution return to the defaults, so custom values must be set after
// the kind.
void PhysMaterial::SetSurfaceType(s32 type) {
    if (type < 0 || type >= kSurfaceKindCount) return;
    const SurfaceKind& k = kSurfaceKinds[type];
    values.surfaceType = type;
    values.rollingFriction = k.rollingFriction;
    values.bumpMin = k.bumpMin;
    values.bumpMax = k.bumpMax;
    values.bumpScale = k.bumpScale;
    values.staticFriction = kNewSurfaceMaterial.staticFriction;
    values.dynamicFriction = kNewSurfaceMaterial.dynamicFriction;
    values.restitution = kNewSurfaceMaterial.restitution;
    values.diggable = k.diggable;
}

}  // namespace tavik

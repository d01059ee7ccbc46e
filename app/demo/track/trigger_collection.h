#pragma once
// The track's box triggers: named box volumes of the track scene, each
// backed by a physics trigger that lists the actors inside it. The track
// appends them while it instantiates its scene; lanes and lessons refer to a
// trigger by its index in the list.
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class PhysicsDynamicActor;
class PhysicsStaticTrigger;

struct BoxTrigger {
    // Its global pose gives the box centre and local axes.
    PhysicsStaticTrigger* trigger = nullptr;
    const char* name = "";
    // Corners relative to the box centre (minus and plus the half extents),
    // scaled by the node's axis lengths: x, y, z each.
    const float* boxMin = nullptr;
    const float* boxMax = nullptr;

    // World pose of the trigger actor (rows x, y, z axes and centre);
    // identity without an actor.
    Mat4 GetTransform() const;
    // The ends of the lane box along its z axis, lowered to 0.25 above its
    // floor: the front is where traffic leaves the lane, the back where it
    // enters.
    TVec4<float> GetFrontPoint() const;
    TVec4<float> GetBackPoint() const;
    // Strictly inside the box grown by margin on every side.
    bool ContainsPoint(const TVec4<float>& point, float margin) const;
    // Half the box extent along local axis i; 0 without extents.
    float HalfExtent(u32 axis) const;
};

class TriggerCollection {
public:
    TriggerCollection() = default;
    // A whole copy: the triggers keep their names and physics triggers.
    TriggerCollection(const TriggerCollection& other) = default;

    void Append(const BoxTrigger& trigger);
    // Rebuilds the lookup over the appended triggers; once the track has
    // appended them all.
    void Build();

    const rde::vector<BoxTrigger>& Triggers() const { return m_triggers; }
    u32 Count() const { return u32(m_triggers.size()); }
    // The name of the first trigger, in list order, whose inside list holds
    // the actor; null when none does.
    const char* FindTriggerOfActor(const void* actor) const;
    // The same for a vehicle's actor and for a physics trigger: the triggers
    // list what is inside them as actors.
    const char* TouchingActor(const PhysicsDynamicActor& actor) const;
    const char* TouchingTrigger(const PhysicsStaticTrigger& trigger) const;

private:
    rde::vector<BoxTrigger> m_triggers;
};

}  // namespace tavik

/*
 * Works out where a box trigger lies from its pose and half extents, and finds which trigger lists
 * a given actor. The end points and the containment test share one frame, whose rows hold the box
 * axes and then its centre. The actor lookups ignore that geometry: they search the physics
 * triggers' own touching lists.
 */
#include "track/trigger_collection.h"

#include "tavik/phys/physics_actor.h"

namespace tavik {

Mat4 BoxTrigger::GetTransform() const { return trigger ? trigger->GetTransform() : Mat4Identity(); }

float BoxTrigger::HalfExtent(u32 axis) const {
    if (!boxMin || !boxMax || axis > 2) return 0.0f;
    return (boxMax[axis] - boxMin[axis]) * 0.5f;
}

static TVec4<float> BoxTriggerEndPoint(const BoxTrigger& box, float alongZ) {
    const Mat4 m = box.GetTransform();
    // A half height of 2 gives 0.25 - 2 = -1.75 along the box's own y axis, so the point follows a
    // tilted box.
    const float lift = 0.25f - box.HalfExtent(1);
    TVec4<float> p = Vec4Add(m.rows[3], Vec4Scale(m.rows[2], alongZ));
    p = Vec4Add(p, Vec4Scale(m.rows[1], lift));
    p.w = 1.0f;
    return p;
}

TVec4<float> BoxTrigger::GetFrontPoint() const { return BoxTriggerEndPoint(*this, HalfExtent(2)); }

TVec4<float> BoxTrigger::GetBackPoint() const { return BoxTriggerEndPoint(*this, -HalfExtent(2)); }

bool BoxTrigger::ContainsPoint(const TVec4<float>& point, float margin) const {
    const Mat4 m = GetTransform();
    const TVec4<float> d = Vec4Sub(point, m.rows[3]);
    // The comparison is negated so that a NaN coordinate counts as outside, as does a point
    // exactly on the grown face.
    for (u32 axis = 0; axis < 3; ++axis)
        if (!(Abs(Dot(d, m.rows[axis])) < HalfExtent(axis) + margin)) return false;
    return true;
}

void TriggerCollection::Append(const BoxTrigger& trigger) {
    // The list grows by doubling from 16.
    if (m_triggers.capacity() == 0) m_triggers.reserve(16);
    m_triggers.push_back(trigger);
}

void TriggerCollection::Build() {
    // Lookups scan the list in order: nothing to precompute yet.
}

const char* TriggerCollection::FindTriggerOfActor(const void* actor) const {
    for (const BoxTrigger& t : m_triggers) {
        if (!t.trigger) continue;
        for (const PhysicsActor* inside : t.trigger->Touching())
            if (inside == actor) return t.name;
    }
    return nullptr;
}

const char* TriggerCollection::TouchingActor(const PhysicsDynamicActor& actor) const {
    // The lookup compares raw addresses, so the actor must first become a PhysicsActor pointer,
    // the type the touching lists hold.
    return FindTriggerOfActor(static_cast<const PhysicsActor*>(&actor));
}
const char* TriggerCollection::TouchingTrigger(const PhysicsStaticTrigger& trigger) const {
    return FindTriggerOfActor(static_cast<const PhysicsActor*>(&trigger));
}

}  // namespace tavik

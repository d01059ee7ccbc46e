#include "tutorial/trigger_collection.h"

#include "tavik/phys/physics_actor.h"

namespace tavik {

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

}  // namespace tavik

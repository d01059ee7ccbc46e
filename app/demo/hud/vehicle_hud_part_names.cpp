/*
 * Linear probing keyed by a 32-bit hash that is kept in the slot, so growing re-places entries
 * without reading their names. A null name marks an empty slot and ends a probe. Insert calls Find
 * first, so a name takes one slot, and the first Insert allocates the table.
 */
#include "hud/vehicle_hud_part_names.h"

#include <cstring>

#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

VehicleHudPartNames::~VehicleHudPartNames() {
    if (m_slots) AlignedFree(m_slots);
}

void VehicleHudPartNames::Grow(u32 capacity) {
    Slot* old = m_slots;
    const u32 oldCapacity = m_capacity;
    m_slots = static_cast<Slot*>(AlignedMalloc(u64(capacity) * sizeof(Slot), 16, MemoryTag()));
    for (u32 i = 0; i < capacity; ++i) m_slots[i] = Slot{nullptr, -1, 0};
    m_capacity = capacity;
    for (u32 i = 0; i < oldCapacity; ++i) {
        if (!old[i].name) continue;
        // The mask stands in for a modulo, so capacity must be a power of two.
        u32 k = old[i].hash & (capacity - 1);
        while (m_slots[k].name) k = (k + 1) & (capacity - 1);
        m_slots[k] = old[i];
    }
    if (old) AlignedFree(old);
}

void VehicleHudPartNames::Insert(const char* name, s32 value) {
    if (!name || Find(name) >= 0) return;
    if (!m_capacity) Grow(kInitialSlots);
    // With 64 slots, the 43rd name gives 129 > 128 and doubles the table first. The slots left
    // empty are what ends the probes here and in Find.
    if (u64(m_size + 1) * 3 > u64(m_capacity) * 2) Grow(m_capacity * 2);
    const u32 hash = Fnv32a(name);
    u32 k = hash & (m_capacity - 1);
    while (m_slots[k].name) k = (k + 1) & (m_capacity - 1);
    m_slots[k] = Slot{name, value, hash};
    ++m_size;
}

s32 VehicleHudPartNames::Find(const char* name) const {
    if (!name || !m_capacity) return -1;
    const u32 hash = Fnv32a(name);
    for (u32 k = hash & (m_capacity - 1);; k = (k + 1) & (m_capacity - 1)) {
        const Slot& s = m_slots[k];
        if (!s.name) return -1;
        if (s.hash == hash && strcmp(s.name, name) == 0) return s.value;
    }
}

}  // namespace tavik

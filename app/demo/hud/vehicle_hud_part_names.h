#pragma once
// The HUD's part names to part values, for the names lessons give at run
// time. Open addressing over a power-of-two table of 64 slots to start,
// doubled whenever an insertion would fill more than two thirds of it. The
// names are not copied: they must outlive the table.
#include "tavik/core/types.h"

namespace tavik {

class VehicleHudPartNames {
public:
    static constexpr u32 kInitialSlots = 64;

    VehicleHudPartNames() = default;
    ~VehicleHudPartNames();
    VehicleHudPartNames(const VehicleHudPartNames&) = delete;
    VehicleHudPartNames& operator=(const VehicleHudPartNames&) = delete;

    // A name already held keeps its first value.
    void Insert(const char* name, s32 value);
    // The value of exactly that name; -1 when none (or a null name).
    s32 Find(const char* name) const;

    u32 Size() const { return m_size; }
    u32 Capacity() const { return m_capacity; }

private:
    struct Slot {
        const char* name;
        s32 value;
        u32 hash;
    };
    void Grow(u32 capacity);

    Slot* m_slots = nullptr;
    u32 m_capacity = 0;
    u32 m_size = 0;
};

}  // namespace tavik

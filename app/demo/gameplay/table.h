#pragma once
// A gameplay component table: a fixed number of rows taken from a scope, with
// layered enable masks. A row is constructed exactly while its slot is
// enabled; its id is the slot index + 1 and 0 means no row. The owning system
// derives from its table and adds its own fields after it.
#include <new>
#include <utility>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/masked_array.h"
#include "tavik/core/types.h"

namespace tavik {

namespace internal {
// The record of a reflected type, null for one that has none (yet). The
// record must be declared where the type is, so every unit sees the same.
template <class T>
constexpr const bind::TypeBinding* TableTypeRecord() {
    if constexpr (bind::Reflected<T>)
        return &bind::TypeOf<T>();
    else
        return nullptr;
}
}  // namespace internal

// A row type whose "[default]" is refused but owns storage (strings,
// vectors) names the members a zero-built row must still construct:
// template <> inline constexpr TableRowMend kTableZeroRowMend<T> = &MendZeroRow<T, &T::name>;
using TableRowMend = void (*)(void* row);
template <class Component>
inline constexpr TableRowMend kTableZeroRowMend = nullptr;
template <class Component, auto... Members>
void MendZeroRow(void* row) {
    Component* c = static_cast<Component*>(row);
    ((new (&(c->*Members)) std::remove_cvref_t<decltype(c->*Members)>()), ...);
}

template <class Component, class Id, class System>
class Table {
public:
    using ComponentType = Component;
    using IdType = Id;
    static constexpr u32 kMaxCapacity = 0xFFFF;

    Table(Scope& scope, u32 capacity)
        : m_ownerType(internal::TableTypeRecord<System>()),
          m_componentType(internal::TableTypeRecord<Component>()),
          m_base(scope, ClampCapacity(capacity)),
          m_rows(static_cast<Component*>(
              scope.Alloc(u64(m_base.Size()) * sizeof(Component), alignof(Component) > 16 ? alignof(Component) : 16))) {}

    // Rows still enabled when the table ends are destroyed with it.
    ~Table() {
        for (Iterator it = begin(); it != end(); ++it) it->~Component();
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    // A copy in scope's memory: the same capacity, the rows copied into the
    // same slots, so ids stay valid in the copy.
    Table(Scope& scope, const Table& other) : Table(scope, other.Capacity()) {
        u32 end = 0;
        for (Iterator it = other.begin(); it != other.end(); ++it) end = it.Index() + 1;
        // Enabling the lowest free slot fills 0..end-1; the gaps close again.
        for (u32 i = 0; i < end; ++i) m_base.Enable();
        for (u32 i = 0; i < end; ++i) {
            if (other.Enabled(i)) {
                new (m_rows + i) Component(other.m_rows[i]);
                ++m_size;
            } else {
                m_base.Disable(i);
            }
        }
        ValidateSize();
    }

    // The lowest free slot, constructed with args; id 0 when the table is full.
    template <class... Args>
    Id Allocate(Args&&... args) {
        if (m_size >= m_base.Size()) {
            tqAssertMsg(false, "free < (int)size");
            return Id();
        }
        const int idx = m_base.Allocate();
        if (idx < 0) return Id();
        ++m_size;
        new (m_rows + idx) Component(std::forward<Args>(args)...);
        ValidateSize();
        return Id::FromIndex(static_cast<u32>(idx));
    }

    // An id outside the table or of a disabled slot is reported and releases
    // nothing. Callers clear their stored id first.
    void Release(Id id) {
        const u32 idx = id.Index();
        if (!tqVerifyMsg(idx < m_base.Size() && m_base.Enabled(idx), "m_data.IndexIsValid(idx)")) return;
        m_rows[idx].~Component();
        m_base.Disable(idx);
        --m_size;
        ValidateSize();
    }

    // Counts the enabled slots; the count must match the row count.
    void ValidateSize() const {
        u32 count = 0;
        for (MaskedArrayIteratorBase it(m_base.Size(), m_base.Masks()); !it.Ended(); it.Advance()) ++count;
        tqAssertMsg(m_size == count, "m_size == count");
    }

    u32 Capacity() const { return m_base.Size(); }
    // Enabled rows.
    u32 Count() const { return m_size; }
    bool Enabled(u32 index) const { return index < m_base.Size() && m_base.Enabled(index); }
    bool IsLive(Id id) const { return Enabled(id.Index()); }

    // The row of a slot inside the table, enabled or not (a disabled slot's
    // row has no meaning); null, after the report, outside it.
    Component* At(u32 index) const {
        if (!tqVerifyMsg(index < m_base.Size(), "i<base.Size()")) return nullptr;
        return m_rows + index;
    }
    Component* At(Id id) const { return At(id.Index()); }
    // The row of an enabled slot, else null; reports nothing.
    Component* Find(Id id) const { return IsLive(id) ? m_rows + id.Index() : nullptr; }

    MaskedArrayBase& Base() { return m_base; }
    const MaskedArrayBase& Base() const { return m_base; }
    Component* Rows() const { return m_rows; }
    const bind::TypeBinding* OwnerType() const { return m_ownerType; }
    const bind::TypeBinding* ComponentTypeRecord() const { return m_componentType; }
    // Written by the table stream, which reshapes the enabled set itself.
    void SetCount(u32 size) { m_size = size; }

    // Visits the enabled rows in increasing slot order.
    class Iterator {
    public:
        explicit Iterator(const Table& table) : m_table(&table), m_it(table.m_base.Size(), table.m_base.Masks()) {}
        Component& operator*() const { return m_table->m_rows[m_it.Index()]; }
        Component* operator->() const { return &**this; }
        Iterator& operator++() {
            m_it.Advance();
            return *this;
        }
        u32 Index() const { return static_cast<u32>(m_it.Index()); }
        Id GetId() const { return Id::FromIndex(Index()); }
        bool operator!=(std::default_sentinel_t) const { return !m_it.Ended(); }

    private:
        const Table* m_table;
        MaskedArrayIteratorBase m_it;
    };
    Iterator begin() const { return Iterator(*this); }
    std::default_sentinel_t end() const { return {}; }

private:
    static u32 ClampCapacity(u32 capacity) {
        if (!tqVerifyMsg(capacity <= kMaxCapacity, "capacity <= 0xFFFF")) return kMaxCapacity;
        return capacity;
    }

    const bind::TypeBinding* m_ownerType;
    const bind::TypeBinding* m_componentType;
    MaskedArrayBase m_base;
    Component* m_rows;
    u32 m_size = 0;
};

}  // namespace tavik

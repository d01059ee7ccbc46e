#pragma once
// A bounded lock-free ring for any number of producers and consumers. It
// holds at most capacity - 1 elements, in the order they were pushed.
//
// Positions are 64-bit and only grow; position p lives in cell p mod
// capacity. A cell's sequence word is p * 4 + state for the position it
// serves: 0 free, 1 being written, 2 holds the element, 3 being read. Reading
// hands the cell to position p + capacity.
#include <type_traits>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {

template <class T>
class FifoMpmc {
public:
    FifoMpmc(Scope& scope, u32 capacity) {
        m_data = static_cast<Cell*>(scope.Alloc(sizeof(Cell) * static_cast<u64>(capacity), alignof(Cell)));
        if (!tqVerifyMsg(m_data, "m_data")) return;
        m_capacity = capacity;
        m_mask = (capacity & (capacity - 1)) == 0 ? capacity - 1 : 0;
        for (u32 i = 0; i < capacity; ++i) new (&m_data[i]) Cell(Sequence(i, kFree));
    }
    ~FifoMpmc() {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (u32 i = 0; i < m_capacity; ++i) m_data[i].~Cell();
        }
    }
    FifoMpmc(const FifoMpmc&) = delete;
    FifoMpmc& operator=(const FifoMpmc&) = delete;

    // The stored element, or null when the ring is full.
    T* TryPush(const T& element) {
        for (;;) {
            // Write position first: a read position taken before it can be
            // left far behind by other threads and make a busy ring look full.
            const u64 w = Load(m_write);
            const u64 r = Load(m_read);
            if (r > w) continue;  // w is stale: the ring moved on meanwhile
            if (m_capacity == 0 || (w + 1) - r >= m_capacity) {
                if (Load(m_write) != w) continue;
                return nullptr;  // full at the moment r was read
            }
            Cell& cell = m_data[CellIndex(w)];
            const s64 free = Sequence(w, kFree);
            if (cell.sequence == free && cell.sequence.SetIfEqual(Sequence(w, kWriting), free)) {
                m_write = static_cast<s64>(w + 1);
                cell.value = element;
                cell.sequence = Sequence(w, kFull);
                return &cell.value;
            }
            CpuPause();
        }
    }

    // False when the ring is empty.
    bool TryPop(T& destination) {
        for (;;) {
            const u64 r = Load(m_read);
            const u64 w = Load(m_write);
            if (r == w) return false;
            Cell& cell = m_data[CellIndex(r)];
            const s64 full = Sequence(r, kFull);
            if (cell.sequence == full && cell.sequence.SetIfEqual(Sequence(r, kReading), full)) {
                m_read = static_cast<s64>(r + 1);
                destination = cell.value;
                cell.sequence = Sequence(r + m_capacity, kFree);
                return true;
            }
            CpuPause();
        }
    }

    // The oldest element in place, without taking it; null when empty.
    T* Peek() {
        u64 position;
        return Peek(position);
    }
    // The same, with the element's position for Holds.
    T* Peek(u64& position) {
        for (;;) {
            const u64 r = Load(m_read);
            const u64 w = Load(m_write);
            if (r == w) return nullptr;
            Cell& cell = m_data[CellIndex(r)];
            if (cell.sequence == Sequence(r, kFull)) {
                position = r;
                return &cell.value;
            }
            if (Load(m_read) == r) CpuPause();
        }
    }
    // Whether the element pushed at position is still in its cell.
    bool Holds(u64 position) const {
        return m_capacity && m_data[CellIndex(position)].sequence == Sequence(position, kFull);
    }

    bool Empty() const { return Load(m_read) == Load(m_write); }
    u32 Capacity() const { return m_capacity; }

    // Test hook: moves an empty, idle ring to start at position.
    void dbg_SetPosition(u64 position) {
        if (!tqVerify(Empty())) return;
        m_read = static_cast<s64>(position);
        m_write = static_cast<s64>(position);
        for (u32 i = 0; i < m_capacity; ++i) {
            const u64 ahead = (i + m_capacity - position % m_capacity) % m_capacity;
            m_data[i].sequence = Sequence(position + ahead, kFree);
        }
    }

private:
    enum : u64 { kFree = 0, kWriting = 1, kFull = 2, kReading = 3 };
    struct Cell {
        explicit Cell(s64 s) : sequence(s), value() {}
        Atomic64 sequence;
        T value;
    };

    static s64 Sequence(u64 position, u64 state) { return static_cast<s64>(position * 4 + state); }
    static u64 Load(const Atomic64& a) { return static_cast<u64>(static_cast<s64>(a)); }
    u64 CellIndex(u64 position) const { return m_mask ? position & m_mask : position % m_capacity; }

    alignas(64) Atomic64 m_read{0};
    alignas(64) Cell* m_data = nullptr;
    u32 m_capacity = 0;
    u64 m_mask = 0;
    alignas(64) Atomic64 m_write{0};
};

}  // namespace tavik

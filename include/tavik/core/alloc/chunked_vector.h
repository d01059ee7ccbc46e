#pragma once
// A sequence that grows one fixed-size chunk at a time: appending never moves
// stored elements and a long recording never needs one large block. Elements
// are trivially copyable records; new slots hold leftover bytes.
#include <cstring>
#include <new>
#include <type_traits>

#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/types.h"

namespace tavik {

template <class T>
class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr u32 kBlockLength = 128;

    struct Chunk {
        u32 size = 0;
        u32 capacity = 0;
        T* items = nullptr;
        Chunk* next = nullptr;
    };

    ChunkedVector() : m_head(NewChunk()), m_current(m_head) {}
    ~ChunkedVector() {
        FreeChain(m_head);
    }
    ChunkedVector(const ChunkedVector&) = delete;
    ChunkedVector& operator=(const ChunkedVector&) = delete;

    u32 Count() const {
        tqAssertMsg(m_blocks > 0, "blocks > 0");
        return kBlockLength * (m_blocks - 1) + m_current->size;
    }
    bool Empty() const { return Count() == 0; }

    void Push(const T& value) {
        if (m_current->size == kBlockLength) Append();
        memcpy(static_cast<void*>(&m_current->items[m_current->size]), &value, sizeof(T));
        ++m_current->size;
    }

    // An index at or past Count() is a broken invariant that would read
    // through a missing chunk: it ends the program.
    T& operator[](u32 index) { return *Slot(index); }
    const T& operator[](u32 index) const { return *const_cast<ChunkedVector*>(this)->Slot(index); }

    // New elements hold leftover bytes.
    void Resize(u32 count) {
        const u32 newBlocks = count / kBlockLength + 1;
        if (newBlocks < m_blocks) {
            Chunk* keep = ChunkAt(newBlocks - 1);
            FreeChain(keep->next);
            keep->next = nullptr;
            m_current = keep;
            m_blocks = newBlocks;
        } else {
            while (m_blocks < newBlocks) {
                m_current->size = kBlockLength;
                Append();
            }
        }
        m_current->size = count % kBlockLength;
        tqAssertMsg(Count() == count, "Count() == count");
    }

    // Removes first..last, both included, keeping the order of the rest; an
    // empty or out-of-range span changes nothing.
    void EraseRange(u32 first, u32 last) {
        const u32 count = Count();
        if (!tqVerifyMsg(last >= first, "last >= first") || !tqVerifyMsg(last < count, "last < Count()")) return;
        const u32 gap = last - first + 1;
        for (u32 src = last + 1; src < count; ++src)
            memcpy(static_cast<void*>(Slot(src - gap)), Slot(src), sizeof(T));
        Resize(count - gap);
    }

    u32 Blocks() const { return m_blocks; }

private:
    static Chunk* NewChunk() {
        auto* c = static_cast<Chunk*>(AlignedMalloc(sizeof(Chunk), alignof(Chunk), MemoryTag()));
        if (!c) tqFatalError("Out of memory for a chunk");
        new (c) Chunk();
        c->capacity = kBlockLength;
        c->items = static_cast<T*>(AlignedMalloc(u64(kBlockLength) * sizeof(T), alignof(T) < 4 ? 4 : alignof(T),
                                                 MemoryTag()));
        if (!c->items) tqFatalError("Out of memory for a chunk");
        return c;
    }
    static void FreeChain(Chunk* c) {
        while (c) {
            Chunk* next = c->next;
            AlignedFree(c->items);
            AlignedFree(c);
            c = next;
        }
    }
    void Append() {
        Chunk* c = NewChunk();
        tqAssertMsg(!m_current->next, "Leak detected");
        m_current->next = c;
        m_current = c;
        ++m_blocks;
    }
    Chunk* ChunkAt(u32 block) {
        if (block == 0) return m_head;
        if (block == m_blocks - 1) return m_current;
        Chunk* c = m_head;
        for (u32 i = 0; i < block && c; ++i) c = c->next;
        return c;
    }

    T* Slot(u32 index) {
        const u32 block = index / kBlockLength;
        const u32 segment = index % kBlockLength;
        if (block >= m_blocks) tqFatalError("block < blocks (index %u of %u)", index, Count());
        Chunk* c = ChunkAt(block);
        if (!c || segment >= c->size) tqFatalError("segment < s->size (index %u of %u)", index, Count());
        return &c->items[segment];
    }

    Chunk* m_head;
    Chunk* m_current;
    u32 m_blocks = 1;
};

}  // namespace tavik

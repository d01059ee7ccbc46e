/*
 * Keeps elements contiguous between m_begin and m_end, with raw room up to m_capacityEnd; all
 * three are null while there is no block. Growth takes a new block, moves the old elements across
 * in relocate_to and frees the old block, which invalidates pointers and iterators. Sizes are
 * 32-bit, and allocate_block turns a larger request into a fatal error. A failed index check
 * yields a sink object, and a failed position check yields end().
 */
#pragma once
// The engine's growable array, allocating through rde::allocator.
#include <new>
#include <type_traits>
#include <utility>

#include "tavik/core/assert.h"
#include "tavik/core/sink.h"
#include "tavik/core/types.h"
#include "tavik/rde/allocator.h"

namespace rde {

template <typename T, class TAllocator = allocator>
class vector {
public:
    using value_type = T;
    using size_type = tavik::u32;
    using iterator = T*;
    using const_iterator = const T*;

    explicit vector(const TAllocator& a = TAllocator()) : m_allocator(a) {}
    // The copy keeps the source's room to grow; an empty source gives no storage.
    vector(const vector& rhs, const TAllocator& a = TAllocator()) : m_allocator(a) {
        if (!rhs.empty()) reserve(rhs.capacity());
        for (const T& v : rhs) new (m_end++) T(v);
    }
    vector(vector&& rhs) noexcept
        : m_begin(rhs.m_begin), m_end(rhs.m_end), m_capacityEnd(rhs.m_capacityEnd), m_allocator(rhs.m_allocator) {
        rhs.m_begin = rhs.m_end = rhs.m_capacityEnd = nullptr;
    }
    ~vector() {
        destroy_all();
        free_block();
    }
    vector& operator=(const vector& rhs) {
        if (this != &rhs) {
            vector copy(rhs, m_allocator);
            swap(copy);
        }
        return *this;
    }
    vector& operator=(vector&& rhs) noexcept {
        if (this != &rhs) {
            vector moved(std::move(rhs));
            // The old elements are destroyed with moved at the end of this block, and rhs is left
            // empty.
            swap(moved);
        }
        return *this;
    }

    iterator begin() { return m_begin; }
    iterator end() { return m_end; }
    const_iterator begin() const { return m_begin; }
    const_iterator end() const { return m_end; }
    T* data() { return m_begin; }
    const T* data() const { return m_begin; }
    size_type size() const { return static_cast<size_type>(m_end - m_begin); }
    size_type capacity() const { return static_cast<size_type>(m_capacityEnd - m_begin); }
    bool empty() const { return m_begin == m_end; }
    const TAllocator& get_allocator() const { return m_allocator; }

    T& operator[](size_type i) {
        if (!tqVerifyMsg(i < size(), "i < size()")) return tavik::internal::OutOfRangeSink<T>();
        return m_begin[i];
    }
    const T& operator[](size_type i) const {
        if (!tqVerifyMsg(i < size(), "i < size()")) return tavik::internal::OutOfRangeSink<const T>();
        return m_begin[i];
    }
    T& front() { return (*this)[0]; }
    // On an empty vector the index wraps to 0xFFFFFFFF, which fails the range check in operator[].
    T& back() { return (*this)[size() - 1]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size() - 1]; }

    void push_back(const T& v) { emplace_back(v); }
    void push_back(T&& v) { emplace_back(std::move(v)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (m_end == m_capacityEnd) {
            // Build the new element first: the arguments may refer into the old block.
            const size_type n = size();
            const tavik::u64 cap = grown_capacity(tavik::u64(n) + 1);
            T* block = allocate_block(cap);
            new (block + n) T(std::forward<Args>(args)...);
            // m_end has not moved yet, so relocate_to still counts n old elements; n + 1 then
            // takes in the one built above.
            relocate_to(block, cap, n + 1);
            return m_end[-1];
        }
        new (m_end) T(std::forward<Args>(args)...);
        return *m_end++;
    }
    void pop_back() {
        if (!tqVerifyMsg(!empty(), "!empty()")) return;
        (--m_end)->~T();
    }

    // Inserts before pos; returns the new element's position.
    iterator insert(const_iterator pos, const T& v) {
        if (!tqVerifyMsg(pos >= m_begin && pos <= m_end, "pos >= begin() && pos <= end()")) return m_end;
        // Kept as an index because emplace_back may replace the block that pos points into.
        const size_type at = static_cast<size_type>(pos - m_begin);
        // v may refer to an element of this vector, so it is copied before anything moves.
        T copy(v);
        emplace_back(std::move(copy));
        // The new element is swapped down from the end: x inserted at 1 in a b c goes through a b
        // c x and a b x c to a x b c.
        for (T* p = m_end - 1; p > m_begin + at; --p) std::swap(p[0], p[-1]);
        return m_begin + at;
    }
    iterator erase(const_iterator pos) {
        if (!tqVerifyMsg(pos >= m_begin && pos < m_end, "pos >= begin() && pos < end()")) return m_end;
        T* p = m_begin + (pos - m_begin);
        // Later elements move down one place, which keeps their order, and the vacated last slot
        // is destroyed afterwards. The result is the position of the next element, or end().
        for (T* q = p; q + 1 < m_end; ++q) *q = std::move(q[1]);
        (--m_end)->~T();
        return p;
    }
    // Moves the last element into the gap.
    iterator erase_unordered(const_iterator pos) {
        if (!tqVerifyMsg(pos >= m_begin && pos < m_end, "pos >= begin() && pos < end()")) return m_end;
        T* p = m_begin + (pos - m_begin);
        // The test avoids moving the last element onto itself. The returned position may hold an
        // element that a forward loop has not seen yet, so such a loop must not advance after an
        // erase.
        if (p != m_end - 1) *p = std::move(m_end[-1]);
        (--m_end)->~T();
        return p;
    }

    void clear() {
        destroy_all();
        m_end = m_begin;
    }
    void reserve(size_type n) {
        if (n <= capacity()) return;
        // Takes exactly n slots, unlike the doubling used by emplace_back and resize.
        relocate_to(allocate_block(n), n, size());
    }
    // Added elements are value-initialized, so numbers start at 0. Shrinking keeps the block.
    void resize(size_type n) {
        if (n > capacity()) reserve(static_cast<size_type>(grown_capacity(n)));
        while (size() > n) (--m_end)->~T();
        while (size() < n) new (m_end++) T();
    }
    void resize(size_type n, const T& v) {
        // v may lie in the block that reserve frees or in the tail cut off below.
        T copy(v);
        if (n > capacity()) reserve(static_cast<size_type>(grown_capacity(n)));
        while (size() > n) (--m_end)->~T();
        while (size() < n) new (m_end++) T(copy);
    }

    void swap(vector& rhs) {
        std::swap(m_begin, rhs.m_begin);
        std::swap(m_end, rhs.m_end);
        std::swap(m_capacityEnd, rhs.m_capacityEnd);
        std::swap(m_allocator, rhs.m_allocator);
    }

private:
    tavik::u64 grown_capacity(tavik::u64 needed) const {
        // Capacity 0 gives 16 and 16 gives 32, while a resize to 100 from 16 gives exactly 100.
        tavik::u64 c = tavik::u64(capacity()) * 2;
        if (c < 16) c = 16;
        return c < needed ? needed : c;
    }
    T* allocate_block(tavik::u64 count) {
        // The allocator's blocks are 16-aligned; a stricter type would be
        // misplaced. Checked here, so a record may hold a vector of itself.
        static_assert(alignof(T) <= 16);
        const tavik::u64 bytes = count * sizeof(T);
        if (count > 0xFFFFFFFFu || bytes >= 0xFFFFFFFFu) tqFatalError("Out of memory!");
        return static_cast<T*>(m_allocator.allocate(bytes));
    }
    // Moves the elements into block, whose first newSize slots are then in
    // use (the caller may have built the last one already), and frees the old block.
    void relocate_to(T* block, tavik::u64 blockCapacity, size_type newSize) {
        const size_type n = size();
        for (size_type i = 0; i < n; ++i) {
            new (block + i) T(std::move(m_begin[i]));
            m_begin[i].~T();
        }
        free_block();
        m_begin = block;
        m_end = block + newSize;
        m_capacityEnd = block + blockCapacity;
    }
    // Leaves m_end where it was, so the caller must reset it or free the block.
    void destroy_all() {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (T* p = m_begin; p != m_end; ++p) p->~T();
    }
    // The elements must already be destroyed or moved out, since this gives back memory alone.
    void free_block() {
        if (m_begin) m_allocator.deallocate(m_begin, 0);
        m_begin = m_end = m_capacityEnd = nullptr;
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_capacityEnd = nullptr;
    TAllocator m_allocator;
};

}  // namespace rde

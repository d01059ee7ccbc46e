#pragma once
// Arrays and views that check their bounds. A failed check is reported and
// the access goes to the thread's sink element instead (see sink.h); an
// operation that would pass the end is skipped.
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/sink.h"
#include "tavik/core/types.h"

namespace tavik {

// Not owning.
template <class T>
class ArrayView {
public:
    constexpr ArrayView() = default;
    constexpr ArrayView(T* data, u32 size) : m_data(data), m_size(size) {}
    template <u32 N>
    constexpr ArrayView(T (&array)[N]) : m_data(array), m_size(N) {}
    template <class U>
    requires std::is_same_v<const U, T>
    constexpr ArrayView(const ArrayView<U>& rhs) : m_data(rhs.Data()), m_size(rhs.Size()) {}

    T& operator[](u32 i) const {
        if (!tqVerifyMsg(i < m_size, "i<size")) return internal::OutOfRangeSink<T>();
        return m_data[i];
    }
    T* Data() const { return m_data; }
    u32 Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    T* Begin() const { return m_data; }
    T* End() const { return m_data + m_size; }
    T* begin() const { return m_data; }
    T* end() const { return m_data + m_size; }

private:
    T* m_data = nullptr;
    u32 m_size = 0;
};

// Not owning; the size is kept for the checks only.
template <class T>
class ArrayPtr {
public:
    constexpr ArrayPtr() = default;
    constexpr ArrayPtr(T* data, u32 size) : m_data(data), m_dbgSize(size) {}

    T& operator[](u32 i) const {
        if (!tqVerifyMsg(i < m_dbgSize, "i<dbg_size")) return internal::OutOfRangeSink<T>();
        return m_data[i];
    }
    T* Data() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    T* m_data = nullptr;
    u32 m_dbgSize = 0;
};

// Owns a heap block of length value-initialised elements. It keeps the tag
// it was last allocated under, so that a resize stays under the same tag.
template <class T>
class ArrayData {
public:
    ArrayData() = default;
    ArrayData(u32 length, MemoryTag tag) { Allocate(length, tag); }
    ~ArrayData() { Free(); }
    ArrayData(ArrayData&& rhs) noexcept : m_length(rhs.m_length), m_tag(rhs.m_tag), m_data(rhs.m_data) {
        rhs.m_length = 0;
        rhs.m_data = nullptr;
    }
    ArrayData& operator=(ArrayData&& rhs) noexcept {
        if (this != &rhs) {
            Free();
            std::swap(m_length, rhs.m_length);
            std::swap(m_data, rhs.m_data);
            m_tag = rhs.m_tag;
        }
        return *this;
    }
    ArrayData(const ArrayData&) = delete;
    ArrayData& operator=(const ArrayData&) = delete;

    // Frees what it held first.
    void Allocate(u32 length, MemoryTag tag) {
        Free();
        m_tag = tag.id;
        if (length == 0) return;
        const u64 bytes = u64(length) * sizeof(T);
        if (bytes >= 0xFFFFFFFFu) tqFatalError("Out of memory!");
        m_data = static_cast<T*>(AlignedMalloc(bytes, alignof(T) < 16 ? 16 : alignof(T), tag));
        for (u32 i = 0; i < length; ++i) new (m_data + i) T();
        m_length = length;
    }
    // A new block under the array's own tag when the length changes; an
    // unchanged length keeps the elements.
    void Resize(u32 length) {
        if (length != m_length) Allocate(length, Tag());
    }
    MemoryTag Tag() const { return MemoryTag(m_tag); }
    void Free() {
        if (!m_data) return;
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (u32 i = m_length; i-- > 0;) m_data[i].~T();
        AlignedFree(m_data);
        m_data = nullptr;
        m_length = 0;
    }

    T& operator[](u32 i) const {
        if (!tqVerifyMsg(i < m_length, "i<length")) return internal::OutOfRangeSink<T>();
        return m_data[i];
    }
    u32 Length() const { return m_length; }
    T* Data() const { return m_data; }
    T* begin() const { return m_data; }
    T* end() const { return m_data + m_length; }
    ArrayView<T> View() const { return ArrayView<T>(m_data, m_length); }

private:
    u32 m_length = 0;
    u32 m_tag = 0;  // 0: untagged
    T* m_data = nullptr;
};

// A fixed-capacity vector over a storage range; it constructs and destroys
// the elements it uses.
template <class T>
class Vector {
public:
    Vector() = default;
    explicit Vector(ArrayView<T> storage) : m_storage(storage) {}
    Vector(Scope& scope, u32 capacity) : m_storage(scope.Alloc<T>(capacity), capacity) {}
    ~Vector() { Clear(); }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    u32 Size() const { return m_used; }
    u32 Capacity() const { return m_storage.Size(); }
    bool Empty() const { return m_used == 0; }
    T* Begin() const { return m_storage.Data(); }
    T* End() const { return m_storage.Data() + m_used; }
    T* begin() const { return Begin(); }
    T* end() const { return End(); }

    T& operator[](u32 i) const {
        if (!tqVerifyMsg(i < m_used, "i<used")) return internal::OutOfRangeSink<T>();
        return m_storage.Data()[i];
    }

    // Null, after the report, when the vector is full.
    template <class... Args>
    T* PushBack(Args&&... args) {
        if (!tqVerifyMsg(Size() < Capacity(), "Size() < Capacity()")) return nullptr;
        return new (m_storage.Data() + m_used++) T(std::forward<Args>(args)...);
    }
    // False, after the report and with nothing changed, past the capacity.
    bool Resize(u32 newSize) {
        if (!tqVerifyMsg(newSize <= Capacity(), "newSize <= Capacity()")) return false;
        while (m_used > newSize) m_storage.Data()[--m_used].~T();
        while (m_used < newSize) new (m_storage.Data() + m_used++) T();
        return true;
    }
    // Moves the last element into the gap.
    void EraseUnordered(T* it) {
        if (!tqVerifyMsg(it >= m_storage.Begin() && it < m_storage.End(),
                         "it >= storage.Begin() && it < storage.End()"))
            return;
        if (!tqVerifyMsg((it - m_storage.Begin()) < m_used, "(it - storage.Begin()) < used")) return;
        T* last = m_storage.Data() + m_used - 1;
        if (it != last) *it = std::move(*last);
        last->~T();
        --m_used;
    }
    void Clear() { Resize(0); }

private:
    ArrayView<T> m_storage;
    u32 m_used = 0;
};

// A counted list inside loaded data: a u32 count, then count packed elements
// with no padding, so neither the count nor the elements need be aligned.
// Readers check ByteSize() against the data they hold before use.
template <class T>
class List {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    u32 Count() const {
        u32 n;
        memcpy(&n, m_count, sizeof(n));
        return n;
    }
    T operator[](u32 i) const {
        T v{};
        if (!tqVerifyMsg(i < Count(), "i < count")) return v;
        memcpy(&v, reinterpret_cast<const u8*>(this) + sizeof(u32) + u64(i) * sizeof(T), sizeof(T));
        return v;
    }
    u64 ByteSize() const { return ByteSize(Count()); }
    static constexpr u64 ByteSize(u32 count) { return sizeof(u32) + u64(count) * sizeof(T); }

private:
    List() = default;
    u8 m_count[sizeof(u32)];
};

}  // namespace tavik

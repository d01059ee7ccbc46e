#pragma once
// The engine string: zero-terminated characters in a heap buffer whose
// capacity is a multiple of 32, or an inline terminator while empty.
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/types.h"
#include "tavik/rde/allocator.h"

namespace rde {

template <typename E>
class simple_string_storage {
public:
    using value_type = E;
    using size_type = tavik::u32;

    explicit simple_string_storage(const allocator& a) : m_allocator(a) { m_data = &m_end_of_data; }
    simple_string_storage(const E* str, size_type len, const allocator& a) : m_allocator(a) {
        m_data = &m_end_of_data;
        construct_string(len);
        memcpy(m_data, str, len * sizeof(E));
        m_length = len;
        m_data[len] = 0;
    }
    ~simple_string_storage() { release_string(); }
    simple_string_storage(const simple_string_storage&) = delete;
    simple_string_storage& operator=(const simple_string_storage&) = delete;

    const E* get_data() const { return m_data; }
    size_type length() const { return m_length; }
    size_type capacity() const { return m_capacity; }
    const allocator& get_allocator() const { return m_allocator; }

    // Capacity for n characters: n raised to a multiple of 32 (0 stays inline).
    static size_type capacity_for(tavik::u64 n) {
        if (n == 0) return 0;
        tavik::u64 c = (n + 31) & ~tavik::u64(31);
        return c > 0xFFFFFFFFu ? 32 : static_cast<size_type>(c);
    }

    void assign(const E* str, size_type len) {
        tqAssert(str != m_data);
        // Allocate and copy before freeing, so a source inside our own buffer
        // stays readable.
        if (len + 1 >= m_capacity) {
            E* old = m_data;
            const size_type oldCap = m_capacity;
            m_data = &m_end_of_data;
            m_capacity = 0;
            construct_string(len);
            if (len) memmove(m_data, str, len * sizeof(E));
            if (oldCap != 0) tavik::AlignedFree(old);
        } else {
            memmove(m_data, str, len * sizeof(E));
        }
        m_length = len;
        m_data[len] = 0;
    }

    bool invariant() const {
        tqAssert(m_data);
        tqAssert(m_length <= m_capacity);
        if (m_length) tqAssert(m_data[m_length] == 0);
        return m_data && m_length <= m_capacity;
    }

protected:
    void construct_string(size_type len) {
        m_capacity = capacity_for(len);
        if (m_capacity == 0) {
            m_data = &m_end_of_data;
            m_end_of_data = 0;
            return;
        }
        m_data = static_cast<E*>(
            tavik::AlignedMalloc((tavik::u64(m_capacity) + 1) * sizeof(E), alignof(E) < 8 ? 8 : alignof(E),
                                 tavik::NativeCppTag()));
        m_data[0] = 0;
    }
    void release_string() {
        if (m_capacity != 0) {
            tqAssert(m_data != &m_end_of_data);
            tavik::AlignedFree(m_data);
        }
        m_data = &m_end_of_data;
        m_end_of_data = 0;
        m_capacity = 0;
        m_length = 0;
    }

    E* m_data;
    E m_end_of_data = 0;
    size_type m_capacity = 0;
    size_type m_length = 0;
    allocator m_allocator;
};

template <typename E, class TStorage = simple_string_storage<E>>
class basic_string : private TStorage {
public:
    using size_type = typename TStorage::size_type;

    explicit basic_string(const allocator& a = allocator()) : TStorage(a) {}
    basic_string(const E* str, const allocator& a = allocator()) : TStorage(str, strlen_e(str), a) {}
    basic_string(const E* str, size_type len, const allocator& a = allocator()) : TStorage(str, len, a) {}
    basic_string(const basic_string& rhs, const allocator& a = allocator())
        : TStorage(rhs.c_str(), rhs.length(), a) {}

    basic_string& operator=(const basic_string& rhs) {
        tqAssert(rhs.invariant());
        if (this != &rhs && rhs.get_data() != this->get_data()) TStorage::assign(rhs.get_data(), rhs.length());
        tqAssert(invariant());
        return *this;
    }
    basic_string& operator=(const E* str) {
        assign(str);
        return *this;
    }
    void assign(const E* str) { TStorage::assign(str, strlen_e(str)); }
    void assign(const E* str, size_type len) { TStorage::assign(str, len); }

    const E* c_str() const {
        tqAssert(invariant());
        return this->get_data();
    }
    using TStorage::capacity;
    using TStorage::get_allocator;
    using TStorage::invariant;
    using TStorage::length;
    size_type size() const { return length(); }
    bool empty() const { return length() == 0; }

    // A shorter string orders first; at equal length the first differing
    // character (signed) decides.
    int compare(const E* str) const {
        const size_type n = strlen_e(str);
        if (length() != n) return length() < n ? -1 : 1;
        const E* d = this->get_data();
        for (size_type i = 0; i < n; ++i) {
            if (d[i] != str[i]) return d[i] < str[i] ? -1 : 1;
        }
        return 0;
    }
    int compare(const basic_string& rhs) const { return compare(rhs.c_str()); }
    bool operator==(const basic_string& rhs) const { return compare(rhs) == 0; }
    bool operator==(const E* rhs) const { return compare(rhs) == 0; }
    bool operator<(const basic_string& rhs) const { return compare(rhs) < 0; }

private:
    static size_type strlen_e(const E* s) {
        size_type n = 0;
        if (s)
            while (s[n]) ++n;
        return n;
    }
};

using string = basic_string<char>;

}  // namespace rde

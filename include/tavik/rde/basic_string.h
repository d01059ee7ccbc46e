/*
 * Keeps a string's characters, length and capacity in a storage base, and adds text handling and
 * comparison in a class that inherits it privately. Lengths are 32-bit, while sums and roundings
 * run in 64 bits so that an oversized request ends in a fatal error. Capacity 0 means that m_data
 * points at the object's own terminator and there is nothing to free; any other capacity means an
 * owned heap block. Operations that outgrow the block build the new one, copy, and free the old
 * one last.
 */
#pragma once
// The engine string: zero-terminated characters in a heap buffer whose
// capacity is a multiple of 32, or an inline terminator while empty.
#include <cstring>
#include <type_traits>
#include <utility>

#include "tavik/core/assert.h"
#include "tavik/core/types.h"
#include "tavik/rde/allocator.h"

namespace rde {

template <typename E>
class simple_string_storage {
public:
    using value_type = E;
    using size_type = tavik::u32;
    // The allocator hands out 8-aligned blocks; wide characters need no more.
    static_assert(alignof(E) <= 8);

    // While empty, m_data points into this very object, so a bytewise copy of the storage would
    // leave a pointer into the source.
    explicit simple_string_storage(const allocator& a) : m_allocator(a) { m_data = &m_end_of_data; }
    // str may be null when len is 0, since the copy is then skipped. Characters are copied by
    // count, so zero characters inside the range are kept.
    simple_string_storage(const E* str, size_type len, const allocator& a) : m_allocator(a) {
        m_data = &m_end_of_data;
        construct_string(len);
        if (len) memcpy(m_data, str, len * sizeof(E));
        m_length = len;
        m_data[len] = 0;
    }
    simple_string_storage(simple_string_storage&& rhs) noexcept : m_allocator(rhs.m_allocator) {
        m_data = &m_end_of_data;
        take(rhs);
    }
    ~simple_string_storage() { release_string(); }
    simple_string_storage(const simple_string_storage&) = delete;
    simple_string_storage& operator=(const simple_string_storage&) = delete;

    const E* get_data() const { return m_data; }
    size_type length() const { return m_length; }
    size_type capacity() const { return m_capacity; }
    const allocator& get_allocator() const { return m_allocator; }

    // Capacity for n characters: n raised to a multiple of 32; 0 stays inline.
    static size_type capacity_for(tavik::u64 n) {
        if (n == 0) return 0;
        // 1 and 32 give 32, 33 gives 64. The sum is 64-bit because 0xFFFFFFE1 rounds up to
        // 0x100000000, which would wrap to 0 in 32 bits.
        const tavik::u64 c = (n + 31) & ~tavik::u64(31);
        // A smaller buffer than asked for would be overrun by the copy.
        if (c > 0xFFFFFFFFu) tqFatalError("Out of memory!");
        return static_cast<size_type>(c);
    }

    void assign(const E* str, size_type len) {
        tqAssertMsg(str != m_data, "str != m_data");
        // With capacity 0 this holds for every length, so the in-place branch runs only on a heap
        // buffer. At capacity 32 a length of 30 is written in place, while 31 gets a new buffer of
        // 32.
        if (tavik::u64(len) + 1 >= m_capacity) {
            // The source may lie inside our own buffer: copy before freeing.
            E* old = m_data;
            const size_type oldCapacity = m_capacity;
            construct_string(len);
            if (len) memcpy(m_data, str, len * sizeof(E));
            if (oldCapacity != 0) m_allocator.deallocate(old, 0);
        } else if (len) {
            // Source and destination may overlap, as when a string is assigned a tail of itself,
            // so memcpy would not do.
            memmove(m_data, str, len * sizeof(E));
        }
        m_length = len;
        m_data[len] = 0;
    }

    void append(const E* str, size_type len) {
        const tavik::u64 total = tavik::u64(m_length) + len;
        // Growth goes to the next multiple of 32 and does not double: 30 characters plus 5 make 35
        // and a capacity of 64. Many small appends are cheaper after a reserve.
        if (total > m_capacity) {
            E* old = m_data;
            const size_type oldCapacity = m_capacity;
            construct_string(total);
            memcpy(m_data, old, m_length * sizeof(E));
            if (len) memcpy(m_data + m_length, str, len * sizeof(E));
            // Freed after both copies, because str may point into the old buffer when a string is
            // appended to itself.
            if (oldCapacity != 0) m_allocator.deallocate(old, 0);
        } else if (len) {
            memmove(m_data + m_length, str, len * sizeof(E));
        }
        m_length = static_cast<size_type>(total);
        m_data[m_length] = 0;
    }

    void reserve(size_type n) {
        if (n <= m_capacity) return;
        E* old = m_data;
        const size_type oldCapacity = m_capacity;
        construct_string(n);
        memcpy(m_data, old, (tavik::u64(m_length) + 1) * sizeof(E));
        if (oldCapacity != 0) m_allocator.deallocate(old, 0);
    }

    // The checks are not joined in one chain, so a failed one does not keep the next from running;
    // the terminator is not read when m_data is null.
    bool invariant() const {
        const bool data = tqVerifyMsg(m_data, "m_data");
        const bool length = tqVerifyMsg(m_length <= m_capacity, "m_length <= m_capacity");
        const bool terminated = !data || m_length == 0 || tqVerifyMsg(m_data[m_length] == 0, "m_data[length()] == 0");
        return data && length && terminated;
    }

protected:
    // Leaves m_data on a new buffer of capacity_for(len) characters; the old
    // buffer, if any, is the caller's to free.
    void construct_string(tavik::u64 len) {
        m_capacity = capacity_for(len);
        if (m_capacity == 0) {
            m_data = &m_end_of_data;
            m_end_of_data = 0;
            return;
        }
        // One element more than the capacity, so a full buffer still has room for its terminator:
        // capacity 64 allocates 65.
        m_data = static_cast<E*>(m_allocator.allocate((std::size_t(m_capacity) + 1) * sizeof(E)));
        m_data[0] = 0;
    }
    void release_string() {
        if (m_capacity != 0) {
            tqAssertMsg(m_data != &m_end_of_data, "m_data != &m_end_of_data");
            m_allocator.deallocate(m_data, 0);
        }
        m_data = &m_end_of_data;
        m_end_of_data = 0;
        m_capacity = 0;
        m_length = 0;
    }
    // Takes rhs's characters (rhs is left empty); this must hold no buffer.
    void take(simple_string_storage& rhs) {
        // An empty inline rhs has no block to hand over, and its m_data points into rhs itself, so
        // this object must point at its own terminator instead. The allocator is not touched here.
        if (rhs.m_capacity == 0) {
            m_data = &m_end_of_data;
            m_end_of_data = 0;
        } else {
            m_data = rhs.m_data;
        }
        m_capacity = rhs.m_capacity;
        m_length = rhs.m_length;
        rhs.m_data = &rhs.m_end_of_data;
        rhs.m_end_of_data = 0;
        rhs.m_capacity = 0;
        rhs.m_length = 0;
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
    using value_type = E;
    using size_type = typename TStorage::size_type;

    explicit basic_string(const allocator& a = allocator()) : TStorage(a) {}
    // A null str gives an empty string, because strlen_e counts it as length 0.
    basic_string(const E* str, const allocator& a = allocator()) : TStorage(str, strlen_e(str), a) {}
    basic_string(const E* str, size_type len, const allocator& a = allocator()) : TStorage(str, len, a) {}
    basic_string(const basic_string& rhs, const allocator& a = allocator()) : TStorage(rhs.c_str(), rhs.length(), a) {}
    basic_string(basic_string&& rhs) noexcept : TStorage(std::move(rhs)) {}

    basic_string& operator=(const basic_string& rhs) {
        tqAssertMsg(rhs.invariant(), "rhs.invariant()");
        if (this != &rhs && rhs.get_data() != this->get_data()) TStorage::assign(rhs.get_data(), rhs.length());
        tqAssertMsg(invariant(), "invariant()");
        return *this;
    }
    basic_string& operator=(basic_string&& rhs) noexcept {
        if (this != &rhs) {
            // The old buffer has to go first: take overwrites m_data and m_capacity without
            // freeing.
            this->release_string();
            this->take(rhs);
        }
        return *this;
    }
    basic_string& operator=(const E* str) {
        assign(str);
        return *this;
    }
    void assign(const E* str) { TStorage::assign(str, strlen_e(str)); }
    void assign(const E* str, size_type len) { TStorage::assign(str, len); }
    void append(const E* str) { TStorage::append(str, strlen_e(str)); }
    void append(const E* str, size_type len) { TStorage::append(str, len); }
    const E* c_str() const {
        tqAssertMsg(invariant(), "invariant()");
        return this->get_data();
    }
    using TStorage::capacity;
    using TStorage::get_allocator;
    using TStorage::invariant;
    using TStorage::length;
    using TStorage::reserve;
    size_type size() const { return length(); }
    bool empty() const { return length() == 0; }

    // A shorter string orders first whatever its characters; at equal length
    // the first differing character, taken as signed, decides.
    int compare(const E* str) const {
        const size_type n = strlen_e(str);
        // So b sorts before aa. A string holding a, a zero byte and b has length 3 and differs
        // from the C string a, whose length is 1.
        if (length() != n) return length() < n ? -1 : 1;
        const E* d = this->get_data();
        for (size_type i = 0; i < n; ++i) {
            if (d[i] != str[i]) return as_signed(d[i]) < as_signed(str[i]) ? -1 : 1;
        }
        return 0;
    }
    // By the whole length of both, so texts holding a zero byte (read from
    // binary records) still equal themselves.
    int compare(const basic_string& rhs) const {
        const size_type n = rhs.length();
        if (length() != n) return length() < n ? -1 : 1;
        const E* d = this->get_data();
        const E* r = rhs.get_data();
        for (size_type i = 0; i < n; ++i) {
            if (d[i] != r[i]) return as_signed(d[i]) < as_signed(r[i]) ? -1 : 1;
        }
        return 0;
    }
    bool operator==(const basic_string& rhs) const { return compare(rhs) == 0; }
    bool operator==(const E* rhs) const { return compare(rhs) == 0; }
    bool operator<(const basic_string& rhs) const { return compare(rhs) < 0; }

private:
    // Plain char is signed on some platforms and unsigned on others; the cast gives one order on
    // both. Byte 0xE9 counts as -23 and so sorts before the letter a, which is 97.
    static auto as_signed(E c) {
        if constexpr (std::is_same_v<E, char>)
            return static_cast<signed char>(c);
        else
            return c;
    }
    static size_type strlen_e(const E* s) {
        tavik::u64 n = 0;
        if (s)
            while (s[n]) ++n;
        if (n > 0xFFFFFFFEu) tqFatalError("Out of memory!");
        return static_cast<size_type>(n);
    }
};

using string = basic_string<char>;

}  // namespace rde

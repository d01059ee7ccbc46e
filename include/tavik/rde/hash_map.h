/*
 * Stores key-value pairs inline in one block of nodes, addressed by the low bits of the key's
 * hash. A lookup walks forward from that home slot until it meets the key or an unused entry,
 * which is why erasing leaves a mark behind. Insertion looks the key up first, rehashes if
 * occupied and deleted entries together would pass three quarters of the capacity, and then places
 * the pair. Inserting may therefore move the entries and invalidate iterators and references,
 * while erasing moves nothing.
 */
#pragma once
// The engine's open-addressing hash map (linear probing, power-of-two
// capacity), allocating through rde::allocator. An entry's hash says its
// state: 0xFFFFFFFF unused, 0xFFFFFFFE deleted, anything else occupied.
// Every empty map points at its instantiation's one shared empty entry, so an
// empty map costs no block and a lookup in it needs no special case.
#include <new>
#include <type_traits>
#include <utility>

#include "tavik/core/assert.h"
#include "tavik/core/types.h"
#include "tavik/rde/allocator.h"
#include "tavik/rde/functional.h"
#include "tavik/rde/pair.h"

namespace rde {

template <typename TKey, typename TValue, class THashFunc = hash<TKey>, class TKeyEqualFunc = equal_to<TKey>,
          class TAllocator = allocator>
class hash_map {
public:
    using key_type = TKey;
    using mapped_type = TValue;
    using value_type = pair<TKey, TValue>;
    using size_type = tavik::u32;

    // storage holds a live pair only while the hash says occupied; data() on any other entry would
    // refer to an object that does not exist.
    struct node {
        static constexpr hash_value_t kUnusedHash = 0xFFFFFFFFu;
        static constexpr hash_value_t kDeletedHash = 0xFFFFFFFEu;

        hash_value_t hash;
        alignas(value_type) unsigned char storage[sizeof(value_type)];

        bool is_unused() const { return hash == kUnusedHash; }
        bool is_deleted() const { return hash == kDeletedHash; }
        bool is_occupied() const { return hash < kDeletedHash; }
        value_type& data() { return *std::launder(reinterpret_cast<value_type*>(storage)); }
        const value_type& data() const { return *std::launder(reinterpret_cast<const value_type*>(storage)); }
    };
    static_assert(alignof(node) <= 16);

    template <bool Const>
    class iterator_base {
        using node_ptr = std::conditional_t<Const, const node*, node*>;
        using ref = std::conditional_t<Const, const value_type&, value_type&>;
        using ptr = std::conditional_t<Const, const value_type*, value_type*>;

    public:
        iterator_base() = default;
        // From a raw node this moves on to the first occupied one or to m_end, so begin() equals
        // end() on a map without entries.
        iterator_base(node_ptr n, node_ptr end) : m_node(n), m_end(end) { skip(); }
        template <bool C = Const, class = std::enable_if_t<C>>
        iterator_base(const iterator_base<false>& rhs) : m_node(rhs.m_node), m_end(rhs.m_end) {}

        ref operator*() const { return m_node->data(); }
        ptr operator->() const { return &m_node->data(); }
        // Reads hashes from the next node on and not the current pair, so a loop may erase the
        // entry it stands on and still advance.
        iterator_base& operator++() {
            ++m_node;
            skip();
            return *this;
        }
        bool operator==(const iterator_base& rhs) const { return m_node == rhs.m_node; }
        bool operator!=(const iterator_base& rhs) const { return m_node != rhs.m_node; }

    private:
        friend class hash_map;
        template <bool>
        friend class iterator_base;
        void skip() {
            while (m_node != m_end && !m_node->is_occupied()) ++m_node;
        }
        node_ptr m_node = nullptr;
        node_ptr m_end = nullptr;
    };
    using iterator = iterator_base<false>;
    using const_iterator = iterator_base<true>;

    explicit hash_map(const TAllocator& a = TAllocator()) : m_allocator(a) {}
    hash_map(const hash_map& rhs, const TAllocator& a = TAllocator()) : m_allocator(a) {
        reserve(rhs.size());
        for (const value_type& v : rhs) insert(v);
    }
    hash_map(hash_map&& rhs) noexcept { steal(rhs); }
    ~hash_map() {
        destroy_nodes();
        free_nodes();
    }
    hash_map& operator=(const hash_map& rhs) {
        if (this != &rhs) {
            hash_map copy(rhs, m_allocator);
            swap(copy);
        }
        return *this;
    }
    hash_map& operator=(hash_map&& rhs) noexcept {
        if (this != &rhs) {
            destroy_nodes();
            free_nodes();
            steal(rhs);
        }
        return *this;
    }

    iterator begin() { return iterator(m_nodes, m_nodes + m_capacity); }
    iterator end() { return iterator(m_nodes + m_capacity, m_nodes + m_capacity); }
    const_iterator begin() const { return const_iterator(m_nodes, m_nodes + m_capacity); }
    const_iterator end() const { return const_iterator(m_nodes + m_capacity, m_nodes + m_capacity); }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type capacity() const { return m_capacity; }

    iterator find(const TKey& key) {
        node* n = lookup(key, hash_key(key));
        return n ? iterator(n, m_nodes + m_capacity) : end();
    }
    const_iterator find(const TKey& key) const {
        const node* n = const_cast<hash_map*>(this)->lookup(key, hash_key(key));
        return n ? const_iterator(n, m_nodes + m_capacity) : end();
    }

    // A key already present keeps its old value, and the returned bool is then false.
    pair<iterator, bool> insert(const value_type& v) { return emplace_key(v.first, v.second); }
    pair<iterator, bool> insert(const TKey& key, const TValue& value) { return emplace_key(key, value); }
    // An absent key is added with a value-initialized TValue, so a number starts at 0. The
    // reference lasts until the next rehash or the entry's removal.
    TValue& operator[](const TKey& key) { return emplace_key(key).first->second; }

    size_type erase(const TKey& key) {
        node* n = lookup(key, hash_key(key));
        if (!n) return 0;
        erase_node(n);
        return 1;
    }
    void erase(iterator it) {
        if (!tqVerifyMsg(it.m_node >= m_nodes && it.m_node < m_nodes + m_capacity && it.m_node->is_occupied(),
                         "it != end()"))
            return;
        erase_node(it.m_node);
    }

    void clear() {
        destroy_nodes();
        // Destruction has to come first, as it finds the live pairs by their hashes. The block is
        // kept for reuse, and with capacity 0 the loop leaves the shared empty entry alone.
        for (size_type i = 0; i < m_capacity; ++i) m_nodes[i].hash = node::kUnusedHash;
        m_size = 0;
        m_numUsed = 0;
    }

    // Room for n entries without growing.
    void reserve(size_type n) {
        // The smallest table has 16 entries, which even a request for 0 allocates on a fresh map.
        // A smaller request does not shrink the table.
        const tavik::u64 wanted = capacity_for(n);
        if (wanted > m_capacity) rehash(wanted);
    }

    void swap(hash_map& rhs) {
        std::swap(m_nodes, rhs.m_nodes);
        std::swap(m_capacity, rhs.m_capacity);
        std::swap(m_size, rhs.m_size);
        std::swap(m_numUsed, rhs.m_numUsed);
        std::swap(m_allocator, rhs.m_allocator);
    }

private:
    static node* empty_node() { return &ms_emptyNode; }

    // At most three quarters of the entries are in use (occupied or deleted).
    static tavik::u64 capacity_for(tavik::u64 entries) {
        // The added 4 leaves room for one more insertion within the limit: 11 entries fit in 16
        // (48 against 48), while 12 need 32 (48 against 52).
        tavik::u64 c = 16;
        while (c * 3 < entries * 4 + 4) c *= 2;
        return c;
    }

    hash_value_t hash_key(const TKey& key) const {
        hash_value_t h = THashFunc()(key);
        // Clearing the top bit turns 0xFFFFFFFF into 0x7FFFFFFF and 0xFFFFFFFE into 0x7FFFFFFE, so
        // a key's hash cannot pass for a state mark.
        return h >= node::kDeletedHash ? h & 0x7FFFFFFFu : h;
    }

    node* lookup(const TKey& key, hash_value_t h) {
        const size_type mask = m_capacity ? m_capacity - 1 : 0;
        for (size_type i = h & mask, probes = 0;; i = (i + 1) & mask, ++probes) {
            node& n = m_nodes[i];
            // Deleted entries are stepped over, since their mark equals no key's hash. The probe
            // count ends the walk after one full lap.
            if (n.is_unused() || probes > mask) return nullptr;
            if (n.hash == h && TKeyEqualFunc()(n.data().first, key)) return &n;
        }
    }

    template <class... V>
    pair<iterator, bool> emplace_key(const TKey& key, V&&... value) {
        const hash_value_t h = hash_key(key);
        if (node* n = lookup(key, h)) return pair<iterator, bool>(iterator(n, m_nodes + m_capacity), false);
        // Deleted entries count too, because they lengthen walks as live ones do. At capacity 16
        // the twelfth used entry still fits (48 against 48) and the thirteenth forces a rehash.
        // Capacity 0 goes over the limit at once, so place gets a real table.
        if (tavik::u64(m_numUsed + 1) * 4 > tavik::u64(m_capacity) * 3) {
            // The arguments may refer into the entries that the rehash moves.
            value_type v(key, TValue(std::forward<V>(value)...));
            // Sized by the live entries: with 12 used but 3 live, the capacity is again 16 and the
            // deleted entries are gone.
            rehash(capacity_for(tavik::u64(m_size) + 1));
            return place(h, std::move(v));
        }
        return place(h, key, TValue(std::forward<V>(value)...));
    }

    // The caller must have found that the key is absent and that a free entry exists. The first
    // entry that is not occupied is taken, deleted or unused.
    template <class... Args>
    pair<iterator, bool> place(hash_value_t h, Args&&... args) {
        const size_type mask = m_capacity - 1;
        size_type i = h & mask;
        while (m_nodes[i].is_occupied()) i = (i + 1) & mask;
        node& n = m_nodes[i];
        new (n.storage) value_type(std::forward<Args>(args)...);
        // Tested before the hash is overwritten: a reused deleted entry is already part of
        // m_numUsed.
        if (n.is_unused()) ++m_numUsed;
        n.hash = h;
        ++m_size;
        return pair<iterator, bool>(iterator(&n, m_nodes + m_capacity), true);
    }

    void erase_node(node* n) {
        n->data().~value_type();
        // Marked deleted, not unused: with hashes 5 and 21 at capacity 16 the second pair sits in
        // slot 6, and an unused slot 5 would end its lookup too early. m_numUsed stays as it is.
        n->hash = node::kDeletedHash;
        --m_size;
    }

    // Also drops deleted entries, so it may run at the same capacity.
    void rehash(tavik::u64 newCapacity) {
        const tavik::u64 bytes = newCapacity * sizeof(node);
        if (bytes >= 0xFFFFFFFFu) tqFatalError("Out of memory!");
        node* nodes = static_cast<node*>(m_allocator.allocate(bytes));
        const size_type mask = static_cast<size_type>(newCapacity - 1);
        for (size_type i = 0; i <= mask; ++i) nodes[i].hash = node::kUnusedHash;
        for (size_type i = 0; i < m_capacity; ++i) {
            node& old = m_nodes[i];
            if (!old.is_occupied()) continue;
            // The stored hash is reused, and no keys are compared because they are already
            // distinct.
            size_type j = old.hash & mask;
            while (!nodes[j].is_unused()) j = (j + 1) & mask;
            new (nodes[j].storage) value_type(std::move(old.data()));
            nodes[j].hash = old.hash;
            old.data().~value_type();
        }
        if (m_nodes != empty_node()) m_allocator.deallocate(m_nodes, 0);
        m_nodes = nodes;
        m_capacity = static_cast<size_type>(newCapacity);
        m_numUsed = m_size;
    }

    // Leaves hashes and counters stale, so the caller must free or reset the nodes afterwards.
    void destroy_nodes() {
        if constexpr (!std::is_trivially_destructible_v<value_type>)
            for (size_type i = 0; i < m_capacity; ++i)
                if (m_nodes[i].is_occupied()) m_nodes[i].data().~value_type();
    }
    void free_nodes() {
        if (m_nodes != empty_node()) m_allocator.deallocate(m_nodes, 0);
        m_nodes = empty_node();
        m_capacity = 0;
        m_size = 0;
        m_numUsed = 0;
    }
    // Overwrites m_nodes without freeing, so this map must hold no block of its own.
    void steal(hash_map& rhs) {
        m_nodes = rhs.m_nodes;
        m_capacity = rhs.m_capacity;
        m_size = rhs.m_size;
        m_numUsed = rhs.m_numUsed;
        m_allocator = rhs.m_allocator;
        rhs.m_nodes = empty_node();
        rhs.m_capacity = rhs.m_size = rhs.m_numUsed = 0;
    }

    // Never freed, never written: its hash stays "unused".
    static constinit inline node ms_emptyNode{node::kUnusedHash, {}};

    node* m_nodes = empty_node();
    size_type m_capacity = 0;
    size_type m_size = 0;
    size_type m_numUsed = 0;  // occupied plus deleted entries
    TAllocator m_allocator;
};

}  // namespace rde

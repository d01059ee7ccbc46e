#pragma once
// Fixed-capacity hash set and table that any number of threads may search and
// insert into at once. Keys are never removed: the table lives, full or not,
// until its scope unwinds.
//
// Threads: Find, Insert, FindKeyInBucketChain and At from anywhere. Inserters
// of one bucket take turns on the bucket's lock bit; inserters of different
// buckets meet only on the node counter. Readers never lock: a node's key and
// link are stored before the bucket head that reaches it. ForEach expects no
// concurrent insertion.
#include <cstring>
#include <new>
#include <type_traits>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik {

// How a key is hashed and compared. Plain records: every byte counts, so they
// must have no padding.
template <class K>
struct HashSetKey {
    static_assert(std::has_unique_object_representations_v<K>, "a hashed record needs explicit padding");
    static u32 Hash(const K& k) { return Fnv32aBytes(&k, sizeof(K)); }
    static bool Equal(const K& a, const K& b) { return memcmp(&a, &b, sizeof(K)) == 0; }
};
template <class T>
struct HashSetKey<T*> {
    static u32 Hash(T* k) { return static_cast<u32>(reinterpret_cast<uintptr_t>(k)); }
    static bool Equal(T* a, T* b) { return a == b; }
};
template <>
struct HashSetKey<AssetName> {
    static u32 Hash(AssetName k) { return k.name; }
    static bool Equal(AssetName a, AssetName b) { return a.name == b.name; }
};

template <class K, int ThreadSafe>
class THashSetBase;

template <class K>
class THashSetBase<K, 1> {
public:
    static constexpr u32 mskLock = 0x80000000u;
    // Links are 16-bit offsets.
    static constexpr u32 kMaxCapacity = 32768;

    THashSetBase() = default;
    THashSetBase(const THashSetBase&) = delete;
    THashSetBase& operator=(const THashSetBase&) = delete;

    // Both arrays from the scope. A refused size leaves a table that holds
    // nothing and takes nothing.
    bool Init(Scope& scope, u32 capacity, u32 numBuckets) {
        if (!tqVerifyMsg(numBuckets != 0, "numBuckets != 0") ||
            !tqVerifyMsg(capacity <= kMaxCapacity, "capacity <= 32768"))
            return false;
        m_buckets = static_cast<Atomic*>(scope.Alloc(sizeof(Atomic) * u64{numBuckets}, alignof(Atomic)));
        for (u32 b = 0; b < numBuckets; ++b) new (&m_buckets[b]) Atomic(0);
        m_nodes = static_cast<Node*>(scope.Alloc(sizeof(Node) * u64{capacity}, alignof(Node)));
        for (u32 i = 0; i < capacity; ++i) new (&m_nodes[i]) Node{};
        if (capacity) m_nodes[capacity - 1].offsNextMinusOne = static_cast<int>(MakeLink(-1, 0));
        m_allocation = capacity ? 0 : -1;
        m_capacity = capacity;
        m_numBuckets = numBuckets;
        return true;
    }

    // True when the key was added (out: its node). False when it was there
    // already (out: its node) or the table is full (out: -1).
    bool Insert(const K& k, s32& out) {
        out = -1;
        if (!tqVerifyMsg(m_numBuckets != 0, "numBuckets != 0")) return false;
        Atomic& head = m_buckets[HashSetKey<K>::Hash(k) % m_numBuckets];
        BusyWait<0> backOff(nullptr);
        u32 prevBucketHead;
        for (;;) {
            prevBucketHead = static_cast<u32>(int(head)) & ~mskLock;
            if (prevBucketHead) {
                tqAssertMsg(static_cast<int>(prevBucketHead) - 1 >= 0, "((int)prevBucketHead)-1 >= 0");
                const s32 found = FindKeyInBucketChain(k, static_cast<s32>(prevBucketHead) - 1);
                if (found >= 0) {
                    out = found;
                    return false;
                }
            }
            if (head.SetIfEqual(static_cast<int>(prevBucketHead | mskLock), static_cast<int>(prevBucketHead))) break;
            backOff.Wait(150);
        }
        tqAssertMsg(!prevBucketHead || FindKeyInBucketChain(k, static_cast<s32>(prevBucketHead) - 1) < 0,
                    "(!prevBucketHead || FindKeyInBucketChain( k, prevBucketHead-1 ) < 0) && \"shouldn't have "
                    "locked if it was in the bucket...\"");

        s32 n;
        for (;;) {
            n = m_allocation;
            tqAssertMsg(n < static_cast<s32>(m_capacity), "allocation < (int)capacity");
            if (n < 0 || n >= static_cast<s32>(m_capacity)) {
                tqLogError("THashSetBase", "Hash table filled up!!!");
                tqAssertMsg(u32(int(head)) == (prevBucketHead | mskLock),
                            "bucketHeads[bucket] == (prevBucketHead|mskLock)");
                head = static_cast<int>(prevBucketHead);
                return false;
            }
            const s16 free = FreeOf(m_nodes[n].offsNextMinusOne);
            const s32 next = free == -1 ? -1 : n + 1 + free;
            if (m_allocation.SetIfEqual(next, n)) break;
            backOff.Wait(150);
        }

        Node& node = m_nodes[n];
        tqAssertMsg(ChainOf(node.offsNextMinusOne) == 0, "!offsNextMinusOne.b.chain");
        tqAssertMsg(m_allocation < static_cast<s32>(m_capacity), "allocation < (s32)capacity");
        node.key = k;
        const s32 chain = prevBucketHead ? (static_cast<s32>(prevBucketHead) - 1) - n - 1 : -1;
        node.offsNextMinusOne = static_cast<int>(MakeLink(-1, static_cast<s16>(chain)));
        head = n + 1;  // publishes the node and unlocks
        out = n;
        return true;
    }

    s32 Find(const K& k) const {
        if (m_numBuckets == 0) return -1;
        const u32 prevBucketHead = static_cast<u32>(int(m_buckets[HashSetKey<K>::Hash(k) % m_numBuckets])) & ~mskLock;
        if (!prevBucketHead) return -1;
        tqAssertMsg(static_cast<int>(prevBucketHead) - 1 >= 0, "((int)prevBucketHead)-1 >= 0");
        return FindKeyInBucketChain(k, static_cast<s32>(prevBucketHead) - 1);
    }

    s32 FindKeyInBucketChain(const K& k, s32 startNode) const {
        if (!tqVerifyMsg(startNode >= 0 && startNode < static_cast<int>(m_capacity),
                         "startNode >= 0 && startNode < (int)capacity"))
            return -1;
        s32 index = startNode;
        for (u32 steps = 0; steps < m_capacity; ++steps) {
            if (!tqVerifyMsg(index >= 0 && index < static_cast<int>(m_capacity), "index < (int)capacity")) return -1;
            const Node& node = m_nodes[index];
            u32 link = static_cast<u32>(int(node.offsNextMinusOne));
            if (FreeOf(link) != -1) {
                tqAssertMsg(false, "node->offsNextMinusOne.b.free == (s16)(u16)0xFFFF");
                tqPROFILE_ZONE("Yield");
                BusyWait<0> wait(nullptr);
                while (FreeOf(link = static_cast<u32>(int(node.offsNextMinusOne))) != -1) wait.Wait(150);
            }
            if (HashSetKey<K>::Equal(node.key, k)) return index;
            const s32 next = index + 1 + ChainOf(link);
            if (next == index) return -1;
            index = next;
        }
        tqAssertMsg(false, "bucket chain longer than the table");
        return -1;
    }

    u32 Capacity() const { return m_capacity; }
    u32 NumBuckets() const { return m_numBuckets; }
    // Nodes taken so far.
    u32 Count() const {
        const s32 a = m_allocation;
        return a < 0 ? m_capacity : static_cast<u32>(a);
    }

protected:
    struct Node {
        K key;
        // Low 16 bits `free`, high 16 bits `chain`, each the linked node's
        // index minus own index minus one. free -1: in use (or the end of
        // the free list); chain -1: the end of the bucket chain.
        Atomic offsNextMinusOne;
    };

    static constexpr u32 MakeLink(s16 free, s16 chain) {
        return static_cast<u32>(static_cast<u16>(free)) | static_cast<u32>(static_cast<u16>(chain)) << 16;
    }
    static s16 FreeOf(u32 link) { return static_cast<s16>(static_cast<u16>(link)); }
    static s16 ChainOf(u32 link) { return static_cast<s16>(static_cast<u16>(link >> 16)); }
    static s16 FreeOf(const Atomic& link) { return FreeOf(static_cast<u32>(int(link))); }
    static s16 ChainOf(const Atomic& link) { return ChainOf(static_cast<u32>(int(link))); }

    // fn(node index) for every key, bucket by bucket, newest first within a
    // bucket; fn returns false to stop. A bucket being inserted into is waited
    // for rather than skipped.
    template <class Fn>
    void ForEachNode(Fn&& fn) const {
        for (u32 b = 0; b < m_numBuckets; ++b) {
            u32 head = static_cast<u32>(int(m_buckets[b]));
            if (head & mskLock) {
                tqPROFILE_ZONE("Yield");
                BusyWait<0> wait(nullptr);
                while ((head = static_cast<u32>(int(m_buckets[b]))) & mskLock) wait.Wait(150);
            }
            if (head == 0) continue;
            s32 index = static_cast<s32>(head) - 1;
            for (u32 steps = 0;; ++steps) {
                if (!tqVerifyMsg(index >= 0 && index < static_cast<int>(m_capacity), "index < (int)capacity") ||
                    !tqVerifyMsg(steps < m_capacity, "bucket chain longer than the table"))
                    break;
                const u32 link = static_cast<u32>(int(m_nodes[index].offsNextMinusOne));
                tqAssertMsg(FreeOf(link) == -1, "node.offsNextMinusOne.b.free == (s16)(u16)0xFFFF");
                if (!fn(index)) return;
                const s32 next = index + 1 + ChainOf(link);
                if (next == index) break;
                index = next;
            }
        }
    }

    const K& KeyAt(s32 index) const { return m_nodes[index].key; }

private:
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_destructible_v<K>);

    Atomic m_allocation{-1};  // first free node; -1 when none is left
    u32 m_numBuckets = 0;
    u32 m_capacity = 0;
    Atomic* m_buckets = nullptr;  // 0 empty, else first node + 1; bit 31 mskLock
    Node* m_nodes = nullptr;
};

template <class K, class V, int ThreadSafe>
class THashTableBase;

// One value per key, at the key's node index.
template <class K, class V>
class THashTableBase<K, V, 1> : public THashSetBase<K, 1> {
    using Base = THashSetBase<K, 1>;

public:
    bool Init(Scope& scope, u32 capacity, u32 numBuckets) {
        if (!Base::Init(scope, capacity, numBuckets)) return false;
        m_values = static_cast<V*>(scope.Alloc(sizeof(V) * u64{capacity}, alignof(V) < 16 ? 16 : alignof(V)));
        memset(static_cast<void*>(m_values), 0, sizeof(V) * capacity);
        for (u32 i = 0; i < capacity; ++i) new (&m_values[i]) V{};
        return true;
    }

    V& At(s32 i) const {
        if (!tqVerifyMsg(i >= 0 && i < static_cast<int>(this->Capacity()), "i >= 0 && i<(int)capacity")) {
            thread_local V s_sink{};  // holds no key's value
            return s_sink;
        }
        return m_values[i];
    }

    // fn(key, value).
    template <class Fn>
    void ForEach(Fn&& fn) const {
        this->ForEachNode([&](s32 i) {
            fn(this->KeyAt(i), m_values[i]);
            return true;
        });
    }
    // fn(key, value, bool& stop).
    template <class Fn>
    void ForEachBreak(Fn&& fn) const {
        this->ForEachNode([&](s32 i) {
            bool stop = false;
            fn(this->KeyAt(i), m_values[i], stop);
            return !stop;
        });
    }

private:
    static_assert(std::is_trivially_destructible_v<V>, "values are never destroyed, only their scope unwinds");
    V* m_values = nullptr;
};

}  // namespace tavik

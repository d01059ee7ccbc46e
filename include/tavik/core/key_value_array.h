#pragma once
// A growable array of (key, value) pairs in insertion order, allocated with
// the engine's default allocator. Lookups are linear: these lists are short
// and walked in order.
#include "tavik/rde/vector.h"

namespace tavik {

template <class K, class V>
struct KeyValue {
    K key;
    V value;
};

template <class K, class V>
struct KeyValueArray : rde::vector<KeyValue<K, V>> {
    using rde::vector<KeyValue<K, V>>::vector;
};

}  // namespace tavik

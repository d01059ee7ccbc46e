#pragma once
// Hashing and equality for the hash map. Hashes are 32 bits; the map keeps
// 0xFFFFFFFF and 0xFFFFFFFE for itself and remaps a key that hashes to them.
#include <type_traits>

#include "tavik/core/hash.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace rde {

using hash_value_t = tavik::u32;

template <typename T, typename Enable = void>
struct hash;

template <typename T>
struct hash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>> {
    hash_value_t operator()(T value) const {
        // Fibonacci mixing spreads sequential keys over the low bits the map masks.
        const tavik::u64 v = static_cast<tavik::u64>(value) * 0x9E3779B97F4A7C15ull;
        return static_cast<hash_value_t>(v >> 32);
    }
};

template <typename T>
struct hash<T*> {
    hash_value_t operator()(const T* p) const {
        const tavik::u64 v = reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15ull;
        return static_cast<hash_value_t>(v >> 32);
    }
};

template <>
struct hash<basic_string<char>> {
    hash_value_t operator()(const basic_string<char>& s) const { return tavik::Fnv32a(s.c_str()); }
};

template <typename T>
struct equal_to {
    bool operator()(const T& a, const T& b) const { return a == b; }
};

}  // namespace rde

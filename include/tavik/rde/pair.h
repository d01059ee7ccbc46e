/*
 * Joins two values of independent types into one object; default construction value-initializes
 * both, so a pair of numbers starts at zero.
 */
#pragma once
#include <utility>

namespace rde {

template <typename T1, typename T2>
struct pair {
    T1 first;
    T2 second;

    pair() : first(), second() {}
    pair(const T1& a, const T2& b) : first(a), second(b) {}
    template <typename U1, typename U2>
    pair(U1&& a, U2&& b) : first(std::forward<U1>(a)), second(std::forward<U2>(b)) {}
};

template <typename T1, typename T2>
pair<T1, T2> make_pair(const T1& a, const T2& b) {
    return pair<T1, T2>(a, b);
}

}  // namespace rde

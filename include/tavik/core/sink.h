#pragma once
// Where an out-of-range access goes after its assertion has been reported:
// a zeroed element of the calling thread for plain types, so the access
// touches nothing that belongs to anyone; a fatal error for any other type.
#include <cstring>
#include <type_traits>

#include "tavik/core/assert.h"

namespace tavik::internal {

template <class T>
inline constexpr bool kHasSink = std::is_trivially_default_constructible_v<std::remove_cv_t<T>>&&
    std::is_trivially_destructible_v<std::remove_cv_t<T>>;

template <class T>
T& OutOfRangeSink() {
    using U = std::remove_cv_t<T>;
    if constexpr (kHasSink<T>) {
        thread_local U s_sink;
        memset(static_cast<void*>(&s_sink), 0, sizeof(U));
        return s_sink;
    } else {
        tqFatalError("Access out of range");
    }
}

}  // namespace tavik::internal

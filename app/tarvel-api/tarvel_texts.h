#pragma once
// The platform library's own texts, in one place.

namespace tavik {

inline constexpr char kNullAddressText[] = "[Null address]";

}  // namespace tavik

#pragma once
// The library's strings as std::string, for comparisons in the tests.
#include <string>

#include "tavik/rde/basic_string.h"

namespace tavik::test {

inline std::string Str(const rde::string& text) { return std::string(text.c_str(), text.length()); }

}  // namespace tavik::test

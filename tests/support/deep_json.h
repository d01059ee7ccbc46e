#pragma once
// The inputs every JSON reader is tried with: a million '[' and a million
// '{"a":' (each as deep as fits under the reader's size cap, so the depth is
// what is refused), then a valid text of the reader's own, which it reads.
#include <algorithm>
#include <string>
#include <vector>

namespace tavik::test {

struct DeepJsonCase {
    const char* name;
    std::string text;
    bool valid;
};

// open repeated as often as fits in maxBytes, at most a million times.
inline std::string NestedJson(const std::string& open, size_t maxBytes) {
    const size_t depth = std::min<size_t>(1000000, maxBytes / open.size());
    std::string text;
    text.reserve(depth * open.size());
    for (size_t i = 0; i < depth; ++i) text += open;
    return text;
}

inline std::vector<DeepJsonCase> DeepJsonCases(const std::string& valid, size_t maxBytes = size_t(64) << 20) {
    return {{"nested [", NestedJson("[", maxBytes), false},
            {"nested {\"a\":", NestedJson("{\"a\":", maxBytes), false},
            {"valid", valid, true}};
}

}  // namespace tavik::test

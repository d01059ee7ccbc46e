#pragma once
// Option names and values compare ignoring ASCII case.

namespace tavik {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole texts, ignoring ASCII case; null equals nothing.
constexpr bool EqualsIgnoringCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    return *a == *b;
}

}  // namespace tavik

#include "tavik/core/string.h"

#include <cstdio>

namespace tavik {

char* ScopeVPrintf(Scope& scope, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) n = 0;
    char* out = static_cast<char*>(scope.Alloc(static_cast<u64>(n) + 1, 16));
    vsnprintf(out, static_cast<size_t>(n) + 1, format, args);
    return out;
}

char* ScopePrintf(Scope& scope, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* out = ScopeVPrintf(scope, format, args);
    va_end(args);
    return out;
}

}  // namespace tavik

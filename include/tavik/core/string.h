#pragma once
// String functions whose results live in a scope.
#include <cstdarg>

#include "tavik/core/alloc/scope.h"

namespace tavik {

char* ScopePrintf(Scope& scope, const char* format, ...) tqPRINTF_LIKE(2, 3);
char* ScopeVPrintf(Scope& scope, const char* format, va_list args) tqPRINTF_LIKE(2, 0);

}  // namespace tavik

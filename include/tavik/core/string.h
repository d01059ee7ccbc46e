#pragma once
// String functions: results allocated in a scope, and searching and
// replacing in plain texts.
#include <cstdarg>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// A format that cannot be formatted yields an empty text.
char* ScopePrintf(Scope& scope, const char* format, ...) tqPRINTF_LIKE(2, 3);
char* ScopeVPrintf(Scope& scope, const char* format, va_list args) tqPRINTF_LIKE(2, 0);
// An empty (or null) text yields one shared, read-only empty text.
char* ScopeStrDup(Scope& scope, const char* text);
char* ScopeStrNDup(Scope& scope, const char* text, u32 maxLength);
// Conversions with the current locale; a text that cannot be converted
// yields one shared, read-only empty text.
wchar_t* ScopeToWide(Scope& scope, const char* text);
char* ScopeToNarrow(Scope& scope, const wchar_t* text);

// The first place where word occurs in text, ignoring case; null when either
// is null or empty or word does not occur.
const char* StringFindInsensitive(const char* text, const char* word);
// Writes text without the first occurrence of word (ignoring case) and the
// white space after it into out; false when word does not occur, or, after a
// report, when out cannot hold the result.
bool StringFindInsensitiveAndErase(ArrayView<char> out, const char* text, const char* word);
// Every non-overlapping occurrence of search, left to right, replaced; the
// replacement is not scanned again. An empty search changes nothing.
rde::string StringReplaceAll(const char* text, const char* search, const char* replacement);

// Equal texts, a null one reading as empty.
inline bool StringEquals(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace tavik

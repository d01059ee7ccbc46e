#include "tavik/core/string.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace tavik {

namespace {
// Read-only, so a caller that writes into a shared empty result faults at once.
const char kEmptyText[1] = "";
const wchar_t kEmptyWideText[1] = L"";

char* EmptyText() { return const_cast<char*>(kEmptyText); }

int Upper(char c) { return toupper(static_cast<unsigned char>(c)); }

bool EqualsInsensitive(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
        if (!a[i]) return false;
    }
    return true;
}
}  // namespace

char* ScopeVPrintf(Scope& scope, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        char* out = static_cast<char*>(scope.Alloc(1, 16));
        out[0] = 0;
        return out;
    }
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

char* ScopeStrDup(Scope& scope, const char* text) {
    if (!text || !*text) return EmptyText();
    const size_t n = strlen(text);
    char* out = static_cast<char*>(scope.Alloc(n + 1, 1));
    memcpy(out, text, n + 1);
    return out;
}

char* ScopeStrNDup(Scope& scope, const char* text, u32 maxLength) {
    size_t n = 0;
    if (text)
        while (n < maxLength && text[n]) ++n;
    char* out = static_cast<char*>(scope.Alloc(n + 1, 16));
    if (n) memcpy(out, text, n);
    out[n] = 0;
    return out;
}

wchar_t* ScopeToWide(Scope& scope, const char* text) {
    if (!text) return const_cast<wchar_t*>(kEmptyWideText);
    const size_t n = mbstowcs(nullptr, text, 0);
    if (n == static_cast<size_t>(-1)) return const_cast<wchar_t*>(kEmptyWideText);
    auto* out = static_cast<wchar_t*>(scope.Alloc((n + 1) * sizeof(wchar_t), alignof(wchar_t)));
    mbstowcs(out, text, n + 1);
    out[n] = 0;
    return out;
}

char* ScopeToNarrow(Scope& scope, const wchar_t* text) {
    if (!text) return EmptyText();
    const size_t n = wcstombs(nullptr, text, 0);
    if (n == static_cast<size_t>(-1)) return EmptyText();
    char* out = static_cast<char*>(scope.Alloc(n + 1, 1));
    wcstombs(out, text, n + 1);
    out[n] = 0;
    return out;
}

const char* StringFindInsensitive(const char* text, const char* word) {
    if (!text || !word || !*text || !*word) return nullptr;
    const size_t n = strlen(word);
    const int first = Upper(word[0]);
    for (const char* s = text; *s; ++s) {
        if (Upper(*s) == first && EqualsInsensitive(s, word, n)) return s;
    }
    return nullptr;
}

bool StringFindInsensitiveAndErase(ArrayView<char> out, const char* text, const char* word) {
    const char* s = StringFindInsensitive(text, word);
    if (!s) return false;
    tqAssertMsg(s >= text, "s >= text");
    const char* after = s + strlen(word);
    while (*after && isspace(static_cast<unsigned char>(*after))) ++after;
    const size_t head = static_cast<size_t>(s - text);
    const size_t tail = strlen(after);
    if (!tqVerifyMsg(head + tail < out.Size(), "head + tail < out.Size()")) {
        if (out.Size()) out.Data()[0] = 0;
        return false;
    }
    // out may be text itself: the head is already in place, the tail moves down.
    if (out.Data() != text) memmove(out.Data(), text, head);
    memmove(out.Data() + head, after, tail + 1);
    return true;
}

rde::string StringReplaceAll(const char* text, const char* search, const char* replacement) {
    if (!text) return rde::string();
    if (!search || !*search) return rde::string(text);
    if (!replacement) replacement = "";
    const size_t searchLength = strlen(search);
    const size_t replacementLength = strlen(replacement);

    u64 length = 0;
    for (const char* p = text;;) {
        const char* hit = strstr(p, search);
        if (!hit) {
            length += strlen(p);
            break;
        }
        length += static_cast<u64>(hit - p) + replacementLength;
        p = hit + searchLength;
    }
    if (length > 0xFFFFFFFEu) tqFatalError("Out of memory!");

    rde::string out;
    out.reserve(static_cast<u32>(length));
    for (const char* p = text;;) {
        const char* hit = strstr(p, search);
        if (!hit) {
            out.append(p, static_cast<u32>(strlen(p)));
            break;
        }
        out.append(p, static_cast<u32>(hit - p));
        out.append(replacement, static_cast<u32>(replacementLength));
        p = hit + searchLength;
    }
    return out;
}

}  // namespace tavik

// The proxy list's reading, apart from libcurl so the fuzzer can take it.
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/string.h"
#include "web/curl/winhttp_owner.h"

namespace tavik {

namespace {

struct Entry {
    const char* name;
    const char* value;  // null without "="
};

// The first entry named exactly name; false when there is none.
bool FindEntry(char* list, u32 length, const char* name, Entry* out) {
    u32 start = 0;
    while (start <= length) {
        u32 end = start;
        while (end < length && list[end] != ';') ++end;
        const u32 entryLength = end - start;
        const char* entry = list + start;
        // The first "=" after the entry's first character splits it.
        const char* equals =
            entryLength > 1 ? static_cast<const char*>(memchr(entry + 1, '=', entryLength - 1)) : nullptr;
        const u32 nameLength = equals ? u32(equals - entry) : entryLength;
        if (nameLength == strlen(name) && memcmp(entry, name, nameLength) == 0) {
            out->name = name;
            out->value = equals ? equals + 1 : nullptr;
            list[end] = 0;  // ends the value
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

const char* PickProxyForScheme(Scope& scope, const char* list, bool https) {
    if (!list) return nullptr;
    const u32 length = u32(strnlen(list, 0xFFFFFFF0u));
    for (const char* name : {"https", "http", "socks"}) {
        if (!https && strcmp(name, "https") == 0) continue;
        // Each search takes a fresh copy: a match ends its value in place.
        char* copy = ScopeStrNDup(scope, list, length);
        Entry entry;
        if (length && FindEntry(copy, length, name, &entry)) return entry.value;
    }
    return ScopeStrNDup(scope, list, length);
}

const char* RedactProxyText(Scope& scope, const char* text) {
    if (!text) return nullptr;
    const u32 length = u32(strnlen(text, 0xFFFFFFF0u));
    char* out = static_cast<char*>(scope.Alloc(u64(length) + 1, 1));
    u32 n = 0;
    for (u32 i = 0; i < length;) {
        // A "user:password@" part runs from the start of an item (text start,
        // after "://", ";" or "=") to an "@" before the next "/" or ";".
        const bool itemStart =
            i == 0 || text[i - 1] == ';' || text[i - 1] == '=' || (i >= 3 && memcmp(text + i - 3, "://", 3) == 0);
        if (itemStart) {
            u32 end = i;
            while (end < length && text[end] != '@' && text[end] != '/' && text[end] != ';') ++end;
            const char* colon =
                end < length && text[end] == '@' ? static_cast<const char*>(memchr(text + i, ':', end - i)) : nullptr;
            if (colon) {
                const u32 userLength = u32(colon - (text + i)) + 1;
                // "***" never outgrows the password and its ":" it replaces.
                if (end - i >= userLength + 1) {
                    memcpy(out + n, text + i, userLength);
                    n += userLength;
                    const u32 mask = end - i - userLength < 3 ? end - i - userLength : 3;
                    memset(out + n, '*', mask);
                    n += mask;
                    i = end;
                    continue;
                }
            }
        }
        out[n++] = text[i++];
    }
    out[n] = 0;
    return out;
}

}  // namespace tavik

#include <cstring>

#include "core/os/os_sysinfo.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/sysinfo.h"

namespace tavik {

namespace {

constexpr u32 kBiosIdentityMax = 512;
constexpr u32 kMachineIdDigits = 32;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

u32 TrimEnd(const char* text, u32 length) {
    while (length > 0 && IsSpace(text[length - 1])) --length;
    return length;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

u8* CopyToScope(Scope& scope, const char* bytes, u32 length) {
    auto* p = static_cast<u8*>(scope.Alloc(length, 16));
    if (p) memcpy(p, bytes, length);
    return p;
}

}  // namespace

bool GetMachineId(Scope& scope, u8** data, u32* length) {
    if (!tqVerify(data && length)) return false;
    char text[128];
    u32 n = 0;
    if (os::ReadSystemFile(os::kMachineIdPath, text, sizeof(text), &n)) {
        n = TrimEnd(text, n);
        bool valid = n == kMachineIdDigits;
        for (u32 i = 0; valid && i < n; ++i) valid = IsHexDigit(text[i]);
        if (valid) {
            text[n] = 0;
            if (u8* p = CopyToScope(scope, text, n + 1)) {
                *data = p;
                *length = n + 1;
                return true;
            }
        } else {
            tqLogWarn("System", "%s does not hold a machine id; using the firmware identity", os::kMachineIdPath);
        }
    }
    return GetBiosIdentity(scope, data, length);
}

bool GetBiosIdentity(Scope& scope, u8** data, u32* length) {
    if (!tqVerify(data && length)) return false;
    char joined[kBiosIdentityMax];
    u32 used = 0;
    bool any = false;
    for (const char* path : os::kBiosIdentityPaths) {
        char field[256];
        u32 n = 0;
        if (!os::ReadSystemFile(path, field, sizeof(field), &n)) continue;
        n = TrimEnd(field, n);
        if (n == 0) continue;
        any = true;
        const u32 take = n < kBiosIdentityMax - used ? n : kBiosIdentityMax - used;
        memcpy(joined + used, field, take);
        used += take;
    }
    if (!any) return false;
    u8* p = CopyToScope(scope, joined, used);
    if (!p) return false;
    *data = p;
    *length = used;
    return true;
}

}  // namespace tavik

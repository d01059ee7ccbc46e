#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/os/os_sysinfo.h"
#include "tavik/core/log.h"
#include "tavik/core/sysinfo.h"

namespace tavik {

namespace {

constexpr u32 kOsReleaseMax = 4096;
constexpr u32 kValueMax = 256;

// The value of KEY=VALUE in an os-release text, unquoted and unescaped;
// control characters are dropped. False when the key is absent or empty.
bool FindOsReleaseValue(const char* text, const char* key, char (&out)[kValueMax]) {
    const size_t keyLength = strlen(key);
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        if (static_cast<size_t>(end - line) > keyLength && strncmp(line, key, keyLength) == 0 &&
            line[keyLength] == '=') {
            const char* p = line + keyLength + 1;
            char quote = 0;
            if (p < end && (*p == '"' || *p == '\'')) quote = *p++;
            u32 n = 0;
            for (; p < end && *p != quote; ++p) {
                char c = *p;
                if (c == '\\' && quote == '"' && p + 1 < end) c = *++p;
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
                if (n + 1 < kValueMax) out[n++] = c;
            }
            out[n] = 0;
            return n > 0;
        }
        line = *end ? end + 1 : end;
    }
    return false;
}

// The distribution's own name for itself, or an empty text.
void DistributionName(char (&name)[kValueMax * 2]) {
    name[0] = 0;
    char text[kOsReleaseMax];
    u32 length = 0;
    bool found = false;
    for (const char* path : os::kOsReleasePaths)
        if ((found = os::ReadSystemFile(path, text, kOsReleaseMax, &length))) break;
    if (!found) return;
    char pretty[kValueMax], base[kValueMax], version[kValueMax];
    if (FindOsReleaseValue(text, "PRETTY_NAME", pretty)) {
        snprintf(name, sizeof(name), "%s", pretty);
    } else if (FindOsReleaseValue(text, "NAME", base)) {
        if (FindOsReleaseValue(text, "VERSION", version))
            snprintf(name, sizeof(name), "%s %s", base, version);
        else
            snprintf(name, sizeof(name), "%s", base);
    }
}

}  // namespace

void GetOsVersionText(rde::string& out) {
    os::KernelInfo kernel;
    if (!os::GetKernelInfo(&kernel)) return;
    char name[kValueMax * 2];
    DistributionName(name);
    const char* bits = "";
    if (strcmp(kernel.machine, "x86_64") == 0)
        bits = ", 64-bit";
    else if (kernel.machine[0] == 'i' && strcmp(kernel.machine + 2, "86") == 0)
        bits = ", 32-bit";
    char text[kValueMax * 3];
    snprintf(text, sizeof(text), "%s (kernel %s)%s", name[0] ? name : kernel.sysname, kernel.release, bits);
    out.assign(text);
}

void GetInstalledRamText(rde::string& out) {
    u64 bytes = 0;
    char info[4096];
    u32 length = 0;
    if (os::ReadSystemFile(os::kMemInfoPath, info, sizeof(info), &length)) {
        const char* line = strstr(info, "MemTotal:");
        char* end = nullptr;
        const unsigned long long kb = line ? strtoull(line + 9, &end, 10) : 0;
        if (line && end != line + 9 && kb > 0 && kb < (1ull << 53))
            bytes = kb * 1024;
        else
            tqLogWarn("System", "%s has no readable MemTotal line", os::kMemInfoPath);
    }
    if (bytes == 0) bytes = os::GetPhysicalMemoryBytes();
    char text[64];
    snprintf(text, sizeof(text), "Installed RAM: %lluMB", static_cast<unsigned long long>(bytes >> 20));
    out.assign(text);
}

s64 GetTimeMs() { return os::GetUnixTimeMs(); }

}  // namespace tavik

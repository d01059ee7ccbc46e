/*
 * Answers questions about the machine from system files, CPUID, uname, sysconf, the real-time
 * clock and the locale variables. File reads and the wall clock each go through an atomic function
 * pointer that is null in normal use; a replacement takes effect from the next call on any thread.
 * The other queries go straight to the system and keep no state.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/os/os_file.h"
#include "core/os/os_sysinfo.h"

namespace tavik::os {

const char* const kMachineIdPath = "/etc/machine-id";
const char* const kBiosIdentityPaths[4] = {"/sys/class/dmi/id/bios_vendor", "/sys/class/dmi/id/bios_version",
                                           "/sys/class/dmi/id/bios_date", "/sys/class/dmi/id/product_name"};
const char* const kOsReleasePaths[2] = {"/etc/os-release", "/usr/lib/os-release"};
const char* const kMemInfoPath = "/proc/meminfo";

namespace {

// Null stands for the real reader, so no set-up is needed before the first read, and constinit
// makes that hold even during static initialisation.
constinit std::atomic<SystemFileReader> g_reader{nullptr};
constinit std::atomic<UnixTimeClock> g_unixTimeClock{nullptr};

}  // namespace

bool ReadSystemFile(const char* path, char* out, u32 capacity, u32* length) {
    const SystemFileReader reader = g_reader.load();
    return reader ? reader(path, out, capacity, length) : ReadSmallTextFile(path, out, capacity, length);
}

// The exchange hands back the reader it replaces, so a test can put that one back when it ends.
SystemFileReader SetSystemFileReader(SystemFileReader reader) { return g_reader.exchange(reader); }

bool Cpuid(u32 leaf, u32 subleaf, CpuLeaf* out) {
    *out = {};
#if defined(__x86_64__) || defined(__i386__)
    // The library helper first checks the highest leaf the processor supports and returns 0 for
    // one above it, which leaves the zeroes written above.
    return __get_cpuid_count(leaf, subleaf, &out->eax, &out->ebx, &out->ecx, &out->edx) != 0;
#else
    (void)leaf;
    (void)subleaf;
    return false;
#endif
}

bool GetKernelInfo(KernelInfo* out) {
    *out = {};
    struct utsname u;
    if (uname(&u) != 0) return false;
    // At most 64 characters and the terminator fill the 65 bytes; a longer name is cut.
    auto copy = [](char(&dst)[65], const char* src) { snprintf(dst, sizeof(dst), "%.64s", src); };
    copy(out->sysname, u.sysname);
    copy(out->release, u.release);
    copy(out->machine, u.machine);
    return true;
}

u64 GetPhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it does not know, which the casts below would turn into a huge
    // size.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<u64>(pages) * static_cast<u64>(pageSize);
}

UnixTimeClock SetUnixTimeClock(UnixTimeClock clock) { return g_unixTimeClock.exchange(clock); }

s64 GetUnixTimeMs() {
    if (const UnixTimeClock clock = g_unixTimeClock.load()) return clock();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The fraction is rounded down: 5 s and 250999999 ns give 5250.
    return static_cast<s64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool LocaleTagFromSetting(const char* value, char* out, u32 capacity) {
    if (capacity == 0) return false;
    out[0] = 0;
    if (!value || !value[0] || strcmp(value, "C") == 0 || strcmp(value, "POSIX") == 0) return false;
    u32 n = 0;
    // The encoding and modifier are dropped: "de_DE.UTF-8@euro" stops at the dot and gives
    // "de-DE".
    for (const char* c = value; *c && *c != '.' && *c != '@'; ++c) {
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!letter && *c != '_' && *c != '-') return false;
        // One byte is kept for the terminator, so "en-US" needs a capacity of 6. A name that does
        // not fit is refused, not cut.
        if (n + 1 >= capacity) return false;
        out[n++] = *c == '_' ? '-' : *c;
    }
    out[n] = 0;
    // "C.UTF-8" names no language either.
    return n > 0 && strcmp(out, "C") != 0;
}

bool GetUserLocaleName(char* out, u32 capacity) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        // The first variable that is set decides, even when its value gives no tag: LC_ALL=C with
        // LANG=en_US.UTF-8 returns false.
        if (value && value[0]) return LocaleTagFromSetting(value, out, capacity);
    }
    if (capacity) out[0] = 0;
    return false;
}

}  // namespace tavik::os

#pragma once
// Machine description from the OS: small system files (through a reader that
// tests replace), CPUID, the kernel name, memory size and wall-clock time.
#include "tavik/core/cpuinfo.h"
#include "tavik/core/types.h"

namespace tavik::os {

// Reads at most capacity - 1 bytes of a small file and terminates them;
// *length gets the count. False when the file cannot be read.
using SystemFileReader = bool (*)(const char* path, char* out, u32 capacity, u32* length);
bool ReadSystemFile(const char* path, char* out, u32 capacity, u32* length);
// Test hook; null restores the real reader. Returns the previous one.
SystemFileReader SetSystemFileReader(SystemFileReader reader);

extern const char* const kMachineIdPath;
// The DMI files that describe the firmware and the board, in reading order.
extern const char* const kBiosIdentityPaths[4];
extern const char* const kOsReleasePaths[2];
extern const char* const kMemInfoPath;

// False (registers zeroed) where the processor has no CPUID or not that leaf.
bool Cpuid(u32 leaf, u32 subleaf, CpuLeaf* out);

struct KernelInfo {
    char sysname[65];
    char release[65];
    char machine[65];
};
bool GetKernelInfo(KernelInfo* out);

// Physical memory from the page count; 0 when unknown.
u64 GetPhysicalMemoryBytes();

// Milliseconds since 1970-01-01 UTC.
s64 GetUnixTimeMs();
// Test hook: the clock GetUnixTimeMs reads; null restores the real one.
// Returns the previous one.
using UnixTimeClock = s64 (*)();
UnixTimeClock SetUnixTimeClock(UnixTimeClock clock);

// The user's locale as a language tag ("en_US.UTF-8" -> "en-US") from the
// first of LC_ALL, LC_MESSAGES and LANG that is set; false for none, "C",
// "POSIX", or a name that is no plain tag.
bool GetUserLocaleName(char* out, u32 capacity);
// The same conversion of one setting's value.
bool LocaleTagFromSetting(const char* value, char* out, u32 capacity);

}  // namespace tavik::os

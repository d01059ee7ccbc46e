// The texts of a crash: exception description, driver notices, the message
// box and the dump's time stamp. All of it is signal-safe.
#include "core/crash_text.h"
#include "core/os/os_crash.h"
#include "tavik/core/crash.h"

namespace tavik {

const char* const kCrashCaption = "Korvo Viraze Zerera has crashed!";
const char* const kSupportAddress = "support@korvoviraze.com";

namespace {

struct ExceptionNameEntry {
    u32 code;
    const char* name;
};
// Expanding the tqEXCEPTION_CODES list here keeps each entry's code and text and drops its name,
// so a code added to that list gets its text without an edit to this table.
constexpr ExceptionNameEntry kExceptionNames[] = {
#define tqEXCEPTION_ENTRY(name, code, text) {code, text},
    tqEXCEPTION_CODES(tqEXCEPTION_ENTRY)
#undef tqEXCEPTION_ENTRY
};

const char* const kGpuNotice = "The GPU driver has crashed. Please make sure your graphics drivers are up to date.";
const char* const kControllerNotice =
    "The Dragonrise controller driver (EZFRD64.DLL) has crashed. Please update or uninstall it.";

// Direct3D 11 user-mode drivers of the three GPU vendors, then their Linux
// OpenGL and Vulkan user-mode drivers.
constexpr const char* kGpuDriverModules[] = {
    "nvwgf2umx.dll",        "atidxx64.dll",     "igd10iumd64.dll",      "libnvidia-glcore.so",
    "libnvidia-eglcore.so", "libGLX_nvidia.so", "libnvidia-gpucomp.so", "radeonsi_dri.so",
    "libvulkan_radeon.so",  "amdvlk64.so",      "iris_dri.so",          "libvulkan_intel.so",
};
// The Dragonrise driver has no user-space part on Linux (the kernel drives it).
constexpr const char* kControllerDriverModules[] = {"EZFRD64.DLL"};

// The switch has no default label: a kind that matches no enumerator leaves it and reads
// "unknown". The value comes straight from the exception record, so that case has to yield text
// too.
const char* AccessKindText(u64 kind) {
    switch (static_cast<AccessKind>(kind)) {
        case AccessKind::Read:
            return "read";
        case AccessKind::Write:
            return "write";
        case AccessKind::Execute:
            return "user-mode data execution prevention (DEP) violation";
    }
    return "unknown";
}

}  // namespace

// Gives static text for any code, never null, so the result can go straight into a CrashText.
const char* ExceptionName(u32 code) {
    for (const ExceptionNameEntry& e : kExceptionNames)
        if (e.code == code) return e.name;
    return "UNKNOWN EXCEPTION";
}

// Writes one line for the exception, one more for a memory access and one more for an in-page
// error. The CrashText is built before the record is tested, so a missing record still leaves out
// as an empty string and gives 0.
u32 DescribeException(const ExceptionPointers& pointers, char* out, u32 capacity) {
    CrashText text(out, capacity);
    const ExceptionRecord* record = pointers.record;
    if (!record) return 0;
    char module[512];
    u64 base = 0;
    if (!os::FindModule(record->address, module, sizeof(module), &base)) {
        // With no module found the line keeps its shape: an empty name and a base of sixteen
        // zeros.
        module[0] = 0;
        base = 0;
    }
    text.Add("SE ").Add(ExceptionName(record->code)).Add(" at address 0x").Hex(record->address, 16, true);
    text.Add(" inside ").Add(module).Add(" loaded at base address 0x").Hex(base, 16, true).Char('\n');
    // Both kinds carry the access kind in parameter 0 and the address touched in parameter 1; the
    // count is checked before either is read.
    const bool access = record->code == ExceptionCode::AccessViolation;
    const bool inPage = record->code == ExceptionCode::InPageError;
    if ((access || inPage) && record->numberParameters >= 2) {
        text.Add("Invalid operation: ").Add(AccessKindText(record->parameters[0]));
        text.Add(" at address 0x").Hex(record->parameters[1], 0, false).Char('\n');
    }
    // The in-page error alone has a third parameter. It is printed in signed decimal, so a value
    // held as 0xC000000E reads 3221225486.
    if (inPage && record->numberParameters >= 3) {
        text.Add("Underlying NTSTATUS code that resulted in the exception ")
            .Dec(static_cast<s64>(record->parameters[2]))
            .Char('\n');
    }
    return text.Length();
}

// Searches the whole description, case-sensitively, so it relies on DescribeException having put
// the module name there. A name ending in ".so" also matches a library with a suffix, such as
// "iris_dri.so.1". GPU modules are tried first; null means that no listed driver is involved.
const char* DriverNotice(const char* description) {
    for (const char* name : kGpuDriverModules)
        if (TextContains(description, name)) return kGpuNotice;
    for (const char* name : kControllerDriverModules)
        if (TextContains(description, name)) return kControllerNotice;
    return nullptr;
}

// With a notice the user is asked for the log alone, without one for the dump as well. The
// description goes last, so a small buffer cuts it before it cuts the address.
u32 FormatCrashMessage(const char* notice, const char* dumpPath, const char* description, char* out, u32 capacity) {
    CrashText text(out, capacity);
    if (notice) {
        text.Add(notice).Char('\n').Add("Please send log.txt to ").Add(kSupportAddress);
    } else {
        text.Add("Please send ").Add(dumpPath).Add(" and log.txt to ").Add(kSupportAddress);
    }
    text.Add("\n\nException info: ").Add(description);
    return text.Length();
}

// The 20 bytes are exactly "YYYY-MM-DD-HH-MM-SS" (19 characters) and its zero.
void FormatCrashTime(s64 localSeconds, char (&out)[20]) {
    // Days to civil date (proleptic Gregorian), valid for any s64 day count here.
    s64 days = localSeconds / 86400;
    s64 rest = localSeconds % 86400;
    // Division rounds toward zero, so times before 1970 need a step back: -1 gives day 0 and rest
    // -1, which become day -1 and 86399, that is 1969-12-31-23-59-59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 1 March of year 0, which puts the leap day at the end of a counted year. Day 0
    // gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
    const s64 z = days + 719468;
    // An era is 400 years or 146097 days; the subtraction makes the division round down for
    // negative z.
    const s64 era = (z >= 0 ? z : z - 146096) / 146097;
    const s64 doe = z - era * 146097;
    const s64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const s64 mp = (5 * doy + 2) / 153;
    const s64 day = doy - (153 * mp + 2) / 5 + 1;
    const s64 month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the counted year, so they belong to the next calendar year.
    const s64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    CrashText text(out, sizeof(out));
    text.Digits(static_cast<u64>(year < 0 ? 0 : year), 4).Char('-').Digits(static_cast<u64>(month), 2).Char('-');
    text.Digits(static_cast<u64>(day), 2).Char('-').Digits(static_cast<u64>(rest / 3600), 2).Char('-');
    text.Digits(static_cast<u64>(rest / 60 % 60), 2).Char('-').Digits(static_cast<u64>(rest % 60), 2);
}

}  // namespace tavik

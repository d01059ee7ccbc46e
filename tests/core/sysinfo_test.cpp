/*
 * Checks the machine id, the system description texts and the processor tables against made-up
 * input, so that the results do not depend on the host. File-based tests install a FakeFiles
 * object, which swaps the system file reader for its lifetime; processor tests hand FakeCpu::Cpuid
 * to the CpuInfo constructor. Both hooks are plain function pointers without a user argument, so
 * the fake data sits in static members that must be set before the code under test runs. A few
 * tests still ask the real kernel or processor and check only what holds on any host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/cpuinfo.h"
#include "tavik/core/sysinfo.h"

namespace tavik {
namespace {

using Files = std::map<std::string, std::string>;

// Replaces the system files for one test; paths not listed are unreadable.
class FakeFiles {
public:
    // The files are stored before the reader is installed, so the reader does not answer from an
    // older set. The map is shared by all instances: a second live one would replace the files of
    // the first.
    explicit FakeFiles(Files files) {
        s_files = std::move(files);
        m_previous = os::SetSystemFileReader(&Read);
    }
    // Puts back the reader that was active before, so instances have to end in reverse order of
    // creation.
    ~FakeFiles() { os::SetSystemFileReader(m_previous); }

private:
    // Stands in for the system reader: an unknown path gives false and length 0, a known one its
    // content with a terminator. The capacity must be at least 1.
    static bool Read(const char* path, char* out, u32 capacity, u32* length) {
        auto it = s_files.find(path);
        *length = 0;
        if (it == s_files.end()) return false;
        // One byte is kept for the terminator, so content that is too long is cut at capacity - 1
        // bytes.
        const u32 n = static_cast<u32>(std::min<size_t>(it->second.size(), capacity - 1));
        memcpy(out, it->second.data(), n);
        out[n] = 0;
        *length = n;
        return true;
    }
    static inline Files s_files;
    os::SystemFileReader m_previous;
};

const std::string kDmi = "/sys/class/dmi/id/";

// The explicit length keeps zero bytes, which a conversion from a C string would lose.
std::string Bytes(const u8* data, u32 length) { return std::string(reinterpret_cast<const char*>(data), length); }

TEST(SysInfoMachineId, PrefersTheMachineIdText) {
    // A firmware field is offered as well, to show that it is ignored while the machine id is
    // valid.
    FakeFiles files(Files{{"/etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n"}, {kDmi + "bios_vendor", "Acme\n"}});
    LocalScope<1024> scope("id");
    u8* data = nullptr;
    u32 length = 0;
    ASSERT_TRUE(GetMachineId(scope, &data, &length));
    // 32 digits plus the terminator make 33; the newline of the file is dropped.
    EXPECT_EQ(length, 33u);
    EXPECT_EQ(Bytes(data, length), std::string("3d1219c7c4c5404aaa1f6d2a48adfda4", 33));  // with its terminator
}

TEST(SysInfoMachineId, FallsBackToTheFirmwareIdentity) {
    // The firmware id joins vendor, version, date and product name in that order without
    // separators, and here no terminator is counted. Missing or blank fields add nothing. The
    // joined text stops at 512 bytes: 200 + 200 leave 112 for the date.
    struct Case {
        const char* name;
        Files files;
        bool ok;
        std::string id;
    } cases[] = {
        {"no machine id",
         {{kDmi + "bios_vendor", "Acme Inc.\n"},
          {kDmi + "bios_version", "1.2.3\n"},
          {kDmi + "bios_date", "01/02/2023\n"},
          {kDmi + "product_name", "Racer 9000\n"}},
         true,
         "Acme Inc.1.2.301/02/2023Racer 9000"},
        {"uninitialised machine id",
         {{"/etc/machine-id", "uninitialized\n"}, {kDmi + "product_name", "Box\n"}},
         true,
         "Box"},
        {"unreadable fields skipped", {{kDmi + "bios_date", "2020\n"}, {kDmi + "bios_vendor", "  \n"}}, true, "2020"},
        {"long fields cut at 512 bytes",
         {{kDmi + "bios_vendor", std::string(200, 'v')},
          {kDmi + "bios_version", std::string(200, 'w')},
          {kDmi + "bios_date", std::string(200, 'd')}},
         true,
         std::string(200, 'v') + std::string(200, 'w') + std::string(112, 'd')},
        {"nothing readable", {{"/etc/machine-id", ""}}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no file of one case is visible to the next.
        FakeFiles files(c.files);
        LocalScope<2048> scope("id");
        u8* data = nullptr;
        u32 length = 0;
        // Has to exist before the call, because it collects the lines logged during its lifetime.
        test::LogCapture log;
        EXPECT_EQ(GetMachineId(scope, &data, &length), c.ok);
        if (c.ok) {
            EXPECT_EQ(Bytes(data, length), c.id);
        }
        // One whole line when the file is there but holds no id.
        EXPECT_EQ(
            log.Count("WARN : System : /etc/machine-id does not hold a machine id; using the firmware identity\r\n"),
            c.files.count("/etc/machine-id") ? 1 : 0);
    }
}

TEST(SysInfoText, Base64MatchesTheStandardVectors) {
    // One leftover byte gives two '=' signs, two leftover bytes give one, and a full group of
    // three gives none.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"Ma", "TWE="}};
    for (const Case& c : cases) EXPECT_STREQ(Base64Encode(c.in, static_cast<u32>(strlen(c.in))).c_str(), c.out);
    // The bits regroup to 111110 111111 111110 111111, that is 62, 63, 62, 63. These are the two
    // symbols outside letters and digits, and the bytes above 0x7F would expose sign extension.
    const u8 high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_STREQ(Base64Encode(high, 3).c_str(), "+/+/");
}

TEST(SysInfoText, InstalledRamFromMemTotal) {
    // Kilobytes are divided by 1024 and rounded down: 1048575 kB is just short of 1024 MB and
    // shows as 1023. The second case also has MemTotal on a later line.
    struct Case {
        std::string meminfo;
        std::string text;
    } cases[] = {
        {"MemTotal:       16777216 kB\nMemFree: 1 kB\n", "Installed RAM: 16384MB"},
        {"MemFree: 1 kB\nMemTotal: 1048575 kB\n", "Installed RAM: 1023MB"},
    };
    for (const Case& c : cases) {
        FakeFiles files(Files{{"/proc/meminfo", c.meminfo}});
        rde::string text;
        GetInstalledRamText(text);
        EXPECT_STREQ(text.c_str(), c.text.c_str());
    }
    // Without a usable MemTotal the page count answers.
    FakeFiles files(Files{{"/proc/meminfo", "MemTotal: lots\n"}});
    rde::string text;
    test::LogCapture log;
    GetInstalledRamText(text);
    // The fallback is not silent: the unreadable line is logged once.
    EXPECT_EQ(log.Count("WARN : System : /proc/meminfo has no readable MemTotal line\r\n"), 1);
    char expected[64];
    // The expected value uses the same page-based count as the fallback, shifted by 20 bits from
    // bytes to megabytes.
    snprintf(expected, sizeof(expected), "Installed RAM: %lluMB",
             static_cast<unsigned long long>(os::GetPhysicalMemoryBytes() >> 20));
    EXPECT_STREQ(text.c_str(), expected);
}

TEST(SysInfoText, OsVersionNamesTheDistributionAndKernel) {
    os::KernelInfo kernel;
    ASSERT_TRUE(os::GetKernelInfo(&kernel));
    // FakeFiles replaces only files, so the kernel part has to come from the running system.
    const std::string suffix =
        std::string(" (kernel ") + kernel.release + ")" + (strcmp(kernel.machine, "x86_64") == 0 ? ", 64-bit" : "");
    // PRETTY_NAME wins; otherwise NAME and VERSION are joined by a blank. The copy under /usr/lib
    // serves when /etc has none, and with neither file the kernel's system name is used. Single,
    // double or no quotes are accepted, escaped quotes are resolved and the control character is
    // dropped.
    struct Case {
        Files files;
        std::string name;
    } cases[] = {
        {{{"/etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"}},
         "Debian GNU/Linux 12 (bookworm)"},
        {{{"/usr/lib/os-release", "NAME='Arch'\nVERSION=rolling\n"}}, "Arch rolling"},
        {{{"/etc/os-release", "PRETTY_NAME=\"Say \\\"hi\\\"\x01\"\n"}}, "Say \"hi\""},
        {{}, kernel.sysname},
    };
    for (const Case& c : cases) {
        FakeFiles files(c.files);
        rde::string text;
        GetOsVersionText(text);
        EXPECT_EQ(std::string(text.c_str()), c.name + suffix);
    }
}

TEST(SysInfoText, TimeIsUnixMilliseconds) {
    // The two limits also catch a wrong unit: seconds would fall far below the lower one,
    // microseconds far above the upper one.
    const s64 t = GetTimeMs();
    EXPECT_GT(t, 1700000000000LL);  // after November 2023
    EXPECT_LT(t, 4102444800000LL);  // before 2100
}

// A processor described by a table; sub-leaves other than 0 answer garbage so
// a wrong sub-leaf shows.
struct FakeCpu {
    // Tests set both limits before constructing CpuInfo, since they decide which leaves it may ask
    // for.
    static inline u32 s_highest = 0;
    static inline u32 s_highestExtended = 0;
    // 48 characters and a terminator: exactly three leaves of 16 bytes, with leading blanks that
    // must be preserved.
    static constexpr char kBrand[49] = "  Fake(R) Core(TM) Racer CPU @ 4.20GHz ----- end";
    static bool Cpuid(u32 leaf, u32 subleaf, CpuLeaf* out) {
        *out = {};
        if (subleaf != 0) {
            *out = {0xBAD, 0xBAD, 0xBAD, 0xBAD};
            return true;
        }
        if (leaf == 0) {
            // The vendor text is spread over EBX, EDX and ECX in that order, so reading the
            // registers in sequence would scramble it.
            out->eax = s_highest;
            memcpy(&out->ebx, "Genu", 4);
            memcpy(&out->edx, "ineI", 4);
            memcpy(&out->ecx, "ntel", 4);
        } else if (leaf == kCpuExtendedBase) {
            out->eax = s_highestExtended;
        } else if (leaf >= kCpuExtendedBase + 2 && leaf <= kCpuExtendedBase + 4) {
            // Each of the three leaves carries the next 16 characters, the second one starting at
            // offset 16. This needs CpuLeaf to be four 32-bit words in the order EAX, EBX, ECX,
            // EDX.
            memcpy(out, kBrand + (leaf - kCpuExtendedBase - 2) * 16, 16);
        } else {
            *out = {leaf, leaf + 1, leaf + 2, leaf + 3};
        }
        return true;
    }
};

TEST(SysInfoCpu, LeavesVendorAndBrand) {
    FakeCpu::s_highest = 7;
    FakeCpu::s_highestExtended = kCpuExtendedBase + 4;
    const CpuInfo cpu(&FakeCpu::Cpuid);
    EXPECT_STREQ(cpu.m_vendor, "GenuineIntel");
    EXPECT_TRUE(cpu.m_isIntel);
    EXPECT_FALSE(cpu.m_isAmd);
    // Leaf 0 counts too, so a highest leaf of 7 means 8 leaves.
    EXPECT_EQ(cpu.m_leafCount, 8u);
    // Ordinary leaves answer with their number plus the register index, so leaf 1 gives 1, 2, 3, 4
    // and ECX must be 3.
    EXPECT_EQ(cpu.m_features1Ecx, 3u);
    EXPECT_EQ(cpu.m_features1Edx, 4u);
    EXPECT_EQ(cpu.m_features7Ebx, 8u);  // sub-leaf 0
    EXPECT_EQ(cpu.m_features7Ecx, 9u);
    EXPECT_EQ(cpu.m_extendedLeafCount, 5u);
    // Extended leaf 1 answers base + 1 in EAX, so its ECX is base + 3.
    EXPECT_EQ(cpu.m_extended1Ecx, kCpuExtendedBase + 3);
    EXPECT_STREQ(cpu.m_brand, FakeCpu::kBrand);
}

TEST(SysInfoCpu, RangesAreClamped) {
    // The reported limits are not taken at face value. Leaf counts are capped at kCpuMaxLeaves, so
    // an answer of 0xFFFFFFFF cannot overrun the tables, and an extended limit below its base
    // means that there are no extended leaves.
    struct Case {
        u32 highest, highestExtended;
        u32 leaves, extendedLeaves;
        bool brand;
    } cases[] = {
        {0, 0x00000001u, 1, 0, false},  // extended answer below its range
        {0xFFFFFFFFu, 0xFFFFFFFFu, kCpuMaxLeaves, kCpuMaxLeaves, true},
        {3, kCpuExtendedBase + 3, 4, 4, false},  // brand needs 0x80000004
        {3, kCpuExtendedBase, 4, 1, false},
    };
    for (const Case& c : cases) {
        FakeCpu::s_highest = c.highest;
        FakeCpu::s_highestExtended = c.highestExtended;
        const CpuInfo cpu(&FakeCpu::Cpuid);
        EXPECT_EQ(cpu.m_leafCount, c.leaves);
        EXPECT_EQ(cpu.m_extendedLeafCount, c.extendedLeaves);
        EXPECT_EQ(cpu.m_brand[0] != 0, c.brand);
        // Leaf 7 lies beyond the reported range here, so its features must read as absent.
        if (c.highest < 7) {
            EXPECT_EQ(cpu.m_features7Ebx, 0u);
        }
        if (c.extendedLeaves == 0) {
            EXPECT_EQ(cpu.m_highestExtendedLeaf, 0u);
        }
    }
}

TEST(SysInfoCpu, ThisProcessor) {
    const CpuInfo& cpu = GetCpuInfo();
    // The same object is returned each time, so callers can keep the reference.
    EXPECT_EQ(&cpu, &GetCpuInfo());
#if defined(__x86_64__)
    EXPECT_EQ(strlen(cpu.m_vendor), 12u);
    EXPECT_GE(cpu.m_leafCount, 2u);
    EXPECT_NE(cpu.m_features1Edx, 0u);
#endif
}

}  // namespace
}  // namespace tavik

/*
 * Checks how a crash becomes text, a stack trace, a dump file and log lines. The helpers that map
 * signals, format messages and store trace lines are called directly in the test process with
 * tables of fixed input. Guarded null reads run there too, because GuardedCall brings control back
 * after the fault. Unguarded faults run inside EXPECT_EXIT: a child process installs the crash
 * handling and dies, and the parent then judges its signal, its standard error and the files it
 * left. Parent and child share one user folder, so ChildFiles has to clear old dumps and the log
 * before the child starts, and is read after the child has ended.
 */
#include "tavik/core/crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "support/harness.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run time's allocation hooks (gcc ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace tavik {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- texts

TEST(CrashTexts, ExceptionNamesComeFromTheTable) {
    struct Case {
        u32 code;
        const char* name;
    } cases[] = {
        {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC00000FDu, "EXCEPTION_STACK_OVERFLOW"},
        {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},
        {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
        {0, "UNKNOWN EXCEPTION"},
        {0xC0000001u, "UNKNOWN EXCEPTION"},
    };
    // The last two rows cover the fallback: zero and a code the table does not list both give
    // "UNKNOWN EXCEPTION" rather than a null pointer.
    for (const Case& c : cases) EXPECT_STREQ(ExceptionName(c.code), c.name) << std::hex << c.code;
}

TEST(CrashTexts, SignalsMapToExceptionCodes) {
    // Stack pointer at the moment of the fault. The addresses 8 and 4096 bytes below it,
    // 0x7ffd000ffff8 and 0x7ffd000ff000, must count as a stack overflow; 0 and 0x1234 lie far away
    // and stay access violations.
    const u64 sp = 0x7ffd00100000;
    struct Case {
        // The second number is the signal's si_code, which separates causes that share a signal:
        // SIGFPE alone maps to eight different exception codes here.
        int signal, code;
        u64 address;
        u32 expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, ExceptionCode::AccessViolation},
        {SIGSEGV, SEGV_ACCERR, 0x1234, ExceptionCode::AccessViolation},
        {SIGSEGV, SEGV_MAPERR, sp - 8, ExceptionCode::StackOverflow},
        {SIGSEGV, SEGV_MAPERR, sp - 4096, ExceptionCode::StackOverflow},
        {SIGBUS, BUS_ADRALN, 0x1001, ExceptionCode::DatatypeMisalignment},
        {SIGBUS, BUS_ADRERR, 0x7f0000000000, ExceptionCode::InPageError},
        {SIGFPE, FPE_INTDIV, 0, ExceptionCode::IntDivideByZero},
        {SIGFPE, FPE_INTOVF, 0, ExceptionCode::IntOverflow},
        {SIGFPE, FPE_FLTDIV, 0, ExceptionCode::FltDivideByZero},
        {SIGFPE, FPE_FLTOVF, 0, ExceptionCode::FltOverflow},
        {SIGFPE, FPE_FLTUND, 0, ExceptionCode::FltUnderflow},
        {SIGFPE, FPE_FLTRES, 0, ExceptionCode::FltInexactResult},
        {SIGFPE, FPE_FLTINV, 0, ExceptionCode::FltInvalidOperation},
        {SIGFPE, FPE_FLTSUB, 0, ExceptionCode::ArrayBoundsExceeded},
        {SIGILL, ILL_PRVOPC, 0, ExceptionCode::PrivInstruction},
        {SIGILL, ILL_PRVREG, 0, ExceptionCode::PrivInstruction},
        {SIGILL, ILL_ILLOPN, 0, ExceptionCode::IllegalInstruction},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::ExceptionCodeForSignal(c.signal, c.code, c.address, sp), c.expected)
            << c.signal << "/" << c.code << " at " << std::hex << c.address;
}

// Only its address is used. It gives the exception record a code address that lies inside the test
// binary, so the description has a real module to name.
void FunctionInThisModule() {}

// Splits at newlines and drops them. Empty lines in the middle are kept, but a final newline adds
// no empty last line: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Builds a record by hand and returns the text DescribeException makes of it, so no fault has to
// happen. parameterCount says how many of the three parameters count as present; all three slots
// are filled regardless.
std::string Describe(u32 code, u32 parameterCount, u64 p0, u64 p1, u64 p2) {
    ExceptionRecord record;
    record.code = code;
    record.address = reinterpret_cast<u64>(&FunctionInThisModule);
    record.numberParameters = parameterCount;
    record.parameters[0] = p0;
    record.parameters[1] = p1;
    record.parameters[2] = p2;
    ExceptionContext context;
    ExceptionPointers pointers{&record, &context};
    char text[2048];
    DescribeException(pointers, text, sizeof(text));
    // The return type is std::string, so the characters are copied out before the local buffer
    // goes away.
    return text;
}

TEST(CrashTexts, NullReadIsDescribedInTwoLines) {
    const std::vector<std::string> lines = Lines(Describe(ExceptionCode::AccessViolation, 2, 0, 0, 0));
    ASSERT_EQ(lines.size(), 2u);
    char address[32];
    // Sixteen upper-case digits with leading zeros. The cast makes the argument match %llX
    // whatever type u64 stands for.
    snprintf(address, sizeof(address), "0x%016llX",
             static_cast<unsigned long long>(reinterpret_cast<u64>(&FunctionInThisModule)));
    // rfind with position 0 can match only at the very start, so comparing its result with 0 is a
    // "starts with" test. The slash after "inside" demands an absolute module path.
    EXPECT_EQ(lines[0].rfind(std::string("SE EXCEPTION_ACCESS_VIOLATION at address ") + address + " inside /", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("core_tests loaded at base address 0x"), std::string::npos) << lines[0];
    // Counts from the last "0x" to the end of the line: 2 characters of prefix plus 16 digits make
    // 18. This also proves that nothing follows the base address.
    EXPECT_EQ(lines[0].size() - lines[0].rfind("0x"), 18u) << "16 hexadecimal digits";
    EXPECT_EQ(lines[1], "Invalid operation: read at address 0x0");
}

TEST(CrashTexts, AccessKindsAndInPageErrors) {
    struct Case {
        u32 code;
        u32 count;
        // These become parameters 0, 1 and 2 of the record. As kind, 0 reads, 1 writes and 8 is a
        // data execution violation; another value, such as 5, is described as "unknown". The
        // status is expected in the text for the in-page error alone.
        u64 kind, address, status;
        // Lines expected after the first one. The stack overflow row carries two parameters and
        // still expects none, so the extra lines depend on the exception code and not just on the
        // parameter count.
        std::vector<std::string> tail;
    } cases[] = {
        {ExceptionCode::AccessViolation, 2, 1, 0xDEADBEEF, 0, {"Invalid operation: write at address 0xdeadbeef"}},
        {ExceptionCode::AccessViolation,
         2,
         8,
         0x1000,
         0,
         {"Invalid operation: user-mode data execution prevention (DEP) violation at address 0x1000"}},
        {ExceptionCode::AccessViolation, 2, 5, 0x10, 0, {"Invalid operation: unknown at address 0x10"}},
        {ExceptionCode::InPageError,
         3,
         0,
         0x7f00,
         2,
         {"Invalid operation: read at address 0x7f00", "Underlying NTSTATUS code that resulted in the exception 2"}},
        {ExceptionCode::IntDivideByZero, 0, 0, 0, 0, {}},
        {ExceptionCode::StackOverflow, 2, 1, 0x7ffd0000, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = Lines(Describe(c.code, c.count, c.kind, c.address, c.status));
        // ASSERT rather than EXPECT, because the loop below indexes lines by the length of the
        // tail and would run past the end if there were too few.
        ASSERT_EQ(lines.size(), 1 + c.tail.size()) << ExceptionName(c.code);
        EXPECT_EQ(lines[0].rfind(std::string("SE ") + ExceptionName(c.code) + " at address 0x", 0), 0u);
        for (size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(lines[1 + i], c.tail[i]);
    }
}

TEST(CrashTexts, DriverNoticesByModuleName) {
    const char* gpu = "The GPU driver has crashed. Please make sure your graphics drivers are up to date.";
    const char* controller =
        "The Dragonrise controller driver (EZFRD64.DLL) has crashed. Please update or uninstall it.";
    struct Case {
        const char* module;
        // Null means that no driver is blamed and the ordinary message applies.
        const char* notice;
    } cases[] = {
        {"C:\\Windows\\System32\\nvwgf2umx.dll", gpu},
        {"atidxx64.dll", gpu},
        {"igd10iumd64.dll", gpu},
        {"/usr/lib/x86_64-linux-gnu/libnvidia-glcore.so.535.183.01", gpu},
        {"/usr/lib/x86_64-linux-gnu/dri/radeonsi_dri.so", gpu},
        {"/usr/lib/x86_64-linux-gnu/libvulkan_intel.so", gpu},
        {"EZFRD64.DLL", controller},
        {"ezfrd64.dll", nullptr},  // names compare case-sensitively
        {"NVWGF2UMX.DLL", nullptr},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", nullptr},
    };
    for (const Case& c : cases) {
        // DriverNotice gets the finished description, not a module handle, so the module name has
        // to be found inside this sentence. The rows therefore mix bare file names with full
        // Windows and Linux paths.
        std::string description = std::string("SE EXCEPTION_ACCESS_VIOLATION at address 0x0000000000001000 inside ") +
                                  c.module + " loaded at base address 0x0000000000000000\n";
        const char* notice = DriverNotice(description.c_str());
        if (c.notice)
            EXPECT_STREQ(notice, c.notice) << c.module;
        else
            EXPECT_EQ(notice, nullptr) << c.module;
    }
}

TEST(CrashTexts, MessageNamesTheDumpUnlessADriverIsToBlame) {
    const char* description = "SE EXCEPTION_ACCESS_VIOLATION at address 0x1 inside nvwgf2umx.dll\n";
    char box[1024];
    // With a driver notice the dump path is passed but must not show up in the box: the user is
    // asked for log.txt alone.
    FormatCrashMessage(DriverNotice(description), "/home/u/crash_1.dmp", description, box, sizeof(box));
    EXPECT_EQ(std::string(box), std::string("The GPU driver has crashed. Please make sure your graphics drivers are "
                                            "up to date.\nPlease send log.txt to ") +
                                    kSupportAddress + "\n\nException info: " + description);

    // A null notice selects the wording that names the dump. The empty description checks that the
    // heading is still printed, with nothing after it.
    FormatCrashMessage(nullptr, "/home/u/crash_1.dmp", "", box, sizeof(box));
    EXPECT_EQ(std::string(box), std::string("Please send /home/u/crash_1.dmp and log.txt to ") + kSupportAddress +
                                    "\n\nException info: ");
    EXPECT_STREQ(kCrashCaption, "Korvo Viraze Zerera has crashed!");
}

TEST(CrashTexts, DumpTimeStamps) {
    struct Case {
        // Seconds since the start of 1970, printed without a time zone shift. The rows include the
        // leap day of 2000, a century year that does have one, and the last second before 2100.
        s64 seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01-00-00-00"},
        {951782400, "2000-02-29-00-00-00"},
        {1700000000, "2023-11-14-22-13-20"},
        {4102444799, "2099-12-31-23-59-59"},
    };
    for (const Case& c : cases) {
        // Nineteen characters, as in "2023-11-14-22-13-20", and the terminator.
        char text[20];
        FormatCrashTime(c.seconds, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

// ---------------------------------------------------------------- stack trace

TEST(StackTrace, StopsAt128Lines) {
    StackTrace trace;
    trace.Clear();
    int stored = 0;
    // Each line takes 17 characters and a terminator, so 128 of them use 2,304 of the 4,096 text
    // bytes. The 129th is therefore refused by the line limit and not by the text size.
    for (int i = 0; i < 129; ++i) stored += trace.Add("1  2   f() line 3") ? 1 : 0;
    EXPECT_EQ(stored, 128);
    EXPECT_EQ(trace.count, 128u);
}

TEST(StackTrace, StopsBeforeTheLineThatWouldPassTheTextSize) {
    // 16 lines of 255 characters and their terminators fill the 4,096 bytes.
    const std::string line(255, 'x');
    StackTrace trace;
    trace.Clear();
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(trace.Add(line.c_str())) << i;
    EXPECT_EQ(trace.used, 4096u);
    // Even an empty line needs a byte for its terminator, and none is left.
    EXPECT_FALSE(trace.Add(""));

    trace.Clear();
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(trace.Add(line.c_str()));
    // Fifteen lines use 3,840 bytes and leave 256. A line of 256 characters needs 257 with its
    // terminator and is refused; the next one, of 255, fits exactly. It must land at index 15, so
    // a refused line may not use up a slot or text bytes.
    EXPECT_FALSE(trace.Add(std::string(256, 'y').c_str()));
    EXPECT_TRUE(trace.Add(std::string(255, 'y').c_str()));
    EXPECT_EQ(trace.count, 16u);
    EXPECT_EQ(std::string(trace.lines[15]), std::string(255, 'y'));

    char joined[StackTrace::kTextBytes + StackTrace::kMaxLines];
    // Each line contributes its 255 characters and a newline where its terminator was, which puts
    // the first newline at index 255 and makes the total 4,096.
    EXPECT_EQ(trace.Join(joined, sizeof(joined)), 16u * 256u);
    EXPECT_EQ(joined[255], '\n');
}

// A first frame must be non-null and a multiple of 8; its previous value plays no part. A later
// frame must lie strictly above the previous one, by at most 10,000,000 bytes. The strict rise
// keeps a chain that points back at itself from being walked for ever. In the last row the address
// is still aligned, so distance alone refuses it.
TEST(StackTrace, FrameAddressRules) {
    struct Case {
        u64 frame, previous;
        bool first, accepted;
    } cases[] = {
        {0, 0, true, false},
        {0x1004, 0, true, false},
        {0x1008, 0, true, true},
        {0x1000, 0x1000, false, false},
        {0x0ff8, 0x1000, false, false},
        {0x1008, 0x1000, false, true},
        {0x1000 + 10000000, 0x1000, false, true},
        {0x1000 + 10000008, 0x1000, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptFrame(c.frame, c.previous, c.first), c.accepted) << std::hex << c.frame << " " << c.previous;
}

TEST(StackTrace, LineForms) {
    // The code address and the frame address, both printed in decimal at the start of the line.
    // The symbol data decides the rest: a line number if there is one, else the offset into the
    // symbol, else section, module and error.
    const StackFrame frame{4198400, 140737488347136, false};
    FrameSymbol withLine;
    withLine.symbol = "tavik::Scope::Alloc";
    withLine.line = 42;
    FrameSymbol noLine;
    noLine.symbol = "memcpy";
    // Printed in hexadecimal without a prefix, so 0x1A appears as "+ 1A".
    noLine.offset = 0x1A;
    FrameSymbol none;
    none.module = "/usr/lib/libfoo.so";
    none.section = 2;
    none.sectionOffset = 0x1234;
    none.error = -1;
    struct Case {
        const FrameSymbol* symbol;
        const char* line;
    } cases[] = {
        {&withLine, "4198400  140737488347136   tavik::Scope::Alloc() line 42"},
        {&noLine, "4198400  140737488347136  memcpy() + 1A"},
        {&none, "4198400  140737488347136  0002:00001234 /usr/lib/libfoo.so (err = -1)"},
    };
    for (const Case& c : cases) {
        char line[StackTrace::kMaxLineLength + 1];
        FormatStackLine(frame, *c.symbol, line, sizeof(line));
        EXPECT_STREQ(line, c.line);
    }
    std::string longName(400, 'n');
    withLine.symbol = longName.c_str();
    // Far larger than the limit, so the cut of the 400-character name must come from
    // kMaxLineLength and not from the size of the buffer.
    char line[1024];
    FormatStackLine(frame, withLine, line, sizeof(line));
    EXPECT_EQ(strlen(line), StackTrace::kMaxLineLength);
}

// The cut belongs at the parenthesis that opens the function's own parameter list, which is not
// simply the first or the last one in the text. "(anonymous namespace)" and the "Run()" before a
// lambda must survive, while the nested parentheses of a function pointer parameter go. What
// follows the list, such as " const" or " [clone .cold]", goes as well.
TEST(StackTrace, SymbolNamesLoseTheirParameters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"main", "main"},
        {"tavik::Scope::Alloc(unsigned long, unsigned int, tavik::MemoryTag)", "tavik::Scope::Alloc"},
        {"tavik::Foo::Bar() const", "tavik::Foo::Bar"},
        {"(anonymous namespace)::Crash(int)", "(anonymous namespace)::Crash"},
        {"std::vector<int, std::allocator<int> >::push_back(int const&)",
         "std::vector<int, std::allocator<int> >::push_back"},
        {"tavik::Run()::{lambda(int)#1}::operator()(int) const", "tavik::Run()::{lambda(int)#1}::operator()"},
        {"tavik::Work(void (*)(int)) [clone .cold]", "tavik::Work"},
    };
    for (const Case& c : cases) {
        char out[256];
        TrimSymbolName(c.in, out, sizeof(out));
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

// ---------------------------------------------------------------- guarded calls

void NullRead(void*) { os::FaultingRead(0); }
// Counts through the context pointer, so a test can tell that the function really ran and not just
// that GuardedCall returned true.
void CountCall(void* counter) { ++*static_cast<int*>(counter); }
void Throw(void*) { throw std::runtime_error("escaped"); }
// The store happens only if the inner GuardedCall returns here after the fault. Had control jumped
// to the outer call instead, the caller's flag would keep its old value.
void GuardedNullReadInside(void* result) { *static_cast<bool*>(result) = GuardedCall(&NullRead, nullptr); }

TEST(GuardedCall, SurvivesANullReadAndTheNextCallWorks) {
    EXPECT_FALSE(GuardedCall(&NullRead, nullptr));
    int calls = 0;
    EXPECT_TRUE(GuardedCall(&CountCall, &calls));
    EXPECT_EQ(calls, 1);
    // Faults a second time on purpose. If the first recovery had left SIGSEGV blocked, this read
    // would end the process instead of returning false.
    EXPECT_FALSE(GuardedCall(&NullRead, nullptr));
    EXPECT_TRUE(GuardedCall(&CountCall, &calls));
    EXPECT_EQ(calls, 2);
}

TEST(GuardedCall, AnEscapingExceptionIsAFailedCall) { EXPECT_FALSE(GuardedCall(&Throw, nullptr)); }

TEST(GuardedCall, AnInnerFaultReturnsToTheInnerCall) {
    bool inner = true;
    // The outer call must succeed: the fault was dealt with one level down, and
    // GuardedNullReadInside returned normally.
    EXPECT_TRUE(GuardedCall(&GuardedNullReadInside, &inner));
    EXPECT_FALSE(inner);
}

TEST(GuardedCall, EachThreadHasItsOwnGuard) {
    bool results[2] = {true, true};
    // The flag starts as true, so false proves that the worker came back from its fault and stored
    // the result. Joining before the next call makes it visible to this thread.
    std::thread worker([&] { results[0] = GuardedCall(&NullRead, nullptr); });
    worker.join();
    int calls = 0;
    results[1] = GuardedCall(&CountCall, &calls);
    EXPECT_FALSE(results[0]);
    EXPECT_TRUE(results[1]);
}

// ---------------------------------------------------------------- the crash path

// What a death test's child leaves in the user folder it shares with this
// process: made empty of crash files and log.txt first.
struct ChildFiles {
    // Initialised before the constructor body runs, which needs it to find the old files.
    const fs::path folder = test::UserFolder();

    // Errors are swallowed through the error code, because there may be nothing to remove.
    // remove_all is needed as a "crash_" entry can be a folder: the test of the failed dump makes
    // such folders.
    ChildFiles() {
        std::error_code ec;
        // Crashes() returns a finished list, so nothing is removed while the folder is still being
        // iterated.
        for (const fs::path& p : Crashes()) fs::remove_all(p, ec);
        fs::remove(folder / "log.txt", ec);
    }
    // Matches by name prefix alone, folders included. If the user folder cannot be opened, the
    // error code form of the iterator yields an empty list instead of throwing.
    std::vector<fs::path> Crashes() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string().rfind("crash_", 0) == 0) found.push_back(entry.path());
        return found;
    }
    // Stricter than Crashes(): a folder that merely has the name of a dump does not count as one.
    std::vector<fs::path> NewDumps() const {
        std::vector<fs::path> dumps;
        for (const fs::path& p : Crashes())
            if (fs::is_regular_file(p) && p.extension() == ".dmp") dumps.push_back(p);
        return dumps;
    }
    std::string NewLog() const { return test::ReadFile((folder / "log.txt").string()); }
};

// Written after a deliberate fault, so the fault is no tail call and the
// crashing function keeps its frame in the trace in optimised builds too.
volatile bool s_survivedTheFault = false;

// Kept out of line because the tests search the log and the report for this function's name;
// inlined, it might have no frame of its own.
tqNOINLINE void CrashWithNullRead() {
    // Logged before the fault, so the test can check that earlier lines also reach log.txt
    // although the process dies.
    tqLogInfo("Test", "about to crash");
    os::FaultingRead(0);
    s_survivedTheFault = true;
}

TEST(CrashDeathTest, NullReadLeavesADumpAndTheLogLines) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            CrashWithNullRead();
        },
        ::testing::KilledBySignal(SIGSEGV),
        "\\[Korvo Viraze Zerera has crashed!\\] Please send .*crash_.*\\.dmp and log\\.txt");

    const std::vector<fs::path> dumps = files.NewDumps();
    ASSERT_EQ(dumps.size(), 1u);
    const std::string dump = test::ReadFile(dumps[0]);
    // The dump has to begin with these lines. Signal 11 is SIGSEGV on Linux and code 1 is
    // SEGV_MAPERR, which fits a read from an unmapped page.
    EXPECT_EQ(dump.rfind("TAVIK CRASH DUMP 1\nsignal 11 code 1\nexception 0x00000000C0000005 "
                         "EXCEPTION_ACCESS_VIOLATION\n",
                         0),
              0u);
    // Each part is searched for on its own, so their order is not checked. The leading newlines
    // tie the headings to the start of a line, and "end" shows that the writing got as far as the
    // last section.
    for (const char* part : {"\nregisters\nr8 0x", "\nrip 0x", "\ndescription\nSE EXCEPTION_ACCESS_VIOLATION",
                             "\nstack\n0x", "\nmodules\n", "core_tests\n", "\nend\n"})
        EXPECT_NE(dump.find(part), std::string::npos) << part;

    const std::string log = files.NewLog();
    EXPECT_NE(log.find("about to crash"), std::string::npos);
    EXPECT_NE(log.find("SE EXCEPTION_ACCESS_VIOLATION at address 0x"), std::string::npos);
    EXPECT_NE(log.find("\nInvalid operation: read at address 0x0\n"), std::string::npos);
    // The trace must give the faulting function with a source line, which is the form
    // FormatStackLine uses when a line number was found.
    EXPECT_NE(log.find("CrashWithNullRead() line "), std::string::npos) << log;
    EXPECT_EQ(log.find("CRASHING: Failed to write crash dump file!"), std::string::npos);
    EXPECT_NE(log.find("Korvo Viraze Zerera has crashed!"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
// The faulting code may hold the heap's lock: nothing after the fault may
// allocate or free. Sanitizers replace glibc's allocator (whose lock the real
// fault holds, tested on the unsanitized program), but let us watch it.
std::atomic<bool> s_heapWatched{false};
// Runs inside the allocator's hooks, so it calls write() directly; going through stdio could
// allocate and enter the hook again. The size minus one leaves the terminator out.
void ReportHeapUse() {
    if (s_heapWatched.load()) {
        const char text[] = "heap used after the fault\n";
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, sizeof(text) - 1);
    }
}
void OnMalloc(const volatile void*, size_t) { ReportHeapUse(); }
void OnFree(const volatile void*) { ReportHeapUse(); }

// Starts the watch directly before the fault, so the set-up and the logging done earlier are not
// reported.
tqNOINLINE void FaultWatchingTheHeap() {
    s_heapWatched = true;
    os::FaultingRead(0);
    s_survivedTheFault = true;
}

// The log line before the fault lets this thread's first use of the logger allocate while the
// watch is still off. The absence of the heap message alone would prove little, so the box text
// and the trace in the log are required too: the whole crash path has to have run under the watch.
TEST(CrashDeathTest, NothingAfterTheFaultUsesTheHeap) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            os::SetMessageBoxHook(nullptr);  // the harness's answers need the heap
            __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
            tqLogInfo("Test", "this thread has its line buffer");
            FaultWatchingTheHeap();
        },
        ::testing::KilledBySignal(SIGSEGV),
        ::testing::AllOf(::testing::HasSubstr("has crashed!"),
                         ::testing::Not(::testing::HasSubstr("heap used after the fault"))));
    const std::string log = files.NewLog();
    EXPECT_NE(log.find("FaultWatchingTheHeap() line "), std::string::npos) << log;
    EXPECT_NE(log.find("Korvo Viraze Zerera has crashed!"), std::string::npos) << log;
}
#endif

// Stays in the crash box for a minute and answers other boxes at once. Should the sleep run its
// full length, exit code 77 makes the KilledBySignal check fail.
os::MessageBoxAnswer StallInTheCrashBox(const char*, const char* caption, os::MessageBoxButtons) {
    if (strcmp(caption, kCrashCaption) == 0) {
        os::SleepMs(60000);
        _exit(77);
    }
    return os::MessageBoxAnswer::Ok;
}

TEST(CrashDeathTest, AStallAfterTheDumpStillEndsTheProcessBySignal) {
    ChildFiles files;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            os::SetMessageBoxHook(&StallInTheCrashBox);
            CrashWithNullRead();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The box stalls for 60 seconds, so finishing in under 30 means that the process was ended
    // while the box was still waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The dump and the trace must already be on disk when the box opens, because nothing after the
    // stalled box gets to run.
    EXPECT_EQ(files.NewDumps().size(), 1u);
    EXPECT_NE(files.NewLog().find("CrashWithNullRead() line "), std::string::npos);
}

// With g_exitOnAssert set, the fault still ends the process by SIGSEGV, but no dump file may
// appear.
TEST(CrashDeathTest, NoDumpOnceTheShutdownBegan) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            g_exitOnAssert = true;
            CrashWithNullRead();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(files.NewDumps().empty());
}

// Puts marks around the report so that the expected pattern can demand that the description comes
// first, directly after "REPORT<".
void CollectReport(const char* text) {
    fputs("REPORT<", stderr);
    fputs(text, stderr);
    fputs(">\n", stderr);
}

TEST(CrashDeathTest, TheReportHookGetsDescriptionAndTrace) {
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            internal::SetCrashReportHook(&CollectReport);
            CrashWithNullRead();
        },
        ::testing::KilledBySignal(SIGSEGV),
        "REPORT<SE EXCEPTION_ACCESS_VIOLATION[^\n]*\nInvalid operation: read at address 0x0\n[0-9]+  [0-9]+ .*"
        "CrashWithNullRead\\(\\) line [0-9]+\n");
}

// An abort is logged as an assertion failure and dumped like a fault, yet the process must still
// end by SIGABRT so that its parent sees the true cause.
TEST(CrashDeathTest, AbortIsReportedAndDumped) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            test::ExpectAssertions expected;
            InstallCrashHandling();
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "has crashed!");
    EXPECT_EQ(files.NewDumps().size(), 1u);
    const std::string log = files.NewLog();
    EXPECT_NE(log.find("on_sigabrt : Assertion failure : false"), std::string::npos) << log;
    EXPECT_NE(log.find("abort() line"), std::string::npos) << log;
}

// An exit status keeps the low 8 bits, so -1 reaches the parent as 255. In this state abort()
// turns into an exit, not a death by signal, and writes no dump.
TEST(CrashDeathTest, AbortDuringShutdownExitsWithMinusOne) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            g_exitOnAssert = true;
            abort();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(files.NewDumps().empty());
}

TEST(CrashDeathTest, FatalErrorShowsItsBoxThenDumps) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            tqFatalError("Out of %s!", "memory");
        },
        ::testing::KilledBySignal(SIGSEGV),
        "\\[Fatal error\\] Out of memory!\n.*\\[Korvo Viraze Zerera has crashed!\\] Please send .*crash_");
    EXPECT_EQ(files.NewDumps().size(), 1u);
    const std::string log = files.NewLog();
    EXPECT_NE(log.find(" : CRASH : Out of memory!"), std::string::npos) << log;
    // Address 0x1, where CrashWithNullRead gives 0x0, so the log tells the fault raised by a fatal
    // error from a plain null read.
    EXPECT_NE(log.find("Invalid operation: read at address 0x1"), std::string::npos) << log;
}

void FatalInsideGuard(void*) { tqFatalError("Invalid lua code"); }

// A null read in the same place would make GuardedCall return false. A fatal error must end the
// process instead; if the guard returned, the child would print "came back" and reach the end of
// the block alive, which fails the death test.
TEST(CrashDeathTest, AGuardedCallDoesNotSwallowAFatalError) {
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            GuardedCall(&FatalInsideGuard, nullptr);
            fputs("came back\n", stderr);
        },
        ::testing::KilledBySignal(SIGSEGV), "has crashed!");
}

// Far more frames than an 8 MiB stack holds; the recursion ends either way.
volatile u64 s_recursionBudget = 1 << 20;

// Uses at least 512 bytes of stack per call, so 8 MiB is gone after at most 16,384 calls, long
// before the budget of 1,048,576 runs out. Adding to the result after the call, and passing the
// block's address down, keep the compiler from turning the recursion into a loop that needs no
// stack.
tqNOINLINE int Recurse(volatile char* previous) {
    volatile char block[512];
    block[0] = previous ? previous[0] : 1;
    s_recursionBudget = s_recursionBudget - 1;
    if (s_recursionBudget == 0) return 0;
    return Recurse(block) + block[1];
}

// The thread's own stack has no room left for a handler when this fault arrives, so a description
// and a dump can appear only if the handler runs on a separate stack. The limit is changed in the
// child alone.
TEST(CrashDeathTest, StackOverflowIsHandledOnItsOwnStack) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            // The main stack grows up to the limit in force at the time.
            rlimit limit;
            getrlimit(RLIMIT_STACK, &limit);
            limit.rlim_cur = 8 << 20;
            setrlimit(RLIMIT_STACK, &limit);
            Recurse(nullptr);
        },
        ::testing::KilledBySignal(SIGSEGV), "SE EXCEPTION_STACK_OVERFLOW");
    EXPECT_EQ(files.NewDumps().size(), 1u);
}

// A user folder that cannot be made stays in the dump's path, so the box says
// why the dump failed; log.txt goes to the working folder, named in full by
// one WARN line. One death test per case: a child may rerun the test body.
struct UnusableUserFolder {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* dataHome;  // below the scratch folder
    // Error text that the crash box must contain next to the path.
    const char* failure;
};

class CrashUserFolderDeathTest : public ::testing::TestWithParam<UnusableUserFolder> {};

TEST_P(CrashUserFolderDeathTest, IsNamedInTheDumpPathAndTheFallbackIsLogged) {
    const UnusableUserFolder& c = GetParam();
    const fs::path scratch = fs::path(test::UserFolder()) / "unusable";
    const fs::path work = scratch / "work";
    // Clears what an earlier run may have left when a failed ASSERT returned before the removal at
    // the end.
    fs::remove_all(scratch);
    fs::create_directories(work);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the child starts. A folder cannot be created below a regular file, which is
    // what the "AFile" case relies on.
    std::ofstream(scratch / "file") << "not a folder";
    const std::string dataHome = (scratch / c.dataHome).string();
    const std::string folder = dataHome + "/Korvo Viraze Zerera/";
    // The working folder and the environment are changed in the child, so later tests keep theirs.
    // Both changes come before the log file is reset and the handling installed, so that the
    // folders are looked up under the new settings.
    EXPECT_EXIT(
        {
            if (chdir(work.c_str()) != 0) _exit(3);
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            internal::ResetLogFileForTest();
            InstallCrashHandling();
            CrashWithNullRead();
        },
        ::testing::KilledBySignal(SIGSEGV),
        ::testing::AllOf(::testing::HasSubstr("[Korvo Viraze Zerera has crashed!] Failed to save dump file to '" +
                                              folder + "crash_"),
                         ::testing::HasSubstr(c.failure)));
    std::vector<std::string> warnings;
    for (const std::string& line : Lines(test::ReadFile((work / "log.txt").string())))
        if (line.find(" : WARN : Global : ") != std::string::npos) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("files go to '" + work.string() + "'"), std::string::npos) << warnings[0];
    // The log falls back to the working folder, but the dump must not: it fails under the path it
    // was meant for.
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_NE(entry.path().filename().string().rfind("crash_", 0), 0u) << entry.path();
    fs::remove_all(scratch);
}

// One path component on common Linux file systems holds at most 255 bytes, so 300 cannot be
// created. It lives at namespace scope because the parameter keeps only the pointer from c_str(),
// which must stay valid until the test runs.
const std::string kLongName(300, 'a');
INSTANTIATE_TEST_SUITE_P(Cases, CrashUserFolderDeathTest,
                         ::testing::Values(UnusableUserFolder{"AFile", "file", "(error 14, Not a directory)"},
                                           UnusableUserFolder{"TooLong", kLongName.c_str(),
                                                              "(error 24, File name too long)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Blocks the dump by making folders under the names it could take, one for each of the next five
// seconds. Second 1700000000, for example, gives "crash_2023-11-14-22-13-20.dmp". This works as
// long as the names use the same clock and format as the dump and the crash comes within those
// seconds.
TEST(CrashDeathTest, AFailedDumpIsNamedInTheBoxAndTheLog) {
    ChildFiles files;
    EXPECT_EXIT(
        {
            InstallCrashHandling();
            // Folders in the way of the next few seconds' dump names.
            char folder[kUserFolderMax];
            GetUserFolder(folder);
            for (s64 t = os::LocalTimeSeconds(), end = t + 5; t < end; ++t) {
                char stamp[20];
                FormatCrashTime(t, stamp);
                mkdir((std::string(folder) + "crash_" + stamp + ".dmp").c_str(), 0755);
            }
            CrashWithNullRead();
        },
        ::testing::KilledBySignal(SIGSEGV),
        "\\[Korvo Viraze Zerera has crashed!\\] Failed to save dump file to '.*crash_.*\\.dmp' \\(error 15, Is a "
        "directory\\)\n\nPlease send log\\.txt to ");
    const std::string log = files.NewLog();
    // The failure has to be in the log as well as in the box, as log.txt is then the one file the
    // user can send.
    EXPECT_NE(log.find("CRASHING: Failed to write crash dump file!"), std::string::npos) << log;
}

}  // namespace
}  // namespace tavik

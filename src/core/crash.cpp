// The crash path: installation, the exception filter, the dump and the abort
// handler. Up to the dump on disk only signal-safe work is done; the trace's
// symbols, the log, the report and the box come after it, best effort, with
// no heap, bounded waits and a watchdog.
#include <atomic>

#include "core/crash_text.h"
#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "core/os/os_error.h"
#include "tavik/core/assert.h"
#include "tavik/core/crash.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {

// A dump path keeps the user folder even when it is too long for one.
constexpr u32 kDumpFolderMax = 4096;
// Once the dump is on disk, the rest of the path gets this long between steps.
constexpr u32 kCrashStallSeconds = 10;

// One crash at a time (the OS layer lets one thread in), so one workspace.
struct CrashWorkspace {
    char dumpFolder[kDumpFolderMax];
    char path[kDumpFolderMax + 64];
    char line[kDumpFolderMax + 256];
    char notice[kDumpFolderMax + 256];
    char description[2048];
    StackFrame frames[StackTrace::kMaxLines];
    u32 frameCount;
    StackTrace trace;
    char report[sizeof(description) + StackTrace::kTextBytes + StackTrace::kMaxLines];
    char box[sizeof(description) + sizeof(notice) + sizeof(path) + 256];
};
constinit CrashWorkspace s_crash = {};
constinit std::atomic<bool> s_installed{false};
constinit std::atomic<internal::CrashReportHook> s_reportHook{nullptr};

bool WriteDumpContents(s32 file, const ExceptionPointers* pointers, s32* error) {
    CrashWorkspace& w = s_crash;
    const ExceptionRecord* record = pointers ? pointers->record : nullptr;
    const ExceptionContext* context = pointers ? pointers->context : nullptr;
    bool ok = os::WriteCrashFile(file, "TAVIK CRASH DUMP 1\n", error);
    CrashText line(w.line, sizeof(w.line));
    line.Add("signal ").Dec(record ? record->signal : 0).Add(" code ").Dec(record ? record->signalCode : 0);
    ok = ok && os::WriteCrashFile(file, line.Char('\n').Text(), error);
    if (record) {
        line = CrashText(w.line, sizeof(w.line));
        line.Add("exception 0x").Hex(record->code, 16, true).Char(' ').Add(ExceptionName(record->code));
        line.Add("\naddress 0x").Hex(record->address, 16, true).Add("\nparameters ").Dec(record->numberParameters);
        for (u32 i = 0; i < record->numberParameters && i < 3; ++i)
            line.Add(" 0x").Hex(record->parameters[i], 16, true);
        ok = ok && os::WriteCrashFile(file, line.Char('\n').Text(), error);
    }
    if (context) {
        ok = ok && os::WriteCrashFile(file, "registers\n", error);
        for (u32 i = 0; i < kContextRegisterCount && ok; ++i) {
            line = CrashText(w.line, sizeof(w.line));
            line.Add(os::ContextRegisterName(i)).Add(" 0x").Hex(context->registers[i], 16, true).Char('\n');
            ok = os::WriteCrashFile(file, line.Text(), error);
        }
    }
    if (record) {
        ok = ok && os::WriteCrashFile(file, "description\n", error) && os::WriteCrashFile(file, w.description, error);
    }
    ok = ok && os::WriteCrashFile(file, "stack\n", error);
    for (u32 i = 0; i < w.frameCount && ok; ++i) {
        line = CrashText(w.line, sizeof(w.line));
        line.Add("0x").Hex(w.frames[i].instruction, 16, true).Add(" 0x").Hex(w.frames[i].frame, 16, true);
        ok = os::WriteCrashFile(file, line.Char('\n').Text(), error);
    }
    ok = ok && os::WriteCrashFile(file, "modules\n", error) && os::AppendModuleMap(file, error);
    return ok && os::WriteCrashFile(file, "end\n", error);
}

// The user folder as the dump path names it. A folder that cannot be made
// stays in the path, so creating the dump fails and says why; without an
// application-data folder the dump goes to the working folder, named in full.
void PrepareDumpFolder() {
    CrashWorkspace& w = s_crash;
    char base[kDumpFolderMax];
    CrashText folder(w.dumpFolder, sizeof(w.dumpFolder));
    if (os::GetApplicationDataFolder(base, sizeof(base))) {
        folder.Add(base).Char('/').Add(kUserFolderName);
        os::CreateFolders(w.dumpFolder);
    } else if (os::GetCurrentFolder(base, sizeof(base))) {
        folder.Add(base);
    } else {
        return;
    }
    folder.Char('/');
}

void OnFault(const ExceptionPointers* pointers) { CrashExceptionFilter(pointers); }

// FatalError ends here, after its own box.
void CrashFromFatalError() {
    // A guarded call must not turn a fatal error into a failed call.
    os::LeaveGuardedCalls();
    // Raise an access violation so the dump holds the context of this call.
    os::FaultingRead(1);
    // Back only when a debugger stepped over the fault.
    WriteCrashDump(nullptr);
    os::ExitProcess(-1);
}

}  // namespace

void InstallCrashHandling() {
    if (s_installed.exchange(true)) return;
    // Prepared here so that the handler creates no folders and loads nothing.
    PrepareDumpFolder();
    os::PrepareLocalTime();
    os::PrepareSymbols();
    os::InstallCrashSignalHandlers({&OnFault, &on_sigabrt});
    internal::SetFatalCrashPath(&CrashFromFatalError);
}

int CrashExceptionFilter(const ExceptionPointers* pointers) {
    if (g_exitOnAssert.load()) return 0;
    return WriteCrashDump(pointers) ? 1 : 0;
}

bool WriteCrashDump(const ExceptionPointers* pointers) {
    CrashWorkspace& w = s_crash;
    char time[20];
    FormatCrashTime(os::LocalTimeSeconds(), time);
    CrashText path(w.path, sizeof(w.path));
    path.Add(w.dumpFolder).Add("crash_").Add(time).Add(".dmp");
    CrashText line(w.line, sizeof(w.line));
    os::WriteStandardOutput(line.Add("Saving dump file to '").Add(w.path).Add("'...\n").Text());

    w.description[0] = 0;
    w.frameCount = 0;
    if (pointers && pointers->record) DescribeException(*pointers, w.description, sizeof(w.description));
    if (pointers && pointers->context)
        w.frameCount = os::CaptureStack(*pointers->context, w.frames, StackTrace::kMaxLines);

    s32 error = 0;
    bool written = false;
    const s32 file = os::CreateCrashFile(w.path, &error);
    if (file >= 0) {
        written = WriteDumpContents(file, pointers, &error);
        written = os::CloseCrashFile(file, &error) && written;
    }
    const char* notice = nullptr;
    if (written) {
        line = CrashText(w.line, sizeof(w.line));
        os::WriteStandardOutput(line.Add("Saved dump file to '").Add(w.path).Add("'\n").Text());
    } else {
        const char* reason = os::ErrorText(error);
        CrashText failure(w.notice, sizeof(w.notice));
        failure.Add("Failed to save dump file to '")
            .Add(w.path)
            .Add("' (error ")
            .Hex(static_cast<u32>(error), 0, false);
        failure.Add(", ").Add(reason ? reason : "").Add(")\n");
        os::WriteStandardOutput(w.notice);
        notice = w.notice;
    }

    // The dump is on disk. The faulting code may hold the heap's lock or one
    // of ours, so what follows uses no heap and waits boundedly, and should it
    // stall anyway the process still ends by its signal.
    const int signal = pointers && pointers->record ? pointers->record->signal : 0;
    os::ArmCrashWatchdog(signal, kCrashStallSeconds);
    internal::EnterCrashLogging();
    w.trace.Clear();
    if (pointers && pointers->context) GetStackTrace(w.frames, w.frameCount, w.trace);
    os::ArmCrashWatchdog(signal, kCrashStallSeconds);
    if (written)
        if (const char* driver = DriverNotice(w.description)) notice = driver;
    LogOutput(w.description);
    internal::CloseLogFileAfterCrash(written ? nullptr : "CRASHING: Failed to write crash dump file!\n");

    if (internal::CrashReportHook report = s_reportHook.load()) {
        CrashText text(w.report, sizeof(w.report));
        text.Add(w.description);
        const u32 used = text.Length();
        w.trace.Join(w.report + used, sizeof(w.report) - used);
        report(w.report);
    }
    FormatCrashMessage(notice, w.path, w.description, w.box, sizeof(w.box));
    MessageBoxError(w.box, kCrashCaption);
    return written;
}

void on_sigabrt(const ExceptionPointers* pointers) {
    if (g_exitOnAssert.load()) os::ExitProcess(-1);
    // An abort from inside the allocator may hold its lock: unless a guarded
    // call takes the abort back, log the way the crash path does.
    if (!os::InGuardedCall()) internal::EnterCrashLogging();
    if (ReportAssertionFailure("false", __LINE__, __FILE__, "on_sigabrt")) {
        tqLogError("Assert", "Aborted!");
        DebugBreak();
    }
    if (g_exitOnAssert.load()) os::ExitProcess(-1);
    os::JumpToGuardedCall(pointers);
    CrashExceptionFilter(pointers);
}

bool GuardedCall(void (*fn)(void* context), void* context) { return os::GuardedCall(fn, context); }

namespace internal {
void SetCrashReportHook(CrashReportHook hook) { s_reportHook = hook; }
}  // namespace internal

}  // namespace tavik

// Stack capture with the unwinder, symbols and lines with libbacktrace.
#include <backtrace.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include "core/os/os_crash.h"

// libstdc++'s demangler with a callback for the output: unlike
// __cxa_demangle it needs no heap (taken from libsupc++.a). 0 on success.
extern "C" int __gcclibcxx_demangle_callback(const char* mangled, void (*callback)(const char*, size_t, void*),
                                             void* opaque);

namespace tavik::os {

namespace {

backtrace_state* s_symbols = nullptr;
char s_executablePath[1024] = "";
// One crash at a time: the crash path may run while the heap's lock is held,
// so names are demangled into static storage.
char s_demangled[4096];

struct CaptureState {
    u64 target;
    StackFrame* out;
    u32 capacity;
    u32 count;
    bool found;
};

_Unwind_Reason_Code CaptureFrame(_Unwind_Context* context, void* arg) {
    auto* state = static_cast<CaptureState*>(arg);
    int beforeInstruction = 0;
    const u64 ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // The handler's own frames come first: the walk starts at the faulting one.
    if (!state->found) {
        if (ip != state->target) return _URC_NO_REASON;
        state->found = true;
    }
    // A zero return address ends the stack (the process's first frame).
    if (ip == 0 || state->count >= state->capacity) return _URC_END_OF_STACK;
    state->out[state->count++] = {ip, static_cast<u64>(_Unwind_GetCFA(context)), beforeInstruction != 0};
    return _URC_NO_REASON;
}

_Unwind_Reason_Code IgnoreFrame(_Unwind_Context*, void*) { return _URC_NO_REASON; }

// Without symbols the trace falls back to modules and segments.
void IgnoreStateError(void*, const char*, int) {}

struct Lookup {
    const char* function = nullptr;
    int line = 0;
    const char* symbol = nullptr;
    u64 symbolStart = 0;
    int error = 0;
};

void OnLookupError(void* data, const char*, int errnum) { static_cast<Lookup*>(data)->error = errnum; }

int OnPcInfo(void* data, uintptr_t, const char*, int line, const char* function) {
    if (!function) return 0;
    auto* lookup = static_cast<Lookup*>(data);
    lookup->function = function;
    lookup->line = line;
    return 1;
}

void OnSymInfo(void* data, uintptr_t, const char* name, uintptr_t start, uintptr_t) {
    auto* lookup = static_cast<Lookup*>(data);
    lookup->symbol = name;
    lookup->symbolStart = start;
}

struct SegmentSearch {
    u64 address;
    const char* module;
    u32 segment;
    u64 offset;
};

int FindSegment(dl_phdr_info* info, size_t, void* arg) {
    auto* search = static_cast<SegmentSearch*>(arg);
    u32 loadIndex = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        ++loadIndex;
        const u64 start = info->dlpi_addr + header.p_vaddr;
        if (search->address >= start && search->address < start + header.p_memsz) {
            search->module = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : s_executablePath;
            search->segment = loadIndex;
            search->offset = search->address - start;
            return 1;
        }
    }
    return 0;
}

struct DemangleOutput {
    u32 used;
    bool cut;
};

void AppendDemangled(const char* text, size_t length, void* opaque) {
    auto* out = static_cast<DemangleOutput*>(opaque);
    for (size_t i = 0; i < length; ++i) {
        if (out->used + 1 >= sizeof(s_demangled)) {
            out->cut = true;
            break;
        }
        s_demangled[out->used++] = text[i];
    }
    s_demangled[out->used] = 0;
}

const char* Demangle(const char* name) {
    if (!name || name[0] != '_' || name[1] != 'Z') return name;
    DemangleOutput out{0, false};
    s_demangled[0] = 0;
    if (__gcclibcxx_demangle_callback(name, &AppendDemangled, &out) != 0 || out.cut) return name;
    return s_demangled;
}

}  // namespace

void PrepareSymbols() {
    const ssize_t n = readlink("/proc/self/exe", s_executablePath, sizeof(s_executablePath) - 1);
    s_executablePath[n > 0 ? n : 0] = 0;
    if (!s_symbols) s_symbols = backtrace_create_state(nullptr, 1, &IgnoreStateError, nullptr);
    // The unwinder sets itself up on first use; not inside a fault.
    _Unwind_Backtrace(&IgnoreFrame, nullptr);
}

u32 CaptureStack(const ExceptionContext& context, StackFrame* out, u32 capacity) {
    if (capacity == 0) return 0;
    CaptureState state{context.instruction, out, capacity, 0, false};
    _Unwind_Backtrace(&CaptureFrame, &state);
    if (state.found) return state.count;
    // Code without unwind tables: the faulting instruction is all we know.
    out[0] = {context.instruction, context.stack, true};
    return 1;
}

void SymbolizeFrame(const StackFrame& frame, FrameSymbol* out, char* buffer, u32 capacity) {
    *out = FrameSymbol();
    // A return address belongs to the call before it.
    const u64 pc = frame.exact || frame.instruction == 0 ? frame.instruction : frame.instruction - 1;
    Lookup lookup;
    if (s_symbols) {
        backtrace_pcinfo(s_symbols, pc, &OnPcInfo, &OnLookupError, &lookup);
        if (!lookup.function || lookup.line <= 0) backtrace_syminfo(s_symbols, pc, &OnSymInfo, &OnLookupError, &lookup);
    }
    const char* name = lookup.function ? lookup.function : lookup.symbol;
    if (name) {
        TrimSymbolName(Demangle(name), buffer, capacity);
        out->symbol = buffer;
        out->line = lookup.function ? lookup.line : 0;
        if (lookup.symbol && frame.instruction >= lookup.symbolStart)
            out->offset = frame.instruction - lookup.symbolStart;
        return;
    }
    SegmentSearch search{pc, "", 0, 0};
    dl_iterate_phdr(&FindSegment, &search);
    out->module = search.module;
    out->section = search.segment;
    out->sectionOffset = static_cast<u32>(search.offset);
    out->error = lookup.error;
}

}  // namespace tavik::os

// The stack trace of a crash: the walk's stop rules, the three line forms and
// the line and byte caps.
#include "core/crash_text.h"
#include "core/os/os_crash.h"
#include "tavik/core/crash.h"
#include "tavik/core/log.h"

namespace tavik {

// Takes a line whole or not at all: on false the trace is unchanged. The lines lie one after
// another in text, each with its zero, and lines points at their starts.
bool StackTrace::Add(const char* line) {
    if (count >= kMaxLines) return false;
    u32 length = 0;
    while (line[length]) ++length;
    // The extra byte is the line's zero, which the copy loop below includes.
    if (used + length + 1 > kTextBytes) return false;
    char* at = text + used;
    for (u32 i = 0; i <= length; ++i) at[i] = line[i];
    lines[count++] = at;
    used += length + 1;
    return true;
}

// Ends each line, the last one too, with a newline. The result is the length stored, which is
// shorter than the trace if out is too small.
u32 StackTrace::Join(char* out, u32 capacity) const {
    CrashText joined(out, capacity);
    for (u32 i = 0; i < count; ++i) joined.Add(lines[i]).Char('\n');
    return joined.Length();
}

// Callers' frames lie at higher addresses, so each frame must be above the one before; that also
// ends a chain that loops back on itself. The step limit stops at a wild pointer, and the
// subtraction cannot wrap because the order is tested first.
bool AcceptFrame(u64 frame, u64 previousFrame, bool first) {
    if (frame == 0 || (frame & 7) != 0) return false;
    if (first) return true;
    return frame > previousFrame && frame - previousFrame <= 10000000;
}

// Picks the most exact form the symbol allows: name and source line, name and offset, or section,
// module and error number. The clamp keeps the line within kMaxLineLength whatever the capacity.
void FormatStackLine(const StackFrame& frame, const FrameSymbol& symbol, char* out, u32 capacity) {
    CrashText line(out, capacity < StackTrace::kMaxLineLength + 1 ? capacity : StackTrace::kMaxLineLength + 1);
    line.Dec(static_cast<s64>(frame.instruction)).Add("  ").Dec(static_cast<s64>(frame.frame));
    if (symbol.symbol && symbol.line > 0) {
        line.Add("   ").Add(symbol.symbol).Add("() line ").Dec(symbol.line);
    } else if (symbol.symbol) {
        line.Add("  ").Add(symbol.symbol).Add("() + ").Hex(symbol.offset, 0, true);
    } else {
        line.Add("  ").Hex(symbol.section, 4, true).Char(':').Hex(symbol.sectionOffset, 8, true);
        line.Char(' ').Add(symbol.module).Add(" (err = ").Dec(symbol.error).Char(')');
    }
}

// "Foo::Run(int (*)(char)) const" becomes "Foo::Run": the scan goes back from the last ')' and
// counts depth, so the inner pairs are passed over. A name without a matching pair is kept whole.
void TrimSymbolName(const char* demangled, char* out, u32 capacity) {
    // The parameter list is the parenthesis matching the last ')'; what
    // follows it (const, clone suffixes) goes with it.
    u32 length = 0;
    while (demangled[length]) ++length;
    u32 end = length;
    u32 close = length;
    while (close > 0 && demangled[close - 1] != ')') --close;
    if (close > 0) {
        int depth = 0;
        for (u32 i = close; i > 0; --i) {
            char c = demangled[i - 1];
            if (c == ')')
                ++depth;
            else if (c == '(' && --depth == 0) {
                // A match at the very start would leave an empty name, so the full text stays.
                if (i - 1 > 0) end = i - 1;
                break;
            }
        }
    }
    CrashText text(out, capacity);
    text.Add(demangled, end);
}

// Stops at the first frame refused and skips none, since the frames after it come from the same
// broken chain.
u32 GetStackTrace(const StackFrame* frames, u32 count, StackTrace& trace) {
    trace.Clear();
    u64 previous = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!AcceptFrame(frames[i].frame, previous, i == 0)) break;
        previous = frames[i].frame;
        FrameSymbol symbol;
        // Scratch space for the lookup that lasts one pass; the line is formatted and copied into
        // the trace before it goes.
        char names[1024];
        os::SymbolizeFrame(frames[i], &symbol, names, sizeof(names));
        char line[StackTrace::kMaxLineLength + 1];
        FormatStackLine(frames[i], symbol, line, sizeof(line));
        if (!trace.Add(line)) break;
    }
    for (u32 i = 0; i < trace.count; ++i) {
        LogOutput(trace.lines[i]);
        LogOutput("\n");
    }
    return trace.count;
}

}  // namespace tavik

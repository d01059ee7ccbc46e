// The Chrome trace writer: one JSON object without whitespace,
// {"traceEvents":[...],"otherData":{"origin":"tavik"}}. The capture is kept
// in memory and replaces the file whole when it ends, so another instance in
// the same folder never leaves or reads half a file.
#include <cstring>
#include <new>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/os/os_file.h"
#include "core/profiler/profiler_internal.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/process_order.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

constinit Atomic g_profileRecorders{0};

namespace {

// The writer's level stack lives on the engine heap.
struct JsonAllocator {
    static const bool kNeedFree = true;
    void* Malloc(size_t size) { return size ? AlignedMalloc(size, 16, DevFeaturesTag()) : nullptr; }
    void* Realloc(void* p, size_t, size_t newSize) {
        if (newSize == 0) {
            AlignedFree(p);
            return nullptr;
        }
        return p ? tavik::Realloc(p, newSize) : Malloc(newSize);
    }
    static void Free(void* p) { AlignedFree(p); }
};

using TraceBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;
using TraceJsonWriter = rapidjson::Writer<TraceBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

constexpr const char* kTraceFileName = "profile.json";
// A capture holds at most the event queue's zones (and the GPU timing's):
// a few megabytes.
constexpr size_t kTraceBufferStart = 256 * 1024;

struct TraceWriter {
    JsonAllocator allocator;
    TraceBuffer buffer;
    TraceJsonWriter writer;
    // Mended names; grows to the longest one.
    char* name = nullptr;
    size_t nameCapacity = 0;

    TraceWriter() : buffer(&allocator, kTraceBufferStart), writer(buffer, &allocator) {}
    ~TraceWriter() { AlignedFree(name); }
};

// Bytes of the well-formed UTF-8 sequence at s, 0 when s starts none: no
// overlong forms, no surrogates, nothing above U+10FFFF. s ends with a 0,
// which is never a continuation byte, so no read passes it.
u32 Utf8SequenceLength(const unsigned char* s) {
    const auto within = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    if (within(c, 0xC2, 0xDF)) return within(s[1], 0x80, 0xBF) ? 2 : 0;
    if (within(c, 0xE0, 0xEF)) {
        const bool second = within(s[1], c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF);
        return second && within(s[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (within(c, 0xF0, 0xF4)) {
        const bool second = within(s[1], c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF);
        return second && within(s[2], 0x80, 0xBF) && within(s[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Zone names may come from scripts: a byte that starts no UTF-8 sequence
// becomes U+FFFD, so that the file stays JSON.
void WriteName(TraceWriter& t, const char* name) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    const auto* s = reinterpret_cast<const unsigned char*>(name);
    size_t length = 0;
    size_t mended = 0;
    for (size_t i = 0; s[i];) {
        const u32 n = Utf8SequenceLength(s + i);
        i += n ? n : 1;
        length = i;
        mended += n ? n : sizeof(kReplacement) - 1;
    }
    if (mended == length) {
        t.writer.String(name, static_cast<rapidjson::SizeType>(length));
        return;
    }
    if (mended > t.nameCapacity) {
        AlignedFree(t.name);
        t.name = static_cast<char*>(AlignedMalloc(mended, 1, DevFeaturesTag()));
        t.nameCapacity = mended;
    }
    size_t out = 0;
    for (size_t i = 0; s[i];) {
        const u32 n = Utf8SequenceLength(s + i);
        if (n) {
            memcpy(t.name + out, s + i, n);
            out += n;
            i += n;
        } else {
            memcpy(t.name + out, kReplacement, sizeof(kReplacement) - 1);
            out += sizeof(kReplacement) - 1;
            ++i;
        }
    }
    t.writer.String(t.name, static_cast<rapidjson::SizeType>(out));
}

struct TraceFile {
    Futex lock;
    TraceWriter* writer = nullptr;
};
tqPROCESS_STAGE(Profiler) constinit TraceFile s_trace;

void CloseTrace() {
    if (!s_trace.writer) return;
    s_trace.writer->~TraceWriter();
    AlignedFree(s_trace.writer);
    s_trace.writer = nullptr;
}

}  // namespace

void BeginTraceFile(void*, int) {
    FutexLock lock(s_trace.lock);
    ++g_profileRecorders;
    if (s_trace.writer) return;
    void* block = AlignedMalloc(sizeof(TraceWriter), alignof(TraceWriter), DevFeaturesTag());
    if (!tqVerify(block)) return;
    s_trace.writer = new (block) TraceWriter();
    TraceJsonWriter& w = s_trace.writer->writer;
    w.StartObject();
    w.Key("traceEvents");
    w.StartArray();
}

void RecordEvent(void*, int tid, int pid, const char* name, double time, int phase) {
    static const char* const kPhases[] = {"B", "E", "I"};
    // Also refuses NaN and times too large for microseconds in 64 bits.
    if (!(time > 0.0) || time > 9.0e12) return;
    if (!tqVerifyMsg(phase >= 0 && phase <= 2, "false")) return;
    FutexLock lock(s_trace.lock);
    if (!s_trace.writer) return;
    TraceJsonWriter& w = s_trace.writer->writer;
    w.StartObject();
    w.Key("name");
    WriteName(*s_trace.writer, name ? name : "");
    w.Key("ph");
    w.String(kPhases[phase]);
    w.Key("pid");
    w.Int(pid);
    w.Key("tid");
    w.Int(tid);
    w.Key("ts");
    w.Int64(static_cast<int64_t>(time * 1000000.0));
    w.Key("args");
    w.StartObject();
    w.EndObject();
    w.EndObject();
}

void EndTraceFile(void*) {
    FutexLock lock(s_trace.lock);
    const int recorders = g_profileRecorders;
    if (!tqVerifyMsg(recorders > 0, "g_profileRecorders > 0")) return;
    g_profileRecorders = recorders - 1;
    if (recorders != 1 || !s_trace.writer) return;
    TraceJsonWriter& w = s_trace.writer->writer;
    // Names the GPU timing's track.
    w.StartObject();
    w.Key("name");
    w.String("thread_name");
    w.Key("ph");
    w.String("M");
    w.Key("pid");
    w.Int(-1);
    w.Key("tid");
    w.Int(99);
    w.Key("args");
    w.StartObject();
    w.Key("name");
    w.String("GPU");
    w.EndObject();
    w.EndObject();
    w.EndArray();
    w.Key("otherData");
    w.StartObject();
    w.Key("origin");
    w.String("tavik");
    w.EndObject();
    w.EndObject();
    const TraceBuffer& text = s_trace.writer->buffer;
    s32 error = 0;
    if (!os::WriteFileReplacing(kTraceFileName, text.GetString(), text.GetSize(), &error))
        tqLogWarn("Profile", "Writing %s failed: %s", kTraceFileName, os::FileErrorText(error));
    CloseTrace();
}

}  // namespace tavik

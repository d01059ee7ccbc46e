#pragma once
// Reading back "profile.json", and a profiler set up in a heap block with
// the working directory moved to the test's own folder.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "tavik/core/profiler.h"
#include "thread/support.h"

namespace tavik::test {

struct TraceRecord {
    std::string name;
    std::string ph;
    int pid = 0;
    int tid = 0;
    int64_t ts = 0;
};

struct Trace {
    bool valid = false;
    std::string error;
    std::vector<TraceRecord> events;  // the "traceEvents" array, in order

    // "B name" / "E name" per (tid, pid) track, in file order.
    std::map<std::pair<int, int>, std::vector<std::string>> Tracks() const {
        std::map<std::pair<int, int>, std::vector<std::string>> tracks;
        for (const TraceRecord& r : events)
            if (r.ph != "M") tracks[{r.tid, r.pid}].push_back(r.ph + " " + r.name);
        return tracks;
    }
};

// Parses the trace and checks its shape: one UTF-8 object, "traceEvents" records
// with "name", "ph", "pid", "tid", "ts" and "args", the GPU thread-name
// record last, and "otherData":{"origin":"tavik"}.
inline Trace ParseTrace(const std::string& text) {
    Trace t;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    auto fail = [&](const char* why) {
        t.error = why;
        return t;
    };
    if (doc.HasParseError()) return fail("not JSON");
    if (text.find_first_of("\n\t") != std::string::npos) return fail("whitespace");
    if (!doc.IsObject() || doc.MemberCount() != 2) return fail("not an object of two members");
    auto events = doc.FindMember("traceEvents");
    if (events == doc.MemberEnd() || !events->value.IsArray() || events->value.Empty()) return fail("traceEvents");
    auto other = doc.FindMember("otherData");
    if (other == doc.MemberEnd() || !other->value.IsObject() || !other->value.HasMember("origin") ||
        std::string(other->value["origin"].GetString()) != "tavik")
        return fail("otherData");
    const auto& array = events->value.GetArray();
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
        const auto& e = array[i];
        const bool last = i + 1 == array.Size();
        if (!e.IsObject() || !e.HasMember("name") || !e.HasMember("ph") || !e.HasMember("pid") || !e.HasMember("tid") ||
            !e.HasMember("args") || !e["args"].IsObject())
            return fail("record fields");
        TraceRecord r;
        r.name = e["name"].GetString();
        r.ph = e["ph"].GetString();
        r.pid = e["pid"].GetInt();
        r.tid = e["tid"].GetInt();
        if (last) {
            if (r.name != "thread_name" || r.ph != "M" || r.pid != -1 || r.tid != 99 || e.HasMember("ts") ||
                std::string(e["args"]["name"].GetString()) != "GPU")
                return fail("GPU record");
        } else {
            if (!e.HasMember("ts") || !e["ts"].IsInt64() || e.MemberCount() != 6 || r.ph.size() != 1 ||
                std::string("BEI").find(r.ph) == std::string::npos)
                return fail("event record");
            r.ts = e["ts"].GetInt64();
        }
        t.events.push_back(r);
    }
    t.valid = true;
    return t;
}

inline Trace ReadTrace() { return ParseTrace(ReadFile("profile.json")); }

// The working directory moves to a fresh folder of this test, so that
// "profile.json" is the test's own.
class TraceFolder {
public:
    explicit TraceFolder(const std::string& name) : m_previous(std::filesystem::current_path()) {
        const std::filesystem::path folder = std::filesystem::path(UserFolder()) / ("trace_" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~TraceFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// The zones a capture hands to its output, in the order they arrive.
struct FrameZoneJournal {
    struct Zone {
        int tid, pid;
        std::string name;
    };
    std::mutex lock;
    std::vector<Zone> zones;

    static void Begin(void*, int) {}
    static void End(void*) {}
    static void Event(void* user, int tid, int pid, const char* name, double, int phase) {
        if (phase != kProfilePhaseBegin || !name) return;
        auto* self = static_cast<FrameZoneJournal*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->zones.push_back({tid, pid, name});
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        zones.clear();
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(lock);
        return zones.size();
    }
    std::vector<Zone> Copy() {
        std::lock_guard<std::mutex> guard(lock);
        return zones;
    }
    // Sends the captures here until the setup that made the profiler ends.
    void Attach() {
        ProfilerOutput::begin = &Begin;
        ProfilerOutput::end = &End;
        ProfilerOutput::event = &Event;
        ProfilerOutput::user = this;
    }
};

// The profiler set up over its own heap block, and the output restored.
class ProfilerSetup {
public:
    ProfilerSetup() : m_scope(4u << 20) { m_init = std::make_unique<ProfilerInitializer>(m_scope.Get()); }
    ~ProfilerSetup() {
        ProfilerOutput::begin = &BeginTraceFile;
        ProfilerOutput::end = &EndTraceFile;
        ProfilerOutput::event = &RecordEvent;
        ProfilerOutput::user = nullptr;
        m_init.reset();
    }
    Scope& Get() { return m_scope.Get(); }

private:
    HeapScope m_scope;
    std::unique_ptr<ProfilerInitializer> m_init;
};

}  // namespace tavik::test

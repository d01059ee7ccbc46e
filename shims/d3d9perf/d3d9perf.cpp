// The PIX event stand-in: a status for every thread, a name stack per thread.
#include "d3d9perf/d3d9perf.h"

#include <atomic>

namespace d3d9perf {
namespace {

std::atomic<DWORD> s_status{0};

struct ThreadMarkers {
    std::vector<std::string> names;
    std::vector<D3DCOLOR> colours;
};

ThreadMarkers& Mine() {
    thread_local ThreadMarkers markers;
    return markers;
}

}  // namespace

void SetStatus(DWORD status) { s_status.store(status); }

std::vector<std::string> Markers() { return Mine().names; }

const char* MarkerName(std::size_t i) {
    const ThreadMarkers& m = Mine();
    return i < m.names.size() ? m.names[i].c_str() : nullptr;
}

std::vector<D3DCOLOR> Colours() { return Mine().colours; }

void ClearThread() {
    Mine().names.clear();
    Mine().colours.clear();
}

}  // namespace d3d9perf

int D3DPERF_BeginEvent(D3DCOLOR colour, LPCWSTR name) {
    auto& m = d3d9perf::Mine();
    std::string text;
    // A capture tool reads at most this many units of a name.
    constexpr std::size_t kLongest = 4096;
    for (std::size_t i = 0; name && name[i] && i < kLongest; ++i) text.push_back(name[i] < 0x80 ? char(name[i]) : '?');
    m.names.push_back(std::move(text));
    m.colours.push_back(colour);
    return int(m.names.size()) - 1;
}

int D3DPERF_EndEvent() {
    auto& m = d3d9perf::Mine();
    if (m.names.empty()) return -1;
    m.names.pop_back();
    return int(m.names.size());
}

DWORD D3DPERF_GetStatus() { return d3d9perf::s_status.load(); }

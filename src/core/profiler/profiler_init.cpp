// Setting the profiler up and down, and the kit's input handler.
#include "remotery/remotery.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/log.h"
#include "tavik/core/profiler.h"
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/core/timer/timer.h"

namespace tavik {

Remotery* g_rmt = nullptr;

namespace {
void LogToKit(const char* text) { rmt_LogText(text); }
}  // namespace

ProfilerInitializer::ProfilerInitializer(Scope& scope) {
    // A second initializer would take over the first one's state.
    if (!tqVerifyMsg(Profiler::m_timer == nullptr, "Profiler::m_timer == 0")) return;
    m_active = true;
    Profiler::m_timer = Timer::New(scope);
    Profiler::m_events = scope.New<FifoMpmc<Profiler::Event>>(scope, Profiler::kEventCapacity);
    Profiler::m_enabled = 0;

    InitDevConnection();

    tqAssertMsg(g_rmt == nullptr, "g_rmt == 0");
    rmtSettings* settings = rmt_Settings();
    settings->input_handler = &ProfilerConsoleInput;
    settings->input_handler_context = nullptr;
    // Developer listeners bind to loopback only.
    settings->limit_connections_to_localhost = RMT_TRUE;
    Remotery* rmt = nullptr;
    if (rmt_CreateGlobalInstance(&rmt) != RMT_ERROR_NONE) {
        if (rmt) rmt_DestroyGlobalInstance(rmt);
        rmt = nullptr;
    }
    g_rmt = rmt;
    if (g_rmt) SetProfilerLogHook(&LogToKit);
    SetProfilerThreadName("Main");
}

ProfilerInitializer::~ProfilerInitializer() {
    if (!m_active) return;
    SetProfilerLogHook(nullptr);
    if (g_rmt) rmt_DestroyGlobalInstance(g_rmt);
    g_rmt = nullptr;
    ReleaseDevConnection();
    // Their memory belongs to the scope.
    Profiler::m_timer = nullptr;
    Profiler::m_events = nullptr;
    tqAssertMsg(Profiler::m_enabled == 0, "Profiler::m_enabled==0");
}

void SetProfilerThreadName(const char* name) { rmt_SetCurrentThreadName(name); }

void ProfilerConsoleInput(const char* text, void*) {
    ConsoleCommandQueue* queue = g_consoleCommands;
    if (!queue || !text) return;
    // A full queue drops the text.
    queue->TryPush(rde::basic_string<char>(text));
}

}  // namespace tavik

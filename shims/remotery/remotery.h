#pragma once
// Our stand-in for the Remotery profiler kit, without its network server.
//
// [x] rmt_Settings                 process-wide settings, read by instance creation
// [x] rmt_CreateGlobalInstance     validates the settings and the output pointer;
//                                  refuses a second instance
// [x] rmt_DestroyGlobalInstance    frees the instance; null is ignored
// [x] rmt_SetCurrentThreadName     kept per thread, at most 64 characters
// [x] _rmt_BeginCPUSample          per-thread stack of open samples; the caller's
//     _rmt_EndCPUSample            per-call-site word caches the name's hash
// [x] rmt_LogText                  the newest lines, kept by the instance
// [ ] server, web view, sample trees: no viewer ever connects, so the input
//     handler is only called by whoever holds the settings.
//
// Thread ownership: settings are written before the instance is created;
// samples and thread names touch only the calling thread's state; log lines
// are taken under the instance's lock.
#include <cstdint>

typedef unsigned int rmtBool;
typedef uint32_t rmtU32;
typedef uint64_t rmtU64;
typedef const char* rmtPStr;

#define RMT_TRUE ((rmtBool)1)
#define RMT_FALSE ((rmtBool)0)

typedef enum rmtError {
    RMT_ERROR_NONE = 0,
    RMT_ERROR_INVALID_INPUT,         // a null output pointer or unusable settings
    RMT_ERROR_MALLOC_FAIL,           // the instance could not be allocated
    RMT_ERROR_RESOURCE_CREATE_FAIL,  // an instance already exists
} rmtError;

typedef void (*rmtInputHandlerPtr)(const char* text, void* context);

typedef struct rmtSettings {
    rmtU32 port;                             // = 0x4597 // the viewer's port; must not be 0
    rmtBool reuse_open_port;                 // = RMT_FALSE
    rmtBool limit_connections_to_localhost;  // = RMT_FALSE // loopback-only viewers
    rmtU32 msSleepBetweenServerUpdates;      // = 4
    rmtU32 messageQueueSizeInBytes;          // = 128 KiB // must not be 0
    rmtU32 maxNbMessagesPerUpdate;           // = 1000 // must not be 0
    rmtInputHandlerPtr input_handler;        // = null // text typed in the viewer's console
    void* input_handler_context;             // = null
} rmtSettings;

typedef struct Remotery Remotery;

// The one settings record; change it before creating the instance.
rmtSettings* rmt_Settings(void);

rmtError rmt_CreateGlobalInstance(Remotery** remotery);
void rmt_DestroyGlobalInstance(Remotery* remotery);
Remotery* rmt_GetGlobalInstance(void);

void _rmt_SetCurrentThreadName(rmtPStr thread_name);
void _rmt_LogText(rmtPStr text);
// hash_cache: a word owned by the call site, 0 until the first call fills it.
void _rmt_BeginCPUSample(rmtPStr name, rmtU32 flags, rmtU32* hash_cache);
void _rmt_EndCPUSample(void);

#define rmt_SetCurrentThreadName(name) _rmt_SetCurrentThreadName(name)
#define rmt_LogText(text) _rmt_LogText(text)
#define rmt_EndCPUSample() _rmt_EndCPUSample()

// What the kit would show a viewer; for tests and developer tools.
namespace rmt_state {
constexpr rmtU32 kThreadNameMax = 64;  // characters kept of a thread name
constexpr rmtU32 kMaxSampleDepth = 128;
constexpr rmtU32 kLogLines = 32;
constexpr rmtU32 kLogLineMax = 256;  // characters kept of a log line

struct Sample {
    rmtPStr name;
    rmtU32 hash;
    rmtU32 depth;       // 0 for a root sample
    rmtU64 beginTicks;  // the processor's time-stamp counter
    rmtU64 endTicks;
};

// The calling thread's name, "" when it has none.
const char* CurrentThreadName();
rmtU32 OpenSampleDepth();
rmtU64 CompletedSampleCount();
// The calling thread's most recently ended sample; false when none ended.
bool LastSample(Sample* out);
// The calling thread's open sample at depth (0: the root); false when none.
bool OpenSample(rmtU32 depth, Sample* out);
// Lines kept by the instance, oldest first; 0 without an instance.
rmtU32 LogLineCount();
bool LogLine(rmtU32 index, char (&out)[kLogLineMax + 1]);
}  // namespace rmt_state

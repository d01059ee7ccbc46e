// Program entry: the outer frame sets the floating-point mode, catches what
// escapes the body and shuts logging down last.
#include <cstdlib>
#include <ctime>
#include <exception>

#include "config/app_settings.h"
#include "loop/log_channels.h"
#include "config/startup_options.h"
#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "launcher/launcher.h"
#include "loop/external_tool.h"
#include "loop/game_loop.h"
#include "loop/game_states.h"
#include "loop/main_guard.h"
#include "online/platform_startup.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/crash.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/profiler.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"
#include "tavik/platform/tarvel.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/web/curl_api.h"
#include "tavik/web/session_logger.h"
#include "version.h"

namespace tavik {

namespace {

constexpr u64 kMainBlockSize = 0x4000000;  // 64 MiB

// Everything from the main arena on; the locals end in reverse order: the
// platform, Steam, the profiler, then the main scope (joining the pools).
int RunGame(GameAppConfig& config, u8* mainBlock) {
    StackAlloc mainAlloc(mainBlock, kMainBlockSize);
    Scope mainScope(mainAlloc, "main");
    // Ends with the main scope, posting what is pending, before main lets the
    // HTTP library go.
    if (config.analytics) mainScope.New<SessionLogger>();
    ProfilerInitializer profiler(mainScope);
    AppSettings settings = CopyAppSettings(config);
    FlushLogFile();

    SteamApi steam;
    if (!steam.Initialized()) return 1;
    // The platform glue the frames poll; gone before Steam.
    Tarvel platformClient;
    bool platform = false;
    const int platformExit = StartPlatform(config.nosteam, DefaultPlatformHooks(), platform);
    if (platformExit >= 0) return platformExit;
    settings.platform = platform;
    ApplyEventWindow(settings, s64(time(nullptr)));
    CopyStartupOptions(config, settings);
    FlushLogFile();

    config.startState = NewGameState<StartupState<PlayState>>(&config.sceneConfig);

    const u32 cores = NumberOfPhysicalCores(mainScope);
    const s32 workers = MainWorkerCount(cores);
    tqLogInfo("Global", "Counted %d CPU cores", int(cores));
    tqLogInfo("Global", "Creating %d main threads, %d background threads", workers, 1);

    MainLoopData loopData{&mainScope, &config, &settings};
    TaskLoop* loop = mainScope.New<TaskLoop>(mainScope, &TaskLoopMainSetup, &loopData);
    config.blobLoader.backgroundPool = CreateBackgroundPool(mainScope, &TaskLoop::BackgroundPoolEntry, loop, 1);
    config.blobLoader.ioPool = CreateBackgroundPool(mainScope, &TaskLoop::BackgroundPoolEntry, loop, 3);
    FlushLogFile();
    RunMainPool(mainScope, &TaskLoop::MainPoolEntry, loop, workers);
    tqLogInfo("GameLoop", "Game loop ended");
    FlushLogFile();
    return 0;
}

}  // namespace

int MainBody(int argc, char** argv) {
    InstallCrashHandling();
    srand(unsigned(time(nullptr)));
    tqLogInfo("Global", "%s", g_appVersion.text);
    SessionLogger::LogSystemInfo();
    if (const char* kind = CrashTestKind(argc, argv)) CrashDeliberately(kind);
    GlobalInitializer<CurlApiUser> http;
    GameAppConfig config;
    if (!ConfigureStartUp(config, argc, argv)) {
        FlushLogFile();
        return 0;
    }
    ApplyLogLevel(config.log);
    SwitchOnLogChannelsFromEnvironment();
    config.gpu.minFeatureLevel = gx::FeatureLevel::Level10;
    // Below that the device is made at the least level all the same; the
    // option is refused and the best level the system has is taken.
    if (config.gpu.maxFeatureLevel < config.gpu.minFeatureLevel) {
        tqLogError("Global", "Refused the option featurelevel: %s is below the game's least, %s",
                   gx::GpuFeatureLevelName(config.gpu.maxFeatureLevel),
                   gx::GpuFeatureLevelName(config.gpu.minFeatureLevel));
        config.gpu.maxFeatureLevel = gx::FeatureLevel::Highest;
    }
    gx::SetIntegratedGpuOption(config.integrated);
    gx::SetVsyncOption(config.vsync);
    const u32 maxTextureSize = config.maxtexturesize > 0 ? u32(config.maxtexturesize) : 0u;
    gx::SetMaxTextureSize(maxTextureSize);
    gx::SetMaxTextureSizeOption(maxTextureSize);
    config.blobLoader.archive = true;
    StartExternalTool(config.blink, config.blobLoader.rootPath);

    void* mainBlock = AlignedMalloc(kMainBlockSize, 8, MemoryTag());
    const int result = RunGame(config, static_cast<u8*>(mainBlock));
    FlushLogFile();
    AlignedFree(mainBlock);
    return result;
}

}  // namespace tavik

int main(int argc, char** argv) {
    using namespace tavik;
    os::SetFloatingPointMode();
    const int result = RunGuarded(&MainBody, argc, argv);
    ShutdownLogging();
    ReleaseMemoryLog();
    RunThreadExitCallbacks();
    return result;
}

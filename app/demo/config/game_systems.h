#pragma once
// GameSystems owns every engine service of the running game. The game loop
// builds it on worker 0 during the first task-loop set-up, in the scope
// "TaskLoop Main"; every service is made in that scope, in a fixed order, so
// the scope's unwind destroys them in the reverse order.
//
// Threads (logical workers over the main pool, fixed at construction):
// - window thread: the constructing worker (worker 0): window, immediate GPU
//   context, developer tools;
// - Lua thread: worker 1 mod N: the Lua state and the main tasks;
// - timing and GUI threads: worker 2 mod N: markup UI, developer web host.
// Window input crosses from the window thread to the input task through
// m_windowMessages (window_messages.h).
#include "config/app_settings.h"
#include "config/game_app_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/layered_input.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/task_loop.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/gui_font_name.h"

namespace tavik {

class AssetRoot;
class AssetScope;
struct AssetsLoadedCallback;
class BlobLoader;
class DevConnectionImpl;
class FilePack;
class JobPool;
class JoystickDatabase;
class LeaderboardsUpload;
class OsWindow;
class TaskLoop;
class Timer;
class WebsocketHost;
class ExpoCompetition;
class Inventory;
class VehicleParts;
class FixedVehicles;
class GameInputDevices;
class UserInputConfig;
class ControlsConfigDevWindow;
struct ControlsConfig;
class VrSystem;
class VrDevice;
class ImGuiRenderer;
class ImGuiDevTools;
class GuiDevice;
class PhysicsApi;
class PhysicsDebugRenderer;
class MarkupSystem;
class TextureFactory;
class BufferFactory;
class MaterialPackFactory;
class GeometryFactory;
class ModelFactory;
class DebugDrawRenderer;
class DebugDrawContext;
class GameRenderPipe;
class PassTiming;
class Tilde;
class AudioSystem;
class MotionOutput;
class RaceAudioHooks;
class NetworkPrototypeWindow;
class ColorPaletteWindow;
class GameRecordWindow;
struct NetConfig;
class GameClient;
class GameServer;
class GameInterrupt;
namespace gx {
class GpuInterface;
class GpuDevice;
}  // namespace gx

// Told of every service as it is made and, through its own entry in the
// construction scope, after it is destroyed (tools and tests watch the order).
class GameSystemsJournal {
public:
    virtual void Created(const char* service) = 0;
    virtual void Destroyed(const char* service) = 0;

protected:
    ~GameSystemsJournal() = default;
};

class GameSystems {
public:
    // settings: what the constructor reads besides its arguments (the game
    // loop passes the process-wide settings). journal may be null.
    GameSystems(Scope& scope, TaskLoop& loop, internal::ThreadId& thread, BlobLoaderConfig& blobConfig,
                OsWindowParams& window, gx::GpuDeviceConfig& gpuConfig, const RenderConfig& render, s32 vr,
                const AppSettings& settings, GameSystemsJournal* journal = nullptr);
    // Allocates in scope and registers the destructor before any service is
    // made, so the scope destroys every service first and GameSystems last.
    static GameSystems* Create(Scope& scope, TaskLoop& loop, internal::ThreadId& thread, BlobLoaderConfig& blobConfig,
                               OsWindowParams& window, gx::GpuDeviceConfig& gpuConfig, const RenderConfig& render,
                               s32 vr, const AppSettings& settings, GameSystemsJournal* journal = nullptr);
    ~GameSystems();
    GameSystems(const GameSystems&) = delete;
    GameSystems& operator=(const GameSystems&) = delete;

    LuaState& GetLua();
    // The audio system as the race sees it, null without one: the loop,
    // which knows the audio system, turns it into the race's hooks.
    RaceAudioHooks* RaceAudio() const;

    // The last frames, on every main worker (t: the caller's own record):
    // the window thread releases the GPU objects once, every worker then
    // releases its share of the asset scope once. True once this worker's
    // part is done; call again in the next frame otherwise.
    bool Shutdown(internal::ThreadId& t);

    // Runs once, when every asset of the "GameSystems" scope has loaded.
    static void OnAssetsLoaded(void* self);
    // The Lua state's error callback: a Retry/Cancel box; Retry reloads the
    // scripts and asks for the failed call again.
    static int OnLuaError(LuaState* state, void* userData, const char* message);

    // Per frame (game_systems_frame.cpp), on every main worker; t is the
    // caller's own record.
    struct FrameTiming {
        float elapsed;  // seconds of the last frame
        u32 frame;
    };
    struct FrameBegin {
        bool imgui = false;  // this worker opened a developer-GUI frame and ends it
        DebugDrawContext* debugDraw = nullptr;
    };
    void BeginFrame(FrameBegin& result, internal::ThreadId& t, const FrameTiming& timing);
    // The frame's last step on the window thread (the GPU thread): presents.
    void PresentFrame(internal::ThreadId& t);
    // After each prepared frame: the interrupt to run before the next one,
    // allocated in scope; *interrupt is left alone when none is due.
    void ChooseInterrupt(Scope& scope, GameInterrupt** interrupt);
    DebugDrawContext* GetDebugDrawContext(internal::ThreadId& t, u32 frame) const;
    // Every worker has released its share.
    bool ShutdownDone() const;
    // This worker's asset-scope step has reported everything loaded.
    bool AssetsLoadedOn(const internal::ThreadId& t) const;
    // The window thread's last cursor choice.
    bool m_cursorShown = true;
    // Workers whose asset-scope step has reported everything loaded: only
    // they may release their share.
    Atomic m_assetsLoadedWorkers{0};

    tqREFLECT_FRIEND;

    TaskSection m_windowThread;
    TaskSection m_timingThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    Ptr<Timer> m_timer;
    Ptr<AssetRoot> m_assetRoot;
    Ptr<AssetScope> m_assetScope;
    LayeredInputHandler::Layers m_inputLayers;
    LayeredInputHandler::Layers m_windowInputLayers;
    WindowMessageQueue m_windowMessages;
    Ptr<OsWindow> m_window;
    Ptr<VrSystem> m_vr;
    Ptr<gx::GpuInterface> m_gpuInterface;
    Ptr<VrDevice> m_hmd;
    Ptr<gx::GpuDevice> m_gpuDevice;
    Ptr<BlobLoader> m_blobs;
    Ptr<ImGuiRenderer> m_imgui;
    Ptr<ImGuiDevTools> m_devTools;
    Ptr<GuiDevice> m_gui;
    Ptr<PhysicsApi> m_physics;
    Ptr<PhysicsDebugRenderer> m_physicsDebugRenderer;
    Ptr<MarkupSystem> m_markupSystem;
    Ptr<DevConnectionImpl> m_devConnection;
    Ptr<WebsocketHost> m_websocketHost;
    Ptr<TextureFactory> m_textureFactory;
    Ptr<BufferFactory> m_bufferFactory;
    Ptr<MaterialPackFactory> m_materialFactory;
    Ptr<GeometryFactory> m_geometryFactory;
    Ptr<ModelFactory> m_modelFactory;
    Atomic m_loaded{0};
    bool m_profileRequested = false;
    bool m_gpuProfile = false;  // option gpuprofile: captures time the GPU too
    Ptr<PassTiming> m_passTiming;  // with gpuprofile: a frame's costliest passes, every few seconds
    OwnId<TextureId> m_backBuffer;
    OwnId<TextureId> m_hmdTarget[2];
    Ptr<GameInputDevices> m_input;
    Ptr<JoystickDatabase> m_joystickDatabase;
    Ptr<UserInputConfig> m_userInputConfig;
    // The controls editor, created and destroyed with the players' controls;
    // Load Defaults offers the built-in configuration and the controller files.
    Ptr<ControlsConfigDevWindow> m_controlsEditor;
    ArrayView<const ControlsConfig> m_controlsDefaults;
    JobPool& m_backgroundJobs;
    JobPool& m_ioJobs;
    TaskSection m_shutdownGpuTask;
    TaskSection m_shutdownTask;
    Ptr<DebugDrawRenderer> m_debugDrawRenderer;
    ArrayPtr<DebugDrawContext*> m_debugDrawContexts;
    Ptr<GameRenderPipe> m_renderPipe;
    // Set by a state that presented its frame itself; the loop's present
    // then skips that frame. Window thread only.
    bool m_framePresented = false;
    Owner<FilePack> m_luaPackage;
    Ptr<Tilde> m_tilde;
    Ptr<AudioSystem> m_audio;
    Ptr<MotionOutput> m_motionOut;
    NetConfig* m_netConfig = nullptr;
    GameClient* m_client = nullptr;
    GameServer* m_server = nullptr;
    Ptr<NetworkPrototypeWindow> m_networkPrototypeWindow;
    void* m_reflectionTree = nullptr;
    Ptr<ColorPaletteWindow> m_colorPaletteWindow;
    Ptr<Inventory> m_inventory;
    Ptr<VehicleParts> m_vehicleParts;
    Ptr<FixedVehicles> m_fixedVehicles;
    Ptr<GameRecordWindow> m_gameRecordWindow;
    TaskLoop& m_loop;
    OwnId<ConstantBufferId> m_cb0;
    LocalScope<1024> m_scope{"local"};
    Atomic m_quit{0};
    Ptr<LeaderboardsUpload> m_leaderboards;
    Ptr<ExpoCompetition> m_expoCompetition;
    Ptr<LuaState> m_lua;

private:
    struct JournalEntry;
    // A service's journal entry, before the service registers its own.
    JournalEntry* BeginService(Scope& scope, const char* name);
    template <class T>
    T* EndService(JournalEntry* entry, T* service);
    template <class T, class... A>
    T* MakeService(Scope& scope, const char* name, MemoryTag tag, A&&... args);

    void CreateWebHost(Scope& scope, const AppSettings& settings);
    static void ReleaseLuaPackage(void* self);
    static void ReleaseGpuIds(void* self);
    void WaitForBlobLoader();
    void StartLua(Scope& scope, const AppSettings& settings, ArrayData<GuiFontName>& fonts);

    // Owned by the Lua state, so a second GameSystems never reads the
    // first one's freed pack.
    PackageLoader* m_packageLoader = nullptr;
    AssetsLoadedCallback* m_loadedCallback = nullptr;
    GameSystemsJournal* m_journal;
};

}  // namespace tavik

// Not bound to Lua; neither scripts nor tools may build or copy it.
tqREFLECT(tavik::GameSystems, "class tavik::GameSystems", tqFIELD(m_windowThread), tqFIELD(m_timingThread),
          tqFIELD(m_luaThread), tqFIELD(m_guiThread), tqFIELD(m_timer), tqFIELD(m_assetRoot), tqFIELD(m_assetScope),
          tqFIELD(m_inputLayers), tqFIELD(m_windowMessages), tqFIELD(m_window), tqFIELD(m_vr), tqFIELD(m_gpuInterface),
          tqFIELD(m_hmd), tqFIELD(m_gpuDevice), tqFIELD(m_blobs), tqFIELD(m_imgui), tqFIELD(m_physics),
          tqFIELD(m_physicsDebugRenderer), tqFIELD(m_markupSystem), tqFIELD(m_textureFactory), tqFIELD(m_bufferFactory),
          tqFIELD(m_materialFactory), tqFIELD(m_modelFactory), tqFIELD(m_loaded), tqFIELD(m_profileRequested),
          tqFIELD(m_backBuffer), tqFIELD(m_hmdTarget), tqFIELD(m_input), tqFIELD_REF(m_backgroundJobs),
          tqFIELD(m_shutdownGpuTask), tqFIELD(m_shutdownTask), tqFIELD(m_debugDrawRenderer),
          tqFIELD(m_debugDrawContexts), tqFIELD(m_renderPipe), tqFIELD(m_luaPackage), tqFIELD(m_tilde),
          tqFIELD(m_audio), tqFIELD(m_motionOut), tqFIELD(m_reflectionTree), tqFIELD_REF(m_loop), tqFIELD(m_cb0),
          tqFIELD(m_scope), tqFIELD(m_quit), tqFIELD(m_leaderboards), bind::NotConstructible());

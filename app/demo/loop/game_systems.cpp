// GameSystems: construction of every service in its fixed order, and the
// destruction of what it holds itself.
#include "config/game_systems.h"

#include "audio/audio_system.h"
#include "config/game_script.h"
#include "audio/lua_audio.h"
#include "gameplay/controller_task.h"
#include "dev/color_palette_window.h"
#include "dev/game_record_window.h"
#include "dev/network_prototype_window.h"
#include "online/leaderboards.h"
#include "vehicle/vehicle_config_lua.h"
#include "gameplay/user_input_config.h"
#include "loop/game_systems_lua.h"
#include "loop/game_systems_texts.h"
#include "loop/lua_pack_loader.h"
#include "online/expo_competition.h"
#include "online/inventory.h"
#include "online/platform_startup.h"
#include "render/game_render_pipe.h"
#include "render/pass_timing.h"
#include "render/splash_screens.h"
#include "script/game_lua_types.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/fatal_exit.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/task_loop.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/buffer_factory.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/gpu_interface.h"
#include "tavik/gx/gx_lua_types.h"
#include "tavik/imgui/imgui_lua_types.h"
#include "tavik/ui/gui_lua_types.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/serial_devices.h"
#include "tavik/lua/luadebug.h"
#include "tavik/midi/xtouch_mini_lua.h"
#include "tavik/motion/motion_output.h"
#include "tavik/phys/physx_api.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "tavik/rendering/physics_debug_renderer.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/markup_system.h"
#include "tavik/vr/vr_system.h"
#include "tavik/web/websocket_host.h"
#include "version.h"
#include "tutorial/tutorial_lua_types.h"
#include "vehicle/fixed_vehicles.h"
#include "vehicle/vehicle_parts.h"
#include "vehicle/vehicle_surface.h"

namespace tavik {

namespace gs_texts = game_systems_texts;

namespace {
constexpr u32 kAssetCapacity = 2048;
constexpr u32 kFactoryCapacity = 16;

// Nothing can load without the background pool: the reference is never
// bound to null.
JobPool& RequireBackgroundPool(const BlobLoaderConfig& config) {
    // Runs from the constructor's member initialisers, so a missing pool ends the start-up before
    // the first service is made. The dereference below relies on tqFatalError not coming back.
    if (!tqVerifyMsg(config.backgroundPool, "blobConfig.backgroundPool"))
        tqFatalError("%s", gs_texts::kFailedBlobLoader);
    return *config.backgroundPool;
}

constexpr u32 kConstantBufferSize = 512;
constexpr u32 kConstantBufferUsage = 0x44;
constexpr u32 kBackBufferFlags = gx::TextureFlags::RenderTarget | gx::TextureFlags::BackBuffer;

constexpr u32 kPlayers = 4;
constexpr float kAudioFrameRate = 60.0f;

// The OS window's callbacks walk a layer list (user = the list).
const LayeredInputHandler::Layers& LayersOf(void* user) {
    // The user pointer has to be the address of a Layers list, as WindowCallbacks sets it; the
    // cast checks nothing.
    return *static_cast<const LayeredInputHandler::Layers*>(user);
}
// Stores the address of the list, not its contents, so layers added after the window exists are
// seen by later callbacks. The list must therefore stay at the same address for as long as the
// window can call back. The const_cast is needed because user is a plain void*; the callbacks turn
// it back into a const reference. The lambdas capture nothing and reach the list through their
// first argument.
OsWindowCallbacks WindowCallbacks(const LayeredInputHandler::Layers* layers) {
    OsWindowCallbacks cb;
    cb.user = const_cast<LayeredInputHandler::Layers*>(layers);
    // The fourth argument of the window's size callback is dropped; the layers are given width and
    // height.
    cb.size = [](void* u, int width, int height, int) { LayeredInputHandler::Resize(LayersOf(u), width, height); };
    cb.mouseButton = [](void* u, int b, int a) { LayeredInputHandler::MouseButton(LayersOf(u), b, a); };
    cb.mousePos = [](void* u, int x, int y, bool f) { LayeredInputHandler::MouseMove(LayersOf(u), x, y, f); };
    cb.wheel = [](void* u, int position) { LayeredInputHandler::Wheel(LayersOf(u), position); };
    cb.cursorWanted = [](void* u) { return LayeredInputHandler::Query(LayersOf(u)); };
    cb.key = [](void* u, int k, int a) { LayeredInputHandler::Key(LayersOf(u), k, a); };
    cb.character = [](void* u, int c, int a) { LayeredInputHandler::Character(LayersOf(u), c, a); };
    return cb;
}

TaskSection AllWorkers() {
    TaskSection users;
    TaskSection::Init(users);
    return users;
}
}  // namespace

// One service's line in the journal's record of destruction. It lies in the scope and is called
// back when the scope unwinds, so the journal and the name must both outlive that scope.
struct GameSystems::JournalEntry {
    GameSystemsJournal* journal;
    const char* name;  // null: the service was not made
    // Has the plain void* form that Scope::OnUnwind takes. An entry whose name EndService cleared
    // stays silent, so the journal hears of no destruction without a creation.
    static void Destroyed(void* p) {
        auto* e = static_cast<JournalEntry*>(p);
        if (e->name) e->journal->Destroyed(e->name);
    }
};

// First half of journalling a service: puts an entry in the scope that will report the
// destruction. Without a journal it returns null, which EndService accepts, so callers need no
// test of their own.
GameSystems::JournalEntry* GameSystems::BeginService(Scope& scope, const char* name) {
    if (!m_journal) return nullptr;
    auto* entry = scope.Alloc<JournalEntry>();
    *entry = {m_journal, name};
    scope.OnUnwind(entry, &JournalEntry::Destroyed, 0);
    return entry;
}

// Second half: reports the creation, or mutes the entry when there is no service, and passes the
// pointer through so that it can wrap a creating call. For example, when CreateDevice gives null
// for "VrDevice", the name is cleared and the journal gets neither Created nor Destroyed for it.
template <class T>
T* GameSystems::EndService(JournalEntry* entry, T* service) {
    if (!entry) return service;
    if (service)
        m_journal->Created(entry->name);
    else
        entry->name = nullptr;
    return service;
}

// Makes a service in the scope with a memory tag and journals it. Services that come from a
// factory function such as Timer::New use BeginService and EndService directly instead.
template <class T, class... A>
T* GameSystems::MakeService(Scope& scope, const char* name, MemoryTag tag, A&&... args) {
    // Registered ahead of the construction. Unwinding goes from the newest entry to the oldest, so
    // the journal is told of the destruction after the service itself has gone.
    JournalEntry* entry = BeginService(scope, name);
    return EndService(entry, scope.NewTagged<T>(tag, std::forward<A>(args)...));
}

// Places the object in the caller's scope, which owns it from then on: it is destroyed by
// unwinding the scope and must not be deleted.
GameSystems* GameSystems::Create(Scope& scope, TaskLoop& loop, internal::ThreadId& thread, BlobLoaderConfig& blobConfig,
                                 OsWindowParams& window, gx::GpuDeviceConfig& gpuConfig, const RenderConfig& render,
                                 s32 vr, const AppSettings& settings, GameSystemsJournal* journal) {
    void* memory = scope.Alloc(sizeof(GameSystems), alignof(GameSystems));
    // Registered before the constructor runs. The services which the constructor adds to the same
    // scope are newer, so they are unwound first, while this object and its pointers still exist
    // for callbacks such as ReleaseGpuIds.
    scope.OnUnwind(memory, &Scope::DestructorCallback<GameSystems>, sizeof(GameSystems));
    return new (memory) GameSystems(scope, loop, thread, blobConfig, window, gpuConfig, render, vr, settings, journal);
}

// Builds the services in dependency order; many take references to earlier ones, so moving a line
// can dereference a pointer that is still empty. The calling thread's mask becomes both the window
// thread and the worker of m_shutdownGpuTask, Lua gets worker 1, and timing and GUI share worker
// 2. Without an I/O pool, m_ioJobs uses m_backgroundJobs; members are initialised in declaration
// order, so m_backgroundJobs must be declared before it.
GameSystems::GameSystems(Scope& scope, TaskLoop& loop, internal::ThreadId& thread, BlobLoaderConfig& blobConfig,
                         OsWindowParams& window, gx::GpuDeviceConfig& gpuConfig, const RenderConfig& render, s32 vr,
                         const AppSettings& settings, GameSystemsJournal* journal)
    : m_windowThread(TaskSection::FromMask(thread.mask)),
      m_timingThread(TaskSection::FromIndex(2)),
      m_luaThread(TaskSection::FromIndex(1)),
      m_guiThread(TaskSection::FromIndex(2)),
      m_windowMessages(scope),
      m_backgroundJobs(RequireBackgroundPool(blobConfig)),
      m_ioJobs(blobConfig.ioPool ? *blobConfig.ioPool : m_backgroundJobs),
      m_shutdownGpuTask(thread.mask, false, false),
      m_loop(loop),
      m_journal(journal) {
    (void)render;
    (void)vr;
    // Empty state.
    TaskSection::Init(m_shutdownTask);

    m_timer = EndService(BeginService(scope, "Timer"), Timer::New(scope));
    // Made this early without a renderer; it is connected by Initialize further down, once the
    // ImGui renderer exists.
    m_devTools = MakeService<ImGuiDevToolsImpl>(scope, "ImGuiDevTools", memory_tags::kDevFeatures, scope);
    // The header at the top of every frame names the build; empty, it was a bare box.
    if (m_devTools) static_cast<ImGuiDevToolsImpl*>(m_devTools.Get())->m_versionText = g_appVersion.text;

    // The OS window, owned by the window thread; its layer list ends with
    // the buffering layer.
    m_window = EndService(BeginService(scope, "OsWindow"),
                          OsWindow::New(scope, m_windowThread, window, WindowCallbacks(&m_windowInputLayers)));

    m_gpuInterface =
        EndService(BeginService(scope, "GpuInterface"), gx::GpuInterface::New(scope, *m_window, gpuConfig.extensions));

    // VR: without a headset device the system is dropped (it stays in the scope).
    if (vr != 0) {
        m_vr = MakeService<VrSystemImpl>(scope, "VrSystem", MemoryTag(), scope, vr);
        m_hmd = EndService(BeginService(scope, "VrDevice"), m_vr->CreateDevice(scope, *m_gpuInterface, &window));
        // The headset is handed gpuConfig before CreateDevice reads it, which is why VR is set up
        // between the GPU interface and the device. Clearing m_vr drops just the pointer; later
        // code tests m_hmd to tell whether a headset is in use.
        if (m_hmd)
            m_hmd->GetAdapter(gpuConfig);
        else
            m_vr = nullptr;
    }

    // GPU configuration, then the device with its back buffer.
    gpuConfig.pool = &m_backgroundJobs;
    m_gpuProfile = gpuConfig.profile;
    if (m_gpuProfile) m_passTiming = scope.New<PassTiming>();
    // In the other window modes the field keeps what the caller put there.
    if (window.mode == WindowMode::FullScreen) gpuConfig.fullScreenWindow = &window;
    m_gpuDevice =
        EndService(BeginService(scope, "GpuDevice"), m_gpuInterface->CreateDevice(scope, *m_window, gpuConfig));
    // From here on the device is used through a reference, so a failed creation has to end the
    // program at this point.
    if (!m_gpuDevice) tqFatalError("%s", gs_texts::kFailedGpu);
    gx::GpuDevice& device = *m_gpuDevice;
    // Shared: the render pipeline gets this id below, and the debug-draw renderer gets it in
    // OnAssetsLoaded. ReleaseGpuIds gives it back.
    m_cb0 = device.CreateConstantBuffer({"cb"}, nullptr, kConstantBufferSize, kConstantBufferUsage);
    const auto backFormat = gx::TextureFormat(device.GetCapabilities().displayFormat);
    m_backBuffer = device.CreateTexture(nullptr, {"BackBuffer"}, kBackBufferFlags, device.GetBackBufferWidth(),
                                        device.GetBackBufferHeight(), 1, 1, backFormat);
    // Both headset targets take the back buffer's format but the headset's own size. They have to
    // be filled before Attach, which is given their ids together with the back buffer's. Without a
    // headset they stay empty ids, which ReleaseGpuIds skips.
    if (m_hmd) {
        u32 width = 0, height = 0;
        m_hmd->GetRenderTargetSize(&width, &height);
        const u32 flags = m_hmd->GetRenderTargetFlags();
        for (OwnId<TextureId>& target : m_hmdTarget)
            target = device.CreateTexture(nullptr, {"HMD target"}, flags, width, height, 1, 1, backFormat);
        m_hmd->Attach(device, *m_window, TextureId(m_backBuffer).Value(), TextureId(m_hmdTarget[0]).Value(),
                      TextureId(m_hmdTarget[1]).Value(), m_window->GetWidth(), m_window->GetHeight());
    }
    // Given back while the device exists: this entry runs after everything
    // made later is destroyed, before the device is.
    scope.OnUnwind(this, &GameSystems::ReleaseGpuIds, 0);

    // Blob loader, asset root and the top asset scope.
    m_blobs = EndService(BeginService(scope, "BlobLoader"),
                         BlobLoader::New(scope, blobConfig, &loop, device.GetAssetLayers()));
    m_assetRoot = EndService(BeginService(scope, "AssetRoot"),
                             AssetRoot::New(scope, m_blobs.Get(), kAssetCapacity, kFactoryCapacity));
    // The top asset scope. Services below claim their assets in it until Close at the end of the
    // constructor, and Shutdown releases it worker by worker.
    m_assetScope = MakeService<AssetScope>(scope, "AssetScope", MemoryTag(), scope, AllWorkers(), *m_assetRoot,
                                           gs_texts::kAssetScopeName);

    m_markupSystem = MakeService<RocketSystem>(scope, "MarkupSystem", memory_tags::kMarkup, scope, *m_timer, *m_blobs,
                                               device, *m_assetScope, TaskSection::FromMask(m_guiThread.WorkersUsed()));

    // The pipeline draws to the headset's eye targets, else to the back buffer.
    {
        // With a headset the view covers both entries. Without one, entry 0 is the back buffer and
        // the length passed is 1, so the empty id in entry 1 is not part of the view.
        const TextureId targets[2] = {m_hmd ? TextureId(m_hmdTarget[0]) : TextureId(m_backBuffer),
                                      TextureId(m_hmdTarget[1])};
        m_renderPipe = MakeService<GameRenderPipe>(
            scope, "GameRenderPipe", memory_tags::kRenderingPipeline, scope, "Primary", device, render,
            m_markupSystem.Get(), ArrayView<const TextureId>(targets, m_hmd ? 2u : 1u), m_hmd.Get(), m_cb0, 1u, 1u);
    }

    // The first asset factories.
    m_textureFactory = MakeService<TextureFactory>(scope, "TextureFactory", MemoryTag(), &device);
    // The order of the factories matters: MaterialPackFactory takes pointers to the texture and
    // buffer factories, and ModelFactory further down takes the material and geometry ones.
    m_bufferFactory = MakeService<BufferFactory>(scope, "BufferFactory", MemoryTag(), &device);
    m_materialFactory = MakeService<MaterialPackFactory>(scope, "MaterialPackFactory", MemoryTag(), &device,
                                                         m_textureFactory.Get(), m_bufferFactory.Get());

    // Developer GUI.
    m_imgui = MakeService<ImGuiRenderer>(scope, "ImGuiRenderer", memory_tags::kImGui, scope, *m_window, device,
                                         AllWorkers(), bool(m_hmd));
    // Needs both the developer tools made at the start and the renderer made just above.
    static_cast<ImGuiDevToolsImpl*>(m_devTools.Get())->Initialize(*m_imgui);
    {
        // The open developer windows of the last run; written back when the
        // renderer goes, never during a frame.
        char user[kUserFolderMax];
        GetUserFolder(user);
        m_imgui->SetSettingsFile((std::string(user) + "imgui.ini").c_str(), nullptr);
    }

    m_motionOut = MakeService<MotionOutputImpl>(scope, "MotionOutput", MemoryTag(), scope, settings.motion,
                                                m_backgroundJobs, settings.web != 0);

    // Developer windows; the network prototype makes the network configuration.
    m_networkPrototypeWindow = MakeService<ImGuiNetworkPrototypeWindow>(
        scope, "NetworkPrototypeWindow", memory_tags::kDevFeatures, scope, &m_netConfig, &m_client, &m_server);
    m_colorPaletteWindow = MakeService<ImGuiColorPaletteWindow>(scope, "ColorPaletteWindow", memory_tags::kDevFeatures);
    m_gameRecordWindow = MakeService<ImGuiGameRecordWindow>(scope, "GameRecordWindow", memory_tags::kDevFeatures);

    m_geometryFactory = MakeService<GeometryFactory>(scope, "GeometryFactory", MemoryTag(), &device);
    m_modelFactory = MakeService<ModelFactory>(scope, "ModelFactory", MemoryTag(), &device, m_materialFactory.Get(),
                                               m_geometryFactory.Get());

    // Developer web host and developer-tool link.
    if (settings.web != 0) CreateWebHost(scope, settings);
    // The host is null when the web setting is off or no address was given, so each service that
    // offers web pages or sockets tests it before registering.
    if (m_websocketHost && m_motionOut) {
        // A null handler means there is no page to serve; the motion socket is then left out as
        // well.
        if (const WebHandlerType* motionPage = m_motionOut->GetWebHandler()) {
            m_websocketHost->AddWebHandler(*motionPage);
            m_websocketHost->AddWebsocketHandler(m_motionOut->GetWebOutput()->SocketHandler());
        }
    }
    m_devConnection = MakeService<DevConnectionImpl>(scope, "DevConnection", memory_tags::kDevFeatures);
    // The link itself is made with or without a host; without one its socket handler is not
    // registered.
    if (m_websocketHost) m_websocketHost->AddWebsocketHandler(m_devConnection->m_handler);

    // Lua debugger link.
    if (settings.tilde > 0) m_tilde = EndService(BeginService(scope, "Tilde"), Tilde::New(scope, settings.tilde));

    // Physics is given the GPU device when extensions are enabled in gpuConfig, and null
    // otherwise.
    m_physics =
        MakeService<PhysXApi>(scope, "PhysXApi", memory_tags::kPhysics, gpuConfig.extensions ? &device : nullptr, true);
    if (m_physics) m_physics->SetVehicleModel(&VehicleSurfaceHooks());

    m_leaderboards = MakeService<LeaderboardsUpload>(scope, "LeaderboardsUpload", MemoryTag(), scope);
    m_joystickDatabase =
        MakeService<JoystickDatabase>(scope, "JoystickDatabase", MemoryTag(), scope, blobConfig.rootPath);
    m_input = MakeService<GameInputDevices>(scope, "GameInputDevices", MemoryTag(), scope, *m_window);
    // Set before the first Poll below, so that the field lookup is in place when the devices are
    // first read.
    m_input->Serial().SetUserInputLookup(&UserInputs::FindInputField);
    if (m_websocketHost) m_websocketHost->AddWebsocketHandler(m_input->GetInputSocketHandler());

    // Input layers: the developer GUI's for the input task; the window's own
    // list resizes the device first and ends with the buffering layer.
    m_inputLayers.push_back(MakeInputLayer(m_imgui->InputLayer()));
    {
        // user is what OnWindowResize gets back, here the device. The window already holds the
        // address of m_windowInputLayers, so pushing the layer is enough to put it into effect.
        LayeredInputHandler::Callbacks resize;
        resize.enabled = 1;
        resize.user = &device;
        resize.resize = &gx::GpuDevice::OnWindowResize;
        m_windowInputLayers.push_back(resize);
    }
    m_windowInputLayers.push_back(m_windowMessages.Layer());

    // The first controls poll, then the players' controls over the devices
    // connected now.
    rde::vector<u64> connected, unassigned;
    {
        // One lock covers the poll, the update and the reading of the keys, so the device list
        // belongs to the state just polled.
        FutexLock lock(m_input->GetBasicInputs().GetFutex());
        m_input->Poll(0.0f);
        m_input->UpdatePublicState(0.0f);
        m_input->GetDeviceKeys(connected, true, true);
    }
    // Gives the connected devices to up to kPlayers players and returns in unassigned those that
    // nobody took.
    m_userInputConfig =
        MakeService<UserInputConfig>(scope, "UserInputConfig", MemoryTag(), scope, kPlayers, *m_joystickDatabase,
                                     ArrayView<const u64>(connected.data(), connected.size()), unassigned);
    // A choice is composed for every connected device at once, so the
    // devices no player took are applied with the others: given alone, they
    // would compose player 0 without the keyboard.
    if (!unassigned.empty())
        m_userInputConfig->SelectForDevices(ArrayView<const u64>(connected.data(), connected.size()));
    {
        // Taken after the selection above, so the defaults start from the configuration with the
        // connected devices applied.
        m_controlsDefaults = m_userInputConfig->Configs();
        m_controlsEditor = scope.New<ControlsConfigDevWindow>(*m_joystickDatabase,
                                                              ControlsEditorCallbacks(*m_userInputConfig),
                                                              &GetBuiltInControlsConfig(),
                                                              ControlContextRegistry::Get().Entries());
        // The help browser is connected if Steam is already running for the game; otherwise the
        // editor is left without one.
        if (s_steamApi && s_steamApi->Initialized())
            m_controlsEditor->SetHelpBrowser([](const char* address) {
                // Tested again because this runs later, when the editor asks for help, and
                // s_steamApi is read anew at that moment.
                if (s_steamApi) s_steamApi->ShowSteamBrowser(address);
            });
    }

    // Blocks until the packs can be used. The asset check, the UI data and the game pack below all
    // depend on it.
    WaitForBlobLoader();
    // Content built for other levels: nothing would draw, and every missing
    // asset would be reported each frame.
    if (!m_blobs->HasAsset(AssetName(gs_texts::kPipelinePack)))
        tqFatalExit(1, gs_texts::kNoPacksForLevel, gx::GpuFeatureLevelName(device.GetCapabilities().featureLevel));
    m_markupSystem->LoadUiData(*m_blobs);

    {
        // The reference that OpenPack returns moves to m_luaPackage, and ReleaseLuaPackage gives
        // it back with an explicit Release. The local owner is emptied so that a single holder
        // remains.
        Owner<FilePack> pack = m_blobs->OpenPack(gs_texts::kGamePack);
        m_luaPackage = pack.Get();
        pack = nullptr;
    }
    // Packs belong to the loader: given back while it still exists, after
    // the Lua state that reads from it.
    scope.OnUnwind(this, &GameSystems::ReleaseLuaPackage, 0);
    // Filled by the game script inside StartLua and read by GuiDevice right after, so Lua has to
    // start before the script GUI is made.
    ArrayData<GuiFontName> fonts;
    StartLua(scope, settings, fonts);

    // Script GUI and debug drawing.
    m_gui = MakeService<GuiDevice>(scope, "GuiDevice", memory_tags::kGui, scope, *device.GetImmediateContext(),
                                   *m_assetScope, *m_blobs, ArrayView<const GuiFontName>(fonts.Data(), fonts.Length()));
    // This and the following renderers request their assets through m_assetScope, so these calls
    // must stay above its Close.
    m_imgui->LoadAssets(*m_assetScope, device);
    m_physicsDebugRenderer = MakeService<PhysicsDebugRenderer>(scope, "PhysicsDebugRenderer", MemoryTag());
    m_physicsDebugRenderer->Init(*m_assetScope, device);
    RequestPhysicsDebugAssets(*m_physicsDebugRenderer, *m_assetScope, device);
    m_debugDrawRenderer = MakeService<GxDebugDrawRenderer>(scope, "DebugDrawRenderer", MemoryTag(), scope, device);
    m_debugDrawRenderer->Init(device, *m_assetScope);
    {
        // Enough contexts for one per loop frame and pool thread: with 2 frames and a pool of 8,
        // for instance, 16 are made. The pointer array is scope memory as well, so it needs no
        // separate freeing.
        const u32 count = u32(loop.Frames()) * u32(thread.poolSize);
        DebugDrawContext** contexts = scope.Alloc<DebugDrawContext*>(count);
        for (u32 i = 0; i < count; ++i)
            contexts[i] = MakeService<GxDebugDrawContext>(scope, "DebugDrawContext", MemoryTag());
        m_debugDrawContexts = ArrayPtr<DebugDrawContext*>(contexts, count);
    }

    m_renderPipe->Precache(scope, device, *m_assetScope, m_textureFactory.Get());

    // Dereferences m_lua, so it can be made only after StartLua.
    m_audio = MakeService<AudioSystem>(scope, "AudioSystem", memory_tags::kFMOD, *m_lua, *m_blobs, m_hmd.Get(),
                                       settings.audiocapture, kAudioFrameRate);
    // Comes before VehicleParts and FixedVehicles, which both hold on to it by reference;
    // unwinding then destroys those two first.
    m_inventory = MakeService<Inventory>(scope, "Inventory", MemoryTag(), scope);
    m_vehicleParts =
        MakeService<VehicleParts>(scope, "VehicleParts", memory_tags::kGame, scope, *m_assetScope, *m_inventory);
    m_fixedVehicles =
        MakeService<FixedVehicles>(scope, "FixedVehicles", memory_tags::kGame, scope, *m_assetScope, *m_inventory);

    // Loading everything claimed starts when the top scope closes.
    m_loadedCallback = scope.New<AssetsLoadedCallback>(gs_texts::kLoadedCallbackName, &GameSystems::OnAssetsLoaded,
                                                       this, m_windowThread.WorkersUsed());
    // Registered before Close, so the callback is in place before loading can finish.
    m_assetScope->OnLoaded(m_loadedCallback);
    // Set-up that needs loaded data, such as the pipeline's Init and the vehicle parts, is done in
    // OnAssetsLoaded and must not be expected to be complete when the constructor returns.
    m_assetScope->Close();
}

// Runs late in the unwinding of the scope given to Create, after the services in it have gone.
GameSystems::~GameSystems() {
    // Does nothing if the unwinding has already made this call, because m_luaPackage is null by
    // then.
    ReleaseLuaPackage(this);
    // Clears what was put into m_scope, for example by the Init calls in OnAssetsLoaded. In the
    // destructor's body the members still exist; afterwards they would not.
    m_scope->Unwind();
}

// Can run twice, from the unwinding and from the destructor: the pointer is cleared after the
// Release, so the pack is given back once.
void GameSystems::ReleaseLuaPackage(void* self) {
    auto* gs = static_cast<GameSystems*>(self);
    if (FilePack* pack = gs->m_luaPackage.Get()) pack->Release();
    gs->m_luaPackage = nullptr;
}

// Valid only once StartLua has made the state; before that there is nothing to dereference.
LuaState& GameSystems::GetLua() { return *m_lua; }
RaceAudioHooks* GameSystems::RaceAudio() const { return m_audio.Get(); }

namespace {
// Tests this worker's bit in the section's mask of finished workers. With workersDone 0b0101, a
// worker with mask 0b0100 gets true and one with 0b0010 gets false.
bool Done(const TaskSection& section, const internal::ThreadId& t) {
    return (u32(int(section.workersDone)) & t.mask) != 0;
}
}  // namespace

// Called by a worker for itself, again in later frames while it returns false; true means this
// worker has finished. GPU resources go first, on the worker in m_shutdownGpuTask's mask, then the
// worker's part in the asset scope, and last its entry in m_shutdownTask.
bool GameSystems::Shutdown(internal::ThreadId& t) {
    tqAssertMsg(&t == GetCurrentThreadInfo(), "threadId == GetCurrentThreadInfo()");
    m_quit = 1;  // no developer-GUI frames over released services
    // Workers outside the mask skip this block. The Done test keeps the GPU release from being
    // repeated when a pending asset scope makes the same worker call again.
    if ((m_shutdownGpuTask.WorkersUsed() & t.mask) && !Done(m_shutdownGpuTask, t)) {
        tqPROFILE_ZONE("Task:  (m_shutdownGpuTask)");
        internal::TaskSectionNoLock section(m_shutdownGpuTask, t);
        if (section.entered) {
            if (m_renderPipe && m_gpuDevice) m_renderPipe->ReleaseGpuResources(*m_gpuDevice);
            if (m_debugDrawRenderer && m_gpuDevice) m_debugDrawRenderer->ReleaseGpuBuffer(*m_gpuDevice);
            if (m_gui && m_gpuDevice) m_gui->ReleaseGpuResources(*m_gpuDevice);
            section.Exit();
        }
    }
    // A worker that has finished leaves here, so it does not release the asset scope a second
    // time.
    if (Done(m_shutdownTask, t)) return true;
    // Loads still in flight: this worker takes part in a later frame.
    if (m_assetScope && !m_assetScope->Release(t)) return false;
    tqPROFILE_ZONE("Task:  (m_shutdownTask)");
    // The section holds no work. Passing through it records that this worker is done, which the
    // test above reads on its next call.
    internal::TaskSectionNoLock section(m_shutdownTask, t);
    if (section.entered) section.Exit();
    return true;
}

// Makes the web host, or leaves m_websocketHost null when no address is set; the constructor tests
// for that wherever it registers a handler.
void GameSystems::CreateWebHost(Scope& scope, const AppSettings& settings) {
    if (!settings.ip || !settings.ip[0]) {
        tqLogInfo(gs_texts::kChannel, "%s", gs_texts::kWebHostNoAddress);
        return;
    }
    Owner<FilePack> ois = m_blobs->OpenPack(gs_texts::kOisPack);
    // OpenPack finishes the preparation; a failed one must not leave the
    // later wait spinning.
    if (!ois.Get() && m_blobs->Prepare() == 1) tqFatalExit(1, "%s", gs_texts::kFailedBlobLoader);
    // A missing pack alone is not fatal: the host is still made, with an empty owner.
    if (!ois.Get()) tqLogWarn(gs_texts::kChannel, "%s", gs_texts::kOisPackMissing);
    // The pack's owner is passed along so the host can take it over and empty it; the test below
    // tells from that whether the pack still has to be released here.
    m_websocketHost = EndService(BeginService(scope, "WebsocketHost"),
                                 WebsocketHost::New(scope, TaskSection::FromIndex(2), settings.ip, settings.web, ois));
    // Not handed over (no host): given back here.
    if (FilePack* left = ois.Get()) left->Release();
    // Emptied after the Release so that the local owner does not keep a pointer to a pack already
    // given back.
    ois = nullptr;
}

// Polls Prepare until the loader is ready: 2 means ready, 1 means failed and ends the program, and
// other values mean it is still working, so the loop waits and asks again.
void GameSystems::WaitForBlobLoader() {
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(nullptr);
    for (;;) {
        const int status = m_blobs->Prepare();
        if (status == 2) return;
        // Missing or unreadable content is the user's to mend, not a crash.
        if (status == 1) tqFatalExit(1, "%s", gs_texts::kFailedBlobLoader);
        wait.Wait();
    }
}

// Needs m_luaPackage, since the package loader reads from it. The steps are ordered so that
// globals, types and mode chunks are in place before the game script loads, and its main and font
// functions are called after that.
void GameSystems::StartLua(Scope& scope, const AppSettings& settings, ArrayData<GuiFontName>& fonts) {
    // The loader record lives just before its state in the scope, so it is
    // this state's own and outlives it.
    m_packageLoader = scope.New<PackageLoader>(MakeLuaPackLoader(m_luaPackage.Get()));
    const LuaErrorHandler handler{nullptr, &GameSystems::OnLuaError};
    m_lua = MakeService<LuaState>(scope, "LuaState", memory_tags::kLua, m_packageLoader, &handler);
    LuaState& lua = *m_lua;
    lua_State* L = lua.L;
    // The debugger learns of the state before any chunk has run, so it is attached from the first
    // script line.
    if (m_tilde) TildeRegisterState(m_tilde.Get(), "state", L);
    if (L) {
        // The globals and type registrations must precede the scripts that use them. They work on
        // the raw state, hence the test of L.
        LuaSetProjectGlobal(L, "PROJECT");
        LuaSetProjectGlobal(L, "g_series");
        RegisterGameLuaTypes(L);
        RegisterPhysicsLuaTypes(L);
        RegisterTutorialLuaTypes(L);
        RegisterAudioLuaTypes(L);
        RegisterGxLuaTypes(L);
        RegisterImGuiTypes(L);
        RegisterGuiTypes(L);
        RegisterMidiLuaTypes(L);
        LuaSetHeadlessGlobal(L);
    }
    // The wait took the window's close request: the run ends before any scene.
    if (settings.tilde > 1 && m_tilde &&
        TildeWaitForConnection(m_tilde.Get(), settings.tilde, m_window.Get()) == TildeWait::CloseRequested)
        m_quit = 1;
    // The mode chunks run before the game script is required, so it can already see what they set
    // while it loads. This happens even if the debugger wait has just set m_quit: the set-up still
    // runs to its end.
    if (settings.arcade) LuaDoString(lua, gs_texts::kArcadeChunk, gs_texts::kArcadeChunkName);
    if (settings.platform) LuaDoString(lua, gs_texts::kDemoChunk, gs_texts::kDemoChunkName);
    if (!settings.comp.empty()) {
        LuaDoString(lua, gs_texts::kExpoCompChunk, gs_texts::kExpoCompChunkName);
        const ExpoCompetitionConfig config = ExpoCompetitionConfig::FromMode(settings.comp.c_str());
        m_expoCompetition =
            MakeService<ExpoCompetitionImpl>(scope, "ExpoCompetition", MemoryTag(), config, m_backgroundJobs);
    }

    // A script that does not load is broken content, not a crash.
    if (!LuaRequire(lua, kGameScriptName)) tqFatalExit(1, "%s", gs_texts::kInvalidLua);
    // Main is called before the fonts are asked for, so the script can prepare its font list
    // there.
    CallScriptMain(lua, scope);
    CallScriptGuiFonts(fonts, lua);
}

// Finishes the services that need loaded assets. It is registered with the window thread's
// workers, and tests each service pointer before using it.
void GameSystems::OnAssetsLoaded(void* self) {
    auto* gs = static_cast<GameSystems*>(self);
    if (GameRenderPipe* pipe = gs->m_renderPipe.Get()) {
        // Init comes first, so the Lua data is loaded into a pipeline that has its assets.
        pipe->Init(gs->m_scope.Get());
        if (gs->m_lua) pipe->ReloadLuaData(*gs->m_lua);
    }
    if (gs->m_debugDrawRenderer && gs->m_gpuDevice)
        gs->m_debugDrawRenderer->Init(gs->m_scope.Get(), *gs->m_gpuDevice, gs->m_cb0);
    if (VehicleParts* parts = gs->m_vehicleParts.Get()) {
        // Two things can be missing: the catalogue asset itself, or its data. Both end up as a
        // null data pointer and take the error branch.
        AssetStorage* catalogue = parts->CatalogueAsset();
        void* data = catalogue ? catalogue->Data() : nullptr;
        // A catalogue missing from the data leaves the parts empty.
        if (data)
            parts->OnLoaded(gs->m_scope.Get(), data);
        else
            tqLogError(gs_texts::kChannel, gs_texts::kNoPartCatalogue, VehicleParts::kCatalogueName);
    }
}

// Unwind callback that gives back the textures and the constant buffer made in the constructor.
// Since ids are emptied as they go, a further call finds nothing to release.
void GameSystems::ReleaseGpuIds(void* self) {
    auto* gs = static_cast<GameSystems*>(self);
    gx::GpuDevice* device = gs->m_gpuDevice.Get();
    if (!device) return;
    // Each id is cleared before it is released.
    for (OwnId<TextureId>& target : gs->m_hmdTarget) {
        const TextureId id = target;
        target = TextureId();
        // A default id stands for no texture, as with the eye targets when there is no headset,
        // and is not passed to the device.
        if (!(id == TextureId())) device->ReleaseTexture(id);
    }
    const TextureId backBuffer = gs->m_backBuffer;
    gs->m_backBuffer = TextureId();
    if (!(backBuffer == TextureId())) device->ReleaseTexture(backBuffer);
    const ConstantBufferId cb = gs->m_cb0;
    gs->m_cb0 = ConstantBufferId();
    if (!(cb == ConstantBufferId())) device->ReleaseConstantBuffer(cb);
}

// Asks the user whether to retry after a script error. Returns 0 when the game script was loaded
// again and 1 when the error stands: the user cancelled, there is no state, or the reload failed.
// A null message is replaced by the caption.
int GameSystems::OnLuaError(LuaState* state, void*, const char* message) {
    const bool retry =
        MessageBoxRetryCancel(message ? message : gs_texts::kLuaErrorCaption, gs_texts::kLuaErrorCaption);
    if (!retry || !state) return 1;
    // Loaded modules are dropped first, so that the require below reads the game script afresh
    // instead of finding it already loaded.
    state->UnloadAll();
    return LuaRequire(*state, kGameScriptName) ? 0 : 1;
}

}  // namespace tavik

// Stands outside the namespace, so the type is given with its full name.
tqREGISTER_TYPE(tavik::GameSystems);

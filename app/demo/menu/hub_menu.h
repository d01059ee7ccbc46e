#pragma once
// The hub: the main menu scene's 3D hologram menu. It owns the menu tree read
// from the scripts ("HubMenu"), the race it launches, the camera spots and
// node slots of the hub model, and its pages, all in the scene's scope.
//
// Threads: construction, InitializeLua and the update on the game scene's
// tasks, one at a time; InitializeLua and the markup pass hold m_lock, so a
// script reload never overlaps the writing of the hub's markup. The render
// task reads only what changes at set-up (node ids, materials, texture).
#include "config/game_scene_config.h"
#include "config/preferences.h"
#include "hud/markup_view.h"
#include "gameplay/frame_time_sample.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_config.h"
#include "menu/hub_home.h"
#include "menu/hub_home_tiles.h"
#include "menu/hub_info.h"
#include "menu/hub_league_menu.h"
#include "menu/hub_select_pages.h"
#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "menu/track_select_menu.h"
#include "menu/vehicle_thumbnail_renderer.h"
#include "menu/vehicle_select_menu.h"
#include "render/hologram_material.h"
#include "render/render_time.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/input/input_device_states.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_context.h"
#include "ui/markup_cache.h"

namespace tavik {

class AssetScope;
class AudioSystem;
class Camera;
class ExpoCompetition;
class FullscreenControlsMenu;
class GameClient;
class GameModeSelectMenu;
class GamePadMenu;
class GameSystems;
class GameVehicleSystem;
class HubBestTimes;
class HubError;
class HubHome;
class HubInfo;
class HubLeaderboard;
class HubLeagueMenu;
class HubPlatform;
class HubSplash;
class HubVehicle;
class ImGuiHubMenuWindow;
class LuaState;
class LuaTableReference;
class MarkupDrawList;
class MenuRenderer;
class ModelFactory;
class PhysicsApi;
class PhysXScene;
class RMLQuad;
class Scope;
class StreamingModelPool;
class TextureAsset;
class TextureFactory;
class TrackSelectMenu;
class TutorialSelectMenu;
class Twitch;
class VehicleEditorMenu;
class VehicleParts;
struct VehicleEditorMenuVisual;
class VehicleSelectMenu;
struct CameraData;
struct CameraTarget;
struct FrameTimeSample;
struct HubZoom;
struct MenuUserInput;
struct TaskSection;
struct UserInputRecord;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class StateGroupWriter;
struct CB_Object;
struct StateGroup;
struct MdlNode;
struct MdlSubmesh;
class ModelGroup;
class ModelList;
}  // namespace gx
class GameplayData;

struct HubMenuVisual;

// One hub camera spot: where it stands, what it looks at (both from model
// nodes) and its lens values from the scripts.
struct CameraPosition {
    TVec4<float> origin{0.0f, 0.0f, 0.0f, 0.0f};
    bool foundOrigin = false;
    TVec4<float> target{0.0f, 0.0f, 0.0f, 0.0f};
    bool foundTarget = false;
    float cameraData[4] = {55.0f, 0.05f, 0.1f, 5.0f};  // until "GetCameraData" gives them
};

// The task sections the hub's select pages run their work on.
struct HubTaskSections {
    const TaskSection* sections[3] = {};
};

class HubMenu {
public:
    // Node slots of the hub model: index into m_nodeIds, key of m_hologramMaterials.
    static constexpr u32 kNodeSlots = 17;
    static constexpr u32 kFirstMenuSlot = 6;  // Menu_1 .. Menu_6 show the menu texture
    static constexpr u32 kLastMenuSlot = 11;
    enum CameraIndex : u32 { kCameraMainMenu = 0, kCameraVehicle, kCameraVehicleCustomise, kCameraHome, kCameraCount };
    static constexpr u32 kCameraDataSpan = 4;
    static constexpr u32 kMaxTracks = 42;
    static constexpr u32 kMaxHomeTiles = 4;
    static constexpr u32 kMarkupWidth = 8192;
    static constexpr u32 kMarkupHeight = 4096;

    struct MenuItem {
        MenuItem() = default;
        MenuItem(MenuItem&&) noexcept = default;
        MenuItem& operator=(MenuItem&&) noexcept = default;

        rde::string path;  // the parent's path, "." and the name; the root's is empty
        rde::string name;
        rde::string infoRML;
        ArrayData<rde::string> homeRMLs;
        RaceRules* raceRules = nullptr;  // not owned: the hub's scope or the scripts hold it
        s32 index = 0;
        MarkupElement* element = nullptr;
        MarkupElement* menuDiv = nullptr;
        rde::vector<MenuItem> children;
        s32 numLocalPlayers = 0;
        float offsetTop = 0.0f;
        float offsetHeight = 0.0f;
        float absoluteLeft = 0.0f;
    };

    // A hub with no pages, for callers that drive single steps.
    HubMenu();
    ~HubMenu();
    HubMenu(const HubMenu&) = delete;
    HubMenu& operator=(const HubMenu&) = delete;
    // The main menu scene's hub: pages in scope, camera (may be null) for the
    // platform vehicle, the scene's input devices for the controls pages.
    HubMenu(Scope& scope, GameSystems& systems, ::tavik::Camera* camera, LuaState* lua, bool hasVr,
            ExpoCompetition* expoCompetition, ArrayView<const UserInputDeviceId> inputDevices);
    // The same without the game's services: systems may be null (no vehicle
    // editor services, no video list device).
    HubMenu(Scope& scope, GameSystems* systems, const HubTaskSections& sections, ::tavik::Camera* camera, LuaState* lua,
            bool hasVr, ExpoCompetition* expoCompetition, ArrayView<const UserInputDeviceId> inputDevices);

    // The frame's step of the menu (hub_menu_update.cpp): player row 0's
    // menu inputs move through the tree and drive the pages; the record
    // lives in frameScope. audio and lua may be null; controlsRequest, when
    // given, receives the device whose controls editor the player asked for.
    HubMenuVisual* Update(Scope& frameScope, GameplayData& game, const UserInputRecord& menuInput,
                          const FrameTimeSample& time, AudioSystem* audio = nullptr, LuaState* lua = nullptr,
                          const char** controlsRequest = nullptr);
    // Per fixed tick: the platform and the zoom of the vehicle camera.
    void UpdateTick(GameVehicleSystem* vehicles, const FrameTimeSample& fixedTime);
    // Once the menu scene's gameplay is ready: the vehicle pages' set-up;
    // later calls do nothing.
    void OnSceneReady(Scope& scope, GameSystems* systems, GameVehicleSystem* vehicles);
    // The vehicle on the platform into the preferences, saved when changed.
    void SaveVehiclePreference();
    // Back one level (with more than two items on the stack).
    void GoBack();
    // A predefined vehicle, or parts that can race.
    bool IsVehicleReady() const;
    // A race is launched from the scene while its platform shows a vehicle:
    // the cameras may leave the menu camera for the vehicle's hero shots.
    // While the player is in the menus the menu camera shows them.
    bool IsVehicleShown() const;
    void StartTutorial(LuaState* lua);
    void StartEvent(LuaState* lua);
    // The streaming service's page of a tutorial video.
    static rde::string TutorialVideoAddress(const char* id);

    // The frame's markup of the pages and of the menu document
    // (hub_menu_markup.cpp); under m_lock.
    void RenderUi(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& visual);
    // The menu rows and entries the document lacks; true when any was made.
    bool CreateMenuMarkup(MenuItem& item);
    // Every entry's place in the laid-out document.
    void CacheDimensions(MenuItem& item);
    void SetSelectedFlags(const HubMenuVisual& visual);

    // The hub camera into out (hub_menu_scene.cpp); vehiclePosition is where
    // a spot without a target looks.
    void GetCamera(CameraTarget& out, const TVec4<float>& vehiclePosition);

    // The frame's scene step of the 3D hub: the pages' render steps (the part
    // thumbnails' too), then the hub model's nodes and materials. models
    // holds the hub model.
    void UpdateScene(Scope& frameScope, gx::GpuContext&, const HubMenuVisual&, const CameraData& view,
                     gx::ModelGroup* models, MenuRenderer*, const RenderTime& time, StreamingModelPool*);
    // The ring stack's offset for a menu path of n entries: a level's jump
    // when the depth changes, then the spring back to 0.
    void UpdateRingDepth(s32 n, const HubMenuSetup& setup, float dt);
    // The first view's brightness under the hub: the scripts' fade while a
    // full-screen controls page is open, else 1.
    float GetFullscreenMenuCameraScale() const;

    // The pages' own steps of the frame, each where the update, the markup
    // pass and the scene step run it: the tutorial (video) select page while
    // it is open, and every gamepad and full-screen controls page.
    void UpdateTutorialSelect(Scope& frameScope, const MenuUserInput& in, const FrameTimeSample& time, bool back,
                              HubMenuVisual& v);
    void UpdateControlsPages(Scope& frameScope, const MenuUserInput& in, const FrameTimeSample& time, LuaState* lua,
                             HubMenuVisual& v);
    void RenderTutorialMarkup(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& v);
    void RenderControlsPagesMarkup(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& v);
    void UpdateTutorialScene(const HubMenuVisual& v, MenuRenderer& menu);
    void UpdateControlsPagesScene(const HubMenuVisual& v, const CameraData& view, MenuRenderer& menu);

    // --- Race launch (hub_menu_launch.cpp) ---
    // The current item's rules and players become the pending launch.
    void ReadRaceRules();
    // The pending launch into config; client is the scene's game client or
    // null. Members the launch does not set keep what config held.
    void FillSceneConfig(GameSceneConfig& config, const GameClient* client = nullptr) const;

    // --- Lua configuration (hub_menu_init.cpp, hub_menu_lua.cpp) ---
    // (Re)reads everything the hub takes from the scripts; the menu tree is
    // rebuilt and the current item is the first top-level item again.
    void InitializeLua(Scope& scope, GameSystems& systems, LuaState* lua, bool hasVr);
    void InitializeLua(Scope& scope, const HubTaskSections& sections, LuaState* lua, bool hasVr);
    // parent's children from the scripts ("Controls": one per device group).
    void ReadLuaMenu(Scope& scope, LuaState& lua, const LuaTableReference& hub, MenuItem& parent, bool hasVr);
    // Every document of the hub and its pages reloads on its next markup pass.
    void ReloadMarkup();
    const MenuItem* CurrentItem() const { return m_menuStack.empty() ? nullptr : m_menuStack.back(); }

    // Home tile callbacks: the hub's update runs them when a tile is pressed.
    static void GoToLeague(void* hub);
    static void GoToTutorial(void* hub);
    static void GoToEvent(void* hub);

    // --- Hub model callbacks (hub_menu_nodes.cpp) ---
    // Node names of the slots and of the camera spots, matched without case.
    static const char* const kNodeNames[kNodeSlots];
    static const char* const kCameraOriginNodes[kCameraCount];
    static const char* const kCameraTargetNodes[kCameraCount];
    // Per node of the hub model: a slot's id, a camera spot's position, or a
    // warning for a node the hub does not know. Hides nothing.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* hub, u32 nodeId);
    // A slot's "hologram..." mesh gets the slot's hologram material, and the
    // menu texture on Menu_1 .. Menu_6; every other mesh gets nothing.
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* hub,
                                                 u32 nodeId, bool rerun);
    // The slot of a node name; -1 for none.
    static s32 NodeSlot(const char* name);
    // Whether a menu path begins with prefix.
    static bool PathStartsWith(const rde::string& path, const char* prefix);

    // --- Vehicle pages (hub_menu_vehicle_pages.cpp) ---
    // Once the scene's vehicles exist: the hub vehicle's positions and the
    // vehicle select page's presets; a failed load raises the error page.
    void OnVehiclePagesReady(Scope& scope, GameSystems& systems, GameVehicleSystem& vehicles);
    // The platform's kinematic body, once the scene's physics exists.
    void InstantiatePlatform(Scope& sceneScope, PhysicsApi& api, PhysXScene& scene);
    // The vehicle select page opens, for the league or for every vehicle.
    void OpenVehicleSelect(bool forLeague);

    // --- Graphics and markup lifecycle (hub_menu_graphics.cpp) ---
    // Scene order: Precache, InitializeGraphics, InitializeMarkup, then
    // DisposeMarkup, DisposeGraphics. Each serves the pages first, the hub last.
    // The hub model and the pages' textures, joining assets' loads; once.
    void Precache(Scope& scope, GameSystems& systems, AssetScope& assets);
    // The same from single services; without a factory or assets nothing
    // of that kind is requested.
    void Precache(Scope& scope, LuaState* lua, ModelFactory* models, TextureFactory* textures, AssetScope* assets);
    // The menu texture, the hub model in models, the pages' targets and
    // materials. Without a menu renderer the pages make nothing.
    void InitializeGraphics(Scope& scope, gx::ModelList& models, gx::GpuDevice& device, MenuRenderer* menu);
    // The pages' contexts and documents, then the hub's "HubMenu" with
    // "hubmenu.rml"; the contexts live in scope.
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();
    // Every id the graphics set-up made given back, each slot emptied first.
    void DisposeGraphics(gx::GpuDevice& device);

    // Members in the order the hub's set-up gives them values.
    rde::vector<MenuItem*> m_menuStack;  // root .. current item
    MarkupView m_markup;                 // the hub's context and "hubmenu.rml"
    MarkupCache m_markupCache;
    rde::vector<UserInputDeviceId> m_inputDevices;
    s32 m_lastMenuDepth = -1;
    float m_depthOffset = 0.0f;
    float m_depthVelocity = 0.0f;
    float m_fullscreenControlsFade = 1.0f;
    MenuItem m_rootItem;
    bool m_startRequest = false;  // a launch is prepared; the scene starts it
    bool m_quitRequest = false;   // the player confirmed quitting
    s32 m_numLocalPlayers = 0;
    RaceRules m_selectedRules;   // rules of the race to launch
    rde::string m_selectedScene;  // scene to load for the launch
    rde::string m_leagueName;
    rde::string m_leagueTeamA;
    rde::string m_leagueTeamB;
    bool m_leagueSceneFlags[3] = {};
    bool m_goToTutorial = false;
    bool m_goToEvent = false;
    bool m_notAvailableRising = false;
    float m_notAvailableFlash = 0.0f;
    s32 m_currentCamera = 0;
    rde::vector<TVec4<float>> m_levelColours;  // per menu level, w the emissive
    rde::vector<float> m_levelRotations;       // per menu level below the root, degrees
    OwnId<TextureId> m_menuTexture;
    const gx::ModelAsset* m_model = nullptr;
    s32 m_modelId = 0;
    s32 m_nodeIds[kNodeSlots] = {};  // 0: not found
    HologramMaterialCollection m_hologramMaterials;
    Preferences m_preferences;
    Ptr<HubSplash> m_hubSplash;  // only without a headset
    Ptr<HubPlatform> m_hubPlatform;
    Ptr<HubVehicle> m_hubVehicle;
    Ptr<VehicleSelectMenu> m_vehicleSelectMenu;
    Ptr<HubZoom> m_hubZoom;
    Ptr<VehicleEditorMenu> m_vehicleEditorMenu;
    Ptr<HubLeagueMenu> m_hubLeagueMenu;
    Ptr<TrackSelectMenu> m_trackSelectMenu;
    Ptr<TrackSelectMenu> m_modTrackSelectMenu;
    TutorialSelectMenu* m_tutorialSelect = nullptr;
    Ptr<HubInfo> m_hubInfo;
    Ptr<HubHome> m_hubHome;
    HubHomeTiles m_homeTiles;  // what the home page was built from
    Ptr<HubBestTimes> m_hubBestTimes;
    ArrayView<HubLeaderboard*>* m_hubLeaderboards = nullptr;  // made with the home page
    Ptr<GameModeSelectMenu> m_gameModeSelectMenu;
    Ptr<Twitch> m_twitch;
    Ptr<RMLQuad> m_readyWarningQuad;
    Ptr<HubError> m_hubError;
    ExpoCompetition* m_competition = nullptr;  // event-competition client, may be null
    // Made once, per device group; the full-screen pages are parallel and
    // may hold null entries.
    ArrayView<GamePadMenu*>* m_gamePadMenus = nullptr;
    ArrayView<FullscreenControlsMenu*>* m_fullscreenControlsMenus = nullptr;
    rde::string m_tutorialVehicle;
    rde::string m_tutorialVehicleSet;
    rde::string m_competitionVehicle;
    ArrayData<rde::string> m_trackNames;
    ArrayData<rde::string> m_modTrackNames;
    rde::string m_competitionName = "???";
    CameraPosition m_cameraPositions[kCameraCount];
    TVec4<float> m_zoomedInTarget{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_foundzoomedInTarget = false;
    s32 m_markupWidth = s32(kMarkupWidth);
    s32 m_markupHeight = s32(kMarkupHeight);
    rde::string m_spacerText;
    ArrayData<GameRules> m_disabledRaceModes[kMaxTracks];
    bool m_vrDevice = false;  // a VR headset is in use
    // Menu items "Cell" and "Mods" stay out of the tree; the scene clears it
    // with the reload hot key, and the next reload builds them.
    bool m_hideHiddenItems = true;
    bool m_reloadMarkup = false;
    bool m_createMenuMarkup = true;
    Futex m_lock;
    ImGuiHubMenuWindow* m_devWindow = nullptr;

    // Frame and test bookkeeping of the scene's steps.
    SceneUpdateRecord m_sceneUpdates;
    u32 m_ticks = 0;
    u32 m_luaLoads = 0;
    bool m_competitionEntry = false;  // the race is entered for the event competition
    LuaState* m_lua = nullptr;
    const VehicleParts* m_vehicleParts = nullptr;  // the player's parts, for the readiness test
    HubVehicleServices m_vehicleServices;  // the vehicle pages' services, from the scene's ready step
    bool m_sceneReady = false;
    // Lives as long as the hub: the hub vehicle's positions, made at the
    // scene's first update, when no worker's scope is at hand.
    LocalScope<8192> m_readyScope{"hub vehicles"};

private:
    void BuildHomePage(Scope& scope, LuaState& lua, const LuaTableReference& hub);
    void BuildControlsPages(Scope& scope, LuaState& lua, const LuaTableReference& hub);
    void ReadCameraData(LuaState& lua, const LuaTableReference& hub);
    void ReadDisabledRaceModes(LuaState& lua);
    // The platform's and the vehicle select page's models and callbacks.
    void AddPageModels(gx::ModelList& models);
    // Launches (hub_menu_launch.cpp). Applying a table: its ModifyRaceRules
    // on the rules, its Scene as the scene.
    void ApplyRaceTable(LuaState* lua, const char* table, bool keepTeamSelect = true);
    void LaunchTrack(LuaState* lua, const char* track, bool mod);
    void LaunchCompetition(LuaState* lua, const MenuItem& item);
    void LaunchArcade(LuaState* lua, const MenuItem& item);
    void LaunchLeagueRace(LuaState* lua);
    ArrayData<bool> DisabledTracks(const RaceRules* rules) const;
    void OpenVehicleEditor(const char* title);
    // The editor's frame while it is open, the platform vehicle kept equal to
    // its vehicle, and the vehicles refreshed once it closes.
    void UpdateVehicleEditor(Scope& frameScope, GameplayData& game, const MenuUserInput& input,
                             const FrameTimeSample& time, LuaState* lua, HubMenuVisual& v);
    // The vehicle pages' frame steps (hub_menu_vehicle_pages.cpp).
    HubVehicleServices VehicleServices(LuaState* frameLua) const;  // the ready step's, with this frame's Lua
    void UpdateVehicleSelect(Scope& frameScope, GameplayData& game, const MenuUserInput& in,
                             const FrameTimeSample& time, LuaState* lua, HubMenuVisual& v);
    void UpdatePlatform(GameplayData& game, const MenuUserInput& in, const FrameTimeSample& time, bool platformPage);
    void UpdateVehiclePagesScene(gx::GpuContext& context, const HubMenuVisual& v, MenuRenderer* menu,
                                 gx::ModelGroup& models);
    void RenderVehicleSelectMarkup(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& visual);
    void Sound(const char* event) const;
    void NotAvailable();
    AudioSystem* m_audio = nullptr;  // this frame's, may be null
};

// The hub's frame record: filled by the update in the frame scope, read by
// the markup pass and the render side of the same frame.
struct HubMenuVisual {
    bool splashVisible = false;
    s32 splashIndex = 0;
    RMLQuad2DVisual splashQuad;
    FullscreenControlsVisual splash;  // the splash page's picture and document
    bool platformAlternate = false;
    VehicleSelectMenuVisual vehicleSelect;
    HubLeagueVisual league;
    TrackSelectMenuVisual trackSelect;
    TrackSelectMenuVisual modTrackSelect;
    TutorialSelectMenuVisual tutorialSelect;
    HubInfoVisual hubInfo;
    bool hubInfoVisible = false;
    HubHomeVisual hubHome;
    GameModeSelectVisual gameModeSelect;
    RMLQuadVisual readyWarningQuad;
    bool readyWarningVisible = false;
    RMLQuad2DVisual hubErrorQuad;
    bool hubErrorVisible = false;
    ArrayView<GamePadMenuVisual> gamePads;                  // per gamepad menu
    ArrayView<FullscreenControlsVisual> fullscreenControls;  // per full-screen controls menu, empty for none
    ThumbnailRequest thumbnail;                             // the part thumbnails' hand-over, with "thumbgen"
    VehicleEditorMenuVisual* vehicleEditor = nullptr;       // in the frame scope; null without an editor
    HubMenuSetup setup;
    ArrayView<HubMenu::MenuItem* const> menuLocation;  // root .. current item
};

}  // namespace tavik

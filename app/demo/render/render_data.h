#pragma once
// The render side of one loaded scene: its draw-item scene and pipelines,
// the streamed models and the world group. The scene builds it in its
// constructing worker's scope; the loading stages and the frame drive it.
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/core/types.h"
#include "track/starting_line.h"

namespace tavik {

class AssetScope;
class GameRenderPipe;
class LessonModuleHooks;
class UpgradesSystem;
class VrDeviceImpl;
struct CameraData;
struct FrameTime;
struct FrustumPlanes;
struct GameSceneUi;
struct MirrorList;
struct PlayerVisual;
struct RaceRules;
struct RenderTime;
struct VehicleData;
struct VehicleViewpoint;
struct VehicleVisuals;
struct ViewOptions;
namespace internal {
struct ThreadId;
}
class DynamicProbes;
class GameFrameData;
class GameSystems;
class GuiAssetScope;
class GuiRenderer;
class MenuRenderer;
class ModalIcon;
class PrimitiveRingBuffer;
class Scope;
class StreamingModelPool;
class Track;
class TrackCheckpointModels;
class TrackCheckpointUI;
class TrackSectorBarriers;
class TrackSectorPads;
class VehicleDashboardInitializer;
class VehicleMirrors;
class VehicleTrailRenderer;
class VrModelRenderer;
struct GameSceneConfig;
struct GameVisual;
namespace gx {
class DrawItemScene;
class GpuContext;
class GpuDevice;
class ModelGroup;
class ModelList;
class DrawLayer;
class Pipeline;
class PipelineCollection;
}  // namespace gx

class RenderData {
public:
    // Everything in scope, which destroys it in reverse order. Without a GPU
    // device there is nothing to draw into: the members stay null. A race
    // without a win condition has no checkpoint objects, pads or trails;
    // probes need feature level 0x50; the VR renderer a headset. The GUI
    // renderer and its asset scope also need the GUI device.
    void Create(Scope& scope, GameSystems& systems, const GameSceneConfig& config, AssetScope* assets);

    // Requests the static assets of the members that exist.
    void Precache(GameSystems& systems, AssetScope& assets);
    // The transparency initializer, the layer ids of the trails, the VR
    // renderer and the primitives (in that order), and the track objects'
    // node initializers on the world's list.
    void PrepareStaticAssets(GameSystems& systems, gx::ModelList& list, gx::DrawItemScene& scene);
    // The renderers' GPU objects and the checkpoint models' 48 instances in
    // the vehicle list, sector-major.
    void InitializeGraphics(Scope& scope, GameSystems& systems, gx::ModelList& vehicleModels);
    // The "Vehicles" and "UI" groups and the six layers, in order; an absent
    // renderer is skipped.
    void CreateScenes(Scope& scope, GameSystems& systems, gx::ModelList& vehicleModels, gx::ModelList& uiModels);
    // The GPU objects of the groups and renderers; a second call releases
    // nothing.
    void DisposeGraphics(gx::GpuDevice& device);

    // Room for the cameras and the mirror views of one frame.
    static constexpr u32 kMaxViews = 126;

    // The frame's rendering, on the window thread once the physics task is
    // done: every view through the game pipeline, the overlays, the present.
    // tutorials: the gameplay's modules by vehicle slot (may be empty).
    void Render(Scope& scope, GameSystems& systems, internal::ThreadId& thread, const FrameTime& timer,
                GameFrameData& frame, const GameSceneUi& ui, ArrayView<const Ptr<LessonModuleHooks>> tutorials,
                const RaceRules& rules);
    // A frame nobody watches: it waits for the physics task like Render,
    // ends the frame's locked views, draws nothing, and tells the device
    // (if any) that the frame is left undrawn on purpose.
    void SkipFrame(GameFrameData& frame, gx::GpuDevice* gpu);
    // The track objects' nodes, then the frame's node movements.
    void UpdateScene(gx::GpuContext& context, gx::ModelGroup* vehicles, gx::ModelGroup* world,
                     const GameVisual& visual);
    // The starting line's lights and race states from the visual's countdown
    // and checkpoint records; nothing without a line, players or world group.
    void UpdateStartingLine(const GameVisual& visual) const;
    // The HUD manager's widgets of each local viewport, drawn in the first
    // view whose player number is the viewport's camera number.
    void UpdateHudManager(const GameVisual& visual, ArrayView<CameraData> views, const GameSceneUi& ui);
    // Advances m_visualTime by delta (held at 0 with the comparison option).
    RenderTime AdvanceClock(float delta, u32 frame);
    // The whole seconds until the race starts; 0 when that is no i32.
    static s32 SecondsToStart(double raceStartTime, double gameTime);
    // Bit k for the views of the player whose viewport has camera k; the
    // bits of the absent viewports for the others.
    static void SetViewMasks(ArrayView<CameraData> views, u32 numCameras, const PlayerVisual* players);

    // Until the game's render pipe declares stages, draw items go through a
    // pipeline of none.
    gx::Pipeline* m_pipeline = nullptr;
    gx::PipelineCollection* m_pipelines = nullptr;
    gx::DrawItemScene* m_drawItemScene = nullptr;
    // The vehicles' streamed models; needs the services' model factory.
    StreamingModelPool* m_streamingModelPool = nullptr;
    // The scene's "World" group, built by the world step in a worker scope
    // that outlives the scene's frames.
    gx::ModelGroup* m_worldGroup = nullptr;
    PrimitiveRingBuffer* m_primitives = nullptr;
    gx::ModelGroup* m_vehicleModels = nullptr;  // "Vehicles"
    gx::ModelGroup* m_uiScene = nullptr;        // "UI"
    double m_visualTime = 0.0;
    TrackCheckpointUI* m_trackCheckpointUI = nullptr;
    TrackCheckpointModels* m_trackCheckpointModels = nullptr;
    TrackSectorBarriers* m_trackSectorBarriers = nullptr;
    TrackSectorPads* m_trackSectorPads = nullptr;
    ModalIcon* m_loadingIcon = nullptr;
    VehicleTrailRenderer* m_vehiceTrailRenderer = nullptr;
    VrModelRenderer* m_vrModelRenderer = nullptr;
    DynamicProbes* m_dynamicProbes = nullptr;
    // The gameplay's track: its models' point ranges place the barriers' values.
    const Track* m_track = nullptr;
    MenuRenderer* m_menuRenderer = nullptr;
    GuiRenderer* m_guiRenderer = nullptr;
    GuiAssetScope* m_guiAssetScope = nullptr;
    // Read by the scene's graphics stage and the frame; nothing attaches
    // either yet.
    VehicleDashboardInitializer* m_vehicleDashboardInitializer = nullptr;
    VehicleMirrors* m_playerVehicleMirrors = nullptr;
    // What the script's "GetStartingLine" returned; it lives in the scope the
    // script was given. Null when it gave none.
    StartingLine* m_startLine = nullptr;
    bool m_primitivesInitialised = false;
    bool m_padsInitialised = false;
    // What CreateScenes added to the draw-item scene, in order.
    gx::DrawLayer* m_sceneLayers[6] = {};
    u32 m_numSceneLayers = 0;
    // The gameplay's upgrades, whose models the frame places; null without.
    UpgradesSystem* m_upgrades = nullptr;

private:
    // Builds the frame's script GUI and submits its offscreen group; true
    // when screen GUIs wait for their UI stages.
    bool RenderGui(GameSystems& systems, gx::GpuDevice& device, gx::GpuContext& context, GameRenderPipe& pipe,
                   GameVisual& visual);
    void UpdateVehicles(Scope& scope, gx::GpuContext& context, TextureId target, const VehicleVisuals& vehicles,
                        const GameVisual& visual, ArrayView<CameraData> views, Vector<VehicleViewpoint>& viewpoints);
    void UpdateHuds(gx::GpuContext& context, const GameVisual& visual, ArrayView<CameraData> views,
                    ArrayView<const VehicleData> records, const GameSceneUi& ui, const RenderTime& time);
    void UpdateMenus(Scope& scope, gx::GpuContext& context, const GameVisual& visual, ArrayView<CameraData> views,
                     const GameSceneUi& ui, const FrameTime& timer, const RenderTime& time);
    void UpdateOverlays(Scope& scope, gx::GpuContext& context, const GameVisual& visual, ArrayView<CameraData> views,
                        const GameSceneUi& ui, const RenderTime& time, bool screenshot);
    void UpdateTutorials(gx::GpuContext& context, TextureId target, const GameVisual& visual,
                         const CameraData& view0, ArrayView<const Ptr<LessonModuleHooks>> tutorials,
                         const RenderTime& time);
    void UpdateMirrors(const GameVisual& visual, const CameraData& view0, const VehicleData& vehicle0,
                       ArrayView<const Ptr<LessonModuleHooks>> tutorials, bool recentre);
    void UpdateBarriers(gx::GpuContext& context, GameVisual& visual);
    u32 CollectMirrorViews(VrDeviceImpl* hmd, CameraData* views, FrustumPlanes* planes, GameRenderPipe& pipe, MirrorList& mirrors);
    void RenderHmdGui(Scope& scope, GameSystems& systems, internal::ThreadId& thread, gx::GpuDevice& device,
                      gx::GpuContext& context, GameRenderPipe& pipe, const ViewOptions& options, bool screenGui,
                      bool screenshot);
    void FlushDebugDraw(Scope& temp, GameSystems& systems, const internal::ThreadId& thread, u32 frameIndex,
                        GameFrameData& frame,
                        gx::GpuContext& context, GameRenderPipe& pipe);
};

// The tutorial's instructional overlay: 1, or 2 once an instructional
// activity completed; the next headset frame re-centres and sets it back.
s32 GetInstructionalOverlayState();
void SetInstructionalOverlayState(s32 state);
// Mirror updates since the last re-centre or vehicle reset.
u32 GetMirrorUpdateCounter();
void SetMirrorUpdateCounter(u32 count);


// The HDR UI brightness factor (3.75 until a script sets it). The next
// frame's physics task writes it while this frame's renderer reads it.
float GetHdrUiFactor();
void SetHdrUiFactor(float factor);

}  // namespace tavik


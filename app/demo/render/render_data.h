#pragma once
// The render side of one loaded scene: its draw-item scene and pipelines,
// the streamed models and the world group. The scene builds it in its
// constructing worker's scope; the loading stages and the frame drive it.
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class DynamicProbes;
class GameFrameData;
class GameSystems;
class GuiAssetScope;
class GuiRenderer;
class MenuRenderer;
class ModalIcon;
class PrimitiveRingBuffer;
// The track's starting line; the scene stores the one its script returns.
class StartingLine;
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

    // The frame's rendering, on the window thread once the physics task is
    // done: the track's visuals and the world-space billboards so far.
    void Render(GameSystems& systems, GameFrameData& frame);
    // The sector barriers' per-point buffers and, per camera, their colours.
    void UpdateTrackVisuals(gx::GpuContext& context, const GameVisual& visual);
    // Per local viewport with a camera: its sector screens and the track's
    // icon billboards, through the menu renderer.
    void DrawWorldBillboards(gx::GpuContext& context, const GameVisual& visual);
    // The view mask of camera k: the bit of the first viewport of its player,
    // else the bits of the viewports that do not exist.
    static u8 ViewMaskOf(const GameVisual& visual, u32 k);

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
};

// The HDR UI brightness factor (3.75 until a script sets it). The next
// frame's physics task writes it while this frame's renderer reads it.
float GetHdrUiFactor();
void SetHdrUiFactor(float factor);

}  // namespace tavik

tqTYPE_NAME(tavik::StartingLine, "class tavik::StartingLine");

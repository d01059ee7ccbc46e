#pragma once
// The render side of one loaded scene: its draw-item scene and pipelines,
// the streamed models and the world group. The scene builds it in its
// constructing worker's scope; the loading stages and the frame drive it.
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class GameFrameData;
class GameSystems;
class GuiAssetScope;
class MenuRenderer;
class PrimitiveRingBuffer;
// The track's starting line; the scene stores the one its script returns.
class StartingLine;
class Scope;
class StreamingModelPool;
class Track;
class TrackSectorBarriers;
struct GameSceneConfig;
struct GameVisual;
namespace gx {
class DrawItemScene;
class GpuContext;
class GpuDevice;
class ModelGroup;
class ModelList;
class Pipeline;
class PipelineCollection;
}  // namespace gx

class RenderData {
public:
    // Everything in scope, which destroys it in reverse order. Without a GPU
    // device there is nothing to draw into: the members stay null. The GUI
    // asset scope also needs the GUI device.
    void Create(Scope& scope, GameSystems& systems, const GameSceneConfig& config, AssetScope* assets);

    // The loading stages' steps; the renderers that fill them come with the
    // track visuals and the frame renderer. The precache requests the menu
    // renderer's shader pack and stream formats.
    void Precache(GameSystems& systems, AssetScope& assets);
    // Adds the render data's own static models to list (none so far).
    void PrepareStaticAssets(GameSystems& systems, gx::ModelList& list, gx::DrawItemScene& scene);
    // The primitive ring's GPU buffers.
    void InitializeGraphics(Scope& scope, GameSystems& systems, gx::ModelList& vehicleModels);
    void CreateScenes(Scope& scope, GameSystems& systems, gx::ModelList& vehicleModels, gx::ModelList& uiModels);
    // The menu renderer's and the primitive ring's GPU objects; a second
    // call releases nothing.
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
    TrackSectorBarriers* m_trackSectorBarriers = nullptr;
    // The gameplay's track: its models' point ranges place the barriers' values.
    const Track* m_track = nullptr;
    MenuRenderer* m_menuRenderer = nullptr;
    GuiAssetScope* m_guiAssetScope = nullptr;
    // What the script's "GetStartingLine" returned; it lives in the scope the
    // script was given. Null when it gave none.
    StartingLine* m_startLine = nullptr;
    bool m_primitivesInitialised = false;
};

// The HDR UI brightness factor (3.75 until a script sets it). The next
// frame's physics task writes it while this frame's renderer reads it.
float GetHdrUiFactor();
void SetHdrUiFactor(float factor);

}  // namespace tavik

tqTYPE_NAME(tavik::StartingLine, "class tavik::StartingLine");

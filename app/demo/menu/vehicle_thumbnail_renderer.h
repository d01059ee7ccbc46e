#pragma once
// Part pictures for the web shop: with the "thumbgen" option the vehicle
// editor walks the part catalogue one part at a time, renders the part's
// model alone from a camera fitted to its size and writes the picture in
// seven sizes (2048 down to 32 pixels square) as PNG and JPEG under
// "../../cdn/part_img/".
//
// Threads: Update on the game side (the editor's frame update) streams the
// next part's model and hands out a request; Render on the render side (the
// hub's scene update) draws, copies back and writes. They hand over through
// the request and the atomic state word: the game side writes 0 and 1, the
// render side 2, 3 and 4, and each acts only on values the other left.
// index, the streaming group and the pool belong to the game side; the
// textures and the pipe to the render side.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class AssetScope;
class GameRenderPipe;
class Scope;
class StreamingModelPool;
class TextureFactory;
struct RenderConfig;
struct VehiclePartDef;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelGroup;
class PipelineCollection;
}  // namespace gx

// What the game side hands the render side each frame.
struct ThumbnailRequest {
    gx::ModelGroup* group = nullptr;  // only in the frame the part's model is handed out
    u64 itemDefId = 0;                // 0 once every part is done
    u32 bodyPartId = 0;               // CarConfig::BodyPartModel
    u32 cornerPartId = 0;             // CarConfig::CornerPartModel
};

namespace thumbnail {

constexpr u32 kSize = 2048;
constexpr u32 kLevels = 7;  // 2048 .. 32
constexpr u32 kTargetFlags = 0x100041;
constexpr u32 kReadbackFlags = 0x800;
constexpr int kJpegQuality = 88;
constexpr const char* kPathFormat = "../../cdn/part_img/%lld_%d.%s";

// The camera's distance term, vertical field of view (radians) and the
// shadow distance for a bounding sphere of radius r.
struct Fit {
    float m = 0.0f;
    float fovY = 0.0f;
    float shadowDistance = 0.0f;
};
Fit FitSphere(float radius);

// Where the part is looked at from, by its slots.
TVec3<float> ViewDirection(u32 bodyPartId, u32 cornerPartId);

struct Camera {
    TVec4<float> eye;
    Mat4 camera;      // the camera's world, no translation column
    Mat4 view;        // camera x negated
    Mat4 projection;  // depth 1 at distance 1, 0 at 1000
};
Camera Place(const TVec4<float>& centre, const Fit& fit, const TVec3<float>& direction);

// The switches of the pipe "Thumbs": one still picture, so nothing that
// needs earlier frames or blurs them.
RenderConfig PipeSettings();

// The PNG (rows pitch bytes apart) and the JPEG (rows packed) of one size;
// a file that cannot be opened is skipped.
void WriteLevel(s64 itemDefId, const u8* pixels, u32 width, u32 height, u32 rowPitch);

}  // namespace thumbnail

class VehicleThumbnailRenderer {
public:
    enum State : s32 { kLoading = 0, kRequested = 1, kRendered = 2, kCopied = 3, kWritten = 4 };

    // The textures and the constants; pipe, when given, draws into the target.
    VehicleThumbnailRenderer(Scope& scope, gx::GpuDevice& device, s64 startId, GameRenderPipe* pipe);
    // The same with the renderer's own pipe "Thumbs" into the target, in scope.
    VehicleThumbnailRenderer(Scope& scope, gx::GpuDevice& device, s64 startId, const RenderConfig& pipeSettings);
    VehicleThumbnailRenderer(const VehicleThumbnailRenderer&) = delete;
    VehicleThumbnailRenderer& operator=(const VehicleThumbnailRenderer&) = delete;

    // The pipe's shaders and textures join assets' loads.
    void Precache(Scope& scope, AssetScope& assets, TextureFactory* textures);
    // Once the assets have loaded: starts the pipe, waits for it (helping
    // the pool), then its pipelines in scope.
    void InitializeGraphics(Scope& scope);
    // Game side, every frame.
    ThumbnailRequest Update(ArrayView<const VehiclePartDef> parts, StreamingModelPool* pool);
    // Render side, every frame.
    void Render(Scope& frameScope, gx::GpuContext& context, const ThumbnailRequest& request);
    void ReleaseGraphics(gx::GpuDevice& device);

    Ptr<gx::PipelineCollection> pipelines;
    OwnId<TextureId> renderTarget;
    OwnId<TextureId> readback[thumbnail::kLevels];
    OwnId<ConstantBufferId> constants;
    Ptr<GameRenderPipe> pipe;
    s32 index = -1;
    u32 streamingGroup = 0;
    Atomic state{kLoading};
    s64 startId;
    rde::string m_modelName;  // the streaming group's model, named for as long as it loads

private:
    void Draw(Scope& frameScope, gx::GpuContext& context, const ThumbnailRequest& request);
    void WriteFiles(gx::GpuContext& context, u64 itemDefId);
};

}  // namespace tavik

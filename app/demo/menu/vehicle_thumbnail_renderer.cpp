/*
 * Turns catalogue parts into image files through a small state machine that Update and Render
 * advance together. Update picks a part, streams its model and hands the loaded group over once;
 * later Render calls draw it, leave a frame for the copies and write the files. Drawing fits a
 * camera to the largest node sphere, renders one 2048 pixel target, derives the smaller sizes as
 * mips and copies each level into its own readback texture. The index moves on only from kWritten,
 * so a part's pixels stay put until they have been written. InitializeGraphics must come before
 * the first Draw, which otherwise skips the scene pass.
 */
#include "menu/vehicle_thumbnail_renderer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "records/camera_data.h"
#include "render/flat_camera_stages.h"
#include "render/game_render_pipe.h"
#include "render/tonemap_stage.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/math/frustum.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/pipeline.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "vehicle/car_config.h"
#include "vehicle/vehicle_parts.h"

// The encoders come from Debian's stb library (built optimised, as the
// developer GUI links it): seven sizes of every part are written in one run.
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace tavik {

namespace thumbnail {

Fit FitSphere(float radius) {
    // A model without bounds is framed as one of radius 1.
    const float r = radius > 0.0f ? radius : 1.0f;
    Fit fit;
    // 3r is the larger term up to a radius of 2, the quadratic one beyond it. Because m is at
    // least 3r, m - 2r is at least r, which keeps the square root real and the divisor above zero.
    // Radius 1 gives m = 3, an angle of atan(1 / sqrt(3)), or 30 degrees, and a shadow distance of
    // 3.3; radius 4 gives m = 20.
    fit.m = std::fmax(r * (r + 1.0f), 3.0f * r);
    fit.fovY = std::atan(r * std::sqrt(fit.m) / (fit.m * std::sqrt(fit.m - 2.0f * r)));
    fit.shadowDistance = 1.1f * fit.m;
    return fit;
}

// The vector points from the part towards the eye and is not normalised, since Place divides by
// its length. A new case must not return a zero vector.
TVec3<float> ViewDirection(u32 bodyPartId, u32 cornerPartId) {
    TVec3<float> d{1.0f, 1.0f, 1.0f};
    switch (bodyPartId) {
        case CarConfig::Wings:
        case CarConfig::CapBack:
        case CarConfig::Boost:
            d = {-1.0f, 0.5f, -1.0f};
            break;
        case CarConfig::BodyAddonBottom:
        case CarConfig::Kers:
            d = {1.0f, -1.0f, -1.0f};
            break;
        default:
            break;
    }
    // Tested after the switch, so a hub or swingarm slot overrides the direction chosen for the
    // body slot.
    if (cornerPartId == CarConfig::Swingarm || cornerPartId == CarConfig::Hub) d = {-1.0f, 1.0f, -1.0f};
    return d;
}

Camera Place(const TVec4<float>& centre, const Fit& fit, const TVec3<float>& direction) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Puts the eye m + 1 from the centre whatever the length of direction. With m = 3 and
    // direction (1, 1, 1), k is 4 / 1.732 = 2.309, so the eye moves 2.309 along each axis.
    const float k = (fit.m + 1.0f) / length;
    Camera out;
    out.eye = {centre.x + direction.x * k, centre.y + direction.y * k, centre.z + direction.z * k, 1.0f};
    out.camera = LookAtMatrix(out.eye, centre);
    // The w column becomes 0, 0, 0, 1 before InverseRigid reads the matrix, so the view is built
    // from the same values that the caller gets in camera.
    for (u32 row = 0; row < 3; ++row) out.camera.rows[row].w = 0.0f;
    out.camera.rows[3].w = 1.0f;
    // The world to the camera first, then camera x negated.
    out.view = MulMat4(Mat4Scale(TVec3<float>{-1.0f, 1.0f, 1.0f}), InverseRigid(out.camera));
    // The sphere's front lies m + 1 - r from the eye, at least 1 + 2r, so it stays beyond the near
    // distance of 1. From radius 2 up its back lies at (r + 1) squared, which reaches the far
    // distance of 1000 at a radius of about 30.6.
    out.projection = Mat4PerspectiveFov(fit.fovY, 1.0f, 1000.0f, 1.0f);
    return out;
}

RenderConfig PipeSettings() {
    // Switches not assigned below keep the defaults of RenderConfig.
    RenderConfig config;
    config.msaa = 0;
    config.msaahdr = 0;
    config.taa = 0;
    config.motionBlur = 0;
    config.cas = 0;
    return config;
}

namespace {

// Callback for the stb encoders, whose own file functions are compiled out by STBI_WRITE_NO_STDIO.
// They may deliver an image in several pieces, so each call continues at the file's current
// position.
void AppendToFile(void* file, void* data, int size) {
    if (size > 0) fwrite(data, 1, size_t(size), static_cast<FILE*>(file));
}

}  // namespace

void WriteLevel(s64 itemDefId, const u8* pixels, u32 width, u32 height, u32 rowPitch) {
    // Rejects a failed mapping, an empty size and a pitch too short for four bytes per pixel,
    // before a file is created or truncated.
    if (!pixels || width == 0 || height == 0 || rowPitch < width * 4) return;
    char path[160];
    // Item 1204 at width 512 becomes "../../cdn/part_img/1204_512.png". Only the width is in the
    // name, which is enough because the levels are square.
    snprintf(path, sizeof(path), kPathFormat, static_cast<long long>(itemDefId), int(width), "png");
    if (FILE* f = fopen(path, "wb")) {
        // The PNG encoder takes a row stride, so mapped rows go in without a copy.
        stbi_write_png_to_func(&AppendToFile, f, int(width), int(height), 4, pixels, int(rowPitch));
        fclose(f);
    }
    snprintf(path, sizeof(path), kPathFormat, static_cast<long long>(itemDefId), int(width), "jpg");
    // Opened independently of the PNG: if that one could not be created, the JPEG is still
    // attempted.
    FILE* f = fopen(path, "wb");
    if (!f) return;
    // The encoder reads packed rows: a wider pitch is packed first.
    const u8* rows = pixels;
    std::vector<u8> packed;
    // A 32 pixel row holds 128 bytes. If the mapping reports a pitch of 256, row 3 moves from
    // offset 768 to offset 384.
    if (rowPitch != width * 4) {
        packed.resize(size_t(width) * 4 * height);
        for (u32 y = 0; y < height; ++y)
            memcpy(packed.data() + size_t(y) * width * 4, pixels + size_t(y) * rowPitch, size_t(width) * 4);
        rows = packed.data();
    }
    // Four components describe the input layout; the JPEG encoder ignores the alpha byte.
    stbi_write_jpg_to_func(&AppendToFile, f, int(width), int(height), 4, rows, kJpegQuality);
    fclose(f);
}

}  // namespace thumbnail

namespace {

// Builds the id of the group's model m by keeping the layer bits of the group id and putting the
// model index in the model bits.
gx::ModelId GroupModel(const gx::ModelGroup& group, u32 m) {
    return gx::ModelId((group.Id() & gx::kLayerMaskShifted) | (m << gx::kModelShift));
}

}  // namespace

VehicleThumbnailRenderer::VehicleThumbnailRenderer(Scope&, gx::GpuDevice& device, s64 start, GameRenderPipe* renderPipe)
    : pipe(renderPipe), startId(start) {
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    renderTarget = device.CreateTexture(nullptr, {"Thumb", tag}, thumbnail::kTargetFlags, thumbnail::kSize,
                                        thumbnail::kSize, 1, thumbnail::kLevels, gx::TextureFormat::RGBA8);
    // Texture i has the dimensions of mip i of the target, 2048 >> i, ending at 2048 >> 6 = 32.
    // Draw relies on this match when it copies level by level.
    for (u32 i = 0; i < thumbnail::kLevels; ++i)
        readback[i] = device.CreateTexture(nullptr, {"Thumb", tag}, thumbnail::kReadbackFlags, thumbnail::kSize >> i,
                                           thumbnail::kSize >> i, 1, 1, gx::TextureFormat::RGBA8);
    constants = device.CreateConstantBuffer({"Thumb", tag}, nullptr, sizeof(CameraConstants), 0);
}

// Delegates with a null pipe first, so that the target and the constant buffer exist before the
// pipe is built on their ids.
VehicleThumbnailRenderer::VehicleThumbnailRenderer(Scope& scope, gx::GpuDevice& device, s64 start,
                                                   const RenderConfig& pipeSettings)
    : VehicleThumbnailRenderer(scope, device, start, nullptr) {
    const TextureId target = renderTarget.Get();
    pipe = scope.New<GameRenderPipe>(scope, "Thumbs", device, pipeSettings, nullptr,
                                     ArrayView<const TextureId>(&target, 1), nullptr, constants.Get(), 1u, 1u);
}

void VehicleThumbnailRenderer::Precache(Scope& scope, AssetScope& assets, TextureFactory* textures) {
    if (pipe) pipe->Precache(scope, *pipe->m_device, assets, textures);
}

void VehicleThumbnailRenderer::InitializeGraphics(Scope& scope) {
    if (!pipe) return;
    // A pipe that already has its init scope is not initialised again, and its tonemap settings
    // are then left as they are.
    if (!pipe->m_initScope) {
        // The pipe's shaders are resolved from the loaded pack here.
        pipe->Init(scope);
        if (TonemapStage* tonemap = pipe->m_tonemap) {
            // A part on its own: no darkened corners, its own colours.
            TonemapParams params;
            params.doVignette = false;
            params.doSaturation = false;
            tonemap->m_params = params;
        }
    }
    {
        tqPROFILE_ZONE("Yield");
        // Blocks the calling thread until the pipe reports ready, because the collection below is
        // built from that pipe.
        BusyWait<0> wait(GetCurrentThreadInfo());
        while (!pipe->IsReady()) wait.Wait();
    }
    gx::Pipeline* const pipeline = pipe.Get();
    pipelines = scope.New<gx::PipelineCollection>(scope, pipeline);
}

ThumbnailRequest VehicleThumbnailRenderer::Update(ArrayView<const VehiclePartDef> parts, StreamingModelPool* pool) {
    ThumbnailRequest request;
    const s32 count = s32(parts.Size());
    // Entered on the first call and after the render side has written a part. Past the last part
    // the state stays kLoading with no streaming group, so nothing more is handed out.
    if (index < 0 || state == kWritten) {
        state = kLoading;
        if (index < 0 && startId > 1 && count > 0) {
            // An unknown start id leaves the index at 0, so the walk begins with the first part. A
            // start id of 1 or less skips the search and gets there through the increment from -1.
            index = 0;
            for (s32 i = 0; i < count; ++i)
                if (s64(parts[u32(i)].m_itemDefId) == startId) {
                    index = i;
                    break;
                }
        } else {
            ++index;
        }
        // The previous model can go now: the render side last used it in Draw, before the state
        // reached kWritten.
        if (streamingGroup && pool) pool->Release(StreamingModelId(streamingGroup));
        streamingGroup = 0;
        if (index < count && pool) {
            const StreamingModelId id = pool->Open("VehicleThumbnailRenderer", 1, 0);
            if (StreamingModelGroup* group = id.IsValid() ? (*pool)[id] : nullptr) {
                streamingGroup = id.Value();
                const char* model = parts[u32(index)].m_modelAsset;
                m_modelName = model ? model : "";
                m_modelName.append(".lua.mdl");
                group->Request(AssetName(m_modelName.c_str()));
                group->Close();
            }
        }
    }
    // Polled each frame until the group exists. Moving to kRequested in the same call makes this
    // the only request that carries the group pointer.
    if (streamingGroup && pool && state == kLoading) {
        StreamingModelGroup* group = (*pool)[StreamingModelId(streamingGroup)];
        if (gx::ModelGroup* models = group ? group->Group() : nullptr) {
            const VehiclePartDef& part = parts[u32(index)];
            request.group = models;
            request.bodyPartId = u32(part.m_bodyPartId);
            request.cornerPartId = u32(part.m_cornerPartId);
            state = kRequested;
        }
    }
    // Filled on every call, not just at hand-over, because WriteFiles takes the id from a later
    // frame's request. The index has not moved by then, so it still names the drawn part.
    request.itemDefId = index < count ? parts[u32(index)].m_itemDefId : 0;
    return request;
}

void VehicleThumbnailRenderer::Draw(Scope& frameScope, gx::GpuContext& context, const ThumbnailRequest& request) {
    gx::ModelGroup& group = *request.group;
    if (pipe) pipe->PrepareFrame();
    // Hierarchies are flushed and uploaded before the bounds are read and the scene layer is
    // collected.
    for (u32 m = 0; m < group.NumModels(); ++m) group.FlushModelHierarchy(GroupModel(group, m));
    group.UploadData(context, 0);

    // The largest node sphere; a later one replaces it only when strictly larger.
    TVec4<float> sphere{0.0f, 0.0f, 0.0f, 0.0f};
    for (u32 m = 0; m < group.NumModels(); ++m) {
        const gx::ModelId model = GroupModel(group, m);
        const u32 nodes = group.NodeCount(model);
        for (u32 n = 0; n < nodes; ++n) {
            TVec4<float> s;
            // Spheres are not merged: with radii 0.4, 0.9 and 0.9 the second one sets both centre
            // and radius. If no node has bounds, the centre stays at the origin and FitSphere
            // substitutes radius 1.
            if (group.GetNodeBounds(group.NodeAt(model, n), s) && s.w > sphere.w) sphere = s;
        }
    }
    const thumbnail::Fit fit = thumbnail::FitSphere(sphere.w);
    if (pipe) pipe->m_cascades.maxDistance = fit.shadowDistance;
    const thumbnail::Camera placed = thumbnail::Place(
        {sphere.x, sphere.y, sphere.z, 1.0f}, fit, thumbnail::ViewDirection(request.bodyPartId, request.cornerPartId));
    CameraData camera;
    // Must precede the scene collection, which takes its view mask from camera.
    CameraData::Setup(camera, placed.camera, placed.view, placed.projection, 1.0f, 1000.0f, 1.0f, 0.0f, fit.fovY, 1.0f,
                      TVec4<float>{}, nullptr);

    // Without a ready pipe and its collection the scene pass is left out, but the mips and copies
    // below still run and the state still advances.
    if (pipe && pipe->IsReady() && pipelines) {
        TVec4<float> planes[6];
        ExtractFrustumPlanes(planes, MulMat4(placed.projection, placed.view));
        const gx::FrustumSet frustra{1, ArrayView<const TVec4<float>>(planes, 6)};
        const gx::SceneCamera sceneCamera{0u, 0u, fit.fovY, camera.viewMask};
        gx::SceneQueues* queues = gx::CollectSceneLayer(frameScope, group, *pipelines,
                                                        ArrayView<const gx::SceneCamera>(&sceneCamera, 1), frustra);
        FlatCameraStages* stages = frameScope.New<FlatCameraStages>();
        // With no queues the stage lists stay as constructed, and the pipe still renders its
        // frame.
        if (queues) gx::MapStageDrawLists(stages->stages, queues->cameras[0]);
        CameraConstants data;
        pipe->BuildCameraConstants(data, thumbnail::kSize, thumbnail::kSize, placed.view, placed.projection,
                                   placed.view, placed.projection, 1.0f, 1000.0f, 0.0, nullptr, 0);
        context.Update(constants.Get(), &data, sizeof(data));
        pipe->Render(frameScope, nullptr, ViewOptions(), ViewHud(), ArrayView<const FlatCameraStages>(stages, 1),
                     camera, 0, 0.0f, 0.0, false, nullptr, nullptr, true);
    }
    // Has to follow the render and precede the copies, since levels 1 to 6 are computed from level
    // 0.
    context.GenerateMips(renderTarget.Get());
    for (u32 i = 0; i < thumbnail::kLevels; ++i)
        context.Copy(ResourceId(readback[i].Get()), ResourceId(renderTarget.Get()), i);
}

void VehicleThumbnailRenderer::WriteFiles(gx::GpuContext& context, u64 itemDefId) {
    for (u32 i = 0; i < thumbnail::kLevels; ++i) {
        const TextureId id = readback[i].Get();
        // An invalid texture costs only its own size; the remaining levels are still written.
        if (!tqVerifyMsg(id.IsValid(), "id != TextureId(0)")) continue;
        gx::ResourceLock lock;
        void* data = nullptr;
        u32 width = 0, height = 0, pitch = 0;
        // Dimensions and pitch come from the mapping, not from kSize, and the pixels are used only
        // until Unmap.
        context.Map(lock, id, &data, &width, &height, &pitch);
        thumbnail::WriteLevel(s64(itemDefId), static_cast<const u8*>(data), width, height, pitch);
        context.Unmap(lock, id);
    }
}

// Performs at most one step per call, so a part needs three calls: draw, wait, write. In
// kRequested a request without a group leaves the state unchanged.
void VehicleThumbnailRenderer::Render(Scope& frameScope, gx::GpuContext& context, const ThumbnailRequest& request) {
    switch (s32(state)) {
        case kRequested:
            if (!request.group) return;
            Draw(frameScope, context, request);
            state = kRendered;
            return;
        case kRendered:
            // One frame for the copies to finish.
            state = kCopied;
            return;
        case kCopied:
            WriteFiles(context, request.itemDefId);
            state = kWritten;
            return;
        default:
            return;
    }
}

void VehicleThumbnailRenderer::ReleaseGraphics(gx::GpuDevice& device) {
    for (OwnId<TextureId>& texture : readback) {
        // Each handle is cleared before its resource is released, so a repeated call finds invalid
        // ids and does not release them twice.
        const TextureId id = texture.Get();
        texture = TextureId();
        if (id.IsValid()) device.ReleaseTexture(id);
    }
    const TextureId target = renderTarget.Get();
    renderTarget = TextureId();
    if (target.IsValid()) device.ReleaseTexture(target);
    const ConstantBufferId cb = constants.Get();
    constants = ConstantBufferId();
    if (cb.IsValid()) device.ReleaseConstantBuffer(cb);
    if (pipe) pipe->ReleaseGpuResources(device);
}

}  // namespace tavik

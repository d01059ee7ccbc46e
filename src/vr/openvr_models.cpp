/*
 * Turns the runtime's controller meshes and images into GPU resources and writes their transforms.
 * UpdateModels polls the pending textures and passes each hand's model name to Load, which is
 * called again frame after frame until the asynchronous load ends. Upload then builds the buffers
 * and the state group and gives the mesh back to the runtime. Textures sit in a cache shared by
 * both hands, and a placeholder is later replaced under the same id. GetVrModels hands out what
 * has been uploaded so far. Dispose must run before the destructors, which assert that no runtime
 * data or cache entry is left.
 */
#include "vr/openvr_models.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/state_group.h"
#include "vr/openvr_device.h"

namespace tavik {

namespace {

constexpr u32 kPlaceholderFlags = gx::TextureFlags::Recyclable | gx::TextureFlags::GpuRead;
constexpr u32 kGeometryUsage = gx::UsageFlags::GpuRead | gx::UsageFlags::Recyclable;  // 36
constexpr u32 kConstantUsage = 196;  // GPU read, written every frame
// A runtime that never finishes a load must not hold disposal forever.
constexpr u32 kDisposePolls = 1000;

// The runtime's z points out of the controller's face; ours into it.
Mat4 FlipXZ() { return Mat4({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}); }

// Takes the pointer out before clearing the owner, then returns the memory with AlignedFree. An
// empty group is left alone.
void FreeStateGroup(Owner<gx::StateGroup>& group) {
    gx::StateGroup* p = group.Get();
    group = nullptr;
    if (p) AlignedFree(p);
}

}  // namespace

// Transposes the runtime's three rows of four, made for column vectors, into four rows for row
// vectors. The translation in m[0][3], m[1][3] and m[2][3] ends up in rows[3], and the implied
// last row 0 0 0 1 becomes the last column.
Mat4 OpenVrRowForm(const vr::HmdMatrix34_t& m) {
    Mat4 r;
    for (u32 i = 0; i < 4; ++i) r.rows[i] = {m.m[0][i], m.m[1][i], m.m[2][i], i == 3 ? 1.0f : 0.0f};
    return r;
}

OpenVrTextureCache::~OpenVrTextureCache() { tqAssertMsg(m_items.empty(), "textures.empty()"); }

TextureId OpenVrTextureCache::Get(gx::GpuDevice& device, vr::IVRRenderModels& models, vr::TextureID_t id) {
    // Two controllers with the same texture share one entry, so it is loaded and released once.
    for (Item* item : m_items)
        if (item->id == id) return item->gxId;
    // Sixteen texels of opaque grey for the 4 by 4 placeholder, shown until the real image
    // arrives.
    u32 grey[16];
    for (u32& texel : grey) texel = 0xff808080u;
    Item* item = new Item;
    item->id = id;
    item->gxId = device.CreateTexture(nullptr, {"OpenVR T"}, kPlaceholderFlags, 4, 4, 1, 1, gx::TextureFormat::RGBA8,
                                      grey);
    item->loading = true;
    m_items.push_back(item);
    // Polled at once, so an image the runtime already has replaces the grey before the id is
    // returned. Either way the id can go into a state group now.
    PollLoading(device, models, *item);
    return item->gxId;
}

void OpenVrTextureCache::PollLoading(gx::GpuDevice& device, vr::IVRRenderModels& models, Item& item) {
    const vr::EVRRenderModelError r = models.LoadTexture_Async(item.id, &item.map);
    // Any result but Loading ends the polling, so after an error the placeholder stays for good.
    item.loading = r == vr::VRRenderModelError_Loading;
    if (r != vr::VRRenderModelError_None || !item.map) return;
    const vr::RenderModel_TextureMap_t& map = *item.map;
    // Passing item.gxId as the last argument puts the image under the existing id, and state
    // groups built with the placeholder need no change. An empty map is not uploaded but is still
    // freed below.
    if (tqVerifyMsg(item.gxId != TextureId(0), "item.gxId != TextureId(0)") && map.rubTextureMapData && map.unWidth &&
        map.unHeight)
        device.CreateTexture(nullptr, {"OpenVR T"}, gx::TextureFlags::GpuRead, map.unWidth, map.unHeight, 1, 1,
                             gx::TextureFormat::RGBA8, map.rubTextureMapData, item.gxId);
    models.FreeTexture(item.map);
    item.map = nullptr;
}

void OpenVrTextureCache::PollAll(gx::GpuDevice& device, vr::IVRRenderModels& models) {
    for (Item* item : m_items)
        if (item->loading) PollLoading(device, models, *item);
}

void OpenVrTextureCache::Dispose(gx::GpuDevice& device, vr::IVRRenderModels* models) {
    for (Item* item : m_items) {
        // A load still pending is polled to its end so that its map can be freed, up to
        // kDisposePolls times. Without a runtime interface there is nothing to poll or free.
        for (u32 n = 0; models && item->loading && n < kDisposePolls; ++n) {
            tqAssertMsg(false, "false");
            item->loading = models->LoadTexture_Async(item->id, &item->map) == vr::VRRenderModelError_Loading;
        }
        if (models && item->map) models->FreeTexture(item->map);
        item->loading = false;
        if (item->gxId.IsValid()) device.ReleaseTexture(item->gxId);
        delete item;
    }
    m_items.clear();
}

OpenVrRenderModel::~OpenVrRenderModel() { tqAssertMsg(!m_model, "!m_model"); }

void OpenVrRenderModel::Load(gx::GpuDevice& device, vr::IVRRenderModels& models, OpenVrTextureCache& textures,
                             const char* name) {
    if (!name) return;
    // A new name waits while a load is pending, because the runtime has to be asked again with the
    // name the load began with. UpdateModels passes the name every frame, so the change is picked
    // up once that load has ended.
    if (strcmp(name, m_name.c_str()) != 0 && !m_loading) {
        FreeRenderModel(&models);
        m_name = rde::string(name);
        m_loading = true;
    }
    // The current model has been uploaded or has failed. A failed name stays in m_name, so it is
    // not tried again until the name changes.
    if (!m_loading) return;
    const vr::EVRRenderModelError r = models.LoadRenderModel_Async(m_name.c_str(), &m_model);
    m_loading = r == vr::VRRenderModelError_Loading;
    // After an error the buffers and state group of the previous model remain, and it goes on
    // being drawn.
    if (r != vr::VRRenderModelError_None || !m_model) return;
    Upload(device, models, textures);
}

void OpenVrRenderModel::Upload(gx::GpuDevice& device, vr::IVRRenderModels& models, OpenVrTextureCache& textures) {
    const vr::RenderModel_t& model = *m_model;
    const TextureId diffuse = textures.Get(device, models, model.diffuseTextureId);
    // A new model reuses the buffers' ids, so draws built on them stay valid.
    const BufferId oldVb = m_vertexBuffer, oldIb = m_indexBuffer;
    m_vertexBuffer = BufferId();
    m_indexBuffer = BufferId();
    m_vertexBuffer = device.CreateBuffer({"OpenVR V"}, model.rVertexData, model.unVertexCount * kVertexSize,
                                         gx::BufferBindFlags::VertexBuffer, kGeometryUsage, nullptr, false, oldVb);
    // Three 16-bit indices per triangle make 6 bytes, so 100 triangles need 600.
    m_indexBuffer = device.CreateBuffer({"OpenVR I"}, model.rIndexData, model.unTriangleCount * 6,
                                        gx::BufferBindFlags::IndexBuffer16, kGeometryUsage, nullptr, false, oldIb);
    // Made once and kept across models, since its size does not depend on the mesh.
    if (!m_constantBuffer.Get().IsValid())
        m_constantBuffer = device.CreateConstantBuffer({"OpenVR C"}, nullptr, sizeof(gx::CB_Object), kConstantUsage);
    m_draw = {};
    // Counts triangles, not indices.
    m_draw.count = s32(model.unTriangleCount);
    m_draw.type = gx::DrawType::Indexed;

    // The group refers to the buffers, the stream layout and the texture, so a new model needs a
    // new one.
    FreeStateGroup(m_stateGroup);
    gx::StateGroupWriter writer;
    writer.Begin(device, nullptr);
    gx::VertexStreamsDesc streams;
    // Position, normal and texture coordinates as floats, the layout of the runtime's vertices.
    // They are uploaded unconverted, so this format and kVertexSize must both match them.
    streams.streamFormat = device.FindStreamFormat(Fnv32a("Pos3fNrm3fTex2f"));
    streams.buffers[0] = m_vertexBuffer.Get().Value();
    streams.strides[0] = u8(kVertexSize);
    streams.numBuffers = 1;
    streams.indexBuffer = m_indexBuffer.Get().Value();
    writer.SetVertices(streams);
    writer.SetResourceList(0, diffuse);
    // The same buffer that Update fills, so a moved controller needs no new state group.
    writer.SetConstantBuffer(gx::kNodeConstantBufferSlot, m_constantBuffer.Get());
    m_stateGroup = writer.End();
    // The GPU holds its copy now.
    FreeRenderModel(&models);
}

void OpenVrRenderModel::Update(gx::DmaContext& context, const vr::HmdMatrix34_t& pose, const Mat4& frame) {
    // The constant buffer is created by the first Upload; until then there is nothing to write to.
    if (!m_constantBuffer.Get().IsValid()) return;
    // Row-vector products: the left factor applies first.
    const Mat4 model = MulMat4(frame, MulMat4(FlipXZ(), OpenVrRowForm(pose)));
    gx::CB_Object constants{};
    constants.SetWorld(model, false);
    context.Update(m_constantBuffer.Get(), &constants, sizeof(constants));
}

void OpenVrRenderModel::FreeRenderModel(vr::IVRRenderModels* models) {
    // A pending load may still deliver a model through m_model, so callers finish it or clear the
    // flag first.
    tqAssertMsg(!m_loading, "!m_loading");
    // Without a runtime interface the pointer is just dropped.
    if (models && m_model) models->FreeRenderModel(m_model);
    m_model = nullptr;
}

void OpenVrRenderModel::Dispose(gx::GpuDevice& device, vr::IVRRenderModels* models) {
    for (u32 n = 0; models && m_loading && n < kDisposePolls; ++n) {
        tqAssertMsg(false, "false");
        m_loading = models->LoadRenderModel_Async(m_name.c_str(), &m_model) == vr::VRRenderModelError_Loading;
    }
    // The loop can stop with the flag still set, after its last poll or when models is null, and
    // FreeRenderModel asserts that it is clear.
    m_loading = false;
    FreeRenderModel(models);
    // The ids are copied and the members emptied before the release, so a second call finds
    // invalid ids and releases nothing twice.
    const BufferId vb = m_vertexBuffer, ib = m_indexBuffer;
    const ConstantBufferId cb = m_constantBuffer;
    m_vertexBuffer = BufferId();
    m_indexBuffer = BufferId();
    m_constantBuffer = ConstantBufferId();
    if (vb.IsValid()) device.ReleaseBuffer(vb);
    if (ib.IsValid()) device.ReleaseBuffer(ib);
    if (cb.IsValid()) device.ReleaseConstantBuffer(cb);
    FreeStateGroup(m_stateGroup);
}

}  // namespace tavik

namespace tavik {

void OpenVrDeviceImpl::UpdateModels(gx::GpuDevice& device, vr::TrackedDeviceIndex_t left,
                                    vr::TrackedDeviceIndex_t right) {
    if (!g_vrHandsEnabled || !m_renderModels) return;
    // Goes before the models, so images that have finished loading are in place for this frame.
    m_textures.PollAll(device, *m_renderModels);
    const vr::TrackedDeviceIndex_t hands[2] = {left, right};
    for (u32 hand = 0; hand < 2; ++hand) {
        // A deliberately tiny buffer: a real name normally fails with BufferTooSmall, and the call
        // then returns the length to allocate. Any other error, such as that of a missing hand,
        // leaves the hand's model as it was.
        char shortName[2] = {};
        vr::ETrackedPropertyError error = vr::TrackedProp_Success;
        const u32 length = m_system->GetStringTrackedDeviceProperty(hands[hand], vr::Prop_RenderModelName_String,
                                                                    shortName, sizeof(shortName), &error);
        if (error == vr::TrackedProp_Success) {
            m_models[hand].Load(device, *m_renderModels, m_textures, shortName);
        } else if (error == vr::TrackedProp_BufferTooSmall && length > sizeof(shortName) && length <= 4096) {
            // The temporary scope holds 4096 bytes, the same bound the length was just tested
            // against.
            LocalScope<4096> scope("OpenVR model name");
            char* name = static_cast<char*>(scope->Alloc(length, 1));
            // The length from the first call includes the terminating zero, so the name fits
            // exactly. The error is tested again, as the device may have gone between the two
            // calls.
            m_system->GetStringTrackedDeviceProperty(hands[hand], vr::Prop_RenderModelName_String, name, length, &error);
            if (error == vr::TrackedProp_Success) m_models[hand].Load(device, *m_renderModels, m_textures, name);
        }
    }
}

void OpenVrDeviceImpl::GetVrModels(gx::DmaContext& context, const Mat4& frame, const VrModel** left,
                                   const VrModel** right) {
    *left = *right = nullptr;
    // Both outputs are already null here, so callers see no model while the hands are switched
    // off.
    if (!g_vrHandsEnabled) return;
    const vr::TrackedDeviceIndex_t hands[2] = {
        m_system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand),
        m_system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand)};
    const VrModel** out[2] = {left, right};
    for (u32 hand = 0; hand < 2; ++hand) {
        OpenVrRenderModel& model = m_models[hand];
        // Copied at every call, because an upload may have replaced the draw or the state group
        // since the last one. The pointers handed out aim at m_vrModels, so they live as long as
        // the device and their contents change with the next call.
        m_vrModels[hand].draw = model.m_draw;
        m_vrModels[hand].stateGroup = model.m_stateGroup.Get();
        // A missing hand has an index beyond the table; 0 keeps the read of m_poses within bounds.
        const u32 index = hands[hand] < vr::k_unMaxTrackedDeviceCount ? hands[hand] : 0;
        model.Update(context, m_poses[index].mDeviceToAbsoluteTracking, frame);
        if (model.m_stateGroup) *out[hand] = &m_vrModels[hand];
    }
}

}  // namespace tavik

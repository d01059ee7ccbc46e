#pragma once
// OpenVR's controller render models: the runtime loads models and their
// textures asynchronously; each model is uploaded once into GPU buffers with
// a state group, its texture shown as a grey placeholder until the image
// arrives. Render task only; the device disposes of both before it goes.
#include "openvr/openvr.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

namespace gx {
class DmaContext;
class GpuDevice;
struct StateGroup;
}  // namespace gx

class OpenVrTextureCache {
public:
    struct Item {
        vr::TextureID_t id = 0;
        TextureId gxId;
        vr::RenderModel_TextureMap_t* map = nullptr;  // the runtime's, while pending
        bool loading = false;
    };

    OpenVrTextureCache() = default;
    ~OpenVrTextureCache();
    OpenVrTextureCache(const OpenVrTextureCache&) = delete;
    OpenVrTextureCache& operator=(const OpenVrTextureCache&) = delete;

    // The engine texture of a runtime texture: a placeholder until it loads.
    TextureId Get(gx::GpuDevice& device, vr::IVRRenderModels& models, vr::TextureID_t id);
    void PollLoading(gx::GpuDevice& device, vr::IVRRenderModels& models, Item& item);
    // Every item still loading.
    void PollAll(gx::GpuDevice& device, vr::IVRRenderModels& models);
    void Dispose(gx::GpuDevice& device, vr::IVRRenderModels* models);

    rde::vector<Item*> m_items{rde::allocator("DEFAULT")};
};

class OpenVrRenderModel {
public:
    static constexpr u32 kVertexSize = 32;  // position, normal, texture coordinate

    OpenVrRenderModel() = default;
    ~OpenVrRenderModel();
    OpenVrRenderModel(const OpenVrRenderModel&) = delete;
    OpenVrRenderModel& operator=(const OpenVrRenderModel&) = delete;

    // Loads the named model (a new name waits for a running load) and
    // uploads it once it arrives.
    void Load(gx::GpuDevice& device, vr::IVRRenderModels& models, OpenVrTextureCache& textures, const char* name);
    // pose · S · frame into the constant block.
    void Update(gx::DmaContext& context, const vr::HmdMatrix34_t& pose, const Mat4& frame);
    void FreeRenderModel(vr::IVRRenderModels* models);
    void Dispose(gx::GpuDevice& device, vr::IVRRenderModels* models);

    gx::DrawDesc m_draw;
    Owner<gx::StateGroup> m_stateGroup;
    OwnId<BufferId> m_vertexBuffer;
    OwnId<BufferId> m_indexBuffer;
    OwnId<ConstantBufferId> m_constantBuffer;
    rde::string m_name;
    bool m_loading = false;
    vr::RenderModel_t* m_model = nullptr;

private:
    void Upload(gx::GpuDevice& device, vr::IVRRenderModels& models, OpenVrTextureCache& textures);
};

// Row-vector form of the runtime's 3×4 matrix (its transpose, with the
// fourth column (0, 0, 0, 1)).
Mat4 OpenVrRowForm(const vr::HmdMatrix34_t& m);

}  // namespace tavik

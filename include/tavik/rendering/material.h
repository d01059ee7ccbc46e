#pragma once
// A drawable material instance: a shader technique, the state group its
// material pack built for it, and its own copies of the technique constant
// buffers and resource lists whose values it changes. A name is looked up
// once; the handle it gives is written through inside an edit:
//
//   handle = FindConstant(device, "diffuse")          // once
//   BeginEdit(ctx); SetFloat4(handle, ...); EndEdit(ctx)  // per frame
//   WriteState(writer)  // binds the own copies over the pack's
//   DisposeGraphics(device)  // before destruction
//
// A handle is member | slot << 16 (member: the variable or texture index in
// its buffer or list); -1 is "not found".
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/rendering/constant_buffer.h"
#include "tavik/rendering/resource_list.h"

namespace tavik {

namespace gx {
struct StateGroup;
class StateGroupWriter;
}  // namespace gx

class Material {
public:
    // state: the pack's group for this material; may be null. A null name is
    // the empty name.
    Material(const char* name, const gx::ShaderPackAsset& pack, const gx::Technique& technique,
             const gx::StateGroup* state);
    // Call DisposeGraphics first; what is left is freed without releasing
    // its GPU ids (reported).
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    const char* Name() const { return m_name.c_str(); }

    // The handle of a technique constant; -1 when the technique has none of
    // that name. The first constant found in a buffer makes the material's
    // copy of it, starting from what the state group binds at its slot
    // (else the technique's default contents).
    s32 FindConstant(gx::GpuDevice& device, const char* name);
    // The same for a technique texture and the material's resource lists.
    s32 FindResource(gx::GpuDevice& device, const char* name);
    static s32 Combine(s32 member, s32 slot);

    // One edit at a time, on one context. A buffer or list is opened on its
    // first write in the edit and closed by EndEdit.
    void BeginEdit(gx::GpuContext& ctx);
    void SetFloats(s32 handle, const float* data, u32 count);
    void SetFloat(s32 handle, float x) { SetFloats(handle, &x, 1); }
    void SetFloat2(s32 handle, float x, float y) {
        const float v[2] = {x, y};
        SetFloats(handle, v, 2);
    }
    void SetFloat3(s32 handle, float x, float y, float z) {
        const float v[3] = {x, y, z};
        SetFloats(handle, v, 3);
    }
    void SetFloat4(s32 handle, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        SetFloats(handle, v, 4);
    }
    void SetResource(s32 handle, TextureId id);
    // False, after the report and with nothing ended, when ctx is not the
    // context of an edit in progress.
    bool EndEdit(gx::GpuContext& ctx);
    bool IsEditing() const { return m_ctx != nullptr; }

    // Binds the own constant buffers, then the own resource lists, by slot.
    void WriteState(gx::StateGroupWriter& writer) const;

    // Releases and frees the own buffers and lists.
    void DisposeGraphics(gx::GpuDevice& device);

    const gx::ShaderPackAsset& Pack() const { return m_pack; }
    const gx::Technique& GetTechnique() const { return *m_technique; }
    const gx::StateGroup* State() const { return m_state; }
    // The own copies, in creation order.
    ArrayView<ConstantBuffer* const> ConstantBuffers() const { return {m_buffers.data(), m_buffers.size()}; }
    ArrayView<ResourceList* const> ResourceLists() const { return {m_resLists.data(), m_resLists.size()}; }

private:
    ConstantBuffer* OwnBuffer(u32 slotValue) const;
    ResourceList* OwnList(u32 slot) const;

    rde::vector<ConstantBuffer*> m_buffers;
    rde::vector<ResourceList*> m_resLists;
    gx::ShaderPackAsset m_pack;
    const gx::Technique* m_technique;
    const gx::StateGroup* m_state;
    gx::GpuContext* m_ctx = nullptr;
    u32 m_editedBuffers = 0;  // bit 1 << (slot % 32): opened in this edit
    u32 m_editedLists = 0;
    rde::string m_name;
};

}  // namespace tavik

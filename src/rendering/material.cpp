// Materials: lookups that create the own buffer and list copies, edits,
// state writing and disposal.
#include "tavik/rendering/material.h"

#include "tavik/core/hash.h"
#include "tavik/gx/state_group.h"

namespace tavik {

using namespace gx;

// The technique and state are kept as pointers, so both must outlive the material: FindConstant
// and FindResource read them later.
Material::Material(const char* name, const ShaderPackAsset& pack, const Technique& technique, const StateGroup* state)
    : m_pack(pack), m_technique(&technique), m_state(state), m_name(name ? name : "") {}

Material::~Material() {
    tqAssertMsg(!m_ctx, "Destructed mid edit?");
    tqAssertMsg(m_buffers.empty() && m_resLists.empty(),
                "Must call `Material::DisposeGraphics` before being destructed");
    // Their id guards report the ids that were never released.
    for (ConstantBuffer* cb : m_buffers) delete cb;
    for (ResourceList* rl : m_resLists) delete rl;
}

// Packs the member index in the low 16 bits and the slot in the high 16: member 3 in slot 2 gives
// 0x00020003. The setters split it again with & 0xFFFF and >> 16; -1 marks a failed lookup.
s32 Material::Combine(s32 member, s32 slot) {
    // A wider value would name another member or slot.
    if (!tqVerifyMsg(member >= 0 && slot >= 0 && member < 0xFFFF && slot < 0xFFFF,
                     "member >= 0 && slot >= 0 && member < 0xFFFF && slot < 0xFFFF"))
        return -1;
    return s32(u32(member) | u32(slot) << 16);
}

ConstantBuffer* Material::OwnBuffer(u32 slotValue) const {
    for (ConstantBuffer* cb : m_buffers)
        if (cb->SlotValue() == slotValue) return cb;
    return nullptr;
}

ResourceList* Material::OwnList(u32 slot) const {
    for (ResourceList* rl : m_resLists)
        if (rl->Slot() == slot) return rl;
    return nullptr;
}

// Besides finding the handle, the first lookup in a cbuffer creates the material's own copy of it.
// Lookups must therefore come before the edits and the WriteState that are to include that slot.
s32 Material::FindConstant(GpuDevice& device, const char* name) {
    if (!tqVerifyMsg(name, "name")) return -1;
    const Technique::Variable var = m_technique->FindVariable(name, Fnv32a(name));
    tqAssertMsg(!!var.cbuffer == !!var.variable, "!!var.cbuffer == !!var.variable");
    if (!var.cbuffer || !var.variable) return -1;

    const VariableInfo* begin = var.cbuffer->variables.Get()->Items();
    const VariableInfo* end = begin + var.cbuffer->NumVariables();
    if (!tqVerifyMsg(var.variable >= begin && var.variable < end, "info >= begin && info < self.variables->End()"))
        return -1;
    const s32 index = s32(var.variable - begin);

    const u16 slot = var.cbuffer->slot;
    ConstantBuffer* cb = OwnBuffer(slot);
    if (!cb) {
        // The source is the buffer that m_state binds at this slot; without a state, id 0 is
        // passed.
        const u16 source = m_state ? GetCBuffer(*m_state, slot) : 0;
        cb = new ConstantBuffer(device, m_pack, *var.cbuffer, true, ConstantBufferId(source), {});
        m_buffers.push_back(cb);
    }
    // The handle's index is computed from the reflection data but used on cb, so both must number
    // the members alike.
    tqAssertMsg(index == cb->FindMember(name), "index == cb->FindMember(name)");
    return Combine(index, slot);
}

s32 Material::FindResource(GpuDevice& device, const char* name) {
    if (!tqVerifyMsg(name, "name")) return -1;
    const Technique::Texture var = m_technique->FindTexture(name, Fnv32a(name));
    tqAssertMsg(!!var.resList == !!var.texture, "!!var.list == !!var.texture");
    if (!var.resList || !var.texture) return -1;

    const TexSlot* begin = var.resList->textures.Get();
    const TexSlot* end = begin + var.resList->numTextures;
    if (!tqVerifyMsg(var.texture >= begin && var.texture < end, "find >= begin && find < end")) return -1;
    const s32 index = s32(var.texture - begin);

    const u8 slot = var.resList->slot;
    ResourceList* rl = OwnList(slot);
    if (!rl) {
        const u16 source = m_state ? GetResList(*m_state, slot) : 0;
        rl = new ResourceList(device, *var.resList, ResourceListId(source));
        m_resLists.push_back(rl);
    }
    tqAssertMsg(index == rl->FindMember(name), "index == cb->FindMember(name)");
    return Combine(index, slot);
}

void Material::BeginEdit(GpuContext& ctx) {
    // The edit in progress stays intact, so it can still be ended.
    if (!tqVerifyMsg(!m_ctx, "!m_ctx")) return;
    // Just notes the context: a buffer or list is opened by the first write to it, so an edit
    // bracket without writes opens nothing.
    m_ctx = &ctx;
    m_editedBuffers = 0;
    m_editedLists = 0;
}

void Material::SetFloats(s32 handle, const float* data, u32 count) {
    if (!tqVerifyMsg(handle >= 0, "data >= 0")) return;
    // No context to map on.
    if (!tqVerifyMsg(m_ctx, "Not inside a BeginEdit/EndEdit pair?")) return;
    const u32 slot = u32(handle) >> 16;
    ConstantBuffer* cb = OwnBuffer(slot);
    if (!tqVerifyMsg(cb, "cb")) return;
    // The mask gives slots below 32 a bit each: slot 3 sets 8. The bit makes cb->BeginEdit run
    // once however many constants are set, and tells EndEdit what to close.
    const u32 bit = 1u << (slot % 32);
    if (!(m_editedBuffers & bit)) {
        m_editedBuffers |= bit;
        cb->BeginEdit(*m_ctx);
    }
    cb->SetFloats(handle & 0xFFFF, data, count);
}

void Material::SetResource(s32 handle, TextureId id) {
    if (!tqVerifyMsg(handle >= 0, "data >= 0")) return;
    if (!tqVerifyMsg(m_ctx, "Not inside a BeginEdit/EndEdit pair?")) return;
    const u32 slot = u32(handle) >> 16;
    ResourceList* rl = OwnList(slot);
    if (!tqVerifyMsg(rl, "rl")) return;
    const u32 bit = 1u << (slot % 32);
    if (!(m_editedLists & bit)) {
        m_editedLists |= bit;
        rl->BeginEdit(*m_ctx);
    }
    rl->SetResource(handle & 0xFFFF, id);
}

bool Material::EndEdit(GpuContext& ctx) {
    // Buffers mapped on another context are not unmapped on this one.
    if (!tqVerifyMsg(m_ctx == &ctx, "m_ctx == &ctx")) return false;
    // Closes just what the setters opened, found by the same slot bits. The masks are left as they
    // are, since the next BeginEdit zeroes them.
    if (m_editedBuffers)
        for (ConstantBuffer* cb : m_buffers)
            if (m_editedBuffers & (1u << (cb->SlotValue() % 32))) cb->EndEdit(ctx);
    if (m_editedLists)
        for (ResourceList* rl : m_resLists)
            if (m_editedLists & (1u << (rl->Slot() % 32))) rl->EndEdit(ctx);
    m_ctx = nullptr;
    return true;
}

// Binds the material's own copies and leaves other slots to other state groups. Ids are read now,
// so a copy created by a later lookup is not in what was written here.
void Material::WriteState(StateGroupWriter& writer) const {
    for (const ConstantBuffer* cb : m_buffers) writer.SetConstantBuffer(cb->SlotValue(), cb->Id());
    for (const ResourceList* rl : m_resLists) writer.SetResourceList(rl->Slot(), rl->Id());
}

// Releases the GPU ids while a device is at hand, which the destructor lacks. Emptying both arrays
// satisfies the destructor's assert and makes a second call do nothing; handles found earlier
// reach no buffer or list until looked up again.
void Material::DisposeGraphics(GpuDevice& device) {
    tqAssertMsg(!m_ctx, "Destroyed mid edit?");
    for (ConstantBuffer* cb : m_buffers) {
        cb->Release(device);
        delete cb;
    }
    m_buffers.clear();
    for (ResourceList* rl : m_resLists) {
        rl->Release(device);
        delete rl;
    }
    m_resLists.clear();
}

}  // namespace tavik

#pragma once
// A private copy of one technique constant buffer: a GPU constant buffer
// whose contents are written variable by variable between BeginEdit and
// EndEdit on one GpuContext. Materials own them; scripts may make them too.
//
// Release (with the device) before deleting; the destructor only checks.
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {

class ConstantBuffer {
public:
    // A copy of `source` when given (its CPU copy and size; initialData must
    // be empty), else of the description's default buffer, overwritten by
    // initialData (zero-padded) when that is not empty. The id is 0 when the
    // device refused the buffer (logged). `pack` is the description's pack.
    ConstantBuffer(gx::GpuDevice& device, const gx::ShaderPackAsset& pack, const gx::CBuffer& cbuffer, bool dynamic,
                   ConstantBufferId source, ArrayView<const u8> initialData);
    ~ConstantBuffer();
    ConstantBuffer(const ConstantBuffer&) = delete;
    ConstantBuffer& operator=(const ConstantBuffer&) = delete;

    // Maps the buffer's CPU copy for writing on ctx.
    void BeginEdit(gx::GpuContext& ctx);
    // Writes up to the variable's float count of values at the variable's
    // offset; later floats keep their contents. Misuse (no edit, a bad
    // member, a variable that is not floats, out of bounds) is reported and
    // writes nothing.
    void SetFloats(s32 member, const float* values, u32 count);
    // Unmaps on ctx: the GPU copy is written now.
    void EndEdit(gx::GpuContext& ctx);
    bool IsEditing() const { return m_lock.mapped; }

    // Releases the GPU buffer (once; the id becomes 0).
    void Release(gx::GpuDevice& device);

    // The index of the variable of that name, ignoring case; -1 when none.
    s32 FindMember(const char* name) const;

    ConstantBufferId Id() const { return m_id.Get(); }
    const gx::CBuffer& Description() const { return *m_cbuffer; }
    // The description's 16-bit slot value; its low byte is the binding slot.
    u16 SlotValue() const { return m_cbuffer->slot; }
    u32 Slot() const { return m_cbuffer->slot & 0xFFu; }
    bool IsDynamic() const { return m_dynamic; }

private:
    bool m_dynamic;
    OwnId<ConstantBufferId> m_id;  // declared before the lock: the lock's check runs first
    const gx::CBuffer* m_cbuffer;
    gx::ResourceLock m_lock;
};

}  // namespace tavik

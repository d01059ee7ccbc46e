// A material's (or script's) copy of a technique constant buffer.
#include "tavik/rendering/constant_buffer.h"

#include <strings.h>

#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"

namespace tavik {

using namespace gx;

namespace {

constexpr const char* kChannel = "ConstantBuffer";

// Written by the CPU every edit; a dynamic buffer may also be read back.
constexpr u32 kUsage = UsageFlags::GpuRead | UsageFlags::CpuWriteFrequently;
constexpr u32 kDynamicUsage = kUsage | UsageFlags::CpuRead;
// Pins the combined bits: adding CpuRead to 0x44 must give 0x45, so a change to the flag values
// stops the build here.
static_assert(kUsage == 0x44 && kDynamicUsage == 0x45);

// An invalid id has size 0, which lets the constructor go on when a technique has no default
// buffer.
u32 SizeOf(GpuDevice& device, ConstantBufferId id) { return id.IsValid() ? device.GetConstantBufferSize(id) : 0; }

// A live buffer whose CPU copy holds its contents.
bool HasCpuCopy(GpuDevice& device, ConstantBufferId id) {
    // The cast is unchecked, so the device must be a GpuDeviceD11.
    auto& buffers = static_cast<GpuDeviceD11&>(device).m_constantBuffers;
    if (!buffers.IsValidId(id.Value())) return false;
    const ConstantBufferD11* cb = buffers[id.Value()];
    return cb && (cb->mapFlags & UsageFlags::IsCpu);
}

}  // namespace

// Picks the starting contents in this order: initialData if no source is given, then the source
// buffer, then the technique's defaults. Only the address of cbuffer is stored, so it must outlive
// this object; SetFloats and FindMember read it.
ConstantBuffer::ConstantBuffer(GpuDevice& device, const ShaderPackAsset&, const CBuffer& cbuffer, bool dynamic,
                               ConstantBufferId source, ArrayView<const u8> initialData)
    : m_dynamic(dynamic), m_cbuffer(&cbuffer) {
    const GpuResourceInfo info(cbuffer.name.Chars());
    const u32 usage = dynamic ? kDynamicUsage : kUsage;
    const ConstantBufferId defaults(cbuffer.id);
    const u32 defaultSize = SizeOf(device, defaults);

    if (!source.IsValid() && !initialData.Empty()) {
        const u32 size = defaultSize;
        tqAssertMsg(initialData.Size() <= size, "initialData.Size() <= size");
        // The buffer takes the default size whatever the data's length. With a default of 64
        // bytes, 80 bytes trip the assert and only the first 64 are used, while 48 bytes are
        // padded below with 16 zeros.
        if (initialData.Size() >= size) {
            // Only the buffer's size is read from the data.
            m_id = device.CreateConstantBuffer(info, initialData.Data(), size, usage);
            return;
        }
        LocalScope<4096> local("local");
        u8* padded = local->Alloc<u8>(size);
        std::memcpy(padded, initialData.Data(), initialData.Size());
        std::memset(padded + initialData.Size(), 0, size - initialData.Size());
        m_id = device.CreateConstantBuffer(info, padded, size, usage);
        return;
    }

    // A copy of another buffer's CPU contents: the source's, else the defaults.
    ConstantBufferId from = defaults;
    if (source.IsValid()) {
        tqAssertMsg(initialData.Size() == 0, "initialData.Size() == 0");
        if (HasCpuCopy(device, source)) {
            if (SizeOf(device, source) < defaultSize)
                tqLogWarn(kChannel, "Cloning a buffer thant's smaller than the default size?\n");
            from = source;
        } else {
            // Nothing to copy from; its GPU contents cannot be read back here.
            tqLogWarn(kChannel, "Cloning constant buffer %u without a CPU copy: %s starts from its defaults\n",
                      u32(source.Value()), cbuffer.name.Chars());
        }
    }
    // The size follows the chosen buffer, so a clone may be smaller or larger than the defaults.
    // With size 0 nothing is mapped and the contents are null.
    const u32 size = SizeOf(device, from);
    const void* contents = size ? device.MapPersistentUnsynchronized(from) : nullptr;
    m_id = device.CreateConstantBuffer(info, contents, size, usage);
}

ConstantBuffer::~ConstantBuffer() = default;

void ConstantBuffer::BeginEdit(GpuContext& ctx) {
    // m_lock keeps the mapping between calls: SetFloats writes through it and EndEdit hands it
    // back, so the three must run in that order.
    ctx.Map(m_lock, MapMode::Write, m_id.Get());
    tqAssertMsg(m_lock.size > 0, "m_lock.Size() > 0");
}

void ConstantBuffer::SetFloats(s32 member, const float* values, u32 count) {
    if (!tqVerifyMsg(m_lock.mapped, "SetFloats called outside of BeginEdit/EndEdit pair")) return;
    if (!tqVerifyMsg(member >= 0 && u32(member) < m_cbuffer->NumVariables(), "SetFloats called on invalid member"))
        return;
    const VariableInfo& variable = *m_cbuffer->Variables(u32(member));
    // Types 0 to 3 hold 1 to 4 floats and type 4 holds 16, so type 2 takes 3 floats. Other types
    // are rejected.
    u32 numFloats;
    if (variable.type == 4)
        numFloats = 16;
    else if (variable.type <= 3)
        numFloats = variable.type + 1u;
    else {
        tqAssertMsg(false, "SetFloats called on a non-float variable");
        return;
    }
    u32 n = count;
    // Too many values are cut to what the variable holds. Fewer are allowed and leave its
    // remaining floats unwritten.
    if (!tqVerifyMsg(numFloats >= count, "numFloats >= numInputs")) n = numFloats;
    // Checks the variable's full extent, even for a partial write: type 4 at offset 48 needs 48 +
    // 64 = 112 mapped bytes. The 64-bit sum cannot wrap around for a large offset.
    if (!tqVerifyMsg(u64(variable.offset) + 4u * numFloats <= m_lock.size, "SetFloats went out of bounds")) return;
    std::memcpy(static_cast<u8*>(m_lock.data) + variable.offset, values, 4u * n);
}

void ConstantBuffer::EndEdit(GpuContext& ctx) {
    // A refused BeginEdit was reported there.
    if (!m_lock.mapped) return;
    ctx.Unmap(m_lock, m_id.Get());
}

void ConstantBuffer::Release(GpuDevice& device) {
    const ConstantBufferId id = m_id.Get();
    if (!id.IsValid()) return;
    // Cleared before the release, so a second call finds no valid id and does nothing.
    m_id = ConstantBufferId();
    device.ReleaseConstantBuffer(id);
}

s32 ConstantBuffer::FindMember(const char* name) const {
    const u32 n = m_cbuffer->NumVariables();
    // Case is ignored and the first match wins. The index is what SetFloats takes as member, and
    // it refuses the -1 returned for an unknown name.
    for (u32 i = 0; i < n; ++i)
        if (strcasecmp(m_cbuffer->Variables(i)->name.Chars(), name) == 0) return s32(i);
    return -1;
}

}  // namespace tavik

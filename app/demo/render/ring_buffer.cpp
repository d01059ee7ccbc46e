#include "render/ring_buffer.h"

#include "tavik/gx/gpu_device.h"

namespace tavik {

namespace {

bool RangeEmpty(const RingBuffer::Range& r) { return u32(r.end + 1) == r.begin; }

}  // namespace

RingBuffer::RingBuffer(gx::GpuDevice& device, const gx::GpuResourceInfo& info, u32 size, u32 kind) : m_size(size) {
    m_buffer = device.CreateBuffer(info, nullptr, size, kind, kUsage);
}

RingBuffer::~RingBuffer() = default;

void RingBuffer::Release(gx::GpuDevice& device) {
    const BufferId id = m_buffer;
    m_buffer = BufferId();
    if (id.IsValid()) device.ReleaseBuffer(id);
}

void RingBuffer::BeginFrame(gx::GpuContext& context) {
    tqAssertMsg(!m_dbgBegun, "!m_dbgBegun");
    m_dbgBegun = &context;
    // The very first frame, all ranges zero, starts at offset 1.
    m_frameBeginCursor = m_frameRanges[2].end + 1;
    if (m_frameBeginCursor >= m_size) {
        tqAssertMsg(m_frameBeginCursor == m_size, "m_frameBeginCursor == m_size");
        m_frameBeginCursor = 0;
    }
    m_cursor = m_frameBeginCursor;
    m_limit = m_frameRanges[0].begin;
    // A frame starting where the oldest protected frame begins finds the
    // ring either empty or full: only the ranges tell which.
    m_behindLimit = m_limit > m_cursor ||
                    (m_limit == m_cursor &&
                     !(RangeEmpty(m_frameRanges[0]) && RangeEmpty(m_frameRanges[1]) && RangeEmpty(m_frameRanges[2])));
    if (m_buffer.Get().IsValid()) context.Map(m_lock, gx::MapMode::WriteNoOverwrite, m_buffer.Get());
}

RingBuffer::Allocation RingBuffer::Alloc(u32 required, u32 align) {
    if (!tqVerifyMsg(required < m_size && align < m_size, "required < m_size && align < m_size")) return {};
    const u64 size = m_size;
    u64 aligned = m_cursor;
    if (align) aligned = (aligned + align - 1) / align * align;
    const bool ahead = m_behindLimit;
    if (aligned >= size && ahead) return {};
    bool wrapped = aligned >= size;
    u64 offset = wrapped ? 0 : aligned;
    u64 cursor = offset + required;
    // Never ending exactly at the end: the next frame would begin past it.
    if (cursor >= size) {
        if (ahead) return {};
        wrapped = true;
        offset = 0;
        cursor = required;
    }
    if ((wrapped || ahead) && cursor > m_limit) return {};
    if (!tqVerifyMsg(m_lock.mapped && m_lock.data, "m_lock.Valid()")) return {};
    if (!tqVerifyMsg(offset + required <= m_lock.size, "offsetFromMappedRange + required <= m_lock.Size()")) return {};
    // Once wrapped, the protected frames and this frame's start lie ahead.
    if (wrapped) m_behindLimit = true;
    m_cursor = u32(cursor);
    return {static_cast<u8*>(m_lock.data) + offset, u32(offset), required};
}

void RingBuffer::EndFrame(gx::GpuContext& context) {
    tqAssertMsg(m_dbgBegun == &context, "m_dbgBegun == &upload");
    if (tqVerifyMsg(m_lock.mapped, "m_lock.Valid()")) context.Unmap(m_lock, m_buffer.Get());
    m_dbgBegun = nullptr;
    m_frameRanges[0] = m_frameRanges[1];
    m_frameRanges[1] = m_frameRanges[2];
    m_frameRanges[2] = {m_frameBeginCursor, m_cursor - 1};
}

}  // namespace tavik

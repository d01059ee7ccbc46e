#pragma once
// Dispatch items: one compute dispatch compiled into a packed record (the
// program, its resource bindings, the dispatch arguments), compiled with a
// DispatchItemWriter against a pass that declares RW targets.
//
// Threads: a writer belongs to one thread at a time; items are read-only.
#include <cstring>

#include "tavik/gx/draw_item.h"

namespace tavik::gx {

namespace DispatchType {
enum : u32 { Direct = 0, Indirect = 1 };
}

// The dispatch a caller asks for (16 bytes): the type, then x, y, z thread
// groups (direct) or a u16 buffer id at byte 4 and a u32 byte offset at
// byte 8 (indirect).
struct DispatchDesc {
    u32 type = DispatchType::Direct;
    u32 x = 1, y = 1, z = 1;

    static DispatchDesc Direct(u32 x, u32 y, u32 z) { return {DispatchType::Direct, x, y, z}; }
    static DispatchDesc Indirect(BufferId buffer, u32 offset) {
        return {DispatchType::Indirect, buffer.Value(), offset, 0};
    }
    BufferId IndirectBuffer() const { return BufferId(u16(x)); }
    u32 IndirectOffset() const { return y; }
};
static_assert(sizeof(DispatchDesc) == 16);

namespace internal {
struct DispatchDirect {
    u32 x, y, z;
};
// The offset follows the 2-byte buffer id, unaligned.
struct DispatchIndirect {
    BufferId buffer;
    u32 offset;
};
inline constexpr u32 kDispatchDirectSize = 12, kDispatchIndirectSize = 6;
}  // namespace internal

// A compiled dispatch: header (bit 0 set for indirect), the caller's name
// pointer (may be null), the resource table only when a count is non-zero,
// then 12 bytes of x, y, z or 6 of buffer id and offset. Allocated 8-aligned;
// the slack rule of draw items applies with these arguments.
struct DispatchItem {
    DrawStateIndex header;
    const char* name;

    bool IsIndirect() const { return (header.header & 1) != 0; }
    u32 Program() const { return header.Program(); }
    // Null without bindings.
    const ResourceTable* Resources() const {
        return header.HasResources() ? reinterpret_cast<const ResourceTable*>(this + 1) : nullptr;
    }
    u32 ResourceTableSize() const {
        return header.HasResources()
                   ? ResourceTable::Size(header.NumSamplers(), header.NumResLists(), header.NumCBuffers())
                   : 0;
    }
    const u8* Args() const { return reinterpret_cast<const u8*>(this + 1) + ResourceTableSize(); }
    internal::DispatchDirect Direct() const {
        internal::DispatchDirect d;
        std::memcpy(&d, Args(), sizeof d);
        return d;
    }
    internal::DispatchIndirect Indirect() const {
        u16 buffer;
        internal::DispatchIndirect d;
        std::memcpy(&buffer, Args(), 2);
        std::memcpy(&d.offset, Args() + 2, 4);
        d.buffer = BufferId(buffer);
        return d;
    }
    u32 Size() const {
        return 16 + ResourceTableSize() +
               (IsIndirect() ? internal::kDispatchIndirectSize : internal::kDispatchDirectSize);
    }
};
static_assert(sizeof(DispatchItem) == 16);

// Begin, then per pass BeginPass, Add (or PreFlattenStates +
// CompileDispatchItem) any number of times, EndPass; finally End. Items from
// a scope live as long as the scope; heap items (AlignedFree) belong to
// their caller.
class DispatchItemWriter {
public:
    DispatchItemWriter() = default;
    ~DispatchItemWriter();
    DispatchItemWriter(const DispatchItemWriter&) = delete;
    DispatchItemWriter& operator=(const DispatchItemWriter&) = delete;

    void Begin(GpuDevice& gpu, Scope* scope);
    // The pass must declare RW targets.
    void BeginPass(const RenderPass& pass);
    void PreFlattenStates(FlattenedComputeState& out, u32 count, const StateGroup* const* groups);
    // Null when the state has no program, the pass lacks an RW list the
    // program writes, or the type is unknown.
    DispatchItem* CompileDispatchItem(const char* name, const DispatchDesc& desc, const FlattenedComputeState& state);
    DispatchItem* Add(const char* name, const DispatchDesc& desc, u32 count, const StateGroup* const* groups);
    void EndPass();
    void End();

private:
    bool InPass() const;

    GpuDevice* m_gpu = nullptr;
    Scope* m_alloc = nullptr;
    u16 m_passRwMask = 0;
    const StateGroup* m_passCompute = nullptr;
    const StateGroup* m_passDraw = nullptr;
    u32 m_pass = u32(-1);
};

}  // namespace tavik::gx

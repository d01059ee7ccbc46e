// Dispatch items: the writer.
#include "tavik/gx/dispatch_item.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tavik/core/log.h"

namespace tavik::gx {

namespace {

constexpr u32 kNoPass = u32(-1);

}  // namespace

DispatchItemWriter::~DispatchItemWriter() = default;

void DispatchItemWriter::Begin(GpuDevice& gpu, Scope* scope) {
    if (!tqVerifyMsg(!m_gpu, "!m_gpu")) return;
    m_gpu = &gpu;
    m_alloc = scope;
    m_pass = kNoPass;
}

void DispatchItemWriter::BeginPass(const RenderPass& rp) {
    if (!tqVerifyMsg(m_gpu && m_pass == kNoPass, "m_gpu && m_pass == (u32)-1")) return;
    tqAssertMsg(rp.hasRwTargets, "rp.hasRwTargets");
    tqAssertMsg(u32(std::popcount(u32(rp.rwTargets.rwResListMask & 0xFF))) == rp.rwTargets.rwResListCount,
                "CountBitsSet_8bit(rp.rwTargets.rwResListMask) == rp.rwTargets.rwResListCount");
    // Without RW targets the pass provides none, whatever its fields hold.
    m_passRwMask = rp.hasRwTargets ? rp.rwTargets.rwResListMask : 0;
    m_pass = rp.shaderPassIdx;
    m_passCompute = rp.passState ? rp.passState->compute : nullptr;
    m_passDraw = rp.passState ? rp.passState->draw : nullptr;
}

bool DispatchItemWriter::InPass() const { return m_gpu && m_pass != kNoPass; }

void DispatchItemWriter::PreFlattenStates(FlattenedComputeState& out, u32 count, const StateGroup* const* groups) {
    out = FlattenedComputeState();
    if (!tqVerifyMsg(InPass(), "m_gpu && m_pass != (u32)-1")) return;
    MergeStates(*m_gpu, m_pass, count, groups, m_passCompute, nullptr, out);
}

DispatchItem* DispatchItemWriter::CompileDispatchItem(const char* name, const DispatchDesc& desc,
                                                      const FlattenedComputeState& s) {
    if (s.header.Programs() == 0) {
        tqLogError("DispatchItemWriter",
                   "Unable to find compatible shader program! There was no shader set in the state-group stack, or "
                   "an invalid/missing pass was specified.");
        return nullptr;
    }
    if (!tqVerifyMsg(InPass(), "m_gpu && m_pass != (u32)-1")) return nullptr;
    // The requirement comes from the shader pack, so a mismatch is content,
    // not a programmer's error: logged, and the item is not made.
    if ((m_passRwMask & s.shaderRequirements) != s.shaderRequirements) {
        tqLogError("DispatchItemWriter", "This shader requires RW Texture Lists that aren't set by the current pass");
        return nullptr;
    }
    u32 argSize;
    switch (desc.type) {
        case DispatchType::Direct:
            argSize = internal::kDispatchDirectSize;
            break;
        case DispatchType::Indirect:
            argSize = internal::kDispatchIndirectSize;
            break;
        default:
            tqAssertMsg(false, "false && \"todo\"");
            return nullptr;
    }
    DrawStateIndex header{s.header.header & ~u64(0x7F | DrawStateIndex::kStencilRefBit)};
    if (!internal::CountsMatch(header, s.resources)) return nullptr;
    const u32 ns = header.NumSamplers(), nr = header.NumResLists(), nc = header.NumCBuffers();
    const bool hasTable = header.HasResources();
    const u32 tableSize = hasTable ? ResourceTable::Size(ns, nr, nc) : 0;
    const u32 size = u32(sizeof(DispatchItem)) + tableSize + argSize;
    const u32 slack = hasTable ? internal::ResourceTableSlack(ns, nr, nc, argSize) : 0;
    auto* item = static_cast<DispatchItem*>(internal::AllocateItem(m_alloc, size, slack));
    if (!item) return nullptr;

    if (desc.type == DispatchType::Indirect) header.header |= 1;
    item->header = header;
    item->name = name;
    u8* at = reinterpret_cast<u8*>(item + 1);
    if (hasTable) {
        internal::FillResourceTable(*reinterpret_cast<ResourceTable*>(at), header, s.resources);
        at += tableSize;
    }
    // The arguments follow a table of 4 + 2n bytes: written unaligned.
    if (desc.type == DispatchType::Direct) {
        const u32 groups[3] = {std::max(desc.x, 1u), std::max(desc.y, 1u), std::max(desc.z, 1u)};
        std::memcpy(at, groups, sizeof groups);
    } else {
        const u16 buffer = desc.IndirectBuffer().Value();
        const u32 offset = desc.IndirectOffset();
        std::memcpy(at, &buffer, 2);
        std::memcpy(at + 2, &offset, 4);
    }
    return item;
}

DispatchItem* DispatchItemWriter::Add(const char* name, const DispatchDesc& desc, u32 count,
                                      const StateGroup* const* groups) {
    if (!tqVerifyMsg(InPass(), "m_gpu && m_pass != (u32)-1")) return nullptr;
    FlattenedComputeState state;
    PreFlattenStates(state, count, groups);
    return CompileDispatchItem(name, desc, state);
}

void DispatchItemWriter::EndPass() {
    tqAssertMsg(InPass(), "m_gpu && m_pass != (u32)-1");
    m_pass = kNoPass;
}

void DispatchItemWriter::End() {
    tqAssertMsg(m_gpu && m_pass == kNoPass, "m_gpu && m_pass == (u32)-1");
    // Each item carries its own slack: nothing is owed at the end.
    m_gpu = nullptr;
    m_alloc = nullptr;
    m_pass = kNoPass;
}

}  // namespace tavik::gx

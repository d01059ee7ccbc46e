// Technique and program ids of the device's shader packs, and the choice of
// a pass's permutation by option bits.
#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"

namespace tavik::gx {

namespace rec = ::tavik::internal;

namespace {


// Converts between packed ids and the pack and index they stand for. A technique id goes through
// SplitTechnique to its pack, Choose lets the pack select a permutation by option bits, and Merged
// packs the resulting binding index into a program id; BindingOf takes such an id back to its
// binding. Both kinds of id keep 0 for "none", but add their 1 at different points, so each must
// be undone by its own split function.
constexpr u32 kPackMask = kShaderPackMask;
constexpr u32 kIndexMask = kShaderIndexMask;

// The pack and index of a technique id; false (reported) when it names no
// loaded pack.
const ShaderPackInfo* SplitTechnique(GpuDeviceD11& self, u32 id, u32* techniqueIdx) {
    if (!tqVerifyMsg(id != 0, "id != 0")) return nullptr;
    // The 1 is taken off the whole id before masking, because GetTechnqiue adds it after joining
    // pack and index. Technique 4 of pack 0 has id 5.
    const u32 value = id - 1;
    *techniqueIdx = value & kIndexMask;
    const u32 packIdx = (value >> kShaderPackShift) & kPackMask;
    return self.m_shaderPacks.Info(s32(packIdx));
}

// Made for log text: a missing technique or a pass out of range gives a placeholder name and 0
// permutations instead of failing.
const char* PassName(const rec::Technique* t, u32 passIdx, u32* permutations) {
    *permutations = 0;
    if (!t || passIdx >= t->passes.Get()->count) return "Invalid";
    const rec::Pass& pass = t->passes.Get()->Items()[passIdx];
    *permutations = pass.permutations.Get()->count;
    return pass.name.Chars();
}

}  // namespace

}  // namespace tavik::gx

namespace tavik::internal {

// The 1 is added to the index alone, before the pack bits are joined, so index 0 of pack 0 gives
// 1. An index or pack number too large for its field is refused, as its bits would otherwise spill
// over.
gx::ShaderProgramsId MergeShaderProgramsId(u32 packIdx, u32 programsIdx) {
    if (!tqVerifyMsg(
            ((programsIdx + 1) & gx::kShaderIndexMask) == programsIdx + 1 && (packIdx & gx::kShaderPackMask) == packIdx,
            "((programsIdx+1)&0x1FFF)==(programsIdx+1) && (packIdx&0x3)==packIdx"))
        return gx::ShaderProgramsId();
    return gx::ShaderProgramsId(u16((programsIdx + 1) | packIdx << gx::kShaderPackShift));
}

bool SplitShaderProgramsId(gx::ShaderProgramsId id, u32* packIdx, u32* programsIdx) {
    const u32 index = id.Value() & gx::kShaderIndexMask;
    // Index bits of 0 belong to no binding. The outputs are left unwritten then, so callers must
    // test the result.
    if (!tqVerifyMsg(index != 0, "out_programsIdx != 0")) return false;
    *packIdx = (u32(id.Value()) >> gx::kShaderPackShift) & gx::kShaderPackMask;
    *programsIdx = index - 1;
    return true;
}

}  // namespace tavik::internal

namespace tavik::gx {

const ShaderPackInfo* ShaderPackAsset::Reflect(GpuDevice& device) const {
    const s32 slot = Slot();
    if (!tqVerifyMsg(slot >= 0, "h.id")) return nullptr;
    return device.GetShaderPackPool().Info(slot);
}

ShaderPackPool& GpuDevice::GetShaderPackPool() { return Impl(this).m_shaderPacks; }

// The compute flag is stripped from the reference before the index is tested and put back into the
// finished id.
ShaderTechniqueId GpuDevice::GetTechnqiue(u32 packNameHash, u32 techniqueRef) {
    const s32 packIdx = Impl(this).m_shaderPacks.FindPack(packNameHash);
    const u32 techniqueIdx = techniqueRef & ~ShaderTechniqueId::isCompute;
    // No loaded pack of that name, or an index the id cannot hold: no id.
    if (!tqVerifyMsg(techniqueIdx < kMaxTechniquesPerPack, "techniqueIdx < (1<<packShift)") ||
        !tqVerifyMsg(packIdx >= 0 && packIdx < s32(kMaxShaderPacks), "packIdx >= 0 && packIdx < (1<<2)"))
        return ShaderTechniqueId();
    // Adding 1 last keeps technique 0 of pack 0 from yielding 0, the value SplitTechnique refuses.
    const u32 id = (techniqueIdx | u32(packIdx) << kShaderPackShift) + 1;
    return ShaderTechniqueId(id | (techniqueRef & ShaderTechniqueId::isCompute));
}

namespace {

// The permutation of a technique's pass that the option value selects.
struct Choice {
    const ShaderPackInfo* pack = nullptr;  // null (reported) when the id names no loaded pack
    u32 packIdx = 0;
    u32 techniqueIdx = 0;
    s32 programs = -1;  // -1 when the technique, pass or permutation does not exist
};

// A technique index beyond the count for its kind leaves programs at -1; callers must test pack
// first and then programs.
Choice Choose(GpuDeviceD11& self, u32 technique, u32 passIdx, OptionMask options, bool compute) {
    tqAssertMsg((options.value & options.mask) == options.value, "(options.value&options.mask) == options.value");
    Choice c;
    c.pack = SplitTechnique(self, technique, &c.techniqueIdx);
    if (!tqVerifyMsg(c.pack, "pack")) return c;
    // SplitTechnique returns the pack but not its number, which Merged needs, so it is decoded
    // again with the same subtraction of 1.
    c.packIdx = ((technique - 1) >> kShaderPackShift) & kPackMask;
    const u32 count = compute ? c.pack->numComputeTechniques : c.pack->numGraphicsTechniques;
    if (c.techniqueIdx < count)
        c.programs = compute ? c.pack->SelectComputeProgramsIndex(c.techniqueIdx, passIdx, options.value)
                             : c.pack->SelectGraphicsProgramsIndex(c.techniqueIdx, passIdx, options.value);
    return c;
}

ShaderProgramsId Merged(const Choice& c) {
    const ShaderProgramsId result = rec::MergeShaderProgramsId(c.packIdx, u32(c.programs));
    tqAssertMsg(result.IsValid(), "result != 0");
    return result;
}

}  // namespace

// On failure the optional outputs keep what the caller had in them, unlike those of
// GetComputeProgram. A missing program is logged with the pass name and permutation count.
ShaderProgramsId GpuDevice::GetGraphicsProgram(GraphicsTechniqueId technique, u32 passIdx, OptionMask options,
                                               u16* allCbSlotsValid, u8* allResListSlotsValid, u8* allSamplerSlotsValid,
                                               u32* vertexFormatName) {
    const Choice c = Choose(Impl(this), technique.Value(), passIdx, options, false);
    if (!c.pack) return ShaderProgramsId();
    if (c.programs < 0) {
        const rec::Technique* t = c.techniqueIdx < c.pack->numGraphicsTechniques
                                      ? c.pack->graphicsTechniques.Get() + c.techniqueIdx
                                      : nullptr;
        u32 permutations;
        const char* passName = PassName(t, passIdx, &permutations);
        tqLogError("GpuDevice", "Could not find program for technique %s / Pass %s(%d) out of %d permutations\n",
                   c.pack->GraphicsTechniqueName(c.techniqueIdx), passName, int(passIdx), int(permutations));
        return ShaderProgramsId();
    }
    // Indexed directly: the pack check has held each permutation's binding index below the length
    // of this list.
    const ShaderBinding& b = c.pack->shaderBindings.Get()->Items()[c.programs];
    if (allCbSlotsValid) *allCbSlotsValid = b.allCbSlotsValid;
    if (allResListSlotsValid) *allResListSlotsValid = b.allResListSlotsValid;
    if (allSamplerSlotsValid) *allSamplerSlotsValid = b.allSamplerSlotsValid;
    if (vertexFormatName) *vertexFormatName = b.vertexFormatName;
    return Merged(c);
}

ShaderProgramsId GpuDevice::GetComputeProgram(ComputeTechniqueId technique, u32 passIdx, OptionMask options,
                                              u16* cbufferMask, u8* resListMask, u8* samplerMask, u8* rwResListMask) {
    const Choice c = Choose(Impl(this), technique.Value(), passIdx, options, true);
    // Stays null for a missing pack as well as a missing program; the masks that were asked for
    // are then set to 0 and the id is empty.
    const ComputeBinding* b =
        c.pack && tqVerifyMsg(c.programs >= 0, "false") ? c.pack->computeBindings.Get()->Items() + c.programs : nullptr;
    if (cbufferMask) *cbufferMask = b ? b->cbufferMask : 0;
    if (resListMask) *resListMask = b ? b->resListMask : 0;
    if (samplerMask) *samplerMask = b ? b->samplerMask : 0;
    if (rwResListMask) *rwResListMask = b ? b->rwResListMask : 0;
    return b ? Merged(c) : ShaderProgramsId();
}

namespace {
// The id does not tell graphics from compute, so the member pointer picks the list. An id of the
// wrong kind would be looked up by the same index in the other list.
template <class Binding>
const Binding* BindingOf(GpuDeviceD11& self, ShaderProgramsId id, ListOffset<Binding> rec::ShaderPackBlob::*list) {
    u32 packIdx, programsIdx;
    if (!rec::SplitShaderProgramsId(id, &packIdx, &programsIdx)) return nullptr;
    const ShaderPackInfo* pack = self.m_shaderPacks.Info(s32(packIdx));
    return pack ? (pack->*list).Get()->At(programsIdx) : nullptr;
}
}  // namespace

const ShaderBinding* GpuDevice::GetShaderBinding(ShaderProgramsId id) {
    return BindingOf(Impl(this), id, &rec::ShaderPackBlob::shaderBindings);
}
const ComputeBinding* GpuDevice::GetComputeBinding(ShaderProgramsId id) {
    return BindingOf(Impl(this), id, &rec::ShaderPackBlob::computeBindings);
}

}  // namespace tavik::gx

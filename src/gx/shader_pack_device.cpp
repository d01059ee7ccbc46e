// Technique and program ids of the device's shader packs, and the choice of
// a pass's permutation by option bits.
#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"

namespace tavik::gx {

namespace rec = ::tavik::internal;

namespace {

GpuDeviceD11& Impl(GpuDevice* d) { return *static_cast<GpuDeviceD11*>(d); }

constexpr u32 kPackMask = kShaderPackMask;
constexpr u32 kIndexMask = kShaderIndexMask;

// The pack and index of a technique id; false (reported) when it names no
// loaded pack.
const ShaderPackInfo* SplitTechnique(GpuDeviceD11& self, u32 id, u32* techniqueIdx) {
    if (!tqVerifyMsg(id != 0, "id != 0")) return nullptr;
    const u32 value = id - 1;
    *techniqueIdx = value & kIndexMask;
    const u32 packIdx = (value >> kShaderPackShift) & kPackMask;
    return self.m_shaderPacks.Info(s32(packIdx));
}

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

gx::ShaderProgramsId MergeShaderProgramsId(u32 packIdx, u32 programsIdx) {
    if (!tqVerifyMsg(
            ((programsIdx + 1) & gx::kShaderIndexMask) == programsIdx + 1 && (packIdx & gx::kShaderPackMask) == packIdx,
            "((programsIdx+1)&0x1FFF)==(programsIdx+1) && (packIdx&0x3)==packIdx"))
        return gx::ShaderProgramsId();
    return gx::ShaderProgramsId(u16((programsIdx + 1) | packIdx << gx::kShaderPackShift));
}

bool SplitShaderProgramsId(gx::ShaderProgramsId id, u32* packIdx, u32* programsIdx) {
    const u32 index = id.Value() & gx::kShaderIndexMask;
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

ShaderTechniqueId GpuDevice::GetTechnqiue(u32 packNameHash, u32 techniqueRef) {
    const s32 packIdx = Impl(this).m_shaderPacks.FindPack(packNameHash);
    const u32 techniqueIdx = techniqueRef & ~ShaderTechniqueId::isCompute;
    // No loaded pack of that name, or an index the id cannot hold: no id.
    if (!tqVerifyMsg(techniqueIdx < kMaxTechniquesPerPack, "techniqueIdx < (1<<packShift)") ||
        !tqVerifyMsg(packIdx >= 0 && packIdx < s32(kMaxShaderPacks), "packIdx >= 0 && packIdx < (1<<2)"))
        return ShaderTechniqueId();
    const u32 id = (techniqueIdx | u32(packIdx) << kShaderPackShift) + 1;
    return ShaderTechniqueId(id | (techniqueRef & ShaderTechniqueId::isCompute));
}

ShaderProgramsId GpuDevice::GetGraphicsProgram(GraphicsTechniqueId technique, u32 passIdx, OptionMask options,
                                               u16* allCbSlotsValid, u8* allResListSlotsValid, u8* allSamplerSlotsValid,
                                               u32* vertexFormatName) {
    tqAssertMsg((options.value & options.mask) == options.value, "(options.value&options.mask) == options.value");
    u32 techniqueIdx = 0;
    const ShaderPackInfo* pack = SplitTechnique(Impl(this), technique.Value(), &techniqueIdx);
    if (!tqVerifyMsg(pack, "pack")) return ShaderProgramsId();
    const s32 programs = techniqueIdx < pack->numGraphicsTechniques
                             ? pack->SelectGraphicsProgramsIndex(techniqueIdx, passIdx, options.value)
                             : -1;
    if (programs < 0) {
        const rec::Technique* t =
            techniqueIdx < pack->numGraphicsTechniques ? pack->graphicsTechniques.Get() + techniqueIdx : nullptr;
        u32 permutations;
        const char* passName = PassName(t, passIdx, &permutations);
        tqLogError("GpuDevice", "Could not find program for technique %s / Pass %s(%d) out of %d permutations\n",
                   pack->GraphicsTechniqueName(techniqueIdx), passName, int(passIdx), int(permutations));
        return ShaderProgramsId();
    }
    const ShaderBinding& b = pack->shaderBindings.Get()->Items()[programs];
    if (allCbSlotsValid) *allCbSlotsValid = b.allCbSlotsValid;
    if (allResListSlotsValid) *allResListSlotsValid = b.allResListSlotsValid;
    if (allSamplerSlotsValid) *allSamplerSlotsValid = b.allSamplerSlotsValid;
    if (vertexFormatName) *vertexFormatName = b.vertexFormatName;
    const ShaderProgramsId result =
        rec::MergeShaderProgramsId((technique.Value() - 1) >> kShaderPackShift & kPackMask, u32(programs));
    tqAssertMsg(result.IsValid(), "result != 0");
    return result;
}

ShaderProgramsId GpuDevice::GetComputeProgram(ComputeTechniqueId technique, u32 passIdx, OptionMask options,
                                              u16* cbufferMask, u8* resListMask, u8* samplerMask, u8* rwResListMask) {
    tqAssertMsg((options.value & options.mask) == options.value, "(options.value&options.mask) == options.value");
    if (cbufferMask) *cbufferMask = 0;
    if (resListMask) *resListMask = 0;
    if (samplerMask) *samplerMask = 0;
    if (rwResListMask) *rwResListMask = 0;
    u32 techniqueIdx = 0;
    const ShaderPackInfo* pack = SplitTechnique(Impl(this), technique.Value(), &techniqueIdx);
    if (!tqVerifyMsg(pack, "pack")) return ShaderProgramsId();
    const s32 programs = techniqueIdx < pack->numComputeTechniques
                             ? pack->SelectComputeProgramsIndex(techniqueIdx, passIdx, options.value)
                             : -1;
    if (!tqVerifyMsg(programs >= 0, "false")) return ShaderProgramsId();
    const ComputeBinding& b = pack->computeBindings.Get()->Items()[programs];
    if (cbufferMask) *cbufferMask = b.cbufferMask;
    if (resListMask) *resListMask = b.resListMask;
    if (samplerMask) *samplerMask = b.samplerMask;
    if (rwResListMask) *rwResListMask = b.rwResListMask;
    const ShaderProgramsId result =
        rec::MergeShaderProgramsId((technique.Value() - 1) >> kShaderPackShift & kPackMask, u32(programs));
    tqAssertMsg(result.IsValid(), "result != 0");
    return result;
}

namespace {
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

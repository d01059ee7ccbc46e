/*
 * Splits the input into two blobs, runs the shader-pack check on them, and walks an accepted
 * pack's lookups twice with Overwrite in between. Walk folds the results into a digest, and equal
 * digests show that the lookups don't depend on the fields Overwrite changes. Inputs that don't
 * split or are refused pass. The check has to accept the pack first, since Walk and Overwrite
 * follow its offsets and counts with no bounds tests of their own.
 */
#include "fuzz/fxp_fuzz_driver.h"

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/two_blobs.h"
#include "gx/shader_pack_check.h"
#include "tavik/core/hash.h"
#include "tavik/gx/shader_pack.h"

namespace tavik::fuzz {

namespace {

namespace rec = ::tavik::internal;
using gx::List;
using gx::ShaderPackInfo;
using gx::StringOffset;
using gx::Technique;

// Every lookup of every named thing, folded into a digest; false when one
// fails to find what its list holds.
bool Walk(const ShaderPackInfo& pack, std::string& digest) {
    // Graphics at 0 and compute at 1, matching the loop variable below.
    const u32 bindingCounts[2] = {pack.shaderBindings.Get()->count, pack.computeBindings.Get()->count};
    for (int compute = 0; compute < 2; ++compute) {
        const u32 n = compute ? pack.numComputeTechniques : pack.numGraphicsTechniques;
        for (u32 i = 0; i < n; ++i) {
            const char* name = compute ? pack.ComputeTechniqueName(i) : pack.GraphicsTechniqueName(i);
            const s32 found = compute ? pack.ComputeTechniqueIndex(name) : pack.GraphicsTechniqueIndex(name);
            const char* foundName =
                found < 0 ? ""
                          : (compute ? pack.ComputeTechniqueName(u32(found)) : pack.GraphicsTechniqueName(u32(found)));
            // Names are compared, not indices, so repeated names pass. With techniques A, B, A,
            // asking for the third may answer index 0, whose name is still A. A failed search
            // compares as the empty text.
            if (std::strcmp(foundName, name) != 0) return false;
            const Technique& t = *(compute ? pack.ComputeTechniques(i) : pack.GraphicsTechniques(i));
            // Each pass is asked with no bits set, the lowest, the lowest two and all 32.
            for (u32 p = 0; p < t.NumPasses(); ++p)
                for (u32 value : {0u, 1u, 3u, ~0u}) {
                    const s32 programs = compute ? pack.SelectComputeProgramsIndex(i, p, value)
                                                 : pack.SelectGraphicsProgramsIndex(i, p, value);
                    // The count is cast so that the comparison is signed. A negative index passes
                    // and goes into the digest, whereas compared as unsigned, -1 would become
                    // 4294967295 and fail.
                    if (programs >= s32(bindingCounts[compute])) return false;
                    digest += std::to_string(programs);
                }
            const List<StringOffset>* vars = t.variableNames.Get();
            for (u32 v = 0; v < vars->count; ++v) {
                const auto found = t.FindVariable(vars->Items()[v].Chars(), vars->Items()[v].hash);
                if (!found.variable || !found.cbuffer) return false;
                // The digest takes a value read from the record found, not just the fact that one
                // was found, so a lookup that lands on a different record after the overwrite can
                // show up.
                digest += std::to_string(found.variable->End());
            }
            const List<StringOffset>* textures = t.textureNames.Get();
            for (u32 k = 0; k < textures->count; ++k) {
                const auto found = t.FindTexture(textures->Items()[k].Chars(), textures->Items()[k].hash);
                if (!found.texture || !found.resList) return false;
                digest += std::to_string(found.texture->offset);
            }
            const List<rec::TagEntry>* tags = t.tags.Get();
            for (u32 k = 0; k < tags->count; ++k) {
                const char* value = t.Tag(tags->Items()[k].key.Chars());
                if (!value) return false;
                digest += value;
            }
            // Resource lists and constant buffers only have to be found by name; they add nothing
            // to the digest.
            const List<rec::ResList>* lists = t.resLists.Get();
            for (u32 k = 0; k < lists->count; ++k)
                if (!t.FindResourceList(lists->Items()[k].name.Chars())) return false;
            for (u32 c = 0; c < t.NumCBuffers(); ++c)
                if (!t.FindCBuffer(t.CBuffers(c)->name.Chars())) return false;
            const List<rec::Option>* options = t.options.Get();
            for (u32 k = 0; k < options->count; ++k) {
                // A new mask for each option, which is applied with its position in the list as
                // the value, so no bits carry over from the option before.
                gx::OptionMask mask;
                t.FindOption(options->Items()[k].name.Chars())->Apply(s32(k), mask);
                digest += std::to_string(mask.value);
            }
        }
    }
    return true;
}

// What Acquire writes, with other bytes: program slots, binding program
// slots, constant-buffer ids and records, patched ids, technique groups.
void Overwrite(rec::ShaderPackBlob& pack) {
    // The pack's own address serves as the other value for these slots. It points to no program,
    // so the second walk must not follow them.
    for (auto& list : pack.programs)
        for (u32 i = 0; i < list.Get()->count; ++i) list.Get()->Items()[i].Set(&pack);
    for (u32 i = 0; i < pack.computeBindings.Get()->count; ++i)
        pack.computeBindings.Get()->Items()[i].program.Set(&pack);
    for (u32 i = 0; i < pack.shaderBindings.Get()->count; ++i)
        for (auto& slot : pack.shaderBindings.Get()->Items()[i].programs) slot.Set(&pack);
    List<u32>* cbuffers = pack.cbuffers.Get();
    for (u32 i = 0; i < cbuffers->count; ++i) {
        u32& entry = cbuffers->Items()[i];
        // The entry holds a distance from its own address: one at byte 100 holding 40 has its
        // record at byte 140. The record must be found and filled before the entry is replaced by
        // an id below, after which the distance is gone. Overwrite can therefore run only once on
        // a pack.
        auto* record = reinterpret_cast<u8*>(&entry) + s32(entry);
        // The size at byte 8 says how many bytes from byte 16 on are filled.
        const u32 bytes = LoadUnaligned<u32>(record + 8);
        StoreUnaligned(record, &pack);
        std::memset(record + 16, 0xCD, bytes);
        entry = 0x7FFF - i;
    }
    for (u32 i = 0; i < pack.idPatches.Get()->count; ++i) {
        rec::IdPatchItem& item = pack.idPatches.Get()->Items()[i];
        // The distance counts from the destination field itself. Only the u32 it leads to changes,
        // not the patch item.
        StoreUnaligned(reinterpret_cast<u8*>(&item.destination) + item.destination, u32(0x1234));
    }
    for (int compute = 0; compute < 2; ++compute) {
        rec::Technique* t = compute ? pack.computeTechniques.Get() : pack.graphicsTechniques.Get();
        const u32 n = compute ? pack.numComputeTechniques : pack.numGraphicsTechniques;
        for (u32 i = 0; i < n; ++i) t[i].state.Set(&pack);
    }
}

}  // namespace

// Matches the assertion's source text character for character, so even a change of spacing there
// needs the same change here.
bool IsExpectedShaderPackAssertion(const char* expression) { return std::strcmp(expression, "*n<'A' || *n>'Z'") == 0; }

bool RunShaderPackInput(const u8* data, size_t size) {
    std::vector<u8> blob0, blob1;
    if (!SplitTwoBlobs(data, size, blob0, blob1)) return true;
    gx::ShaderPackPlan plan{};
    if (!gx::CheckShaderPack(blob0.data(), u32(blob0.size()), blob1.empty() ? nullptr : blob1.data(), u32(blob1.size()),
                             "fuzz.fxp", &plan))
        return true;
    // The pack is used in place inside blob0, which must therefore not be resized or freed while
    // pack is in use.
    auto& pack = *reinterpret_cast<ShaderPackInfo*>(blob0.data());
    std::string before, after;
    if (!Walk(pack, before)) return false;
    Overwrite(pack);
    return Walk(pack, after) && before == after;
}

}  // namespace tavik::fuzz

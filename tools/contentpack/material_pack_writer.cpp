// The ".mat" writer, through gx::MaterialPackBlob: shader and texture links,
// in-place constant buffers, resource lists of texture indices, and the
// materials with their serialized state groups.
#include <cstddef>
#include <limits>
#include <set>

#include "contentpack/model_writer.h"
#include "contentpack/model_writer_internal.h"
#include "contentpack/pipeline_passes.h"
#include "contentpack/shader_pack_writer.h"
#include "tavik/gx/material_pack.h"

namespace tavik::content {

namespace {

using namespace gx;

// 13 bits hold 0 to 8191, so 8192 is the first index refused.
constexpr u32 kMaxTechniqueIndex = 8191;  // 13 bits of a technique id
// Stands for kNoTexture in the 16-bit entries of a written resource list.
constexpr u16 kEmptySlot = 0xFFFF;

// Tests the whole source before any byte is laid out, so the loops of BuildMaterialPack can use
// names and indices without tests of their own. Messages name the pack and the faulty part, and
// the first fault ends the check.
class MaterialPackChecker : public SourceChecker {
public:
    MaterialPackChecker(const MaterialPackSource& src, std::string& error) : SourceChecker(error), m_src(src) {}

    bool Check() {
        if (!LinkName(m_src.name, ".mat", "material pack name")) return false;
        if (!Links(m_src.shaderPacks, ".fxp", "shader pack") || !Links(m_src.textures, ".tex", "texture")) return false;
        for (const std::string& link : m_src.links) {
            if (!Name(link, m_src.name + ": link")) return false;
            if (!IsSafeRelativeName(link.c_str(), u32(link.size())) || LinkType(link) == 0)
                return Fail(m_src.name + ": link " + link + " is absolute, has a '..' part or no extension");
        }
        for (u64 i = 0; i < m_src.constantBuffers.size(); ++i)
            if (!CheckConstantBuffer(m_src.constantBuffers[i], m_src.name + ": constant buffer " + std::to_string(i),
                                     m_error))
                return false;
        for (u64 i = 0; i < m_src.resourceLists.size(); ++i) {
            const std::vector<s32>& list = m_src.resourceLists[i];
            const std::string what = m_src.name + ": resource list " + std::to_string(i);
            if (list.empty()) return Fail(what + ": empty");
            // kNoTexture is let through first, and negatives are caught before the cast to u64
            // would turn them into huge values. With three textures, 0 to 2 and kNoTexture pass
            // and 3 fails.
            for (s32 t : list)
                if (t != kNoTexture && (t < 0 || u64(t) >= m_src.textures.size()))
                    return Fail(what + ": no texture " + std::to_string(t));
        }
        if (m_src.materials.empty()) return Fail(m_src.name + ": a material pack has at least one material");
        for (const PackMaterialSource& m : m_src.materials) {
            const std::string what = m_src.name + ": material " + m.name;
            if (!Name(m.name, m_src.name + ": material") || !Name(m.technique, what + ": technique")) return false;
            for (char c : m.technique)
                if (c >= 'A' && c <= 'Z') return Fail(what + ": technique names are lower case");
            // Must precede the technique lookup below, which uses this index on the shader pack
            // list.
            if (m.shaderPack >= m_src.shaderPacks.size())
                return Fail(what + ": no shader pack " + std::to_string(m.shaderPack));
            if (m.state.technique) {
                // A pack has no techniques of its own: its groups name another pack's.
                const TechniqueRefSource& ref = *m.state.technique;
                if (!Name(ref.pack, what + ": state technique pack")) return false;
                // The writer combines this index with the compute flag in one 32-bit word, so a
                // larger index would spill into bits above its own 13.
                if (ref.index > kMaxTechniqueIndex) return Fail(what + ": state technique index above 8191");
            }
            // Against a technique the tool knows: the pipeline draws the
            // material in every pass its mask names.
            if (const TechniqueSource* t = SampleGraphicsTechnique(m_src.shaderPacks[m.shaderPack], m.technique))
                if (const std::string why = PipelinePassMismatch(m.passMask, ProgramPositions(*t)); !why.empty())
                    return Fail(what + " (technique " + m.technique + "): " + why);
            // The counts come from this pack's own lists, even when the state's technique belongs
            // to another pack.
            const StateGroupBounds bounds{m_src.constantBuffers.size(), m_src.resourceLists.size(),
                                          m_src.samplers.size(), 0};
            if (!CheckStateGroup(m.state, bounds, what + ": state", m_error)) return false;
        }
        return true;
    }

private:
    // Other parts of the source refer to shader packs and textures by position, so a name given
    // twice would have two indices; the set catches the second one.
    bool Links(const std::vector<std::string>& names, const char* extension, const char* kind) {
        std::set<std::string> seen;
        for (const std::string& n : names) {
            if (!LinkName(n, extension, m_src.name + ": " + kind)) return false;
            if (!seen.insert(n).second) return Fail(m_src.name + ": " + kind + " given twice: " + n);
        }
        return true;
    }

    const MaterialPackSource& m_src;
};

}  // namespace

// Lays the blob out from front to back: tables of known size are reserved early, and their entries
// are filled once the things they point at have a place. Positions are held as offsets into the
// image. `error` is set by the checker or by the final step, and `out` is handed only to that
// step.
bool BuildMaterialPack(const MaterialPackSource& src, WrittenAsset& out, std::string& error) {
    if (!MaterialPackChecker(src, error).Check()) return false;
    BlobImage img;
    // The header is reserved first, so it starts at 0 and an offsetof into MaterialPackBlob is
    // also a position in the image.
    img.Reserve(sizeof(MaterialPackBlob));
    // The added 4 steps over the word in front of the entries, so entry i lies at cbuffers + 4 *
    // i. The slots stay unfilled until the buffers themselves are written at the end.
    const u64 cbuffers = img.List(offsetof(MaterialPackBlob, constantBuffers), src.constantBuffers.size(), 4, 4) + 4;
    const u64 textures = img.List(offsetof(MaterialPackBlob, textureLinks), src.textures.size(), 8) + 4;
    const u64 textureNames = img.List(offsetof(MaterialPackBlob, textureNames), src.textures.size(), 8, 4) + 4;
    const u64 lists = img.List(offsetof(MaterialPackBlob, resourceLists), src.resourceLists.size(), 4, 4) + 4;
    for (u64 i = 0; i < src.resourceLists.size(); ++i) {
        const std::vector<s32>& list = src.resourceLists[i];
        // Entries are two bytes wide, so a list with an odd count ends off a 4-byte boundary:
        // three textures take 4 + 2 * 3 = 10 bytes. Without this the next list's count would be
        // misaligned.
        img.Align(4);
        const u64 at = img.Reserve(4 + 2 * list.size());
        img.Put32(at, u32(list.size()));
        // Narrows each index to 16 bits: texture 0, no texture, texture 2 becomes 0, 0xFFFF, 2.
        for (u64 e = 0; e < list.size(); ++e)
            img.Put16(at + 4 + 2 * e, list[e] == kNoTexture ? kEmptySlot : u16(list[e]));
        img.PutRelative(lists + 4 * i, at);
    }
    const u64 links = img.List(offsetof(MaterialPackBlob, shaderLinks), src.shaderPacks.size(), 8) + 4;
    // Entries follow the order of src.shaderPacks, because a material names its shader pack by
    // position. The link holds the hash of the name, not the name.
    for (u64 i = 0; i < src.shaderPacks.size(); ++i) img.Put32(links + 8 * i, Fnv32a(src.shaderPacks[i].c_str()));
    for (u64 i = 0; i < src.textures.size(); ++i) img.Put32(textures + 8 * i, Fnv32a(src.textures[i].c_str()));

    const u64 n = src.materials.size();
    img.Put32(offsetof(MaterialPackBlob, numMaterials), u32(n));
    img.Align(8);  // the items hold pointers once resolved
    // Items, ids and names are three parallel arrays: entry i of each belongs to material i, so
    // all the loops below must walk the materials in the same order.
    const u64 items = img.Reserve(n * sizeof(MaterialItem));
    img.PutRelative(offsetof(MaterialPackBlob, materials), items);
    const u64 ids = img.Reserve(4 * n);
    img.PutRelative(offsetof(MaterialPackBlob, materialIds), ids);
    const u64 names = img.Reserve(8 * n);
    img.PutRelative(offsetof(MaterialPackBlob, materialNames), names);

    img.Align(8);
    // Reserves the word that heads the state groups. Its position is the base for every material's
    // group offset, and WriteStateBlockTable gets it once the groups are written.
    const u64 block = img.Reserve(4);
    img.PutRelative(offsetof(MaterialPackBlob, stateGroups), block);
    for (u64 i = 0; i < n; ++i) {
        const PackMaterialSource& m = src.materials[i];
        const u64 item = items + i * sizeof(MaterialItem);
        // The image's size is read before WriteStateGroup appends, so this has to stay ahead of
        // that call. The first material gets 4, just past the word reserved at `block`; later ones
        // get 4 plus whatever the earlier groups took.
        img.Put32(item + offsetof(MaterialItem, state) + offsetof(MaterialStateRecord, stateGroup),
                  u32(img.Size() - block));
        img.Put32(item + offsetof(MaterialStateRecord, shaderIndex), m.shaderPack);
        img.Put32(item + offsetof(MaterialStateRecord, passMask), m.passMask);
        // Both stay 0 for a state that names no technique.
        u32 packHash = 0, reference = 0;
        if (m.state.technique) {
            packHash = Fnv32a(m.state.technique->pack.c_str());
            reference = m.state.technique->index | (m.state.technique->compute ? fxp::kComputeTechnique : 0);
        }
        WriteStateGroup(img, m.state, packHash, reference);
    }
    // Comes after the loop, when all groups are in place. The samplers are written once for the
    // pack, not per material.
    WriteStateBlockTable(img, block, src.samplers, {});
    for (u64 i = 0; i < n; ++i) {
        const PackMaterialSource& m = src.materials[i];
        img.Put32(ids + 4 * i, Fnv32a(m.name.c_str()));
        // The name goes in beside its hash, under the same index i.
        img.PutStringOffset(names + 8 * i, m.name);
        img.PutStringOffset(items + i * sizeof(MaterialItem) + offsetof(MaterialItem, technique), m.technique);
    }
    for (u64 i = 0; i < src.textures.size(); ++i) img.PutStringOffset(textureNames + 8 * i, src.textures[i]);
    // PutConstantBuffer appends the buffer and yields its position, which then goes into the slot
    // reserved at the start.
    for (u64 i = 0; i < src.constantBuffers.size(); ++i)
        img.PutRelative(cbuffers + 4 * i, PutConstantBuffer(img, src.constantBuffers[i]));

    // Gathers everything the pack refers to: shader packs, then textures, then the extra links,
    // which appear nowhere in the blob's own tables.
    std::vector<std::string> linked = src.shaderPacks;
    linked.insert(linked.end(), src.textures.begin(), src.textures.end());
    linked.insert(linked.end(), src.links.begin(), src.links.end());
    // The result of this step is the result of the whole build, so a source that passed the
    // checker can still end in false here.
    return FinishAsset(img, 8, src.name, linked, out, error);
}

}  // namespace tavik::content

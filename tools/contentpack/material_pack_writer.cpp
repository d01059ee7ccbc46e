// The ".mat" writer, through gx::MaterialPackBlob: shader links and
// materials with their serialized state groups; the texture, resource-list
// and constant-buffer lists are empty.
#include <cstddef>
#include <limits>
#include <set>

#include "contentpack/model_writer.h"
#include "contentpack/model_writer_internal.h"
#include "tavik/gx/material_pack.h"

namespace tavik::content {

namespace {

using namespace gx;

constexpr u32 kMaxTechniqueIndex = 8191;  // 13 bits of a technique id
constexpr u32 kComputeTechnique = 0x80000000u;

class PackChecker : public SourceChecker {
public:
    PackChecker(const MaterialPackSource& src, std::string& error) : SourceChecker(error), m_src(src) {}

    bool Check() {
        if (!LinkName(m_src.name, ".mat", "material pack name")) return false;
        std::set<std::string> packs;
        for (const std::string& pack : m_src.shaderPacks) {
            if (!LinkName(pack, ".fxp", m_src.name + ": shader pack")) return false;
            if (!packs.insert(pack).second) return Fail(m_src.name + ": shader pack given twice: " + pack);
        }
        if (m_src.materials.empty()) return Fail(m_src.name + ": a material pack has at least one material");
        if (!Names(m_src.materials, m_src.name + ": material",
                   [](const PackMaterialSource& m) -> const std::string& { return m.name; }))
            return false;
        for (const PackMaterialSource& m : m_src.materials) {
            const std::string what = m_src.name + ": material " + m.name;
            if (!Name(m.technique, what + ": technique")) return false;
            for (char c : m.technique)
                if (c >= 'A' && c <= 'Z') return Fail(what + ": technique names are lower case");
            if (m.shaderPack >= m_src.shaderPacks.size())
                return Fail(what + ": no shader pack " + std::to_string(m.shaderPack));
            if (m.state.technique) {
                // A pack has no techniques of its own: its groups name another pack's.
                const TechniqueRefSource& ref = *m.state.technique;
                if (!Name(ref.pack, what + ": state technique pack")) return false;
                if (ref.index > kMaxTechniqueIndex) return Fail(what + ": state technique index above 8191");
            }
            if (!CheckStateGroup(m.state, {0, 0, m_src.samplers.size(), 0}, what + ": state", m_error)) return false;
        }
        return true;
    }

private:
    const MaterialPackSource& m_src;
};

}  // namespace

bool BuildMaterialPack(const MaterialPackSource& src, WrittenAsset& out, std::string& error) {
    if (!PackChecker(src, error).Check()) return false;
    BlobImage img;
    img.Reserve(sizeof(MaterialPackBlob));
    img.List(offsetof(MaterialPackBlob, constantBuffers), 0, 4, 4);
    img.List(offsetof(MaterialPackBlob, textureLinks), 0, 8);
    img.List(offsetof(MaterialPackBlob, textureNames), 0, 8, 4);
    img.List(offsetof(MaterialPackBlob, resourceLists), 0, 4, 4);
    const u64 links = img.List(offsetof(MaterialPackBlob, shaderLinks), src.shaderPacks.size(), 8) + 4;
    for (u64 i = 0; i < src.shaderPacks.size(); ++i) img.Put32(links + 8 * i, Fnv32a(src.shaderPacks[i].c_str()));

    const u64 n = src.materials.size();
    img.Put32(offsetof(MaterialPackBlob, numMaterials), u32(n));
    img.Align(8);  // the items hold pointers once resolved
    const u64 items = img.Reserve(n * sizeof(MaterialItem));
    img.PutRelative(offsetof(MaterialPackBlob, materials), items);
    const u64 ids = img.Reserve(4 * n);
    img.PutRelative(offsetof(MaterialPackBlob, materialIds), ids);
    const u64 names = img.Reserve(8 * n);
    img.PutRelative(offsetof(MaterialPackBlob, materialNames), names);

    img.Align(8);
    const u64 block = img.Reserve(4);
    img.PutRelative(offsetof(MaterialPackBlob, stateGroups), block);
    for (u64 i = 0; i < n; ++i) {
        const PackMaterialSource& m = src.materials[i];
        const u64 item = items + i * sizeof(MaterialItem);
        img.Put32(item + offsetof(MaterialItem, state) + offsetof(MaterialStateRecord, stateGroup),
                  u32(img.Size() - block));
        img.Put32(item + offsetof(MaterialStateRecord, shaderIndex), m.shaderPack);
        img.Put32(item + offsetof(MaterialStateRecord, passMask), m.passMask);
        u32 packHash = 0, reference = 0;
        if (m.state.technique) {
            packHash = Fnv32a(m.state.technique->pack.c_str());
            reference = m.state.technique->index | (m.state.technique->compute ? kComputeTechnique : 0);
        }
        WriteStateGroup(img, m.state, packHash, reference);
    }
    WriteStateBlockTable(img, block, src.samplers, {});
    for (u64 i = 0; i < n; ++i) {
        const PackMaterialSource& m = src.materials[i];
        img.Put32(ids + 4 * i, Fnv32a(m.name.c_str()));
        img.PutStringOffset(names + 8 * i, m.name);
        img.PutStringOffset(items + i * sizeof(MaterialItem) + offsetof(MaterialItem, technique), m.technique);
    }
    return FinishAsset(img, 8, src.name, src.shaderPacks, out, error);
}

}  // namespace tavik::content

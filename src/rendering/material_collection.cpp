// Material collections: one material per key, name and technique; edits
// open each touched material once.
#include "tavik/rendering/material_collection.h"

#include <cstring>

#include "tavik/core/assert_log.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/state_group.h"

namespace tavik {

namespace {
// Pairs with aligned allocation, so the destructor is called by hand and plain delete must not be
// used.
void DeleteMaterial(BaseMaterial* material) {
    material->~BaseMaterial();
    AlignedFree(material);
}
}  // namespace

MaterialCollection::~MaterialCollection() {
    tqVerifyMsgBreakLog(m_materials.empty(), "m_materials.empty()", "Must call MaterialCollection::DisposeGraphics!");
    // Materials still held are reported by their owners and left alone.
    for (auto& entry : m_materials)
        for (MaterialNode* node : entry.second) {
            node->~MaterialNode();
            AlignedFree(node);
        }
}

// Looks up the submesh's technique by name in its material's shader pack. A pack without storage,
// a null name or an unknown technique each lead to a null found, so one check covers them.
BaseMaterial* MaterialCollection::Register(gx::GpuDevice& device, const gx::ModelAsset& model,
                                           const gx::MdlSubmesh& mesh, u32 key, gx::StateGroupWriter* writer) {
    const u32 index = mesh.materialIndex;
    const gx::ShaderPackAsset pack = model.MaterialShaderAsset(index);
    const gx::ShaderPackInfo* info = pack.Storage() ? pack.Reflect(device) : nullptr;
    const char* techniqueName = model.MaterialShaderTechnique(index);
    const s32 technique = info && techniqueName ? info->GraphicsTechniqueIndex(techniqueName) : -1;
    const gx::Technique* found = technique >= 0 ? info->GraphicsTechniques(u32(technique)) : nullptr;
    if (!tqVerifyMsg(found, "technique")) return nullptr;
    return RegisterOther(device, pack, model.MaterialName(index), *found, key, writer, mesh.MaterialState());
}

BaseMaterial* MaterialCollection::RegisterOther(gx::GpuDevice& device, const gx::ShaderPackAsset& pack,
                                                const char* name, const gx::Technique& technique, u32 key,
                                                gx::StateGroupWriter* writer, const gx::StateGroup* state) {
    auto it = m_materials.find(key);
    if (it == m_materials.end()) it = m_materials.insert(key, NodeArray()).first;
    NodeArray& nodes = it->second;
    // A null name matches nothing, so each such call creates a new material. Techniques are
    // compared by address, so equal names from different packs stay apart. On a match, pack and
    // state are not used: the first registration decides them.
    if (name) {
        for (MaterialNode* node : nodes) {
            BaseMaterial* h = node->material.Get();
            if (!tqVerifyMsg(h, "h")) continue;
            if (std::strcmp(h->Name(), name) == 0 && &h->GetTechnique() == &technique) {
                if (writer) h->WriteState(*writer);
                return h;
            }
        }
    }
    BaseMaterial* material = CreateMaterial(device, name, pack, technique, state);
    if (!tqVerifyMsg(material, "material")) return nullptr;
    auto* node = new (AlignedMalloc(sizeof(MaterialNode), 16, memory_tags::kGX)) MaterialNode;
    node->material = material;
    nodes.push_back(node);
    // m_nodes leads from a material back to its node, which lets Edit find the editing flag
    // without knowing the key.
    m_nodes.insert(material, node);
    if (writer) material->WriteState(*writer);
    return material;
}

void MaterialCollection::BeginEdit(gx::GpuContext& ctx) {
    // Brackets do not nest; the materials themselves are opened one by one in Edit.
    if (!tqVerifyMsg(m_editing.empty() && !m_editingContext, "m_editing.empty() && !m_editingContext")) return;
    m_editingContext = &ctx;
}

void MaterialCollection::Edit(BaseMaterial* material) {
    if (!tqVerifyMsg(m_editingContext, "m_editingContext")) return;
    const auto it = m_nodes.find(material);
    MaterialNode* node = it != m_nodes.end() ? it->second : nullptr;
    if (!tqVerifyMsg(node && node->material, "m.material")) return;
    // A second Edit of the same material in one bracket does nothing, so BeginEdit and EndEdit
    // stay paired.
    if (node->editing) return;
    node->editing = true;
    node->material->BeginEdit(*m_editingContext);
    m_editing.push_back(node);
}

void MaterialCollection::EndEdit(gx::GpuContext& ctx) {
    if (!tqVerifyMsg(m_editingContext == &ctx, "m_editingContext == &ctx")) return;
    m_editingContext = nullptr;
    for (MaterialNode* node : m_editing) {
        node->editing = false;
        node->material->EndEdit(ctx);
    }
    m_editing.clear();
}

// Must be called outside an edit, otherwise nothing is disposed. Pointers returned by Register and
// RegisterOther are dead afterwards.
void MaterialCollection::DisposeGraphics(gx::GpuDevice& device) {
    if (!tqVerifyMsg(!m_editingContext && m_editing.empty(), "!m_editingContext && m_editing.empty()")) return;
    for (auto& entry : m_materials) {
        for (MaterialNode* j : entry.second) {
            tqAssertMsg(!j->editing, "!j->editing");
            BaseMaterial* mat = j->material.Get();
            // The node gives up its pointer before the material is freed. DisposeGraphics then
            // comes before the destructor, because it needs the device and the destructor takes
            // none.
            j->material = nullptr;
            if (tqVerifyMsg(mat, "mat")) {
                mat->DisposeGraphics(device);
                DeleteMaterial(mat);
            }
            j->~MaterialNode();
            AlignedFree(j);
        }
    }
    m_materials.clear();
    m_nodes.clear();
}

// An unknown key gives an empty view. The view points into the stored array, so registering
// another material under the key or disposing of the collection can leave it dangling.
ArrayView<MaterialCollection::MaterialNode* const> MaterialCollection::Materials(u32 key) const {
    const auto it = m_materials.find(key);
    if (it == m_materials.end()) return {};
    return {it->second.data(), u32(it->second.size())};
}

}  // namespace tavik

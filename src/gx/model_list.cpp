// Model lists: the models of a future group with their model ids.
#include "tavik/gx/model_list.h"

#include "tavik/core/log.h"

namespace tavik::gx {

ModelList::ModelList(u32 layerId, u32 reserve) : m_layerId(layerId) { m_models.reserve(reserve); }

u32 ModelList::Add(const ModelAsset* asset) {
    const u32 index = m_models.size();
    if (index >= kMaxModels) {
        tqLogError("ModelList", "Model list of layer 0x%08x is full (%u models); model not added\n", m_layerId,
                   kMaxModels);
        return 0;
    }
    // Id 0 would read as "every model" in an initializer's filter.
    const u32 id = EncodeId(index, m_layerId).Value();
    if (id == 0) return 0;
    m_models.push_back(asset);
    return id;
}

u32 ModelList::Add(const ModelAsset* asset, const NodeInitializer& node, ArrayView<const MeshInitializer> meshes) {
    const u32 id = Add(asset);
    if (id == 0) return 0;
    m_nodeInitializers.Append(node, id);
    for (const MeshInitializer& mesh : meshes) m_meshInitializers.Append(mesh, id);
    return id;
}

}  // namespace tavik::gx

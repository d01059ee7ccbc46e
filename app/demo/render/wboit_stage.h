#pragma once
// Weighted blended transparency: the collection passes accumulate weighted
// colour ("OitA"), revealage ("OitBD") and a two-channel delta ("OitDelta")
// with fixed blend equations, the "wboit" composite resolves them over the
// opaque scene into the other colour target. Below feature level 10_1 (no
// per-target blending) accumulation and revealage take two passes.
#include "render/oit_stage.h"

namespace tavik {

class WbOitStage {
public:
    // W x H of lightingTarget; depth must have the same size.
    WbOitStage(Scope& scope, gx::GpuDevice& device, TextureId lightingTarget, TextureId depth,
               ArrayView<const gx::StateGroup* const> baseGroups, const gx::StateGroup* mirrorGroup);
    ~WbOitStage();
    WbOitStage(const WbOitStage&) = delete;
    WbOitStage& operator=(const WbOitStage&) = delete;

    void ResolveShaders(const gx::ShaderPackInfo& pack);
    // The opaque scene untouched when the view has no transparent items;
    // else the second target, which the composite wrote.
    TextureId Submit(Scope& scope, gx::GpuContext& context, const OitView& view);
    // userData: the stage. None below feature level 11_0.
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* userData,
                                                 u32 nodeId, bool rerun);

    Ptr<gx::GpuDevice> m_device;
    const gx::StateGroup* stateShader = nullptr;  // "wboit"
    OwnId<TextureId> m_accumulation;              // "OitA"
    OwnId<TextureId> m_revealage;                 // "OitBD"
    OwnId<TextureId> m_delta;                     // "OitDelta"
    OwnId<ResourceListId> m_inputs;               // "oitInputs"
    OwnId<ResourceListId> m_collectionCommon;     // "oitCollectionCommon"
    gx::RenderPass* collectionPass_A = nullptr;   // "OitCollection", or "OitCollection_A" below 10_1
    gx::RenderPass* collectionPass_B = nullptr;   // "OitCollection_B" below 10_1
    gx::RenderPass* m_mirrorCollection[2] = {};
    gx::RenderPass* m_mirrorComposite = nullptr;  // depth and stencil tested
    gx::RenderPass* m_composite = nullptr;
    const gx::StateGroup* m_compositeGroup = nullptr;
    const gx::StateGroup* m_meshGroup = nullptr;
    const gx::StateGroup* m_depthTestGroup = nullptr;
    gx::StageIndex collectionA = gx::kNoStage;
    gx::StageIndex collectionB = gx::kNoStage;
    gx::StageIndex m_mirrorStages[2] = {gx::kNoStage, gx::kNoStage};
    bool m_deltaTarget = true;      // composite option bit 0
    bool m_secondComposite = true;  // composite option bit 1: never composites in place

private:
    bool SplitCollection() const;
};

}  // namespace tavik

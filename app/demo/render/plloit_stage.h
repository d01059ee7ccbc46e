#pragma once
// Per-pixel fragment lists: every transparent fragment of a view is stored
// in "OitNodes", indexed per pixel through "OitIndex", and a composite
// resolves each pixel's fragments over the lit opaque scene. Needs feature
// level 11_0. How a pixel's nodes are found is chosen once by the adapter:
// layer counting (every vendor but NVIDIA): "OitCounting" counts layers
//   into "OitLayers", "OitAllocate" reserves a range per pixel from the
//   counter "OitCount", the collection fills the ranges (12-byte nodes);
// linked lists (NVIDIA): "OitIndex" holds a head per pixel, cleared each
//   view; the collection appends 16-byte nodes through the node buffer's
//   hidden counter.
#include "render/oit_stage.h"

namespace tavik {

class PllOitStage {
public:
    static constexpr u32 kNvidia = 0x10DE;
    static constexpr u32 kRangeNodeBytes = 12, kLinkedNodeBytes = 16;

    // W x H of depth; lightingTarget must have the same size. motion: the
    // motion texture the composite may also write, or 0. oitVariant3: five
    // nodes per pixel instead of three.
    PllOitStage(Scope& scope, gx::GpuDevice& device, TextureId lightingTarget, TextureId depth, TextureId motion,
                ArrayView<const gx::StateGroup* const> baseGroups, const gx::StateGroup* mirrorGroup, bool oitVariant3);
    ~PllOitStage();
    PllOitStage(const PllOitStage&) = delete;
    PllOitStage& operator=(const PllOitStage&) = delete;

    void ResolveShaders(const gx::ShaderPackInfo& pack);
    // The opaque scene untouched without a collection list; else the texture
    // the composite wrote (the opaque scene when it blends in place).
    TextureId Submit(Scope& scope, gx::GpuContext& context, const OitView& view);
    // The counting and collection stages of the pipeline's world mask.
    gx::StageMask GetStageMask() const;
    // userData: the stage.
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* userData,
                                                 u32 nodeId, bool rerun);

    Ptr<gx::GpuDevice> m_device;
    const gx::StateGroup* m_graphicsShader = nullptr;  // "plloit"
    const gx::StateGroup* m_computeShader = nullptr;   // "plloit_compute"
    OwnId<TextureId> m_layers;                         // "OitLayers", layer counting only
    OwnId<TextureId> m_index;                          // "OitIndex"
    OwnId<BufferId> m_counter;                         // "OitCount", layer counting only
    OwnId<BufferId> m_countCopy;                       // "OitCountReadback"
    OwnId<BufferId> m_nodes;                           // "OitNodes"
    OwnId<ResourceListId> m_lightingData;              // "oitLightingData"
    OwnId<ResourceListId> m_lightingRwData;            // "oitLightingRwData"
    OwnId<ResourceListId> m_inputs;                    // "oitInputs"
    OwnId<ResourceListId> m_collectionCommon;          // "oitCollectionCommon"
    OwnId<ConstantBufferId> m_constants;               // "Oit"
    gx::RenderPass* m_countingPass = nullptr;          // "OitCounting"
    gx::RenderPass* m_collectionPass = nullptr;        // "OitCollection"
    gx::RenderPass* m_allocatePass = nullptr;          // "OitAllocate"
    gx::RenderPass* m_compositePass = nullptr;         // "OitCompositeC" or "OitCompositeR"
    gx::RenderPass* m_motionCompositePass = nullptr;   // "OitCompositeM"
    gx::RenderPass* m_mirrorPasses[3] = {};            // counting, collection, composite
    const gx::StateGroup* m_commonGroup = nullptr;
    const gx::StateGroup* m_countingGroup = nullptr;
    const gx::StateGroup* m_optionsGroup = nullptr;
    const gx::StateGroup* m_motionOptionGroup = nullptr;
    const gx::StateGroup* m_inPlaceCompositeGroup = nullptr;
    const gx::StateGroup* m_motionCompositeGroup = nullptr;
    const gx::StateGroup* m_meshGroup = nullptr;
    const gx::StateGroup* m_depthTestGroup = nullptr;
    gx::StageIndex layerCountStage = 0;
    gx::StageIndex collectionStage = gx::kNoStage;
    gx::StageIndex m_mirrorStages[2] = {0, gx::kNoStage};  // counting, collection
    bool m_compositeInPlace = true;
    bool m_layerCount = false;
    bool m_computeComposite = false;
    bool m_manualCounter = false;

private:
    bool m_reportedNoLayerList = false;
};

}  // namespace tavik

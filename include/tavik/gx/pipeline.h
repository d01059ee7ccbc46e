#pragma once
// Pipelines declare the stages a frame is drawn in: each stage is a render
// pass with a sort mode, known by its StageIndex (0-63); sets of stages are
// StageMasks. A PipelineCollection asks its pipeline for the stages once,
// when it is built, and keeps them for the scenes that collect against it.
//
// Threads: a collection is built once and read by any thread afterwards.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/rde/vector.h"

namespace tavik::gx {

struct RenderPass;

using StageIndex = u32;
using StageMask = u64;
constexpr StageIndex kNoStage = ~0u;
constexpr u32 kMaxStages = sizeof(StageMask) * 8;

struct PipelineStages {
    struct Stage {
        u32 shaderPassIdx;  // the pass's shader pass index
        const RenderPass* pass;
        u32 sortMode;  // 0, 1: cached keys; 2 and up: the layer folds the sphere's depth in
    };

    rde::vector<Stage> stages;  // in the order added
    StageMask stageMask = 0;    // bit i for every added stage i
    u32 passMask = 0;           // bit p for every shader pass index p of a stage
};

// What Pipeline::InitStages fills.
class PipelineStagesInitializer {
public:
    explicit PipelineStagesInitializer(PipelineStages& stages) : m_stages(&stages) {}

    // Appends a stage and gives its index; past 64 stages, or without a pass,
    // reports, appends nothing and gives kNoStage (false).
    bool AddStage(const RenderPass* pass, u32 sortMode, StageIndex& index);

    PipelineStages* m_stages;
};

struct PipelineInfo {
    StageMask stageMask;        // the pipeline's stages
    StageMask sortedStageMask;  // those of them with sortMode 2 or more
};

class Pipeline {
public:
    virtual ~Pipeline() = default;

    // Adds the pipeline's stages; the collection ignores the result.
    virtual StageMask InitStages(PipelineStagesInitializer& init) = 0;
    // The stages whose cached draw items must be rebuilt now, given the
    // scene's per-stage counters.
    virtual StageMask GetDirtyStages(ArrayView<const u32> stageCounters) = 0;
    // Every stage drawn in the coming frame.
    virtual StageMask RenderedStages() = 0;
    // Stage subset n (0: world stages, 1: overlay stages); 0 for others.
    virtual StageMask StageSubset(int n) = 0;
};

// One pipeline and the stages it declared. Built in a scope and ended with it.
// A stage bit the pipeline reported without adding the stage is fatal.
class PipelineCollection {
public:
    // A null pipeline is reported and gives a collection of no pipelines.
    PipelineCollection(Scope& scope, Pipeline* const& pipeline);
    PipelineCollection(const PipelineCollection&) = delete;
    PipelineCollection& operator=(const PipelineCollection&) = delete;

    // OR of StageSubset(n) over the pipelines.
    StageMask CollectStageMask(int n) const;

    u32 NumPipelines() const { return m_numPipelines; }
    Pipeline* GetPipeline(u32 i) const { return i < m_numPipelines ? m_pipelines[i] : nullptr; }
    ArrayView<const PipelineInfo> Infos() const { return {m_infos, m_numPipelines}; }
    const PipelineStages& Stages() const { return m_stages; }

    u32 m_numPipelines;
    Pipeline** m_pipelines;
    PipelineInfo* m_infos;
    PipelineStages m_stages;
};

}  // namespace tavik::gx

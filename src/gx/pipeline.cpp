/*
 * Gathers the stages of a pipeline and the bit masks that describe them. The PipelineCollection
 * constructor lets the pipeline fill the collection's stage table through AddStage, then derives
 * the pipeline's stage masks from it. A stage's index is both its place in the table and its bit
 * in the masks.
 */
#include "tavik/gx/pipeline.h"

#include "tavik/core/log.h"
#include "tavik/gx/render_pass.h"

namespace tavik::gx {

bool PipelineStagesInitializer::AddStage(const RenderPass* pass, u32 sortMode, StageIndex& index) {
    // Set first, so a refused stage leaves kNoStage behind.
    index = kNoStage;
    PipelineStages& s = *m_stages;
    const u32 next = s.stages.size();
    if (!tqVerifyMsg(next < kMaxStages, "index < sizeof(StageMask)*8")) return false;
    if (!tqVerifyMsg(pass, "pass")) return false;
    if (s.stages.capacity() == 0) s.stages.reserve(16);
    s.stages.push_back({pass->shaderPassIdx, pass, sortMode});
    // The pass mask is 32 bits; a higher pass index has no bit to set.
    if (tqVerifyMsg(pass->shaderPassIdx < 32, "shaderPassIdx < 32")) s.passMask |= 1u << pass->shaderPassIdx;
    // The fourth stage has index 3 and sets 0b1000.
    s.stageMask |= StageMask(1) << next;
    index = next;
    return true;
}

PipelineCollection::PipelineCollection(Scope& scope, Pipeline* const& pipeline)
    : m_numPipelines(tqVerifyMsg(pipeline, "pipeline") ? 1 : 0),
      m_pipelines(scope.Alloc<Pipeline*>(1)),
      m_infos(scope.Alloc<PipelineInfo>(1)) {
    m_pipelines[0] = pipeline;
    m_infos[0] = PipelineInfo{0, 0};
    // With a null pipeline the count is 0, but the one-element arrays still exist.
    if (!pipeline) return;

    PipelineStagesInitializer init(m_stages);
    (void)pipeline->InitStages(init);
    PipelineInfo& info = m_infos[0];
    info.stageMask = m_stages.stageMask;
    for (StageMask bits = info.stageMask; bits; bits &= bits - 1) {
        const u32 stageIdx = u32(__builtin_ctzll(bits));
        if (!tqVerifyMsg(m_stages.stages.size() > stageIdx, "m_stages.stages.size() > stageIdx")) {
            tqLogError("Assert", "Returned a bit in the stage mask, but didn't initialize that stage?\n");
            tqFatalError("Returned a bit in the stage mask, but didn't initialize that stage?");
        }
        // Sort modes 0, 2 and 1 for stages 0 to 2 give a sorted mask of 0b010.
        if (m_stages.stages[stageIdx].sortMode > 1) info.sortedStageMask |= StageMask(1) << stageIdx;
    }
}

StageMask PipelineCollection::CollectStageMask(int n) const {
    StageMask mask = 0;
    for (u32 i = 0; i < m_numPipelines; ++i)
        if (m_pipelines[i]) mask |= m_pipelines[i]->StageSubset(n);
    return mask;
}

}  // namespace tavik::gx

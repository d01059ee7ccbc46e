#pragma once
// A pipeline and a layer that record what the scene asks of them, and a box
// frustum, for the scene, pipeline and culling tests.
#include <string>
#include <vector>

#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/render_pass.h"

namespace tavik::test {

// Stages as given: one render pass per stage, shader pass index = stage
// index % 32.
class FakePipeline : public gx::Pipeline {
public:
    explicit FakePipeline(std::vector<u32> sortModes) : m_sortModes(std::move(sortModes)) {
        m_passes.resize(m_sortModes.size());
        for (size_t i = 0; i < m_passes.size(); ++i) m_passes[i].shaderPassIdx = u8(i % 32);
    }

    gx::StageMask InitStages(gx::PipelineStagesInitializer& init) override {
        for (size_t i = 0; i < m_sortModes.size(); ++i) {
            gx::StageIndex index;
            init.AddStage(&m_passes[i], m_sortModes[i], index);
            m_indices.push_back(index);
        }
        init.m_stages->stageMask |= strayBits;
        return init.m_stages->stageMask;
    }
    gx::StageMask GetDirtyStages(ArrayView<const u32> counters) override {
        counterCount = counters.Size();
        return dirty;
    }
    gx::StageMask RenderedStages() override { return rendered; }
    gx::StageMask StageSubset(int n) override { return n >= 0 && n < 2 ? subsets[n] : 0; }

    gx::StageMask strayBits = 0;
    gx::StageMask dirty = 0;
    gx::StageMask rendered = ~gx::StageMask(0);
    gx::StageMask subsets[2] = {0, 0};
    u32 counterCount = 0;
    std::vector<gx::StageIndex> m_indices;

private:
    std::vector<u32> m_sortModes;
    std::vector<gx::RenderPass> m_passes;
};

// Six planes of the box [x0, x1] x [y0, y1] x [z0, z1] in the set's order
// (left, right, bottom, top, near, far), normals outwards.
inline void BoxFrustum(TVec4<float>* p, float x0, float x1, float y0, float y1, float z0, float z1) {
    p[0] = {-1, 0, 0, x0};
    p[1] = {1, 0, 0, -x1};
    p[2] = {0, -1, 0, y0};
    p[3] = {0, 1, 0, -y1};
    p[4] = {0, 0, -1, z0};
    p[5] = {0, 0, 1, -z1};
}

// A layer with a few spheres that journals the scene's calls as "<name>:<call>".
class JournalLayer : public gx::DrawLayer {
public:
    JournalLayer(u32 id, std::string name, std::vector<std::string>* journal, gx::StageMask stages = 1)
        : m_id(id), m_name(std::move(name)), m_journal(journal), m_stages(stages) {}

    void CacheDrawItems(gx::GpuDevice&, const gx::PipelineStages&, gx::StageMask dirty) override {
        Note("Cache");
        lastCached = dirty;
        if (cacheSignal) *cacheSignal = 1;
    }
    // One key per camera that sees sphere 0, in each of its stages that are queued.
    u32 Collect(gx::SceneQueues& queues, const gx::BoundsVisibility& vis, const gx::PipelineStages&, gx::StageMask,
                void*) override {
        u32 added = 0;
        for (u32 k = 0; k < queues.numCameras; ++k) {
            if (!vis.cameraMask || !((vis.cameraMask[0] >> k) & 1)) continue;
            const gx::SceneQueues::CameraStages& cs = queues.cameras[k];
            for (gx::StageMask s = cs.stageMask & m_stages; s; s &= s - 1) {
                cs.Queue(gx::StageIndex(__builtin_ctzll(s)))->push_back(gx::DrawItemKey{m_id, nullptr});
                ++added;
            }
        }
        collected = vis.numCameras;
        return added;
    }
    gx::BoundsCollection Bounds() override {
        gx::BoundsCollection b{};
        b.stageMask = m_stages;
        b.spheres = {1, m_x, m_y, m_z, m_r};
        return b;
    }
    // Moves the sphere to its place for this frame and leaves scratch used.
    void UpdateBounds(Scope& scratch) override {
        scratch.Alloc(4096);
        m_x[0] = position[0];
        m_y[0] = position[1];
        m_z[0] = position[2];
        m_r[0] = position[3];
        ++boundsUpdates;
    }
    void UpdateHierarchy(gx::DrawItemScene&) override { Note("Update"); }
    void UploadData(gx::GpuContext&, u32) override { Note("Upload"); }
    u32 Id() const override { return m_id; }
    void OnParentRemoved(u32 parent) override { Note("ParentRemoved " + std::to_string(gx::LayerIndex(parent))); }
    void OnAdded(gx::DrawItemScene&) override { Note("Added"); }
    void OnRemoved(gx::DrawItemScene&) override { Note("Removed"); }

    float position[4] = {0, 0, 50, 1};
    int boundsUpdates = 0;
    u32 collected = 0;
    gx::StageMask lastCached = 0;
    Atomic* cacheSignal = nullptr;  // set on every CacheDrawItems

private:
    void Note(const std::string& call) {
        if (m_journal) m_journal->push_back(m_name + ":" + call);
    }

    u32 m_id;
    std::string m_name;
    std::vector<std::string>* m_journal;
    gx::StageMask m_stages;
    alignas(16) float m_x[4] = {};
    alignas(16) float m_y[4] = {};
    alignas(16) float m_z[4] = {};
    alignas(16) float m_r[4] = {};
};

}  // namespace tavik::test

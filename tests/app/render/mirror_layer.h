#pragma once
// A draw layer that answers the vehicle mirrors' node queries: a sphere per
// node it knows, one draw-item key (the node's value) per stage asked, and a
// journal of the node moves it was given. A stage set to fail gives no keys
// (unset, every stage answers, even kNoStage).
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tavik/core/math/vec.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik::test {

class MirrorLayer final : public gx::DrawLayer {
public:
    void CacheDrawItems(gx::GpuDevice&, const gx::PipelineStages&, gx::StageMask) override {}
    u32 Collect(gx::SceneQueues&, const gx::BoundsVisibility&, const gx::PipelineStages&, gx::StageMask,
                void*) override {
        return 0;
    }
    gx::BoundsCollection Bounds() override { return {}; }
    u32 Id() const override { return m_id; }
    bool GetNodeBounds(gx::NodeId node, TVec4<float>& sphere) override {
        const auto it = m_spheres.find(node.Value());
        if (it == m_spheres.end()) return false;
        sphere = it->second;
        return true;
    }
    bool SetNodeWorld(gx::NodeId node, const Mat4& world, bool) override {
        m_moved.push_back({node.Value(), world});
        return true;
    }
    bool GetNodeDrawItems(rde::vector<gx::DrawItemKey>& out, u32, gx::NodeId node, gx::StageIndex stage) override {
        if (m_failStage == stage) return false;
        gx::DrawItemKey key{};
        key.key = node.Value();
        out.push_back(key);
        return true;
    }

    u32 m_id = 0;
    std::map<u32, TVec4<float>> m_spheres;
    std::vector<std::pair<u32, Mat4>> m_moved;
    std::optional<gx::StageIndex> m_failStage;
};

}  // namespace tavik::test

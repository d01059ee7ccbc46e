#pragma once
// Track-side models described by their node names: a root with named
// children placed by translation, written by the content tool and loaded
// into a model-group rig.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/model_group_rig.h"
#include "tavik/core/math/vec.h"

namespace tavik::test {

class TrackNodeModelsRig : public ModelGroupRig {
protected:
    struct Child {
        std::string name;
        TVec3<float> at{};
    };

    void Describe(const std::string& model, const std::vector<Child>& children) {
        content::ModelDescription d;
        d.model.emplace();
        d.model->name = model;
        d.model->materialPack = "sample.mat";
        content::NodeSource root;
        root.name = "root";
        d.model->nodes.push_back(root);
        for (const Child& c : children) {
            content::NodeSource node;
            node.name = c.name;
            node.parent = 0;
            node.local[12] = c.at.x;
            node.local[13] = c.at.y;
            node.local[14] = c.at.z;
            d.model->nodes.push_back(node);
        }
        d.model->lods.emplace_back().lodSize = 1.0f;
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
    }

    // The id of the model's child i (node i + 1).
    static gx::NodeId ChildOf(const gx::ModelGroup& group, u32 model, u32 child) {
        return NodeOf(group, model, child + 1);
    }
    static bool NodeShown(const gx::ModelGroup& group, gx::NodeId node) {
        return group.m_nodeVisible[gx::ModelIndex(node)][gx::NodeIndex(node)] != 0;
    }
    static bool ModelShown(const gx::ModelGroup& group, gx::ModelId model) {
        return group.m_modelVisible[gx::ModelIndex(model)] != 0;
    }
};

}  // namespace tavik::test

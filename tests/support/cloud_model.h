#pragma once
// A one-node model whose geometry holds only point clouds, as the track's
// barrier and probe tests need; no clouds gives no geometry.
#include <string>
#include <utility>
#include <vector>

#include "contentpack/model_writer.h"

namespace tavik::test {

inline content::ModelDescription CloudModel(const std::string& name,
                                            std::vector<content::ModelMaterialSource> materials,
                                            std::vector<content::PointCloudSource> clouds) {
    content::ModelDescription d;
    d.model.emplace();
    d.model->name = name;
    d.model->materialPack = "sample.mat";
    d.model->materials = std::move(materials);
    content::NodeSource root;
    root.name = "root";
    d.model->nodes.push_back(root);
    d.model->lods.emplace_back().lodSize = 1.0f;
    if (!clouds.empty()) {
        content::GeometrySource geo;
        geo.name = name + ".geo";
        geo.pointClouds = std::move(clouds);
        d.model->geometries = {geo.name};
        d.geometries = {geo};
    }
    return d;
}

}  // namespace tavik::test

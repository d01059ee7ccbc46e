#pragma once
// What the model, geometry and material-pack writers share.
#include <string>
#include <vector>

#include "contentpack/blob_image.h"
#include "contentpack/model_writer.h"
#include "contentpack/source_checker.h"

namespace tavik::content {

// Ends a one-blob asset: aligned, checked against the reach of its 32-bit
// offsets, with a link to each named asset.
bool FinishAsset(BlobImage& img, u32 alignment, const std::string& name, const std::vector<std::string>& links,
                 WrittenAsset& out, std::string& error);

u64 VertexDataBytes(const VertexStreamSource& s);
void PutFloats(BlobImage& img, u64 at, const std::vector<float>& values);
// Centred on the points' box, the radius reaching the farthest; zero for none.
Sphere BoundingSphere(const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<float>& zs);

}  // namespace tavik::content

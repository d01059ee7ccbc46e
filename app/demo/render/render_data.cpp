#include "render/render_data.h"

#include <bit>

#include "tavik/core/thread/atomic.h"

namespace tavik {

namespace {
constinit Atomic s_hdrUiFactorBits{std::bit_cast<int>(3.75f)};
}  // namespace

void RenderData::PrepareStaticAssets(GameSystems&, gx::ModelList&, gx::DrawItemScene&) {}

void RenderData::Render(GameSystems&, GameFrameData&) {}

float GetHdrUiFactor() { return std::bit_cast<float>(int(s_hdrUiFactorBits)); }

void SetHdrUiFactor(float factor) { s_hdrUiFactorBits = std::bit_cast<int>(factor); }

}  // namespace tavik

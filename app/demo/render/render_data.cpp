#include "render/render_data.h"

namespace tavik {

void RenderData::PrepareStaticAssets(GameSystems&, gx::ModelList&, gx::DrawItemScene&) {}

}  // namespace tavik

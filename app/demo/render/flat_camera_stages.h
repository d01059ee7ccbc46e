#pragma once
// One view's collected draw-item lists by stage index, as the frame renderer
// maps them (gx::MapStageDrawLists) and the pipeline's stages read them.
#include "tavik/gx/draw_item.h"
#include "tavik/gx/pipeline.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct FlatCameraStages {
    rde::vector<gx::DrawItemKey>* stages[gx::kMaxStages] = {};

    // Null for an index of 64 or more and for a stage that collected nothing.
    const rde::vector<gx::DrawItemKey>* List(gx::StageIndex stage) const {
        return stage < gx::kMaxStages ? stages[stage] : nullptr;
    }
};

// A list's items as pass submission takes them; empty for null.
inline gx::DrawList AsDrawList(const rde::vector<gx::DrawItemKey>* keys) {
    if (!keys || keys->empty()) return {};
    return {u32(keys->size()), u32(sizeof(gx::DrawItemKey)), &keys->data()->item};
}

}  // namespace tavik

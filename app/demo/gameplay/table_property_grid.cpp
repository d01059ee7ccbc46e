// The developer property grid of a table-owning system: its own members,
// then "Size" and one "Data" node per enabled row.
#include "gameplay/table_replication.h"
#include "tavik/core/assert.h"
#include "tavik/imgui/imgui_property_grid.h"

#include <imgui.h>

namespace tavik::internal {

namespace {

// The row count as a plain unsigned 32-bit member at offset 0: never edited.
constexpr bind::DataBinding TableSizeBinding() {
    bind::DataBinding d{};
    d.name = "Size";
    d.offset = 0;
    d.size = 4;
    d.elementSize = 4;
    d.primitive = bind::DataBinding::U32;
    return d;
}
constexpr bind::DataBinding kTableSizeBinding = TableSizeBinding();

}  // namespace

void DrawTablePropertyGrid(const char* label, void* system, const bind::TypeBinding* systemType, u32 size,
                           const MaskedArrayBase& base, const u8* rows, u32 stride, const bind::TypeBinding* rowType,
                           bool editable) {
    if (!tqVerify(systemType && rowType)) return;
    const char* name = label ? label : "table";
    if (ImGui::PropertyGridObject(name, system, *systemType, editable)) {
        ImGui::PropertyGridFieldEx(&size, kTableSizeBinding, nullptr, false);
        for (MaskedArrayIteratorBase it(base.Size(), base.Masks()); !it.Ended(); it.Advance()) {
            bool changed = false;
            void* row = const_cast<u8*>(rows) + u64(it.Index()) * stride;
            if (ImGui::PropertyGridObject("Data", row, *rowType, editable, static_cast<int>(it.Index()), &changed))
                ImGui::TreePop();
            ImGui::PopID();
        }
        ImGui::TreePop();
    }
    ImGui::PopID();
}

}  // namespace tavik::internal

// The developer property grid of a table-owning system: read-only, as the
// engine has no member editors yet.
#include <imgui.h>

#include <cstring>

#include "gameplay/table_replication.h"

namespace tavik::internal {

namespace {

// Plain members by their kind; others by their type's name.
void DrawTableMembers(const void* object, const bind::TypeBinding* type) {
    if (!type) return;
    for (const bind::DataBinding& d : type->members) {
        if (!d.name || d.offset == bind::DataBinding::kNoOffset) continue;
        const u8* at = static_cast<const u8*>(object) + d.offset;
        switch (d.primitive) {
            case bind::DataBinding::S8:
            case bind::DataBinding::S16:
            case bind::DataBinding::S32:
            case bind::DataBinding::S64: {
                const u64 raw = d.ReadUnsigned(object, 0);
                const u32 shift = 64 - 8 * (d.elementSize ? d.elementSize : 8);
                ImGui::Text("%s: %lld", d.name, static_cast<long long>(static_cast<s64>(raw << shift) >> shift));
                break;
            }
            case bind::DataBinding::U8:
            case bind::DataBinding::U16:
            case bind::DataBinding::U32:
            case bind::DataBinding::U64:
                ImGui::Text("%s: %llu", d.name, static_cast<unsigned long long>(d.ReadUnsigned(object, 0)));
                break;
            case bind::DataBinding::Bool:
                ImGui::Text("%s: %s", d.name, *at ? "true" : "false");
                break;
            case bind::DataBinding::Float: {
                float f;
                memcpy(&f, at, sizeof(f));
                ImGui::Text("%s: %g", d.name, static_cast<double>(f));
                break;
            }
            case bind::DataBinding::Double: {
                double f;
                memcpy(&f, at, sizeof(f));
                ImGui::Text("%s: %g", d.name, f);
                break;
            }
            default:
                ImGui::Text("%s: %s", d.name, d.GetTypeName());
                break;
        }
    }
}

}  // namespace

void DrawTablePropertyGrid(const char* label, void* system, const bind::TypeBinding* systemType, u32 size,
                           const MaskedArrayBase& base, const u8* rows, u32 stride, const bind::TypeBinding* rowType,
                           bool) {
    const char* name = label ? label : "table";
    ImGui::PushID(name);
    const bool open =
        ImGui::TreeNode("system", "%s (%s)", name, systemType && systemType->name ? systemType->name : "");
    if (open) {
        DrawTableMembers(system, systemType);
        ImGui::Text("Size: %u", size);
        for (MaskedArrayIteratorBase it(base.Size(), base.Masks()); !it.Ended(); it.Advance()) {
            ImGui::PushID(it.Index());
            if (ImGui::TreeNode("row", "%s[%d] (%s)", "Data", it.Index(),
                                rowType && rowType->name ? rowType->name : "")) {
                DrawTableMembers(rows + u64(it.Index()) * stride, rowType);
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        ImGui::TreePop();
    }
    ImGui::PopID();
}

}  // namespace tavik::internal

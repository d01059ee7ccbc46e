// Queued material float edits, applied with one edit bracket per material.
#include "tavik/rendering/material_change_list.h"

#include <algorithm>
#include <functional>

#include "tavik/core/log.h"

namespace tavik {

// Offsets in m_commands point into m_floats, so the two are emptied together.
void MaterialChangeList::Clear() {
    m_commands.clear();
    m_floats.clear();
}

void MaterialChangeList::Reserve(u32 floats, u32 commands) {
    m_commands.reserve(commands);
    m_floats.reserve(floats);
}

void MaterialChangeList::Append(Material* material, s32 handle, const float* values, u32 count) {
    // The offset is taken before the values are added: on an empty list, SetFloat then SetFloat3
    // gives the second command offset 1 and count 3. An index stays right when m_floats grows,
    // where a pointer could dangle.
    m_commands.push_back({material, handle, m_floats.size(), count});
    for (u32 i = 0; i < count; ++i) m_floats.push_back(values[i]);
}

void MaterialChangeList::SetFloat(Material* material, s32 handle, float x) { Append(material, handle, &x, 1); }

void MaterialChangeList::SetFloat2(Material* material, s32 handle, float x, float y) {
    const float v[2] = {x, y};
    Append(material, handle, v, 2);
}

void MaterialChangeList::SetFloat3(Material* material, s32 handle, float x, float y, float z) {
    const float v[3] = {x, y, z};
    Append(material, handle, v, 3);
}

// Commands are kept after the edits, so calling Apply again without Clear repeats them.
void MaterialChangeList::Apply(gx::GpuContext& ctx) {
    // Sorting puts a material's commands side by side, so one BeginEdit serves them. The floats
    // stay put, as each command carries its own offset. std::less orders unrelated pointers, which
    // < does not promise.
    std::sort(m_commands.begin(), m_commands.end(),
              [](const Command& a, const Command& b) { return std::less<Material*>()(a.material, b.material); });

    // Scripts may queue for a nil material; there is nothing to edit then.
    u32 missing = 0;
    Material* open = nullptr;
    for (const Command& c : m_commands) {
        if (!c.material) {
            ++missing;
            continue;
        }
        if (c.material != open) {
            open = c.material;
            open->BeginEdit(ctx);
        }
        // A bad range skips the write, not the bracket: the material is already open and is closed
        // below.
        if (!tqVerifyMsg(u64(c.offset) + c.count <= m_floats.size(), "c.offset + c.count <= floats.size()")) continue;
        open->SetFloats(c.handle, m_floats.data() + c.offset, c.count);
    }
    Material* closed = nullptr;
    for (const Command& c : m_commands) {
        if (!c.material || c.material == closed) continue;
        closed = c.material;
        closed->EndEdit(ctx);
    }

    if (missing && !m_reportedMissing) {
        m_reportedMissing = true;
        tqLogWarn("MaterialChangeList", "Apply skipped %u command(s) without a material\n", missing);
    }
}

}  // namespace tavik

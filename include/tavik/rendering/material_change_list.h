#pragma once
// Float edits of many materials, queued (the script API fills the list) and
// applied in one pass with one edit bracket per material.
#include "tavik/rde/vector.h"
#include "tavik/rendering/material.h"

namespace tavik {

class MaterialChangeList {
public:
    struct Command {
        Material* material;
        s32 handle;
        u32 offset;  // into the floats
        u32 count;
    };

    MaterialChangeList() = default;
    MaterialChangeList(u32 floats, u32 commands) { Reserve(floats, commands); }

    // Empties both arrays; their capacity stays.
    void Clear();
    // Room for at least that many floats and commands.
    void Reserve(u32 floats, u32 commands);
    // material may be null: Apply skips such a command.
    void SetFloat(Material* material, s32 handle, float x);
    void SetFloat2(Material* material, s32 handle, float x, float y);
    void SetFloat3(Material* material, s32 handle, float x, float y, float z);

    // Sorts the commands by material (the order of one material's commands
    // may change), then opens each material once, writes its commands and
    // closes it. The commands stay; the caller clears them. Commands without
    // a material are skipped, logged once per list.
    void Apply(gx::GpuContext& ctx);

    ArrayView<const Command> Commands() const { return {m_commands.data(), m_commands.size()}; }
    ArrayView<const float> Floats() const { return {m_floats.data(), m_floats.size()}; }

private:
    void Append(Material* material, s32 handle, const float* values, u32 count);

    // Commands first: the floats' storage is freed first.
    rde::vector<Command> m_commands;
    rde::vector<float> m_floats;
    bool m_reportedMissing = false;
};

}  // namespace tavik

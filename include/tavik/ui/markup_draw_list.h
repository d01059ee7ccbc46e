#pragma once
// The markup of one frame: what the menus and HUDs laid out for the renderer
// to replay. Made in the frame scope and released with it. Each recorded
// render is a MarkupDrawData in the frame's "Scratch" scope; all renders of
// one list share its vertex and index storage, each appending after the
// previous ones, so the render task uploads the list once. The commands name
// who drew; a full command record drops (and counts) what does not fit.
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace Rocket::Core {
struct Vertex;
}

namespace tavik {

namespace gx {
class GpuDevice;
struct ClearCommand;
struct DrawItem;
struct RenderPass;
}  // namespace gx

// One render of one context into one target.
struct alignas(16) MarkupDrawData {
    float constants[4];  // 1 / width, 1 / height, 0, 0
    const gx::DrawItem* const* items;
    u32 numItems;
    TextureId target;
    const gx::RenderPass* stage;      // "Markup"
    const gx::ClearCommand* clear;    // null: the target keeps its contents
};

// A list's shared storage: null and 0 until its first render, then a block
// of the scratch scope that holds what the renders used so far (count) and
// doubles when a render outgrows it. A render writes into the interface's
// own full-size buffers and copies out what it added, so a light frame takes
// little of its scratch scope.
struct MarkupVertexStorage {
    Rocket::Core::Vertex* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};
struct MarkupIndexStorage {
    u32* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

// One element's drawing: who drew (a static text) and its object.
struct MarkupDrawCommand {
    const char* source = "";
    const void* object = nullptr;
};

class MarkupDrawList {
public:
    static constexpr u32 kCapacity = 64;
    static constexpr u32 kInlineDrawData = 16;

    explicit MarkupDrawList(gx::GpuDevice* device) : m_device(device) {}
    ~MarkupDrawList();
    MarkupDrawList(const MarkupDrawList&) = delete;
    MarkupDrawList& operator=(const MarkupDrawList&) = delete;

    // kInlineDrawData entries in the list itself, then doubled when full
    // (heap, "DEFAULT").
    void PushDrawData(MarkupDrawData* data);
    u32 NumDrawData() const { return m_numDrawData; }
    MarkupDrawData* DrawData(u32 i) const { return i < m_numDrawData ? m_drawData[i] : nullptr; }

    void Add(const char* source, const void* object) {
        if (m_count >= kCapacity) {
            ++m_dropped;
            return;
        }
        m_commands[m_count++] = MarkupDrawCommand{source ? source : "", object};
    }
    u32 Count() const { return m_count; }
    u32 Dropped() const { return m_dropped; }
    // Null past the count.
    const MarkupDrawCommand* At(u32 i) const { return i < m_count ? &m_commands[i] : nullptr; }

    gx::GpuDevice* m_device;
    MarkupVertexStorage m_vertices;
    MarkupIndexStorage m_indices;

private:
    MarkupDrawData* m_inlineDrawData[kInlineDrawData];
    MarkupDrawData** m_drawData = m_inlineDrawData;
    u32 m_numDrawData = 0;
    u32 m_drawDataCapacity = kInlineDrawData;
    MarkupDrawCommand m_commands[kCapacity];
    u32 m_count = 0;
    u32 m_dropped = 0;
};

}  // namespace tavik

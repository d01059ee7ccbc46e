#pragma once
// The markup commands of one frame: what the menus and HUDs laid out for the
// renderer to replay. Made in the frame scope and released with it, so the
// commands live in the record itself and a full list drops (and counts)
// what does not fit instead of growing.
#include "tavik/core/types.h"

namespace tavik {

namespace gx {
class GpuDevice;
}

// One element's drawing: who drew (a static text) and its object.
struct MarkupDrawCommand {
    const char* source = "";
    const void* object = nullptr;
};

class MarkupDrawList {
public:
    static constexpr u32 kCapacity = 64;

    explicit MarkupDrawList(gx::GpuDevice* device) : m_device(device) {}
    MarkupDrawList(const MarkupDrawList&) = delete;
    MarkupDrawList& operator=(const MarkupDrawList&) = delete;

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

private:
    MarkupDrawCommand m_commands[kCapacity];
    u32 m_count = 0;
    u32 m_dropped = 0;
};

// A document recorded for one HUD camera's texture.
struct MarkupCommands {
    const char* document = "";
    u32 width = 0;
    u32 height = 0;
};

}  // namespace tavik

#pragma once
// Draw items that a layer rebuilds every frame, compiled into an arena that
// each rebuild rewinds: once its block is large enough a rebuild touches no
// heap, where heap items would cost a malloc and a free per item and frame.
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/draw_item.h"

namespace tavik {

class DrawItemArena {
public:
    DrawItemArena() = default;
    DrawItemArena(const DrawItemArena&) = delete;
    DrawItemArena& operator=(const DrawItemArena&) = delete;

    // A block of bytes from scope; the arena ends with it.
    void Initialize(Scope& scope, u64 bytes, const char* name) {
        if (!tqVerifyMsg(!m_items, "!m_items")) return;
        void* block = scope.Alloc(bytes);
        StackAlloc* stack = scope.New<StackAlloc>(block, bytes);
        m_items = scope.New<Scope>(*stack, name);
    }
    bool Valid() const { return m_items != nullptr; }
    // Frees every item compiled since the last rewind.
    void Clear() {
        if (m_items) m_items->Unwind();
    }
    // Clears, then begins the writer into the arena; false (nothing begun)
    // before Initialize.
    bool Begin(gx::GpuDevice& device) {
        if (!m_items) return false;
        Clear();
        m_writer.Begin(device, m_items);
        return true;
    }
    gx::DrawItemWriter& Writer() { return m_writer; }
    void End() { m_writer.End(); }

private:
    Scope* m_items = nullptr;
    // Kept between rebuilds: its record table keeps its storage.
    gx::DrawItemWriter m_writer;
};

}  // namespace tavik

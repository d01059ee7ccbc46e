#pragma once
// Dear ImGui without a window or a GPU: a headless ImGuiRenderer whose
// frames open on the calling thread, so ImGuiLock and ImGuiWindow work as in
// the game. Items are pressed remotely by id, or clicked with the mouse.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/thread.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/imgui/imgui_renderer.h"
#include "thread/support.h"

namespace tavik::test {

class ImGuiHeadless {
public:
    explicit ImGuiHeadless(u32 width = 1280, u32 height = 720)
        : m_renderer(m_scope.Get().New<ImGuiRenderer>(m_scope.Get(), width, height)) {
        m_renderer->SetMode(ImGuiRenderer::Full);
    }
    ~ImGuiHeadless() { EndFrame(); }
    ImGuiHeadless(const ImGuiHeadless&) = delete;
    ImGuiHeadless& operator=(const ImGuiHeadless&) = delete;

    ImGuiRenderer& Renderer() { return *m_renderer; }
    ImGuiContext& Context() { return *m_renderer->Context(); }

    // Runs game frames on this thread until one opens an ImGui frame (one
    // in three); the renderer is then Current().
    bool BeginFrame() {
        for (int i = 0; i < 3 && !m_open; ++i) {
            m_open = m_renderer->BeginFrame(Worker(), 1.0f / 60);
            if (!m_open) m_renderer->Render(Worker());
        }
        return m_open;
    }
    void EndFrame() {
        if (!m_open) return;
        m_renderer->EndFrame(Worker());
        m_open = false;
    }
    // One whole frame around draw().
    template <class F>
    void Frame(F&& draw) {
        if (!BeginFrame()) return;
        draw();
        EndFrame();
    }
    template <class F>
    void Frames(int n, F&& draw) {
        for (int i = 0; i < n; ++i) Frame(draw);
    }

    // The id of a window's item; path is the chain of ID scopes under the
    // window, the item's label last. Null when the window does not exist.
    ImGuiID Id(const char* window, std::initializer_list<const char*> path) {
        ImGui::SetCurrentContext(&Context());
        ::ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return 0;
        ImGuiID id = w->ID;
        for (const char* part : path) id = ImHashStr(part, 0, id);
        return id;
    }
    static ImGuiID Under(ImGuiID seed, int n) { return ImHashData(&n, sizeof n, seed); }
    static ImGuiID Under(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
    // The window name BeginPopup gives a popup of that id.
    static const char* PopupName(ImGuiID popup, char (&name)[32]) {
        std::snprintf(name, sizeof name, "##Popup_%08x", popup);
        return name;
    }
    // A child region's window name under its parent.
    static const char* ChildName(const char* parent, const char* child, ImGuiID childId, char (&name)[256]) {
        std::snprintf(name, sizeof name, "%s/%s_%08X", parent, child, childId);
        return name;
    }

    // Presses the item with that id in the next frame that draws it.
    void Activate(ImGuiID id) {
        ImGui::SetCurrentContext(&Context());
        ImGui::ActivateItem(id);
    }
    // Draws two frames: the first queues the press, the second makes it.
    template <class F>
    void Press(ImGuiID id, F&& draw) {
        Activate(id);
        Frames(2, draw);
    }

    // One frame of draw() inside the window "Pipeline", as the pipeline
    // window hosts the stage editors; the text it showed.
    template <class F>
    std::string PanelFrame(F&& draw) {
        std::string text;
        Frame([&] {
            ImGui::Begin("Pipeline");
            ImGui::LogToBuffer();
            draw();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
    // One frame of draw() inside a property grid in an 800 x 700 window at
    // the origin; the text it showed.
    template <class F>
    std::string GridFrame(const char* window, F&& draw) {
        std::string text;
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 700));
            ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            ImGui::LogToBuffer();
            ImGui::BeginPropertyGrid();
            draw();
            ImGui::EndPropertyGrid();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
    // Presses the panel's item with that id; the text of the frame after.
    template <class F>
    std::string PanelPress(ImGuiID id, F&& draw) {
        Activate(id);
        PanelFrame(draw);
        return PanelFrame(draw);
    }

    // The window's layer the mouse reaches the GUI through.
    void MouseAt(int x, int y) { m_renderer->InputLayer().MousePos(x, y, false); }
    // Characters typed into the focused text field at the next frame.
    void Type(const char* text) {
        for (; *text; ++text) m_renderer->InputLayer().Char(u32(u8(*text)), InputAction::Press);
    }
    void MouseButton(bool down) {
        m_renderer->InputLayer().MouseButton(MouseInput::Left, down ? InputAction::Press : InputAction::Release);
    }

private:
    static internal::ThreadId& Worker() {
        static internal::ThreadId t = [] {
            internal::ThreadId w{};
            w.mask = 1u;
            w.poolSize = 1;
            w.poolMask = 1u;
            return w;
        }();
        return t;
    }

    HeapScope m_scope{1 << 16};
    ImGuiRenderer* m_renderer;
    bool m_open = false;
};

}  // namespace tavik::test

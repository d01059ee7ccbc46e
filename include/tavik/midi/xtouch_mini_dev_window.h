#pragma once
// The tweak board's developer window ("XTouchMini" under "Hardware"): the
// current layer's encoders with their names, values and fade values, the
// slider, and the scripts' tweak systems and groups to pick from. It owns
// the lock that guards the whole board.
//
// Threads: Draw runs on the developer tools' drawing thread and holds the
// lock throughout; the Select and Dev setters take it themselves.
#include <string>
#include <vector>

#include "tavik/core/array.h"
#include "tavik/core/thread/futex.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/midi/xtouch_mini.h"

namespace tavik {

class XTouchMiniDevWindow final : public ImGuiDeveloperWindow {
public:
    XTouchMiniDevWindow(Scope& scope, XTouchMini& board);
    ~XTouchMiniDevWindow() override;

    const char* GetCategory(int level) const override;
    int GetCategoryOrder(int) const override { return 1000; }
    int GetItemOrder() const override { return 1000; }
    int GetWindowFlags() const override { return 64; }
    bool IsEnabled() const override { return true; }
    bool ShowInMinimalGui() const override { return true; }
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    using ImGuiDeveloperWindow::Draw;

    // Sorts systems in place; the current system stays, listed or not.
    const char* SelectTweakSystem(ArrayView<const char*> systems);
    // The current group stays when listed, else becomes the first or none.
    const char* SelectGroup(ArrayView<const char*> groups);

    // The current picks (tests).
    std::string TweakSystem();
    std::string Group();

private:
    friend class XTouchMini;

    // The caller holds m_lock.
    const char* SelectTweakSystem_Locked(ArrayView<const char*> systems);
    const char* SelectGroup_Locked(ArrayView<const char*> groups);
    void DrawContents(XTouchMini& board, u16 buttonsA);

    Futex m_lock;
    XTouchMini* m_board;
    std::vector<std::string> m_groups;
    std::string m_encoderNames[XTouchMini::kLayers][XTouchMini::kEncoders];
    float m_fadeValues[XTouchMini::kLayers][XTouchMini::kEncoders] = {};
    std::vector<std::string> m_tweakSystems;
    std::string m_tweakSystem;
    std::string m_group;
    bool m_keyHandled = false;
};

}  // namespace tavik

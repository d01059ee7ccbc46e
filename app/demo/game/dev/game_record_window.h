#pragma once
// Developer window "Gameplay Recording": lists, loads and scrubs through game
// records.
#include "tavik/core/interface.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class GameRecordWindow : public Interface<GameRecordWindow> {
protected:
    GameRecordWindow() = default;
    ~GameRecordWindow() = default;
};

class ImGuiGameRecordWindow final : public GameRecordWindow, public ImGuiDeveloperWindow {
public:
    ImGuiGameRecordWindow();
    ~ImGuiGameRecordWindow() override;

    const char* GetCategory(int) const override { return "Game"; }

    float m_viewStart = 0.0f;  // visible part of the timeline, as fractions of the record's duration
    float m_viewSpan = 1.0f;
    bool m_renderNextLoaded = false;
    bool m_recordNextSession = false;
    rde::vector<rde::basic_string<char>> m_files;  // found in the records folder
    s32 m_selected = -1;                           // into m_files; -1 none
};

template <>
struct Implementation<GameRecordWindow> {
    using Type = ImGuiGameRecordWindow;
};

}  // namespace tavik

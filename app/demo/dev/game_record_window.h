#pragma once
// Developer window "Gameplay Recording": lists, loads and scrubs through game
// records.
#include "tavik/core/interface.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class GameRecord;
class GameScene;
class GameSystems;
class ImGuiLock;
class SceneTransition;
class Scope;
struct FrameTime;
namespace internal {
struct ThreadId;
}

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

    // While a record plays back: the ruler over the visible part of its time
    // range; a click asks the record for that time. Nothing without a window,
    // a lock, or while the window is closed.
    static void DrawTimeline(ImGuiGameRecordWindow* window, const ImGuiLock* lock, Scope& frameScope,
                             GameRecord& record);
    // Otherwise: the record files, and "Load", which switches to a scene that
    // plays the selected one back.
    static void DrawFileList(ImGuiGameRecordWindow* window, const ImGuiLock* lock, SceneTransition& transition,
                             GameSystems& systems, internal::ThreadId& t, const FrameTime& time, GameScene& scene);

    // Empties m_files and lists the user folder's "records/" into it.
    void ScanFiles();
    bool HasValidSelection() const { return m_selected >= 0 && u32(m_selected) < m_files.size(); }
    // Loads the selected record and starts the switch to a scene that plays
    // it back; a record that does not load changes nothing. The new scene,
    // or null.
    GameScene* LoadSelected(SceneTransition& transition, GameSystems& systems, internal::ThreadId& t,
                            const FrameTime& time, GameScene& scene);

    // Seconds between ruler labels at k pixels per second over v visible
    // seconds on a ruler width pixels wide.
    static double LabelStep(double k, double v, double width);
    // The ruler's segments: ceil(width / (step * k)); 0 when that is not a
    // finite positive count.
    static u32 SegmentCount(double width, double step, double k);
    // The record's time (from its start) under mouse x on the ruler.
    double MouseTime(double mouseX, double left, double width, double duration) const;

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

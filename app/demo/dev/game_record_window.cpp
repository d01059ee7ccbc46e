/*
 * Lists recorded game files and loads one into a new scene, and draws a time ruler for a record.
 * ScanFiles fills m_files, a click in DrawFileList sets m_selected, and LoadSelected hands the
 * chosen record to the scene transition. DrawTimeline turns the view, kept in m_viewStart and
 * m_viewSpan as fractions of the record's length, into a pixel scale that LabelStep and
 * SegmentCount use to lay out the labels.
 */
#include "dev/game_record_window.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "core/os/os_folder.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "scene/scene_transition.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

namespace {

void VisitRecordEntry(void* user, const char* name, os::FolderEntryKind) {
    static_cast<rde::vector<rde::basic_string<char>>*>(user)->push_back(name);
}

}  // namespace

ImGuiGameRecordWindow::ImGuiGameRecordWindow() : ImGuiDeveloperWindow("Gameplay Recording") {
    internal::ReportServiceLife("GameRecordWindow", this, true);
}

ImGuiGameRecordWindow::~ImGuiGameRecordWindow() {
    Unregister();
    internal::ReportServiceLife("GameRecordWindow", this, false); }

void ImGuiGameRecordWindow::ScanFiles() {
    m_files.clear();
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    // Leaves room for "records/", which adds eight characters; the user folder must bring its own
    // trailing separator.
    char path[kUserFolderMax + 16];
    const int n = std::snprintf(path, sizeof path, "%srecords/", folder);
    if (n < 0 || n >= int(sizeof path)) return;
    s32 error = 0;
    os::ListFolderSorted(path, &VisitRecordEntry, &m_files, &error);
}

GameScene* ImGuiGameRecordWindow::LoadSelected(SceneTransition& transition, GameSystems& systems,
                                               internal::ThreadId& t, const FrameTime& time, GameScene& scene) {
    if (!HasValidSelection()) return nullptr;
    GameRecord* record = GameRecord::Create();
    if (!record) return nullptr;
    if (!record->LoadRecordFromFile(m_files[u32(m_selected)].c_str())) {
        GameRecord::Destroy(record);
        return nullptr;
    }
    GameSceneConfig config = record->Config();
    // config carries the record into Load; the Release below takes back one that Load has not
    // taken.
    config.gameRecord = record;
    config.renderPlayback = m_renderNextLoaded;
    GameScene* next = transition.Load(t, systems, time, config, scene);
    // A switch already under way leaves the record with us.
    GameRecord::Destroy(config.gameRecord.Release());
    return next;
}

void ImGuiGameRecordWindow::DrawFileList(ImGuiGameRecordWindow* window, const ImGuiLock* lock,
                                         SceneTransition& transition, GameSystems& systems, internal::ThreadId& t,
                                         const FrameTime& time, GameScene& scene) {
    if (!window || !lock || !*lock || !window->IsOpen()) return;
    ImGuiWindow guiWindow(*lock, *window);
    if (!guiWindow.IsVisible()) return;
    ImGui::Checkbox("Record next session", &window->m_recordNextSession);
    ImGui::SameLine();
    ImGui::Checkbox("Render next loaded file", &window->m_renderNextLoaded);
    if (ImGui::Button("Scan files")) window->ScanFiles();
    if (!window->m_files.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Close list")) {
            // Drops the selection with the list, so Load is not offered for a row that is gone.
            window->m_files.clear();
            window->m_selected = -1;
        }
        if (window->HasValidSelection()) {
            ImGui::SameLine();
            if (ImGui::Button("Load")) window->LoadSelected(transition, systems, t, time, scene);
        }
    }
    ImGui::BeginChild("ScrollingRegion", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
    ImFont* mono = ImGuiFontSlot(ImGuiFont::Cousine16);
    if (mono) ImGui::PushFont(mono);
    for (u32 i = 0; i < window->m_files.size(); ++i) {
        ImGui::PushID(int(i));
        if (ImGui::Selectable(window->m_files[i].c_str(), window->m_selected == s32(i))) window->m_selected = s32(i);
        ImGui::PopID();
    }
    if (mono) ImGui::PopFont();
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

// k is pixels per second, v the visible seconds and width the pixels they fill. Every branch keeps
// labels more than 30 pixels apart: 5 s at k just over 6, 30 s at k just over 1. Below that the
// step grows in tens: 1200 s across 600 pixels give k = 0.5 and ceil(6.5) = 7, so 70 s or 35
// pixels.
double ImGuiGameRecordWindow::LabelStep(double k, double v, double width) {
    if (k > 30.0) return 1.0;
    if (k > 6.0) return 5.0;
    if (k > 1.0) return 30.0;
    return 10.0 * std::ceil(3.0 * v / width + 0.5);
}

// Rounds up so that a partial last segment is drawn: 600 pixels at 35 per segment give 18. Zero
// makes DrawTimeline draw nothing, and the test comes before the cast because a NaN or too large
// value has no defined conversion to u32.
u32 ImGuiGameRecordWindow::SegmentCount(double width, double step, double k) {
    const double count = std::ceil(width / (step * k));
    // Labels are at least 30 pixels apart, so this bounds any real ruler.
    if (!std::isfinite(count) || count <= 0.0 || count > 100000.0) return 0;
    return u32(count);
}

// Gives seconds from the start of the record, without clamping. With m_viewStart 0.25, m_viewSpan
// 0.5 and a 200 s record, the middle of the ruler is at 0.5 of the record, or 100 s.
double ImGuiGameRecordWindow::MouseTime(double mouseX, double left, double width, double duration) const {
    const double fraction = double(m_viewStart) + double(m_viewSpan) * (mouseX - left) / width;
    return fraction * duration;
}

void ImGuiGameRecordWindow::DrawTimeline(ImGuiGameRecordWindow* window, const ImGuiLock* lock, Scope&,
                                         GameRecord& record) {
    if (!window || !lock || !*lock || !window->IsOpen()) return;
    ImGuiWindow guiWindow(*lock, *window);
    if (!guiWindow.IsVisible()) return;

    // W widens the view by 1.2 and S narrows it by about 5/6, so one undoes the other; m_viewStart
    // stays, so zooming holds the left edge.
    if (ImGui::IsKeyPressed('W', false)) window->m_viewSpan *= 1.2f;
    if (ImGui::IsKeyPressed('S', false)) window->m_viewSpan *= 0.8333333f;
    if (ImGui::IsKeyPressed('A', false)) window->m_viewStart -= 0.1f * window->m_viewSpan;
    if (ImGui::IsKeyPressed('D', false)) window->m_viewStart += 0.1f * window->m_viewSpan;

    const double duration = record.EndTime() - record.StartTime();
    const double width = double(ImGui::GetContentRegionAvail().x);
    const double visible = double(window->m_viewSpan) * duration;
    const double k = width / visible;
    // An empty ruler or record has no scale to draw.
    if (!(width > 0.0) || !(duration > 0.0) || !std::isfinite(k) || !(k > 0.0)) return;
    const double step = LabelStep(k, visible, width);
    const u32 segments = SegmentCount(width, step, k);
    if (segments == 0) return;

    const float height = 100.0f + 2.0f * ImGui::GetStyle().FramePadding.y;
    // Read before the button, which moves the cursor. The button reserves the area and stays the
    // last item, since draw-list shapes are not items, so the hover and click tests below refer to
    // it.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##timeline", ImVec2(float(width), height));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 even = ImGui::ColorConvertFloat4ToU32(ImVec4(0.2f, 0.2f, 0.2f, 1.0f));
    const ImU32 odd = ImGui::ColorConvertFloat4ToU32(ImVec4(0.1f, 0.1f, 0.1f, 1.0f));
    const float right = origin.x + float(width);
    for (u32 i = 0; i < segments; ++i) {
        // Edges are computed from i rather than summed, so neighbours meet exactly; the last
        // segment is cut at the right border.
        const float x0 = origin.x + float(double(i) * step * k);
        const float x1 = std::fmin(origin.x + float(double(i + 1) * step * k), right);
        draw->AddRectFilled(ImVec2(x0, origin.y), ImVec2(x1, origin.y + height), (i & 1) ? odd : even);
        char label[32];
        std::snprintf(label, sizeof label, "%.1fs", double(i) * step + double(window->m_viewStart) * duration);
        draw->AddText(ImVec2(x0 + 2.0f, origin.y + 2.0f), ImGui::GetColorU32(ImGuiCol_Text), label);
    }
    if (ImGui::IsItemHovered()) {
        const double at = window->MouseTime(ImGui::GetIO().MousePos.x, origin.x, width, duration);
        ImGui::SetTooltip("%.0fs ", at);
        // at counts from the start of the record, so StartTime is added back: with StartTime 12, a
        // click at 100 s requests 112.
        if (ImGui::IsItemClicked()) record.RequestPlaybackTime(record.StartTime() + at);
    }
}

}  // namespace tavik

// The tweak board's developer window: its lists and picks.
#include "tavik/midi/xtouch_mini_dev_window.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "midi/midi_texts.h"
#include "tavik/core/assert.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

namespace {
const char* OrEmpty(const char* text) { return text ? text : ""; }
bool Pressed(u16 buttons, u32 bit) { return (buttons >> bit) & 1u; }
}  // namespace

XTouchMiniDevWindow::XTouchMiniDevWindow(Scope&, XTouchMini& board)
    : ImGuiDeveloperWindow(midi_texts::kWindowName), m_board(&board) {}

XTouchMiniDevWindow::~XTouchMiniDevWindow() {
    Unregister();
    tqAssertMsg(!m_lock.dbg_IsLocked(), "!m_lock.dbg_IsLocked()");
}

// The same text at every level: the menu path is one level deep.
const char* XTouchMiniDevWindow::GetCategory(int) const { return midi_texts::kWindowCategory; }

const char* XTouchMiniDevWindow::SelectTweakSystem(ArrayView<const char*> systems) {
    FutexLock lock(m_lock);
    return SelectTweakSystem_Locked(systems);
}

const char* XTouchMiniDevWindow::SelectGroup(ArrayView<const char*> groups) {
    FutexLock lock(m_lock);
    return SelectGroup_Locked(groups);
}

// Sorts the caller's array itself, then copies the texts, so the list does not depend on the
// pointers afterwards. The pick is not checked against the list: one that is missing from it
// stays.
const char* XTouchMiniDevWindow::SelectTweakSystem_Locked(ArrayView<const char*> systems) {
    std::sort(systems.begin(), systems.end(),
              [](const char* a, const char* b) { return std::strcmp(OrEmpty(a), OrEmpty(b)) < 0; });
    m_tweakSystems.clear();
    for (const char* system : systems) m_tweakSystems.emplace_back(OrEmpty(system));
    // The pointer is into m_tweakSystem and holds until the pick changes, so the board copies the
    // text while it has the lock.
    return m_tweakSystem.c_str();
}

const char* XTouchMiniDevWindow::SelectGroup_Locked(ArrayView<const char*> groups) {
    m_groups.resize(groups.Size());
    bool listed = false;
    for (u32 i = 0; i < groups.Size(); ++i) {
        m_groups[i] = OrEmpty(groups[i]);
        listed = listed || m_groups[i] == m_group;
    }
    // A pick that is no longer listed falls to the first group: with "b" picked and the list now
    // "a", "c", it becomes "a". An empty list gives an empty pick.
    if (!listed) m_group = m_groups.empty() ? std::string() : m_groups.front();
    return m_group.c_str();
}

std::string XTouchMiniDevWindow::TweakSystem() {
    FutexLock lock(m_lock);
    return m_tweakSystem;
}

std::string XTouchMiniDevWindow::Group() {
    FutexLock lock(m_lock);
    return m_group;
}

void XTouchMiniDevWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    FutexLock guard(m_lock);
    // Layer A's buttons are the shortcuts, whichever layer the device shows.
    const u16 buttonsA = m_board ? m_board->m_layers[0].m_buttons : 0;
    // Handled before the window is drawn, so the first button of the second row (bit 8) can open a
    // closed window. m_keyHandled allows one action for a press.
    if (!m_keyHandled && Pressed(buttonsA, 8)) {
        SetOpen(!IsOpen());
        m_keyHandled = true;
    }
    ImGuiWindow window(lock, *this, 1);
    if (window.visible && m_board) DrawContents(*m_board, buttonsA);
    // The flag is cleared once all of layer A's buttons are up; while one is held it stays set, so
    // the press does not act again in the next Draw.
    if (buttonsA == 0) m_keyHandled = false;
}

// Runs with m_lock held by Draw, which is also the board's lock, so it reads and edits the board's
// fields directly and must not call board methods that lock.
void XTouchMiniDevWindow::DrawContents(XTouchMini& board, u16 buttonsA) {
    const u32 layer = board.m_layer;
    XTouchMini::Layer& shown = board.m_layers[layer];
    const float s = shown.m_slider.m_value;
    const int systems = int(m_tweakSystems.size());
    int current = -1;
    for (int i = 0; i < systems; ++i)
        if (m_tweakSystems[size_t(i)] == m_tweakSystem) current = i;

    if (systems > 0 && !m_keyHandled) {
        if (Pressed(buttonsA, 0)) {
            // Steps back and wraps: with 3 systems, 0 goes to 2. A pick that is not listed (-1)
            // also goes to the last one, and in the step forward below to the first.
            current = current <= 0 ? systems - 1 : current - 1;
            m_tweakSystem = m_tweakSystems[size_t(current)];
            m_keyHandled = true;
        }
        if (Pressed(buttonsA, 1)) {
            current = current < 0 || current >= systems - 1 ? 0 : current + 1;
            m_tweakSystem = m_tweakSystems[size_t(current)];
            m_keyHandled = true;
        }
    }

    if (ImGui::BeginCombo("##Tweak system", current >= 0 ? m_tweakSystems[size_t(current)].c_str() : "")) {
        for (int i = 0; i < systems; ++i)
            if (ImGui::Selectable(m_tweakSystems[size_t(i)].c_str(), i == current))
                m_tweakSystem = m_tweakSystems[size_t(i)];
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(m_group.c_str());

    for (u32 e = 0; e < XTouchMini::kEncoders; ++e) {
        if (e > 0) ImGui::SameLine();
        ImGui::PushID(int(e));
        ImGui::BeginGroup();
        ImGui::PushItemWidth(100.0f);
        XTouchMini::Encoder& encoder = shown.m_encoders[e];
        if (encoder.m_ledMode != XTouchMini::RingLedMode::Off) {
            ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.0f, 1.0f), "%d)", int(e + 1));
            ImGui::SameLine(0.0f, 0.0f);
        }
        ImGui::TextUnformatted(m_encoderNames[0][e].c_str());
        XTouchMini::Control& c = encoder.m_control;
        // The knob edits the shown layer's encoder, so its ring is that layer's.
        if (ImGui::Knob("##encoder", &c.m_value, c.m_min, c.m_max)) board.SendRingValue(e, layer, c.Normalized());
        const float f = m_fadeValues[0][e];
        // The same formula as in GetEncoderValue. faded and original are local copies, so dragging
        // these two sliders changes nothing.
        float faded = (1.0f - s) * f + s * c.m_value;
        ImGui::SliderFloat("##faded", &faded, c.m_min, c.m_max, "%.3f");
        float original = f;
        ImGui::SliderFloat("##original", &original, c.m_min, c.m_max, "%.3f");
        ImGui::PopItemWidth();
        ImGui::EndGroup();
        ImGui::PopID();
    }

    XTouchMini::Control& slider = shown.m_slider;
    ImGui::VSliderFloat("##slider", ImVec2(20.0f, 120.0f), &slider.m_value, slider.m_min, slider.m_max, "%.3f");

    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::PushID("##groups");
    // The pick is applied after the loop, so that every button in one pass is compared with the
    // same m_group.
    const std::string* picked = nullptr;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        // The index is the ID, so that two groups with the same name stay apart.
        ImGui::PushID(int(i));
        const std::string& group = m_groups[i];
        if (group == m_group ? ImGui::Button(group.c_str()) : ImGui::SmallButton(group.c_str())) picked = &group;
        ImGui::PopID();
    }
    if (picked) m_group = *picked;
    ImGui::PopID();
    ImGui::EndGroup();

    // A system shortcut taken above has set the flag and so blocks these for the same press.
    if (!m_keyHandled) {
        int index = -1;
        for (size_t i = 0; i < m_groups.size(); ++i)
            if (m_groups[i] == m_group) index = int(i);
        // Groups do not wrap as systems do: the first stays put here and the last below.
        if (index >= 0 && Pressed(buttonsA, 6) && index > 0) {
            m_group = m_groups[size_t(--index)];
            m_keyHandled = true;
        }
        if (index >= 0 && Pressed(buttonsA, 7) && index + 1 < int(m_groups.size())) {
            m_group = m_groups[size_t(++index)];
            m_keyHandled = true;
        }
    }
}

}  // namespace tavik

/*
 * Draws a developer window with the live state of the input devices, and the VR hand poses as
 * world geometry. Draw handles the poses first, since they need no GUI, and then opens the window,
 * where DrawWindow visits keyboard, mouse, VR hands, gamepads, joysticks and serial devices in
 * turn. The widgets work on the device states themselves, so dragging a slider writes into them.
 * Names pass through the joystick database, whose lock guards the lookup and change of control
 * names. Each push on an ImGui stack must be matched by a pop on every way out.
 */
#include "tavik/input/game_input_devices_debug_gui.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/futex.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/gamepad_devices.h"
#include "tavik/input/input_names.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/serial_devices.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/rendering/debug_draw.h"

namespace tavik {

namespace {

using Listed = GameInputDevicesDebugGui::Listed;
// Names and rename edits share one size, so a name copied for drawing has the same limit as an
// edited one.
constexpr u32 kGuiNameBuffer = GameInputDevicesDebugGui::kRenameBuffer;
constexpr s32 kButtonsPerRow = 8;
constexpr float kPlotSize = 32.0f;
constexpr ImU32 kPlotColour = IM_COL32(255, 255, 255, 255);

// Released is tested first, then pressed, then held.
float ButtonLevel(bool held, bool pressed, bool released) {
    if (released) return 0.25f;
    if (pressed) return 1.0f;
    if (held) return 0.7f;
    return 0.1f;
}

// Normal, hovered and active button colours for the block's life.
class ButtonColours {
public:
    ButtonColours(const ImVec4& normal, const ImVec4& hovered, const ImVec4& active) {
        ImGui::PushStyleColor(ImGuiCol_Button, normal);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
    }
    ~ButtonColours() { ImGui::PopStyleColor(3); }
    ButtonColours(const ButtonColours&) = delete;
    ButtonColours& operator=(const ButtonColours&) = delete;

    // The fraction of key * 1.6777619 spreads neighbouring keys around the colour wheel: key 1
    // gives about 0.68, key 2 about 0.36. The level becomes the saturation, so an idle key is
    // nearly grey.
    static ButtonColours Key(s32 key, float level) {
        const float whole = static_cast<float>(key) * 1.6777619f;
        const float hue = whole - std::floor(whole);
        return {ImColor::HSV(hue, level, 0.6f), ImColor::HSV(hue, level, 0.7f), ImColor::HSV(hue, level, 0.8f)};
    }
    // The three colours are equal, so hovering or clicking cannot be mistaken for a change of the
    // mouse button's state.
    static ButtonColours Mouse(float l) {
        const ImVec4 c(l, 0.3f * l, 0.3f * l, 1.0f);
        return {c, c, c};
    }
    // Joystick, serial and VR buttons.
    static ButtonColours Device(float l) {
        return {ImVec4(l, 0.25f * l, 0.25f * l, 1.0f), ImVec4(l, 0.2f * l, 0.2f * l, 1.0f),
                ImVec4(l, 0.15f * l, 0.15f * l, 1.0f)};
    }
};

// A 32 x 32 item: a circle and a line from its centre to 16 * (x, y).
void Plot2D(float x, float y, ImU32 colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the space before the test for a transparent colour, so a hidden plot still keeps
    // its place in the layout.
    ImGui::Dummy(ImVec2(kPlotSize, kPlotSize));
    if (((colour >> IM_COL32_A_SHIFT) & 0xFF) == 0) return;
    const float r = kPlotSize * 0.5f;
    const ImVec2 centre(at.x + r, at.y + r);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddCircle(centre, r, colour, 32, 1.0f);
    // x and y are not clamped: 1 reaches the circle, and 3 draws a line of 48 pixels. Screen y
    // grows downwards, so a caller whose y points up passes it negated.
    draw->AddLine(centre, ImVec2(centre.x + r * x, centre.y + r * y), colour, 2.0f);
}

// A button label for any text (names come from devices, files and peers):
// the text goes in as an argument, and "###" makes the id the index alone.
template <size_t N>
void FixedLabel(char (&out)[N], const char* text, s32 id) {
    snprintf(out, N, "%s###%d", text, id);
}

bool LabelButton(const char* text, s32 id) {
    // The 16 extra bytes hold "###", up to 11 characters of number and the terminator, so a name
    // that fits kGuiNameBuffer never loses its id to truncation.
    char label[kGuiNameBuffer + 16];
    FixedLabel(label, text, id);
    return ImGui::Button(label);
}

// Must match the key layout the database names are stored under: vendor in the upper 32 bits,
// product in the lower.
u64 DebugGuiJoystickKey(const JoystickState& s) { return (u64(s.vendorId) << 32) | s.productId; }

// A database name copied under its lock, so that a rename elsewhere cannot
// free it while it is drawn; false when the database has none.
bool CopyControlName(JoystickDatabase* database, u64 key, s32 index, bool axis, char (&out)[kGuiNameBuffer]) {
    if (!database) return false;
    FutexLock lock(database->GetLock());
    const char* name = axis ? database->FindAxisName(key, index) : database->FindButtonName(key, index);
    if (!name) return false;
    // Copies before the lock is released and cuts a name that is longer than the buffer.
    snprintf(out, sizeof out, "%s", name);
    return true;
}

// A control's label: the database's name, else fallback, else "Axis %d" or
// "%3d" of number; written to name where it is not a static text.
const char* ControlLabel(JoystickDatabase* database, u64 key, s32 index, bool axis, const char* fallback, s32 number,
                         char (&name)[kGuiNameBuffer]) {
    if (CopyControlName(database, key, index, axis, name)) return name;
    if (fallback) return fallback;
    if (axis)
        snprintf(name, sizeof name, "Axis %d", number);
    else
        snprintf(name, sizeof name, "%3d", number);
    return name;
}

const char* VrModelLabel(s32 model) {
    switch (model) {
        case VrHandsState::kVive:
            return "Vive";
        case VrHandsState::kOculus:
            return "Oculus";
        case VrHandsState::kSixense:
            return "Sixense";
        case VrHandsState::kWindowsMr:
            return "WindowsMr";
        default:
            return "Other";
    }
}

// How many axes and buttons to list for a model. The counts index the state's arrays directly, so
// they must not exceed MAX_AXES and MAX_BUTTONS; an unlisted model shows everything.
struct VrCounts {
    s32 axes, buttons;
};
VrCounts VrModelCounts(s32 model) {
    switch (model) {
        case VrHandsState::kVive:
            return {6, 26};
        case VrHandsState::kOculus:
            return {8, 33};
        case VrHandsState::kSixense:
            return {6, 14};
        case VrHandsState::kWindowsMr:
            return {10, 24};
        default:
            return {static_cast<s32>(VrHandsState::MAX_AXES), static_cast<s32>(VrHandsState::MAX_BUTTONS)};
    }
}

// "##axis" hides the label and is the same for every slider, so the pushed id is what tells them
// apart. Dragging writes to *value at once.
void AxisSlider(s32 id, float* value) {
    ImGui::PushID(id);
    ImGui::SliderFloat("##axis", value, -1.0f, 1.0f, "%.3f");
    ImGui::PopID();
}

// rows: the side's letter, then the four rows' letters.
void PoseRows(const char* title, const char* rows, bool valid, const float* pose) {
    ImGui::Text("%s: %s", title, valid ? "(Valid)" : "(Invalid)");
    // The font may be missing, in which case the current one is used; push and pop depend on the
    // same test so that the font stack stays balanced.
    ImFont* fixed = ImGuiFontSlot(ImGuiFont::Cousine16);
    if (fixed) ImGui::PushFont(fixed);
    for (u32 r = 0; r < 4; ++r)
        ImGui::Text("%c%c: %+1.2f, %+1.2f, %+1.2f", rows[0], rows[r + 1], pose[r * 4], pose[r * 4 + 1],
                    pose[r * 4 + 2]);
    if (fixed) ImGui::PopFont();
}

// The pose's rows are its axes and then its position.
void DrawHandPose(DebugDrawContext& debugDraw, const float* pose) {
    static constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
    Mat4 m;
    for (u32 r = 0; r < 4; ++r) m.rows[r] = TVec4<float>(pose[r * 4], pose[r * 4 + 1], pose[r * 4 + 2], pose[r * 4 + 3]);
    DebugDrawBox(debugDraw, m, TVec3<float>(0.1f, 0.1f, 0.2f), TVec3<float>(1.0f, 1.0f, 1.0f));
    // The line runs from the position in row 3 along the axis in row 2. Position (1, 2, 3) with
    // axis (0, 0, 1) gives a line to (1, 2, 4).
    const float from[3] = {pose[12], pose[13], pose[14]};
    const float to[3] = {pose[12] + pose[8], pose[13] + pose[9], pose[14] + pose[10]};
    debugDraw.Line(from, to, kWhite);
}

}  // namespace

GameInputDevicesDebugGui* GameInputDevicesDebugGui::New(Scope& scope) { return scope.New<GameInputDevicesDebugGui>(); }

GameInputDevicesDebugGui::GameInputDevicesDebugGui() : ImGuiDeveloperWindow("Input Devices") {}
// Unregisters here, while the object is still a complete window of this type, before the base
// class is destroyed.
GameInputDevicesDebugGui::~GameInputDevicesDebugGui() { Unregister(); }

const char* GameInputDevicesDebugGui::GetCategory(int level) const { return level == 0 ? "Hardware" : nullptr; }

void GameInputDevicesDebugGui::Draw(DebugDrawContext* debugDraw, const ImGuiLock* gui, JoystickDatabase* database,
                                    GamepadDevices& gamepads, JoystickDevices& joysticks,
                                    VrHandsDevicesImpl& vrHands, SerialDevices& serial,
                                    BufferedInputLayer& basicInputs) {
    // Only slot 0 has its poses drawn in the world, and this happens even when the window is
    // hidden or there is no GUI.
    if (debugDraw && vrHands.IsValid(0)) {
        const VrHandsState& hands = vrHands.m_states[0];
        if (hands.leftPresent) DrawHandPose(*debugDraw, hands.leftPose);
        if (hands.rightPresent) DrawHandPose(*debugDraw, hands.rightPose);
    }
    if (!gui || !*gui) return;
    // Must stay alive until DrawWindow returns, as the widgets are drawn inside it; its visible
    // flag skips that work when nothing would be seen.
    ImGuiWindow window(*gui, *this);
    if (window.visible) DrawWindow(database, gamepads, joysticks, vrHands, serial, basicInputs);
}

void GameInputDevicesDebugGui::DrawWindow(JoystickDatabase* database, GamepadDevices& gamepads,
                                          JoystickDevices& joysticks, VrHandsDevicesImpl& vrHands,
                                          SerialDevices& serial, BufferedInputLayer& basicInputs) {
    DrawKeyboard(basicInputs);
    DrawMouse(basicInputs);

    // Slot numbers start at 0 in each section, so without these section ids joystick 0 and serial
    // device 0 would share widget ids, and opening one node would open the other.
    ImGui::PushID("VRHANDS");
    DrawVrHands(vrHands, database);
    ImGui::PopID();

    ImGui::PushID("GAMEPADS");
    DrawGamepads(gamepads);
    ImGui::PopID();

    ImGui::PushID("JOYSTICKS");
    for (u32 i = 0; i < JoystickDevices::kMaxJoysticks; ++i)
        if (joysticks.m_valid[i]) DrawJoystick(joysticks.m_states[i], static_cast<s32>(i), database, true);
    ImGui::PopID();

    ImGui::PushID("SERIAL");
    for (u32 i = 0; i < SerialDevices::kMaxSlots; ++i)
        if (serial.m_valid[i]) DrawJoystick(serial.m_states[i], static_cast<s32>(i), database, false);
    ImGui::PopID();
}

void GameInputDevicesDebugGui::DrawKeyboard(BufferedInputLayer& basicInputs) {
    // The device is listed even when its node is closed; its keys are listed only while the node
    // is open.
    List(Listed::kDevice, 0, "Keyboard");
    if (!ImGui::TreeNode("Keyboard")) return;
    const BufferedInput& in = basicInputs.Input();
    ImGui::TextUnformatted("Keys:");
    bool first = true;
    for (s32 key = 1; key < BufferedInput::kKeys; ++key) {
        const bool held = in.keys[key] != 0, pressed = in.keyPresses[key] != 0, released = in.keyReleases[key] != 0;
        // Shows only keys with something to report. A key let go this frame is no longer held but
        // still appears once, through its release flag.
        if (!held && !pressed && !released) continue;
        // The first shown key starts a new line under the heading and the others follow it. The
        // loop index would not do, since the first active key can be any.
        if (!first) ImGui::SameLine();
        first = false;
        const char* name = KeyToString(key);
        List(Listed::kKey, key, name);
        ButtonColours colours = ButtonColours::Key(key, ButtonLevel(held, pressed, released));
        LabelButton(name, key);
    }
    ImGui::TreePop();
}

void GameInputDevicesDebugGui::DrawMouse(BufferedInputLayer& basicInputs) {
    List(Listed::kDevice, 0, "Mouse");
    if (!ImGui::TreeNode("Mouse")) return;
    const BufferedInput& in = basicInputs.Input();
    ImGui::TextUnformatted("Buttons:");
    for (s32 b = 0; b < BufferedInput::kButtons; ++b) {
        // Called before every button, including the first, so that the row continues the
        // "Buttons:" line.
        ImGui::SameLine();
        const float level = ButtonLevel(in.buttons[b] != 0, in.buttonPresses[b] != 0, in.buttonReleases[b] != 0);
        ButtonColours colours = ButtonColours::Mouse(level);
        LabelButton(MouseButtonToString(b), b);
    }
    // The frame's reset, which runs before this, moved the deltas aside.
    ImGui::TextUnformatted("Movement Delta:");
    Plot2D(static_cast<float>(in.previousMouseDx), -static_cast<float>(in.previousMouseDy),
           ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 0.5f, 1.0f)));
    ImGui::TreePop();
}

void GameInputDevicesDebugGui::DrawVrHands(VrHandsDevicesImpl& vrHands, JoystickDatabase* database) {
    for (u32 slot = 0; slot < VrHandsDevicesImpl::MAX_VRHANDS; ++slot) {
        if (!vrHands.IsValid(slot)) continue;
        // Not const, because the sliders below write to its axes.
        VrHandsState& s = vrHands.m_states[slot];
        const char* label = VrModelLabel(s.model);
        List(Listed::kDevice, static_cast<s32>(slot), label);
        ImGui::PushID(static_cast<s32>(slot));
        if (ImGui::TreeNode("node", "%s", label)) {
            // A name may fill its field without a terminator, so a copy with one extra byte is
            // used for both the key and the text.
            char model[sizeof s.modelName + 1];
            memcpy(model, s.modelName, sizeof s.modelName);
            model[sizeof s.modelName] = 0;
            const u64 key = VrHandsDeviceKey(model);
            const VrCounts counts = VrModelCounts(s.model);
            ImGui::Text("Model: %s", model);

            ImGui::TextUnformatted("Axes:");
            char name[kGuiNameBuffer];
            for (s32 a = 0; a < counts.axes; ++a) {
                // A label is chosen in this order: the database's name, the model's own axis name,
                // the generic one, then "Axis %d" with the index counted from 0.
                const char* known = VrAxisToString(s.model, a);
                if (!known) known = VrAxisToString(VrHandsState::kGeneric, a);
                const char* text = ControlLabel(database, key, a, true, known, a, name);
                List(Listed::kAxis, a, text);
                ImGui::TextUnformatted(text);
                ImGui::SameLine();
                AxisSlider(a, &s.axes[a]);
            }
            // The pose axes: the model's own names where it has them, else
            // the generic ones (which the table falls back on).
            for (s32 a = VrHandsState::kLeftYaw; a < static_cast<s32>(VrHandsState::MAX_AXES); ++a) {
                const char* text = VrAxisToString(s.model, a);
                ImGui::TextUnformatted(text ? text : "");
                ImGui::SameLine();
                // The offset keeps these ids apart from the loop above, which also reaches the
                // pose axes for a model that lists all MAX_AXES.
                AxisSlider(static_cast<s32>(VrHandsState::MAX_AXES) + a, &s.axes[a]);
            }

            ImGui::TextUnformatted("Buttons:");
            for (s32 b = 0; b < counts.buttons; ++b) {
                const char* text = ControlLabel(database, key, b, false, VrButtonToString(s.model, b), b + 1, name);
                // Starts a new row at 0, 8, 16 and so on, and otherwise stays on the current line.
                if (b % kButtonsPerRow) ImGui::SameLine();
                List(Listed::kButton, b, text);
                const u32 bit = static_cast<u32>(b);
                ButtonColours colours =
                    ButtonColours::Device(ButtonLevel(s.held.Test(bit), s.pressed.Test(bit), s.released.Test(bit)));
                LabelButton(text, b);
            }

            PoseRows("Left Pose", "LXYZP", s.leftPresent != 0, s.leftPose);
            PoseRows("Right Pose", "RXYZP", s.rightPresent != 0, s.rightPose);
            ImGui::TreePop();
        }
        // Outside the branch, since the id was pushed whether or not the node is open, whereas
        // TreePop belongs only to an open node.
        ImGui::PopID();
    }
}

void GameInputDevicesDebugGui::DrawGamepads(GamepadDevices& gamepads) {
    for (u32 pad = 0; pad < GamepadDevices::kMaxPads; ++pad) {
        if (!gamepads.Connected(pad)) continue;
        GamepadState& s = gamepads.m_states[pad];
        char title[32];
        snprintf(title, sizeof title, "Gamepad %u", pad);
        List(Listed::kDevice, static_cast<s32>(pad), title);
        // Pads use the same slider and button labels, so the pad number has to be part of their
        // ids.
        ImGui::PushID(static_cast<s32>(pad));
        if (ImGui::CollapsingHeader(title)) {
            ImGui::VSliderFloat("LTrigger", ImVec2(8, 32), &s.leftTrigger, -1.0f, 1.0f, "%.3f");
            ImGui::SameLine();
            // The stick's y is negated so that pushing it up draws upwards on the screen.
            Plot2D(s.leftStickX, -s.leftStickY, kPlotColour);
            ImGui::SameLine();
            Plot2D(s.rightStickX, -s.rightStickY, kPlotColour);
            ImGui::SameLine();
            ImGui::VSliderFloat("RTrigger", ImVec2(8, 32), &s.rightTrigger, -1.0f, 1.0f, "%.3f");
            ImGui::TextUnformatted("Buttons:");
            for (u32 bit = 0; bit < 26; ++bit) {
                // Only buttons that are down appear, unlike the joystick buttons, which are drawn
                // at every level.
                if (!(s.buttons & (1u << bit))) continue;
                ImGui::SameLine();
                const char* name = GamepadSingleButtonToString(1u << bit);
                List(Listed::kButton, static_cast<s32>(bit), name);
                // The bit number makes the id, so two buttons with the same name would not clash.
                ImGui::PushID(static_cast<s32>(bit));
                ImGui::SmallButton(name);
                ImGui::PopID();
            }
        }
        ImGui::PopID();
    }
}

// Serves both joysticks and serial devices. renamable covers the device name and the input filter;
// axis and button names can be changed whenever there is a database.
void GameInputDevicesDebugGui::DrawJoystick(JoystickState& s, s32 slot, JoystickDatabase* database, bool renamable) {
    const char* deviceName = s.name ? s.name : "";
    List(Listed::kDevice, slot, deviceName);
    ImGui::PushID(slot);
    // The fixed "node" id keeps the node open when the device name changes, and "%s" keeps a
    // percent sign in the name from being read as a format.
    if (!ImGui::TreeNode("node", "%s", deviceName)) {
        ImGui::PopID();
        return;
    }
    const u64 key = DebugGuiJoystickKey(s);
    if (renamable && database) {
        const char* text = deviceName;
        if (ImGui::RenamableText(text, m_renameBuffer, "Joystick %d", slot, "Rename"))
            database->SetDeviceName(key, text);
    }
    ImGui::Text("PID: %d", static_cast<s32>(s.productId));
    ImGui::Text("VID: %d", static_cast<s32>(s.vendorId));
    // Read before the checkbox is drawn, so a click changes this device's list from the next frame
    // on. m_filter is a single flag shared by all joysticks.
    const bool filter = renamable && m_filter;
    if (renamable) ImGui::Checkbox("Filter joystick inputs", &m_filter);

    char name[kGuiNameBuffer];
    ImGui::TextUnformatted("Axes:");
    // Axes and buttons both count from 0, so each group gets an id of its own.
    ImGui::PushID("axes");
    for (s32 a = 0; a < static_cast<s32>(JoystickState::kAxes); ++a) {
        // An axis stays hidden while its bit in the mask is clear: a mask of 5 shows axes 0 and 2.
        if (filter && !((s.axisMask >> a) & 1)) continue;
        // Labels count from 1 while the database is asked with the index from 0, so axis 0 without
        // a name reads "Axis 1".
        const char* label = ControlLabel(database, key, a, true, nullptr, a + 1, name);
        List(Listed::kAxis, a, label);
        ImGui::TextUnformatted(label);
        if (database) {
            ImGui::SameLine();
            const char* text = label;
            if (ImGui::RenamableText(text, m_renameBuffer, "Axis %d", a + 1)) {
                // Taken only for the change itself. The label was copied under an earlier lock, so
                // nothing is held while widgets are drawn.
                FutexLock lock(database->GetLock());
                database->SetAxisName(key, a, text);
            }
        }
        ImGui::SameLine();
        AxisSlider(a, &s.axes[a]);
    }
    ImGui::PopID();

    ImGui::TextUnformatted(renamable ? "DPads:" : "DPad:");
    for (s32 h = 0; h < static_cast<s32>(JoystickState::kHats); ++h) {
        if (filter && !((s.hatMask >> h) & 1)) continue;
        snprintf(name, sizeof name, "DPad %d", h + 1);
        List(Listed::kHat, h, name);
        ImGui::TextUnformatted(name);
        ImGui::SameLine();
        // Sine goes to x and the negated cosine to y, so sine 0 and cosine 1 point up, and sine 1
        // and cosine 0 point right.
        Plot2D(s.hats[h].sine, -s.hats[h].cosine, kPlotColour);
    }

    ImGui::TextUnformatted("Buttons:");
    ImGui::PushID("buttons");
    // Counts the buttons drawn, not their indices, so rows stay eight wide under the filter: if
    // only buttons 3 and 9 pass, they share a row.
    s32 shown = 0;
    for (s32 b = 0; b < static_cast<s32>(JoystickState::kButtons); ++b) {
        // The mask is split into words of 32 bits: button 37 is bit 5 of word 1.
        if (filter && !((s.buttonMask[b >> 5] >> (b & 31)) & 1)) continue;
        const char* shownName = ControlLabel(database, key, b, false, nullptr, b + 1, name);
        if (shown++ % kButtonsPerRow) ImGui::SameLine();
        List(Listed::kButton, b, shownName);
        const u32 bit = static_cast<u32>(b);
        ButtonColours colours =
            ButtonColours::Device(ButtonLevel(s.held.Test(bit), s.pressed.Test(bit), s.released.Test(bit)));
        // A second buffer is needed because shownName may point into name, which must stay intact
        // while the label is built and drawn.
        char label[kGuiNameBuffer + 16];
        FixedLabel(label, shownName, b);
        // Without a database there is nowhere to store a new name, so a plain button is drawn.
        if (!database) {
            ImGui::Button(label);
            continue;
        }
        const char* text = shownName;
        if (ImGui::RenamableText(text, m_renameBuffer, "%3d", b + 1, label)) {
            FutexLock lock(database->GetLock());
            database->SetButtonName(key, b, text);
        }
    }
    ImGui::PopID();
    ImGui::TreePop();
    ImGui::PopID();
}

}  // namespace tavik

// The controls editor: its operations without drawing, and its page under a
// headless Dear ImGui.
#include "tavik/input/controls_config_editor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/input_devices_fixture.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "support/input_rig.h"
#include "tavik/input/game_input_devices.h"
#include "input/controls_item.h"
#include "tavik/input/input_context.h"
#include "tavik/input/input_field.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/vr_hands_devices.h"
#include "thread/support.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

// Laid out like a game's context record: the header first, then the slots that the field tables
// below address by offset.
struct EditorRecord {
    UserInputStructure header;
    InputSlot slots[3];
};
// Byte offset of slot i from the start of the record. Slot(0) is where the array begins and
// Slot(1) lies one InputSlot further on.
constexpr u32 Slot(u32 i) { return u32(offsetof(EditorRecord, slots) + i * sizeof(InputSlot)); }

const InputField kEditorVehicle[] = {
    {"Accelerator", "accel", InputField::kRange, Slot(0), InputField::kUnipolar, 1.0f, 0},
    {"Boost", "boost", InputField::kAction, Slot(1), InputField::kHeld, 0.0f, 0},
};
const InputField kEditorMenu[] = {{"OK", "ok", InputField::kAction, Slot(0), InputField::kPressed, 0.0f, 0},
                                  {"Cheat", "cheat", InputField::kAction, Slot(1), InputField::kHeld, 0.0f, 0}};
const ArrayView<const InputField> kEditorVehicleFields{kEditorVehicle, 2}, kEditorMenuFields{kEditorMenu, 2};
const ControlContextInfo kEditorContexts[] = {{"Vehicle", "Vehicle", &kEditorVehicleFields},
                                              {"Menu", "Menu", &kEditorMenuFields}};

using test::MakeControlsItem;

// Compares item by item, so the same items in another order count as different. Mappings and force
// feedback are compared byte by byte, including any padding, which suits configurations copied
// from one another better than ones built separately.
bool SameItems(const EditableControlsConfig& a, const EditableControlsConfig& b) {
    if (a.items.size() != b.items.size()) return false;
    for (u32 i = 0; i < a.items.size(); ++i) {
        if (a.items[i].context != b.items[i].context || a.items[i].name != b.items[i].name ||
            memcmp(&a.items[i].mapping, &b.items[i].mapping, sizeof(InputMapping)) != 0)
            return false;
    }
    return memcmp(&a.forceFeedback, &b.forceFeedback, sizeof(ForceFeedbackTuning)) == 0;
}

// Player 0 as the editor sees it.
struct FakePlayer {
    EditableControlsConfig config;
    int applies = 0;
    EditorRecord records[2] = {};

    // Hands out a copy, so the editor can change its own configuration without touching the
    // player's until it calls Apply. The user pointer is the FakePlayer given to the editor's
    // constructor.
    static void Get(void* user, s32, EditableControlsConfig& out) { out = static_cast<FakePlayer*>(user)->config; }
    static void Apply(void* user, s32, const EditableControlsConfig& config) {
        auto* p = static_cast<FakePlayer*>(user);
        p->config = config;
        // Lets a test see that an edit was applied while editing, and not just on Save.
        ++p->applies;
    }
    static UserInputStructure* Live(void* user, s32, const char* context) {
        auto* p = static_cast<FakePlayer*>(user);
        // The header is the record's first member, so its address is also the base from which the
        // fields' slot offsets count. An unknown context gives null.
        if (IgnoreCaseText::Equal(context, "Vehicle")) return &p->records[0].header;
        if (IgnoreCaseText::Equal(context, "Menu")) return &p->records[1].header;
        return nullptr;
    }
};

class ControlsEditorTest : public test::InputDevicesTest {
protected:
    ControlsEditorTest() {
        // The editor receives the addresses of player and builtIn, so what is filled in below is
        // still seen when editing starts or a save adds defaults.
        editor = scope.Get().New<ControlsConfigDevWindow>(
            *database, ControlsConfigEditor::PlayerCallbacks{&FakePlayer::Get, &FakePlayer::Apply, &player}, &builtIn,
            ArrayView<const ControlContextInfo>{kEditorContexts, 2});
        builtIn.items = {defaults, 2};
        // Boost and cheat start without any mapping. Boost has a built-in default and cheat has
        // none, which the save and placeholder tests build on.
        const ControlsConfig::Item start[] = {MakeControlsItem("Vehicle", "accel", InputDeviceClass::Keyboard),
                                              MakeControlsItem("Menu", "ok", InputDeviceClass::Gamepad)};
        player.config.AddItems({start, 2});
        player.config.forceFeedback.power = 0.75f;
        // Removes what an earlier run may have left, so that finding the file later proves this
        // test wrote it. remove_all also copes with the directory that the failed-save test puts
        // at this path.
        fs::remove_all(UserFile());
    }
    ~ControlsEditorTest() override {
        fs::remove_all(UserFile());
        // The editor lives in this scope and refers to other members. Unwinding in the
        // destructor's body comes before those members are destroyed.
        scope.Get().Unwind();
    }
    static std::string UserFile() { return test::UserFolder() + "userControls.json"; }

    // Draws one headless frame and returns what the editor's Draw reported; false also stands if
    // the callback never ran.
    bool Draw() {
        bool shown = false;
        gui.Frame([&] { shown = editor->Draw(*devices, &FakePlayer::Live, &player, {}); });
        return shown;
    }

    const ControlsConfig::Item defaults[2] = {MakeControlsItem("Vehicle", "boost", InputDeviceClass::Keyboard),
                                              MakeControlsItem("Menu", "ok", InputDeviceClass::Keyboard)};
    ControlsConfig builtIn;
    FakePlayer player;
    // Allocated from the scope, so it is not deleted here.
    ControlsConfigDevWindow* editor = nullptr;
    test::ImGuiHeadless gui;
};

TEST_F(ControlsEditorTest, TheDeviceListPutsFixedDevicesThenModelsByNameThenJoysticksByKey) {
    const ControlsConfig::Item items[] = {
        MakeControlsItem("Vehicle", "accel", InputDeviceClass::Joystick, 9), MakeControlsItem("Vehicle", "boost", InputDeviceClass::Joystick, 9),
        MakeControlsItem("Menu", "ok", InputDeviceClass::VrHands, 0, "Vive"), MakeControlsItem("Menu", "ok", InputDeviceClass::Joystick, 3),
        MakeControlsItem("Vehicle", "accel", InputDeviceClass::VrHands, 0, "Oculus"),
    };
    player.config.AddItems({items, 5});
    // The items are added before this call, because the editor works on the configuration it
    // fetches from the player and not on the player's own.
    editor->StartEditing();
    editor->RefreshDeviceNames(devices);
    std::vector<std::string> names;
    std::vector<u64> keys;
    for (const auto& d : editor->Devices()) {
        // A joystick's name depends on the database, so a fixed word stands for it and the key
        // tells the joysticks apart.
        names.push_back(d.deviceClass == InputDeviceClass::Joystick ? "joystick" : d.name.c_str());
        keys.push_back(d.key);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Keyboard", "Mouse", "Gamepad", "Oculus", "Vive", "joystick",
                                               "joystick"}));
    // Two items use joystick 9 but it is listed once, and key 3 precedes it although its item was
    // added later. Devices without a key of their own report 0.
    EXPECT_EQ(keys, (std::vector<u64>{0, 0, 0, 0, 0, 3, 9}));
    EXPECT_EQ(editor->Devices()[0].deviceClass, InputDeviceClass::Keyboard);
    EXPECT_EQ(editor->Devices()[4].deviceClass, InputDeviceClass::VrHands);
}

TEST_F(ControlsEditorTest, CancelRestoresTheConfigurationEditingStartedWith) {
    // Taken before editing starts, as the edits below reach the player at once.
    const EditableControlsConfig original = player.config;
    editor->StartEditing();
    editor->Clear();
    editor->Refresh();
    editor->OpenForceFeedback();
    // The working copy is separate from the configuration: the new power counts only after it is
    // accepted, and it shows in the player after the Refresh.
    editor->ForceFeedbackWorkingCopy().power = 0.1f;
    editor->AcceptForceFeedback();
    editor->Refresh();
    EXPECT_EQ(player.config.forceFeedback.power, 0.1f);
    EXPECT_FALSE(SameItems(player.config, original));
    // Has to undo changes that were already applied, both the cleared items and the force
    // feedback.
    editor->Cancel();
    EXPECT_FALSE(editor->IsEditing());
    EXPECT_TRUE(SameItems(player.config, original));
}

TEST_F(ControlsEditorTest, NewMappingsTakeTheDefaultsOfTheirDeviceAndKind) {
    editor->StartEditing();
    editor->RefreshDeviceNames(devices);
    // The number is an index into the device list, so the list must have been refreshed first: 0
    // keyboard, 1 mouse, 2 gamepad.
    editor->SetNewMappingDevice(2, InputMapping::Range);  // "Gamepad"
    const InputMapping& m = editor->NewMapping().mapping;
    EXPECT_EQ(m.device, InputDeviceClass::Gamepad);
    EXPECT_EQ(m.kind, InputMapping::Range);
    EXPECT_EQ(m.gamepad.sensitivity, 1.0f);
    EXPECT_EQ(m.gamepad.exponent, 1.0f);
    EXPECT_EQ(m.gamepad.deadzone, 0.0f);
    EXPECT_EQ(m.gamepad.extraAxisMode, 0);
    editor->SetNewMappingDevice(0, InputMapping::Action);
    EXPECT_EQ(editor->NewMapping().mapping.keyAction.key, 32);
    editor->SetNewMappingDevice(99, InputMapping::Action);  // outside the list: unchanged
    // Still the keyboard chosen two calls earlier; an index past the list leaves the mapping
    // alone.
    EXPECT_EQ(editor->NewMapping().mapping.device, InputDeviceClass::Keyboard);
}

TEST_F(ControlsEditorTest, TwoJoysticksOfOneNameKeepTheirOwnKeys) {
    // The keys differ in the last digit alone while the names are equal, so choosing a device by
    // its name would confuse the two.
    const u64 a = 0x044F00000000B66Eull, b = 0x044F00000000B66Full;
    database->SetDeviceName(a, "ThrustMaster TX");
    database->SetDeviceName(b, "ThrustMaster TX");
    const ControlsConfig::Item items[] = {MakeControlsItem("Vehicle", "accel", InputDeviceClass::Joystick, a),
                                          MakeControlsItem("Vehicle", "accel", InputDeviceClass::Joystick, b)};
    player.config.AddItems({items, 2});
    editor->StartEditing();
    editor->RefreshDeviceNames(devices);
    // Three fixed devices plus two joysticks. This stops the test on failure, because the loop
    // indexes entries 3 and 4.
    ASSERT_EQ(editor->Devices().Size(), 5u);
    for (u32 i : {3u, 4u}) {
        editor->SetNewMappingDevice(s32(i), InputMapping::Range);
        EXPECT_EQ(editor->NewMapping().mapping.joystick.vidPid, editor->Devices()[i].key);
        // The filter holds a device list index, and the Refresh below rebuilds the placeholders
        // for that device.
        editor->m_deviceFilter = s32(i);
        editor->Refresh();  // the other joystick's accel does not count
        u32 unbound = 0;
        for (const auto& item : editor->Config().items) unbound += item.mapping.device == InputDeviceClass::None;
        // Of the four fields, accel alone is mapped on the chosen joystick; the gamepad's ok does
        // not count for it. The second pass must give 3 again, so placeholders from the first pass
        // may not pile up.
        EXPECT_EQ(unbound, 3u) << "boost, ok and cheat, never accel";
    }
}

TEST_F(ControlsEditorTest, LoadDefaultsWithNothingTickedLeavesOnlyPlaceholders) {
    editor->StartEditing();
    ControlsConfig configs[2];
    configs[0].items = {defaults, 2};
    configs[1].items = {defaults, 1};
    // One tick for each configuration, in the same order; 0 leaves it out.
    const u8 none[2] = {0, 0};
    editor->LoadDefaults({configs, 2}, {none, 2}, devices, false);
    editor->Refresh();
    for (const auto& item : editor->Config().items) EXPECT_EQ(item.mapping.device, InputDeviceClass::None);
    // Accel, boost, ok and cheat: the old mappings are gone too, so each field is left with a
    // single placeholder.
    EXPECT_EQ(editor->Config().items.size(), 4u) << "every field once";
    // Connected only: keyboard items are always present, a configuration without items never listed.
    EXPECT_TRUE(ControlsConfigEditor::ListsDefault(configs[0], devices, true));
    EXPECT_FALSE(ControlsConfigEditor::ListsDefault(ControlsConfig(), devices, true));
    const ControlsConfig::Item pad = MakeControlsItem("Menu", "ok", InputDeviceClass::Gamepad);
    ControlsConfig padConfig;
    padConfig.items = {&pad, 1};
    // The gamepad is this configuration's one device, so with none connected nothing in it could
    // be used.
    EXPECT_FALSE(ControlsConfigEditor::ListsDefault(padConfig, devices, true)) << "no gamepad connected";
}

TEST_F(ControlsEditorTest, AFailedSaveKeepsEditingAndSaysSo) {
    // A directory with a file in it stands where the controls file should go, so the save cannot
    // write there.
    fs::create_directories(UserFile() + "/occupied");
    std::ofstream(UserFile() + "/occupied/file") << "x";
    editor->StartEditing();
    EXPECT_FALSE(editor->Save());
    EXPECT_TRUE(editor->IsEditing());
    ASSERT_NE(editor->SaveError(), nullptr);
    fs::remove_all(UserFile());
    // Editing went on after the failure, so the same session can save again without a new
    // StartEditing. Success also clears the earlier error.
    EXPECT_TRUE(editor->Save());
    EXPECT_FALSE(editor->IsEditing());
    EXPECT_EQ(editor->SaveError(), nullptr);
    // Save completed the configuration with the missing default (boost).
    bool boost = false;
    // Looks in the player's configuration and not in the editor's, so saving must also have
    // applied the completed items.
    for (const auto& item : player.config.items) boost |= strcmp(item.name, "boost") == 0;
    EXPECT_TRUE(boost);
    EXPECT_TRUE(fs::is_regular_file(UserFile()));
}

TEST_F(ControlsEditorTest, TheEditorEditsSavesAndCancelsInTheWindow) {
    EXPECT_FALSE(Draw()) << "closed";
    EXPECT_FALSE(ControlsConfigEditor::AnyOpen());
    editor->SetOpen(true);
    // The result tells whether the editor is at work, not whether its window is open: an open
    // window that still waits for Edit gives false.
    EXPECT_FALSE(Draw()) << "waits for Edit";
    EXPECT_TRUE(ControlsConfigEditor::AnyOpen());
    gui.Press(gui.Id("Controls", {"Edit"}), [&] { editor->Draw(*devices, &FakePlayer::Live, &player, {}); });
    EXPECT_TRUE(editor->IsEditing());
    EXPECT_TRUE(Draw());
    // Read after editing began, so the later comparison shows that Clear itself caused another
    // apply.
    const int applies = player.applies;
    EXPECT_GE(applies, 1);

    // Clear: every shown field becomes a placeholder, applied at once.
    auto draw = [&] { editor->Draw(*devices, &FakePlayer::Live, &player, {}); };
    gui.Press(gui.Id("Controls", {"Clear"}), draw);
    EXPECT_GT(player.applies, applies);
    for (const auto& item : player.config.items) EXPECT_EQ(item.mapping.device, InputDeviceClass::None);

    // The force-feedback dialog: Cancel keeps the values, OK applies them.
    auto openFeedback = [&] { gui.Press(gui.Id("Controls", {"Force Feedback"}), draw); };
    openFeedback();
    // Set after the dialog opens and before a button is pressed, as it is the dialog's working
    // copy that Cancel drops and OK takes over.
    editor->ForceFeedbackWorkingCopy().power = 0.2f;
    gui.Press(gui.Id("Force Feedback", {"Cancel"}), draw);
    EXPECT_EQ(player.config.forceFeedback.power, 0.75f);
    openFeedback();
    editor->ForceFeedbackWorkingCopy().power = 0.2f;
    gui.Press(gui.Id("Force Feedback", {"OK"}), draw);
    // One more frame before the check, just as the test without drawing calls Refresh after
    // accepting.
    gui.Frame(draw);
    EXPECT_EQ(player.config.forceFeedback.power, 0.2f);

    gui.Press(gui.Id("Controls", {"Cancel"}), draw);
    EXPECT_FALSE(editor->IsEditing());
    // Cancel goes back to the state before Edit: the power accepted through OK is undone, and the
    // two starting items replace the placeholders left by Clear.
    EXPECT_EQ(player.config.forceFeedback.power, 0.75f);
    EXPECT_EQ(player.config.items.size(), 2u);

    gui.Press(gui.Id("Controls", {"Edit"}), draw);
    gui.Press(gui.Id("Controls", {"Save"}), draw);
    EXPECT_FALSE(editor->IsEditing());
    EXPECT_TRUE(fs::is_regular_file(UserFile()));
    EXPECT_TRUE(editor->IsOpen()) << "the developer window stays";
}

TEST_F(ControlsEditorTest, TheMinimalGuiStartsEditingAtOnceAndClosesOnSave) {
    gui.Renderer().SetMinimalGui(true);
    editor->SetOpen(true);
    // The first frame already starts editing and reports true, where the developer window reported
    // false until Edit was pressed.
    EXPECT_TRUE(Draw());
    EXPECT_TRUE(editor->IsEditing());
    auto draw = [&] { editor->Draw(*devices, &FakePlayer::Live, &player, {}); };
    // The window has another title in this mode, and the button's id is looked up under that
    // title.
    gui.Press(gui.Id("Configure Controls", {"Save"}), draw);
    EXPECT_FALSE(editor->IsEditing());
    // Saving closes the window here, while the developer window stays open after a save.
    EXPECT_FALSE(editor->IsOpen());
    EXPECT_FALSE(Draw());
    EXPECT_FALSE(ControlsConfigEditor::AnyOpen());
}

}  // namespace
}  // namespace tavik

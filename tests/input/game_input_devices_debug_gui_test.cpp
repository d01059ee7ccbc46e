// The "Input Devices" window on a headless developer GUI: what it lists, the
// joystick filter, renames into the joystick database and the hand poses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/imgui_headless.h"
#include "support/input_rig.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/game_input_devices_debug_gui.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/serial_devices.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/rendering/gx_debug_draw.h"

namespace tavik {
namespace {

using Listed = GameInputDevicesDebugGui::Listed;

struct GuiItem {
    Listed kind;
    s32 index;
    std::string label;
};

constexpr const char* kWindow = "Input Devices";
// Vendor id in the upper 32 bits, product id in the lower. Plug() reports 0x044F and 0xB10A, so
// database entries under this key belong to its devices.
constexpr u64 kStickKey = 0x0000044F0000B10Au;

// Draws the devices' window into a headless ImGui and collects what the list hook reports. The
// database stays null until a test creates one, and drawing works without it.
class DebugGuiTest : public ::testing::Test {
public:
    DebugGuiTest() {
        window = test::NewHeadlessWindow(scope);
        devices = scope.Get().New<GameInputDevices>(scope, *window, vrHands);
        devices->DebugGui().SetOpen(true);
        // The lambda captures nothing; it reaches the fixture through the user pointer, so the
        // fixture has to stay at its address while the hook is set.
        devices->DebugGui().SetListHook(
            [](void* user, Listed kind, s32 index, const char* label) {
                static_cast<DebugGuiTest*>(user)->items.push_back({kind, index, label});
            },
            this);
    }
    // Unwinding here destroys the devices while the fake source, the kits and vrHands still exist;
    // members go away after this body has run.
    ~DebugGuiTest() override { scope.Get().Unwind(); }

    // One frame of the controller task's drawing; what it listed is in items.
    void Frame(DebugDrawContext* debugDraw = nullptr) {
        items.clear();
        gui.Frame([&] { Draw(debugDraw); });
    }
    // Holds the basic inputs' lock for the whole drawing. Called directly, outside gui.Frame(), it
    // runs the same code with no GUI frame open.
    void Draw(DebugDrawContext* debugDraw = nullptr) {
        FutexLock lock(devices->GetBasicInputs().GetFutex());
        devices->DrawDebugGui(debugDraw, database);
    }
    // For gui.Press(), which draws on its own. That adds to items, which Frame() alone clears for
    // a new list, so a test calls Frame() again before it checks labels.
    auto Drawer() {
        return [this] { Draw(); };
    }

    std::vector<std::string> Labels(Listed kind) const {
        std::vector<std::string> out;
        for (const GuiItem& item : items)
            if (item.kind == kind) out.push_back(item.label);
        return out;
    }
    size_t Count(Listed kind) const { return Labels(kind).size(); }

    // The id scope of a device node's contents: class scope, slot, node.
    ImGuiID NodeScope(const char* deviceClass, s32 slot) {
        return test::ImGuiHeadless::Under(test::ImGuiHeadless::Under(gui.Id(kWindow, {deviceClass}), slot), "node");
    }
    // Expands a collapsed tree node from the next frame on.
    void Expand(ImGuiID node) {
        ImGui::SetCurrentContext(&gui.Context());
        // ImGui keeps a tree node's open state in its window's storage under the node's id, 1
        // meaning open. The lookup finds the window only once it has been drawn, hence a Frame()
        // before each call.
        ImGui::FindWindowByName(kWindow)->StateStorage.SetInt(node, 1);
    }
    // The window exists after a first frame; it is then made tall enough
    // for what the tests press.
    void ExpandDevice(const char* deviceClass, s32 slot) {
        Frame();
        ImGui::SetCurrentContext(&gui.Context());
        ImGui::SetWindowSize(kWindow, ImVec2(600, 640));
        Expand(NodeScope(deviceClass, slot));
    }

    // A joystick reporting 2 axes, 1 hat and 12 buttons.
    JoystickState& Plug(JoystickState* states, u8* valid, s32 slot, const char* name) {
        JoystickState& s = states[slot];
        s.vendorId = 0x044F;
        s.productId = 0xB10A;
        s.name = name;
        s.axisMask = 0b11;
        s.hatMask = 0b1;
        // Bit n stands for input n + 1: the low 12 bits give buttons 1 to 12, as 0b11 gives axes 1
        // and 2.
        s.buttonMask[0] = 0xFFF;
        valid[slot] = 1;
        return s;
    }
    JoystickState& PlugJoystick(s32 slot = 0, const char* name = "Stick") {
        return Plug(devices->Joysticks().m_states, devices->Joysticks().m_valid, slot, name);
    }

    FakeInputSource source;
    test::KitsOnSource kits{source};
    VrHandsShared vrHands;
    test::HeapScope scope;
    test::ImGuiHeadless gui;
    OsWindow* window = nullptr;
    GameInputDevices* devices = nullptr;
    JoystickDatabase* database = nullptr;
    std::vector<GuiItem> items;
};

TEST_F(DebugGuiTest, WithoutDevicesOnlyTheKeyboardAndTheMouseAreListed) {
    Frame();
    EXPECT_EQ(Labels(Listed::kDevice), (std::vector<std::string>{"Keyboard", "Mouse"}));
    EXPECT_EQ(items.size(), 2u) << "collapsed nodes list nothing inside";
    EXPECT_STREQ(devices->DebugGui().GetCategory(0), "Hardware");

    // Nothing is drawn off the GUI's frame, nor while the window is closed.
    items.clear();
    Draw();
    EXPECT_TRUE(items.empty());
    devices->DebugGui().SetOpen(false);
    Frame();
    EXPECT_TRUE(items.empty());
}

TEST_F(DebugGuiTest, HeldKeysAreListedByName) {
    Frame();
    Expand(gui.Id(kWindow, {"Keyboard"}));
    BufferedInputLayer& basic = devices->GetBasicInputs();
    {
        FutexLock lock(basic.GetFutex());
        basic.Key('W', InputAction::Press);
        basic.Key(Key::Escape, InputAction::Press);
        // Escape is up again before the frame is drawn, yet it is still listed: no reset has run
        // since, so its release counts as this frame's.
        basic.Key(Key::Escape, InputAction::Release);
    }
    Frame();
    EXPECT_EQ(Labels(Listed::kKey), (std::vector<std::string>{"W", "Esc"})) << "held, and released this frame";
}

TEST_F(DebugGuiTest, TheFilterListsOnlyWhatAJoystickReports) {
    PlugJoystick();
    ExpandDevice("JOYSTICKS", 0);
    ASSERT_TRUE(devices->DebugGui().FilterInputs()) << "on at creation";
    Frame();
    EXPECT_EQ(Labels(Listed::kAxis), (std::vector<std::string>{"Axis 1", "Axis 2"}));
    EXPECT_EQ(Labels(Listed::kHat), (std::vector<std::string>{"DPad 1"}));
    ASSERT_EQ(Count(Listed::kButton), 12u);
    // Unnamed buttons are numbered from 1 and padded to three characters, so button 12 reads with
    // one leading space.
    EXPECT_EQ(Labels(Listed::kButton).front(), "  1");
    EXPECT_EQ(Labels(Listed::kButton).back(), " 12");

    gui.Press(test::ImGuiHeadless::Under(NodeScope("JOYSTICKS", 0), "Filter joystick inputs"), Drawer());
    EXPECT_FALSE(devices->DebugGui().FilterInputs());
    Frame();
    // Without the filter the masks no longer matter: 8 axes, 4 hats and 128 buttons appear, though
    // the stick reports 2, 1 and 12.
    EXPECT_EQ(Count(Listed::kAxis), 8u);
    EXPECT_EQ(Count(Listed::kHat), 4u);
    EXPECT_EQ(Count(Listed::kButton), 128u);
}

TEST_F(DebugGuiTest, SerialDevicesListEverythingWhateverTheFilter) {
    // The same masks as the joystick's, 2 axes, 1 hat and 12 buttons, written straight into slot
    // 3. The full counts below come out although the filter is still on.
    Plug(devices->Serial().m_states, devices->Serial().m_valid, 3, "Box");
    ExpandDevice("SERIAL", 3);
    Frame();
    EXPECT_EQ(Labels(Listed::kDevice), (std::vector<std::string>{"Keyboard", "Mouse", "Box"}));
    EXPECT_EQ(Count(Listed::kAxis), 8u);
    EXPECT_EQ(Count(Listed::kHat), 4u);
    EXPECT_EQ(Count(Listed::kButton), 128u);
}

TEST_F(DebugGuiTest, NamesNeitherFormatNorIdentify) {
    // Two devices of one name, which holds what ImGui and printf would read.
    const char* name = "%s%n Pad###x";
    // ImGui takes the id of a label from ### onwards, so both names would give one id. If nodes
    // were identified by name, opening slot 1 would open slot 0 too and four axes would be listed.
    PlugJoystick(0, name);
    PlugJoystick(1, name);
    database = scope.Get().New<JoystickDatabase>(scope, "");
    database->SetAxisNameLocked(kStickKey, 0, "%n%s##axis");
    ExpandDevice("JOYSTICKS", 1);
    Frame();
    EXPECT_EQ(Labels(Listed::kDevice), (std::vector<std::string>{"Keyboard", "Mouse", name, name}));
    EXPECT_EQ(Labels(Listed::kAxis), (std::vector<std::string>{"%n%s##axis", "Axis 2"}))
        << "only the second node is open";
}

TEST_F(DebugGuiTest, RenamesGoToTheDatabase) {
    PlugJoystick().axisMask = 0b111;
    database = scope.Get().New<JoystickDatabase>(scope, "");
    ExpandDevice("JOYSTICKS", 0);
    const ImGuiID node = NodeScope("JOYSTICKS", 0);
    // Presses a rename button, types into its pop-up and confirms.
    auto rename = [&](ImGuiID scope, const char* button, const char* typed) {
        gui.Press(test::ImGuiHeadless::Under(scope, button), Drawer());
        gui.Type(typed);
        Frame();
        char popup[32];
        // The pop-up is a window of its own, named after the id of "Rename" in the same scope, so
        // the confirm button is looked up under that name and not under kWindow.
        test::ImGuiHeadless::PopupName(test::ImGuiHeadless::Under(scope, "Rename"), popup);
        gui.Press(gui.Id(popup, {"Rename"}), Drawer());
    };

    // Axis 3's edit button (its pop-up's field starts with the label selected).
    rename(test::ImGuiHeadless::Under(test::ImGuiHeadless::Under(node, "axes"), 3), ImGuiIcon::kRename, "Gas");
    {
        FutexLock lock(database->GetLock());
        // The id scope counts axes from 1 and the database from 0, so axis 3 is index 2. The lock
        // is held while the returned name is compared.
        EXPECT_STREQ(database->FindAxisName(kStickKey, 2), "Gas");
    }
    Frame();
    EXPECT_EQ(Labels(Listed::kAxis), (std::vector<std::string>{"Axis 1", "Axis 2", "Gas"}));

    // Button 5 itself opens its pop-up.
    rename(test::ImGuiHeadless::Under(test::ImGuiHeadless::Under(node, "buttons"), 5), "###4", "Horn");
    Frame();
    // Index 4 is button 5. ImGui hashes its label from ### on, so the shown text can change to
    // Horn without changing the id.
    EXPECT_EQ(Labels(Listed::kButton)[4], "Horn");

    // A device rename is stored; the node keeps the name the device reports.
    rename(test::ImGuiHeadless::Under(node, 0), "Rename", "Pro Stick");
    EXPECT_EQ(database->FindDeviceKey("Pro Stick"), kStickKey);
    Frame();
    EXPECT_EQ(Labels(Listed::kDevice).back(), "Stick");
}

TEST_F(DebugGuiTest, VrHandsShowTheirModelsInputs) {
    VrHandsFrame hands;
    hands.model = VrHandsState::kVive;
    hands.modelName = "Vive";
    vrHands.Write(hands);
    {
        FutexLock lock(devices->GetBasicInputs().GetFutex());
        // Moves the runtime's written record into the device set; slot 0 is valid from then on.
        devices->Poll(0.0f);
    }
    ASSERT_TRUE(devices->VrHands().IsValid(0));
    database = scope.Get().New<JoystickDatabase>(scope, "");
    // Index 1 is the second axis, so Lever takes that place and the other five keep the model's
    // names.
    database->SetAxisNameLocked(VrHandsDeviceKey("Vive"), 1, "Lever");
    ExpandDevice("VRHANDS", 0);
    Frame();
    EXPECT_EQ(Labels(Listed::kDevice).back(), "Vive");
    EXPECT_EQ(Labels(Listed::kAxis), (std::vector<std::string>{"Vive Axis LX", "Lever", "Vive Axis RX", "Vive Axis RY",
                                                                "Vive Axis LTrigger", "Vive Axis RTrigger"}));
    ASSERT_EQ(Count(Listed::kButton), 26u);
    EXPECT_EQ(Labels(Listed::kButton).back(), "Vive RThumb Center");
}

TEST_F(DebugGuiTest, HandPosesGoToTheDebugDrawContextWithoutTheGui) {
    DebugDrawContext& debugDraw = *scope.Get().New<GxDebugDrawContext>();
    Draw(&debugDraw);
    EXPECT_FALSE(debugDraw.HasPendingDraws()) << "no VR hands";

    // An identity rotation with the position in elements 12 to 14. One hand with a pose is enough
    // for something to be drawn.
    static const float kPose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.2f, 1.1f, -0.3f, 1};
    VrHandsFrame hands;
    hands.model = VrHandsState::kOculus;
    hands.modelName = "Oculus";
    hands.rightPose = kPose;
    vrHands.Write(hands);
    {
        FutexLock lock(devices->GetBasicInputs().GetFutex());
        devices->Poll(0.0f);
    }
    items.clear();
    Draw(&debugDraw);
    EXPECT_TRUE(debugDraw.HasPendingDraws());
    EXPECT_TRUE(items.empty()) << "no window without the GUI";
}

}  // namespace
}  // namespace tavik

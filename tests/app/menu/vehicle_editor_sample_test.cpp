// The vehicle editor over the sample content: the sample scripts' pages and
// the sample catalogue's spares, driven by menu presses from an empty
// garage to a named vehicle that is saved on leaving.
#include <string>
#include <vector>

#include "support/imgui_headless.h"
#include "support/tarvel_standin.h"
#include "vehicle_editor_fixture.h"
#include "vehicle_editor_sample_road.h"

namespace tavik::test {
namespace {

class VehicleEditorSampleTest : public VehicleEditorFixture {
public:
    void SetUp() override {
        const std::string scripts = ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/hub.lua") + "\n" +
                                    ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/vehicles.lua");
        Script(scripts.c_str());
        LoadCatalogue(ReadFile(TAVIK_SAMPLE_SOURCE "/assets/vehicleparts.json"));
        ASSERT_EQ(parts->PartDefs().Size(), 23u);
        // One spare of every sample part.
        int id = 1;
        for (const VehiclePartDef& def : parts->PartDefs()) Own(def.m_itemDefId, id++);
        ASSERT_TRUE(Load());
        m_gui.Renderer().SetMinimalGui(true);
    }
    void Frame(InputSlot MenuUserInput::*button = nullptr) {
        if (button) (m_input.*button).presses = 1;
        m_gui.Frame([&] { Step(1.0f / 60); });
        m_input = MenuUserInput{};
    }
    const char* Top() const { return m_editor->m_stackedMenu->Current()->name.c_str(); }
    // From the root: a chassis and a wing through the pages and the grid, the
    // rest of the sample's parts directly, and the name on leaving
    // "Customise Vehicle".
    VehiclePart* BuildAndName() {
        VehicleEditorMenu& editor = Editor();
        editor.Activate(nullptr, nullptr);
        Frame();
        Frame(&MenuUserInput::ok);  // Garage
        EXPECT_STREQ(Top(), "Garage");
        Frame(&MenuUserInput::ok);  // Build New: the chassis grid
        EXPECT_TRUE(m_visual.partGridActive);
        Frame(&MenuUserInput::ok);
        VehiclePart* vehicle = editor.GetVehicle();
        if (!vehicle) return nullptr;
        Frame(&MenuUserInput::cancel);  // closes the grid
        Frame(&MenuUserInput::cancel);
        Frame(&MenuUserInput::cancel);
        EXPECT_STREQ(Top(), "Garage");
        Frame(&MenuUserInput::down);
        Frame(&MenuUserInput::ok);  // Body
        Frame(&MenuUserInput::ok);  // Wings
        Frame(&MenuUserInput::ok);
        EXPECT_NE(vehicle->Child(CarConfig::Wings), nullptr);
        Frame(&MenuUserInput::cancel);
        FinishAndNameSampleVehicle(*this, editor, m_gui, vehicle);
        return vehicle;
    }

    ImGuiHeadless m_gui;
};

TEST_F(VehicleEditorSampleTest, OfflineTheEditorWarnsThenLeavesWithTheVehicleInMemory) {
    VehiclePart* vehicle = BuildAndName();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->CountDescendants(), 21u);
    Frame(&MenuUserInput::cancel);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Message);
    EXPECT_STREQ(m_visual.message, "You are offline. Changes will not be saved permanently!");
    Frame(&MenuUserInput::ok);
    Frame();
    EXPECT_FALSE(Editor().IsActive());
    EXPECT_FALSE(Editor().TakeReloadRequest());
    EXPECT_EQ(Vehicle("Custom Vehicle 1"), vehicle);
    CheckInvariants(true);
}

TEST_F(VehicleEditorSampleTest, WithAPlatformTheSaveCompletesOnTheNextPoll) {
    TarvelStandin standin;
    Tarvel tarvel;
    tarvel.m_client = standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
    ASSERT_NE(BuildAndName(), nullptr);
    Frame(&MenuUserInput::cancel);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Busy);
    EXPECT_EQ(standin.Control().setRamCount, 23) << "every owned part";
    inventory->Poll();
    Frame();
    Frame();
    EXPECT_FALSE(Editor().IsActive());

    // What was saved loads back as the named vehicle.
    ASSERT_TRUE(Load());
    const VehiclePart* loaded = Vehicle("Custom Vehicle 1");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->CountDescendants(), 21u);
    EXPECT_STREQ(loaded->m_loadout.c_str(), "upgrades");
}

}  // namespace
}  // namespace tavik::test

// The vehicle editor's frames: opening, leaving with and without saving (the
// inventory with and without a platform client), the popups and their fade,
// the take-from-other question, filters and sorts, the pages' actions, the
// loadout preview and the records read from the scripts.
#include <string>
#include <vector>

#include "support/imgui_headless.h"
#include "support/tarvel_standin.h"
#include "vehicle_editor_fixture.h"

namespace tavik::test {
namespace {

// The Lua side the editor reads in these tests. Every page is built by P(name, ids, subs);
// Blank(n) gives n unnamed pages, which the editor fills with to-do entries or loadout names. The
// globals layout and getConfigCalls are deliberately not local: one test replaces layout in a
// later chunk, another reads the counter. GetConfig echoes its folder and name, so a displayed
// "abilities/engine" proves which record was looked up.
const char kEditorScript[] = R"(
HubMenu = {}
local function Band()
  return { circlePosition = { 0, 1, 0 }, up = { 0, 1, 0 }, radiusBase = 4, radiusSecondary = 4, heightSecondary = 0,
           rotation = 0, curveSegmentSize = 2, innerBevel = 0, outerBevel = 0 }
end
for _, n in ipairs({ 'VehicleEditorMenu', 'VehicleEditorVehicleDetails', 'VehicleEditorPartClosePrompt',
                     'VehicleEditorLoadoutInfo', 'VehicleEditorLoadoutSlots', 'VehicleEditorPartGrid',
                     'VehicleEditorLookZoomPrompt', 'VehicleEditorPartDetails', 'VehicleEditorPartPrompts',
                     'VehicleEditorPartWarning' }) do
  HubMenu['Curved' .. n .. 'Setup'] = Band
end
for _, n in ipairs({ 'VehicleEditorMenuQuad', 'VehicleEditorVehicleDetailsQuad', 'VehicleEditorPartClosePrompt',
                     'VehicleEditorLoadoutInfoQuad', 'VehicleEditorLoadoutSlotsQuad', 'VehicleEditorPartGridQuad',
                     'VehicleEditorLookZoomPrompt', 'VehicleEditorPartDetailsQuad', 'VehicleEditorPartPrompts',
                     'VehicleEditorPartWarning' }) do
  HubMenu[n] = function() return { -1, 1, 1, -1 } end
end
local function Glow() return { emissive = 1.0, holoFxTint = { 1, 1, 1, 1 }, edgeGlow = { 1, 1, 1, 1 } } end
HubMenu.GetSelectedHoloEdgeGlowSetup = Glow
HubMenu.GetHoloEdgeGlowSetup = Glow
local function P(name, ids, subs) return { menuId = name, partIds = ids or {}, subMenuIds = subs or {} } end
local function Blank(n) local t = {} for i = 1, n do t[i] = P('') end return t end
function HubMenu.GetVehicleEditorMenu()
  return {
    P('Garage', {}, {
      P('Build New', {}, { P('Chassis', {}, { P('Road', { 'Chassis' }) }) }),
      P('Wings', { 'Wings' }),
      P('Top', { 'BodyTop', 'BodyBottom' }),
      P('Corner', {}, { P('Hinge', { 'SwingarmHinge' }), P('Arm', { 'Swingarm' }), P('Hub', { 'Hub' }),
                        P('Rim', { 'Rim' }), P('Tyre', { 'Tyre' }) }),
      P('Engine', { 'EngInner', 'EngOuter', 'EngConnector' }),
      P('Caps', { 'CapFront', 'CapMid', 'CapBack', 'CapConnector', 'Decal' }),
      P('Build to-do list', {}, Blank(6)),
    }),
    P('Customise Vehicle', {}, { P('Name'), P('Loadout Profile', {}, Blank(3)), P('Build to-do list', {}, Blank(6)) }),
  }
end
function HubMenu.GetVehicleEditorFilters() return { 'Available', 'ALL', 'T' } end
function HubMenu.GetVehicleEditorSorts() return { 'A-Z', 'Z-A' } end
layout = { infoWidth = 40, infoHeight = 20, slotsWidth = 50, slotsHeight = 10 }
function HubMenu.VehicleEditorLoadoutSelect() return layout end
loadout = {}
local loadouts = {
  standard = { slot1 = 'engine', slot2 = 'boost', slot3 = '', slot4 = 'gift', slotFusion = 'boost',
               infoRML = 'info_std.rml', slotsRML = 'slots_std.rml' },
  sport = { slot1 = 'gift', slot2 = '', slot3 = '', slot4 = '', slotFusion = '',
            infoRML = 'info_sport' .. '.rml', slotsRML = 'slots_sport.rml' },
}
function loadout.GetAllLoadouts() return { 'standard', 'sport' } end
function loadout.GetLoadout(name)
  local l = loadouts[name]
  return { slot1 = l.slot1, slot2 = l.slot2, slot3 = l.slot3, slot4 = l.slot4, slotFusion = l.slotFusion,
           infoRML = l.infoRML, slotsRML = l.slotsRML }
end
getConfigCalls = 0
function GetConfig(folder, name)
  getConfigCalls = getConfigCalls + 1
  return { displayName = folder .. name, hudIconTexture = 'icon_' .. name, abilityType = 0 }
end
)";

// SetUp only runs the script. Each test calls Load() itself, after adding its owned parts or
// replacing script functions, so that Load sees them.
class VehicleEditorMenuTest : public VehicleEditorFixture {
public:
    void SetUp() override { Script(kEditorScript); }

    // Activated and past the activation frame.
    void Open(const char* menuId, VehiclePart* vehicle) {
        Editor().Activate(menuId, vehicle);
        Step();
    }
    // The page on top of the menu stack, not the entry selected on it.
    const StackedMenuDef* Top() const { return m_editor->m_stackedMenu->Current(); }
    // Lists blank entries as empty strings, so an expected list also pins down the length of the
    // page.
    std::vector<std::string> TopNames() const {
        std::vector<std::string> out;
        for (const StackedMenuDef& item : Top()->subMenus) out.push_back(item.name.c_str());
        return out;
    }
    size_t Depth() const { return m_editor->m_stackedMenu->m_menuStack.size(); }
    // Writes the zero-based selection directly, without input or a frame, and does no range check.
    // The index must exist on the current page.
    void Select(s32 i) { m_editor->m_stackedMenu->m_selection = i; }
    // Reads a number from a Lua global and pops it again, so the Lua stack is left as it was. A
    // global that does not exist reads as 0.
    int LuaNumber(const char* global) {
        lua_getglobal(m_lua->L, global);
        const int n = int(lua_tonumber(m_lua->L, -1));
        lua_pop(m_lua->L, 1);
        return n;
    }
};

TEST_F(VehicleEditorMenuTest, ActivationExportsAnInactiveFrameThenTheMenu) {
    ASSERT_TRUE(Load());
    Step();
    EXPECT_FALSE(m_visual.active) << "closed before the first activation";
    // With neither a menu id nor a vehicle the editor opens on the root page, whose two entries
    // are checked below.
    Editor().Activate(nullptr, nullptr);
    // The frame right after Activate still exports an inactive visual; the menu shows from the
    // second one. This is why Open() ends with a Step.
    Step();
    EXPECT_FALSE(m_visual.active);
    Step();
    EXPECT_TRUE(m_visual.active);
    EXPECT_TRUE(Editor().IsActive());
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::None);
    EXPECT_EQ(TopNames(), (std::vector<std::string>{"Garage", "Customise Vehicle"}));
}

// There is no Tarvel client in this test, so Back on the root cannot save and has to warn first.
TEST_F(VehicleEditorMenuTest, BackOnTheRootWithoutAPlatformWarnsThenLeaves) {
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    Open(nullptr, Car(10));
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::OfflineWarning);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Message);
    EXPECT_STREQ(m_visual.message, "You are offline. Changes will not be saved permanently!");
    // Back returns to the menu, Accept leaves with the changes in memory.
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::None);
    EXPECT_TRUE(Editor().IsActive());
    // The first warning was dismissed, so Back has to raise it again before Accept can confirm it.
    Press(&MenuUserInput::cancel);
    Press(&MenuUserInput::ok);
    // Exit is a state of its own that lasts until the next frame: the editor counts as active here
    // and closes in the following Step.
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Exit);
    Step();
    EXPECT_FALSE(Editor().IsActive());
    EXPECT_FALSE(m_visual.active);
    // Leaving this way keeps the edited vehicle in memory, so no reload is asked for. The
    // customise button differs in this.
    EXPECT_FALSE(Editor().TakeReloadRequest());
}

// Follows one save from request to confirmation, then a second one through refusal, retry, a
// reported error and giving up.
TEST_F(VehicleEditorMenuTest, BackOnTheRootWithAPlatformSavesUntilTheInventoryConfirms) {
    TarvelStandin standin;
    Tarvel tarvel;
    // A client in Tarvel is what makes the editor save instead of showing the offline warning.
    tarvel.m_client = standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    Open(nullptr, Car(10));
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Saving);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Busy);
    EXPECT_STREQ(m_visual.message, "Saving...");
    // The request goes out in the same frame as the Back press.
    EXPECT_GT(standin.Control().setRamCalls, 0);
    Step();
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Saving) << "until the poll";
    // The completion arrives only through Poll, so frames alone would leave the editor in Saving
    // for good.
    inventory->Poll();
    Step();
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Exit);
    Step();
    EXPECT_FALSE(Editor().IsActive());

    // A refused save asks to retry; Back keeps the edits and the menu.
    Open(nullptr, Car(10));
    // Set before the press, so the request itself is refused and the editor goes to SaveFailed in
    // that frame without passing a poll.
    standin.Control().setRamFails = 1;
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::SaveFailed);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Question);
    EXPECT_STREQ(m_visual.message, "Failed to save! Retry?");
    // Lets the retry through; otherwise Accept would lead to the same question again.
    standin.Control().setRamFails = 0;
    Press(&MenuUserInput::ok);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Saving) << "the retry";
    // An error text from the completion is shown with the retry question.
    VehicleEditorMenu::SaveResult(&Editor(), "Server said no.");
    Step();
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::SaveFailed);
    EXPECT_STREQ(m_visual.message, "Server said no. Retry?");
    // The retry's own request is still open at this point. Its success must not turn SaveFailed
    // into Exit, or the editor would close under the question.
    inventory->Poll();  // the pending save's completion, now outside Saving
    Step();
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::SaveFailed);
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::None);
    EXPECT_TRUE(Editor().IsActive());
    // Giving up on the save drops neither the vehicle nor the menu, so the player can go on
    // editing and save later.
    EXPECT_EQ(Editor().GetVehicle(), Car(10));
}

// A client is present but nothing is owned, so Back goes straight to Exit and the Saving state is
// never seen.
TEST_F(VehicleEditorMenuTest, NothingToSaveLeavesAtOnce) {
    TarvelStandin standin;
    Tarvel tarvel;
    tarvel.m_client = standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
    ASSERT_TRUE(Load());
    Open(nullptr, nullptr);
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Exit);
    // Polled between Exit and the closing frame, to show that a late completion does not disturb
    // the way out.
    inventory->Poll();  // its completion arrives after the editor left
    Step();
    EXPECT_FALSE(Editor().IsActive());
}

TEST_F(VehicleEditorMenuTest, CustomiseLeavesWithoutSavingAndAsksForTheReload) {
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    Open(nullptr, Car(10));
    // Customise skips both the save and the offline warning, although no client exists here.
    Press(&MenuUserInput::customise);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::Exit);
    // The editor lets go of the vehicle already in this frame, before it closes.
    EXPECT_EQ(Editor().GetVehicle(), nullptr);
    EXPECT_TRUE(Editor().TakeReloadRequest());
    // TakeReloadRequest clears the request as it reports it, so a caller that asks every frame
    // reloads once.
    EXPECT_FALSE(Editor().TakeReloadRequest()) << "taken once";
    Step();
    EXPECT_FALSE(Editor().IsActive());
    EXPECT_EQ(inventory->m_state, InventoryState::Idle) << "nothing sent";
}

TEST_F(VehicleEditorMenuTest, ThePopupFadesInOverAThirdOfASecond) {
    ASSERT_TRUE(Load());
    Open(nullptr, nullptr);
    // Without a vehicle a top has nothing to go on, so the call raises a message popup. That is a
    // short way to get one on screen.
    Editor().InstallPart(Def(kTop), true);
    // Each alpha belongs to the time before that frame's dt is added. After 0.1 s it is 0.1 * 3 *
    // 255 = 76.5, cut to 76; after 0.2 s it is 153; after 0.4 s the fade is past its end and held
    // at 255.
    struct Frame {
        float dt;
        u8 alpha;
    } frames[] = {{0.1f, 0}, {0.1f, 76}, {0.2f, 153}, {0.0f, 255}, {0.0f, 255}};
    for (const Frame& f : frames) {
        Step(f.dt);
        EXPECT_EQ(m_visual.messageQuad.colour[3], f.alpha);
    }
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Message);
    EXPECT_EQ(m_visual.messageQuad.rect[0], 560.0f);
    EXPECT_EQ(m_visual.messageQuad.rect[3], 690.0f);
    EXPECT_EQ(m_visual.messageQuad.colour[0], 255);
    // Back closes the message at once, with no fade out.
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::None);
}

TEST_F(VehicleEditorMenuTest, APartWithoutSparesAsksToTakeItFromAnotherVehicle) {
    OwnRoadCar(10, "Other");
    // The vehicle being edited is a bare sport chassis. The only wing belongs to car 10, so the
    // editor can find it there but not among the spares.
    Own(kSport, 20, 0, "Mine", "standard");
    ASSERT_TRUE(Load());
    Open("Garage", Car(20));
    Editor().m_filterIndex = 1;  // ALL: parts of other vehicles too
    Select(1);  // Wings
    Press(&MenuUserInput::ok);
    ASSERT_TRUE(m_visual.partGridActive);
    // This reference is used only until the part is moved. The move rebuilds the grid, and the
    // check after it therefore reads m_items again.
    const PartGridItem& item = Editor().m_partGrid->m_items[0];
    EXPECT_EQ(item.def->m_itemDefId, u32(kWingA));
    EXPECT_FALSE(item.hasSpare);

    // Back clears the question and changes nothing.
    Press(&MenuUserInput::ok);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::TakeFromOtherVehicle);
    EXPECT_EQ(m_visual.popupKind, EditorPopupKind::Question);
    EXPECT_STREQ(Editor().Message(),
                 "There are no spares of this part. Do you want to remove it from one of the other vehicles?");
    Press(&MenuUserInput::cancel);
    EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::None);
    // The remembered part must go with the question, or a later Accept could act on a part nobody
    // was asked about.
    EXPECT_EQ(Editor().m_takeFromOtherPart, nullptr);
    EXPECT_TRUE(m_visual.partGridActive) << "the question's Back is not the grid's";
    // Car 10 still wears its wing: the part moves on Accept, not when the question is raised.
    EXPECT_EQ(SlotDef(Car(10), CarConfig::Wings), u32(kWingA));

    // Accept moves it over.
    Press(&MenuUserInput::ok);
    Press(&MenuUserInput::ok);
    // A slot value of 0 means that nothing is fitted.
    EXPECT_EQ(SlotDef(Car(10), CarConfig::Wings), 0u);
    EXPECT_EQ(SlotDef(Car(20), CarConfig::Wings), u32(kWingA));
    EXPECT_TRUE(Editor().m_partGrid->m_items[0].hasSpare) << "the grid is rebuilt";
    // Moving a part changes two vehicles at once, so the fixture's consistency check runs over the
    // result.
    CheckInvariants(true);
}

TEST_F(VehicleEditorMenuTest, FilterAndSortWrapAndRebuildTheGrid) {
    Own(kRoad, 1);
    Own(kSport, 2);
    ASSERT_TRUE(Load());
    // No vehicle is open, so the grid offers chassis to start one.
    Open("Garage", nullptr);
    // One press is enough, although the tree puts the Chassis and Road levels between Build New
    // and the part id.
    Press(&MenuUserInput::ok);  // Build New: the chassis grid
    ASSERT_TRUE(m_visual.partGridActive);
    EXPECT_EQ(Editor().m_partGrid->m_count, 2u);
    struct Case {
        // A pointer to member lets each row name the button it presses.
        InputSlot MenuUserInput::*button;
        u32 filter;
        u32 sort;
        u32 count;
    } cases[] = {
        {&MenuUserInput::toggleFilter, 1, 0, 2},  // ALL
        {&MenuUserInput::toggleFilter, 2, 0, 1},  // series "T": the sport chassis
        {&MenuUserInput::toggleSort, 2, 1, 1},
        {&MenuUserInput::toggleSort, 2, 0, 1},
        {&MenuUserInput::toggleFilter, 0, 0, 2},
    };
    for (const Case& c : cases) {
        // A marker no rebuild can produce from two owned chassis. Without it the sort rows, where
        // the count stays 1, would pass even if the grid were not rebuilt.
        Editor().m_partGrid->m_count = 99;
        Press(c.button);
        EXPECT_EQ(Editor().m_filterIndex, c.filter);
        EXPECT_EQ(Editor().m_sortIndex, c.sort);
        EXPECT_EQ(Editor().m_partGrid->m_count, c.count);
    }
    // Installing from the grid builds the vehicle.
    Press(&MenuUserInput::ok);
    ASSERT_NE(Editor().GetVehicle(), nullptr);
    // cancel closes the grid only; the menu stays on its page.
    const size_t depth = Depth();
    Press(&MenuUserInput::cancel);
    EXPECT_FALSE(m_visual.partGridActive);
    EXPECT_EQ(Depth(), depth);
}

TEST_F(VehicleEditorMenuTest, TheToDoListNamesTheMissingPartsPages) {
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    // Reopens the Garage page with the given vehicle and enters its seventh entry, so each call
    // gets a freshly filled list.
    auto toDo = [&](VehiclePart* vehicle) {
        Open("Garage", vehicle);
        Select(6);
        Press(&MenuUserInput::ok);
        EXPECT_STREQ(Top()->name.c_str(), "Build to-do list");
        return TopNames();
    };
    // No vehicle: only the chassis page.
    EXPECT_EQ(toDo(nullptr), (std::vector<std::string>{"Road", "", "", "", "", ""}));
    // Corner complete: the body pages in tree order, at most 6.
    EXPECT_EQ(toDo(Car(10)), (std::vector<std::string>{"Top", "Top", "Engine", "Engine", "Engine", "Caps"}));
    // A corner missing its hub comes first.
    editor.UninstallPart(Car(10), Def(kHubDef));
    // The hub takes the first place and pushes the single Caps entry off the end.
    EXPECT_EQ(toDo(Car(10)), (std::vector<std::string>{"Hub", "Top", "Top", "Engine", "Engine", "Engine"}));
    editor.UninstallPart(Car(10), Def(kHingeDef));
    // Hinge stands before Hub on the Corner page, so it now leads the list. Only the first entry
    // is checked.
    EXPECT_EQ(toDo(Car(10))[0], "Hinge");
    // Blank entries are disabled; Accept on one does nothing.
    toDo(nullptr);
    EXPECT_TRUE(editor.m_stackedMenu->m_itemsEnabled[0]);
    EXPECT_FALSE(editor.m_stackedMenu->m_itemsEnabled[1]);
    Select(1);
    Press(&MenuUserInput::ok);
    EXPECT_STREQ(Top()->name.c_str(), "Build to-do list");
    // An entry goes to the page offering its part and opens the grid there.
    Select(0);
    Press(&MenuUserInput::ok);
    // The jump lands on the page that holds the Road entry, with Road selected, and not on a page
    // named Road.
    EXPECT_STREQ(Top()->name.c_str(), "Chassis");
    EXPECT_EQ(editor.m_stackedMenu->m_selection, 0);
    EXPECT_TRUE(m_visual.partGridActive);
}

// Runs the same unnamed vehicle through both ways out of the name prompt. The prompt is drawn by
// Dear ImGui, so every step has to happen inside a headless GUI frame.
TEST_F(VehicleEditorMenuTest, BackOnAnUnnamedCustomisePageAsksForAName) {
    OwnRoadCar(10, "Taken");
    Own(kRoad, 1);
    Own(kWingA, 2);
    ASSERT_TRUE(Load());
    ImGuiHeadless gui;
    gui.Renderer().SetMinimalGui(true);
    // One editor step inside one GUI frame. The input is cleared afterwards, so a press counts for
    // a single frame.
    auto frame = [&](InputSlot MenuUserInput::*button) {
        if (button) (m_input.*button).presses = 1;
        gui.Frame([&] { Step(); });
        m_input = MenuUserInput{};
    };
    // The button must have been drawn before it can be activated, and the activation takes effect
    // in the frame after.
    auto press = [&](const char* label) {
        frame(nullptr);
        gui.Activate(gui.Id(VehicleEditorNameInput::kPopup, {label}));
        frame(nullptr);
    };
    for (const char* button : {"Ok", "Discard Vehicle"}) {
        SCOPED_TRACE(button);
        // The editor survives from one pass to the next, so each pass starts by activating it with
        // no vehicle.
        Editor().Activate(nullptr, nullptr);
        // The chassis goes first because it creates the vehicle that the wing is then fitted to.
        Editor().InstallPart(Def(kRoad), true);
        Editor().InstallPart(Def(kWingA), true);
        VehiclePart* vehicle = Editor().GetVehicle();
        ASSERT_NE(vehicle, nullptr);
        Open(VehicleEditorMenu::CustomiseVehicleMenuId, vehicle);
        frame(&MenuUserInput::cancel);
        EXPECT_TRUE(Editor().m_nameInput->IsActive());
        // The prompt offers a generated name instead of an empty field.
        EXPECT_STREQ(Editor().m_nameInput->Name(), "Custom Vehicle 1");
        EXPECT_STREQ(Top()->name.c_str(), VehicleEditorMenu::CustomiseVehicleMenuId) << "not left";
        frame(nullptr);
        EXPECT_TRUE(m_visual.nameInputActive);
        // The name prompt is tracked by its own object and not as an editor sub-state, so code
        // that asks only for the sub-state does not notice it.
        EXPECT_EQ(Editor().GetSubState(), VehicleEditorMenu::None);
        press(button);
        EXPECT_FALSE(Editor().m_nameInput->IsActive());
        EXPECT_EQ(Depth(), 1u) << "the page is left";
        if (std::string(button) == "Ok") {
            EXPECT_EQ(Editor().GetVehicle(), vehicle);
            EXPECT_STREQ(vehicle->m_name.c_str(), "Custom Vehicle 1");
            // A named vehicle's page is left by Back.
            Open(VehicleEditorMenu::CustomiseVehicleMenuId, vehicle);
            frame(&MenuUserInput::cancel);
            EXPECT_FALSE(Editor().m_nameInput->IsActive());
            EXPECT_EQ(Depth(), 1u);
            // Takes the vehicle apart so that the Discard pass can build it again from the same
            // two owned items.
            Editor().UninstallPart(vehicle, Def(kRoad));
        } else {
            EXPECT_EQ(Editor().GetVehicle(), nullptr);
            // Discarding removes the vehicle but not the parts: wing item 2 is a spare again.
            EXPECT_EQ(SpareIds(kWingA), std::vector<int>{2});
        }
        CheckInvariants(true);
    }
}

// The platform turns for the rear spoiler's entry and anywhere under a
// "Mechanical" level, only while the menu is open.
TEST_F(VehicleEditorMenuTest, TheMechanicalViewIsTheRearSpoilerOrAMechanicalLevel) {
    ASSERT_TRUE(Load());
    EXPECT_FALSE(Editor().IsMechanicalView()) << "never opened";
    Open("Garage", nullptr);
    StackedMenu& menu = *Editor().m_stackedMenu;
    StackedMenuDef& garage = *menu.Current();
    ASSERT_GE(garage.subMenus.Size(), 2u);
    Select(1);
    EXPECT_FALSE(Editor().IsMechanicalView());
    // The test script has no such entry, so Wings is renamed in place. The view follows the
    // current name of the selected entry, with no frame in between.
    garage.subMenus.Data()[1].name = "Spoiler - Rear";
    EXPECT_TRUE(Editor().IsMechanicalView());
    Select(0);
    EXPECT_FALSE(Editor().IsMechanicalView()) << "another entry selected";
    // Now the level itself carries the name, so the view is on although entry 0 is an ordinary
    // one.
    garage.name = "Mechanical";
    EXPECT_TRUE(Editor().IsMechanicalView());
    // The level is still called "Mechanical" here, so the closed state alone must turn the view
    // off.
    menu.m_state = StackedMenu::kClosed;
    EXPECT_FALSE(Editor().IsMechanicalView());
}

TEST_F(VehicleEditorMenuTest, AFailedPartIdSearchLeavesTheStack) {
    ASSERT_TRUE(Load());
    Open("Garage", nullptr);
    const size_t depth = Depth();
    // No page in the tree offers "Wheel". The search has to fail before the stack is touched, or
    // the player would be left on some other page.
    EXPECT_FALSE(Editor().GoToPartIdMenu("Wheel"));
    EXPECT_EQ(Depth(), depth);
    EXPECT_STREQ(Top()->name.c_str(), "Garage");
    EXPECT_TRUE(Editor().GoToPartIdMenu("Rim"));
    EXPECT_STREQ(Top()->name.c_str(), "Corner");
    // Corner lists Hinge, Arm, Hub and Rim, so Rim has index 3. The stack shows the page that
    // holds the entry, with the entry selected.
    EXPECT_EQ(Editor().m_stackedMenu->m_selection, 3);
    EXPECT_EQ(VehicleEditorMenu::FindMenuDefWithPartId("Wheel", Editor().m_rootDef.subMenuIds), nullptr);
}

TEST_F(VehicleEditorMenuTest, RequiredBodyItemsComeFromTheFirstPageInTreeOrder) {
    ASSERT_TRUE(Load());
    std::vector<std::string> found;
    // Load alone fills this list; the menu has not been opened. Each id is turned back into its
    // keyword so that a mismatch is readable.
    for (const VehicleEditorMenu::RequiredBodyItem& item : Editor().m_requiredBodyItems)
        found.push_back(std::string(item.def->menuId.c_str()) + ":" + parts->GetBodyPartName(item.bodyPartId));
    // "Decal" is no catalogue keyword; the corner parts are not body slots.
    EXPECT_EQ(found, (std::vector<std::string>{"Road:Chassis", "Wings:Wings", "Top:BodyTop", "Top:BodyBottom",
                                               "Engine:EngInner", "Engine:EngOuter", "Engine:EngConnector",
                                               "Caps:CapFront", "Caps:CapMid", "Caps:CapBack", "Caps:CapConnector"}));
}

// Car 10 stays on its old loadout while the player browses; the choice is written to the vehicle
// on Accept.
TEST_F(VehicleEditorMenuTest, TheLoadoutChoiceIsStoredAndThePagePopped) {
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    Open(VehicleEditorMenu::CustomiseVehicleMenuId, Car(10));
    Select(1);
    Press(&MenuUserInput::ok);
    ASSERT_STREQ(Top()->name.c_str(), "Loadout Profile");
    // The script provides three blank entries and two loadouts, so the last entry stays blank.
    EXPECT_EQ(TopNames(), (std::vector<std::string>{"standard", "sport", ""}));
    EXPECT_TRUE(m_visual.loadout.visible);
    EXPECT_STREQ(m_visual.loadout.slotNames[0], "abilities/engine");
    EXPECT_STREQ(m_visual.loadout.slotIcons[3], "icon_gift");
    EXPECT_STREQ(m_visual.loadout.slotNames[2], "") << "the empty slot";
    // Moving the selection shows that loadout's documents.
    Press(&MenuUserInput::down);
    VehicleEditorLoadoutSelect& select = *Editor().m_loadoutSelect;
    EXPECT_STREQ(select.m_infoQuad->m_documentName.c_str(), "info_sport.rml");
    EXPECT_TRUE(select.m_infoQuad->m_reloadRequested);
    // The down press has refreshed the slots along with the documents. Slot names count from 0, so
    // index 0 is slot1.
    EXPECT_STREQ(m_visual.loadout.slotNames[0], "abilities/gift");
    // "sport" has no second ability, so the "boost" shown for "standard" must be cleared and not
    // left standing.
    EXPECT_STREQ(m_visual.loadout.slotNames[1], "");
    Press(&MenuUserInput::ok);
    EXPECT_STREQ(Car(10)->m_loadout.c_str(), "sport");
    EXPECT_STREQ(Top()->name.c_str(), VehicleEditorMenu::CustomiseVehicleMenuId);
    EXPECT_FALSE(m_visual.loadout.visible);
}

TEST_F(VehicleEditorMenuTest, LoadoutsKeepTheirTextsAndTheirQuads) {
    ASSERT_TRUE(Load());
    VehicleEditorLoadoutSelect& select = *Editor().m_loadoutSelect;
    // Collects the tables and strings that Lua no longer holds. The records must have their own
    // copies of the texts to read correctly after this.
    ASSERT_TRUE(LuaDoString(*m_lua, "collectgarbage() collectgarbage()", "gc"));
    ASSERT_EQ(select.m_loadouts.size(), 2u);
    EXPECT_STREQ(select.m_loadouts[1].infoRML.c_str(), "info_sport.rml");
    EXPECT_STREQ(select.m_loadouts[0].slotFusion.c_str(), "boost");

    // An empty slot3: four lookups.
    const int before = LuaNumber("getConfigCalls");
    select.SetSelected(m_lua.get(), 0);
    // "standard" fills slot1, slot2, slot4 and slotFusion. Its "boost" stands in two of them and
    // is looked up twice; names are not shared between slots.
    EXPECT_EQ(LuaNumber("getConfigCalls") - before, 4);
    {
        // There are two loadouts, so index 2 is the first invalid one. It raises one assertion and
        // returns with the shown slots unchanged.
        ExpectAssertions expect;
        select.SetSelected(m_lua.get(), 2);
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_STREQ(select.m_slotNames[3].c_str(), "abilities/gift") << "past the list changes nothing";

    // A script reload keeps the quads made first, with their sizes.
    RMLQuad* info = select.m_infoQuad;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_width, 40u);
    EXPECT_STREQ(info->m_documentName.c_str(), "info_std.rml");
    // VehicleEditorLoadoutSelect returns this global when called, so replacing it is enough to
    // change what the reload reads.
    ASSERT_TRUE(LuaDoString(*m_lua, "layout = { infoWidth = 7, infoHeight = 7, slotsWidth = 7, slotsHeight = 7 }",
                            "reload"));
    Editor().ReloadLuaData(*m_lua);
    EXPECT_EQ(select.m_infoQuad, info);
    // The new width of 7 reaches m_layout but not the existing quad, which keeps the size it was
    // made with.
    EXPECT_EQ(select.m_infoQuad->m_width, 40u);
    EXPECT_EQ(select.m_slotsQuad->m_height, 10u);
    EXPECT_EQ(select.m_layout.infoWidth, 7u) << "the layout itself is read again";
}

// Lua lists normally start at 1, but these tables may also hold an entry at [0]. The tree mixes
// both forms at several depths, and an entry at [0] has to come first without shifting or losing
// the others.
TEST_F(VehicleEditorMenuTest, MenuTreesReadWithAndWithoutIndexZero) {
    ASSERT_TRUE(LuaDoString(*m_lua, R"(
function HubMenu.GetVehicleEditorMenu()
  return { [0] = { menuId = 'Zero', partIds = { [0] = 'Chassis', 'Wings' },
                   subMenuIds = { [0] = { menuId = 'Inner', partIds = {}, subMenuIds = {} },
                                  { menuId = 'Deep', partIds = { 'Tyre' },
                                    subMenuIds = { { menuId = 'Deeper', partIds = {}, subMenuIds = {} } } } } },
           { menuId = 'One', partIds = {}, subMenuIds = {} } }
end)",
                            "tree"));
    ASSERT_TRUE(Load());
    const ArrayData<VehicleEditorMenuDef>& top = Editor().m_rootDef.subMenuIds;
    // One entry at [0] and one at [1] give a length of 2.
    ASSERT_EQ(top.Length(), 2u);
    EXPECT_STREQ(top[0].menuId.c_str(), "Zero");
    ASSERT_EQ(top[0].partIds.Length(), 2u);
    EXPECT_STREQ(top[0].partIds[0].c_str(), "Chassis");
    ASSERT_EQ(top[0].subMenuIds.Length(), 2u);
    EXPECT_STREQ(top[0].subMenuIds[0].menuId.c_str(), "Inner");
    ASSERT_EQ(top[0].subMenuIds[1].subMenuIds.Length(), 1u);
    EXPECT_STREQ(top[0].subMenuIds[1].subMenuIds[0].menuId.c_str(), "Deeper");
    EXPECT_STREQ(top[1].menuId.c_str(), "One");

    // The stacked menu's pages carry the part ids as their data.
    const StackedMenuDef& zero = Editor().m_stackedMenu->m_root.subMenus[0];
    EXPECT_STREQ(zero.subMenus[1].subMenus[0].name.c_str(), "Deeper");
    // The page points into m_rootDef and holds no copy. The definitions must therefore stay in
    // place for as long as the stacked menu uses them.
    EXPECT_EQ(zero.userData, &top[0].partIds);

    // A copy is deep.
    VehicleEditorMenuDef copy = top[0];
    // Different addresses show that the nested array has storage of its own, so the copy does not
    // depend on the original tree.
    EXPECT_NE(&copy.subMenuIds[1], &top[0].subMenuIds[1]);
    EXPECT_STREQ(copy.subMenuIds[1].partIds[0].c_str(), "Tyre");
}

// With no pages there is nothing to select, and with no filters even index 0 is out of range.
// Loading, opening and moving the selection must all cope with that.
TEST_F(VehicleEditorMenuTest, AnEmptyTreeAndEmptyListsLeaveAnInertMenu) {
    ASSERT_TRUE(LuaDoString(*m_lua,
                            "function HubMenu.GetVehicleEditorMenu() return {} end "
                            "function HubMenu.GetVehicleEditorFilters() return {} end",
                            "empty"));
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Editor().m_requiredBodyItems.empty());
    EXPECT_EQ(Editor().m_stackedMenu->m_root.subMenus.Size(), 0u);
    Editor().m_filterIndex = 0;
    Open(nullptr, nullptr);
    Press(&MenuUserInput::down);
    EXPECT_TRUE(m_visual.active);
}

}  // namespace
}  // namespace tavik::test

// The editor's fitting rules on the part catalogue: the refusals and their
// messages, the attachment question, chassis replacement, returning parts to
// the spares and taking a part from another vehicle.
#include <string>
#include <vector>

#include "vehicle_editor_fixture.h"

namespace tavik::test {
namespace {

// The tests seed owned parts, call Load(), then ask for the editor. Item ids tell copies apart:
// OwnRoadCar(10, ...) seeds chassis 10, wing 11, hinge 12, arm 13, hub 14, rim 15 and tyre 16, so
// an id found among the spares shows exactly which piece came back.
class VehicleEditorInstallTest : public VehicleEditorFixture {
public:
    // Gives definition ids from the hinge outward, ending where the chain ends. The pointer is
    // dereferenced, so the vehicle must not be null.
    std::vector<u32> FirstCorner(const VehiclePart* vehicle) const { return Chain(*vehicle, 0); }
};

TEST_F(VehicleEditorInstallTest, RefusalsSetTheirMessagesAndLeaveTheVehicle) {
    Own(kRoad, 1);
    Own(kHingeDef, 2);
    Own(kArm, 3);
    Own(kRimDef, 4);
    Own(kWingB, 5);
    Own(kTop, 6);
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();

    struct Case {
        u32 def;
        const char* message;
    } cases[] = {
        {kTop, "You need to install a Chassis before you can install a BodyTop."},
        {kHingeDef, "You need to install a Chassis before you can install a SwingarmHinge."},
        {kRimDef, "You need to install a Hub before you can install a Rim."},
    };
    // Without a vehicle the message names the kind the part hangs on directly: the rim asks for a
    // Hub, not for the Chassis further up the chain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def);
        // A refusal leaves ErrorMessage set. Starting from None makes the state check below depend
        // on this call and not on the case before it.
        editor.m_activeSubState = VehicleEditorMenu::None;
        editor.InstallPart(Def(c.def), true);
        EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::ErrorMessage);
        EXPECT_STREQ(editor.Message(), c.message);
        EXPECT_EQ(editor.GetVehicle(), nullptr);
    }

    // A chassis makes the vehicle: unnamed, loadout "upgrades".
    editor.m_activeSubState = VehicleEditorMenu::None;
    editor.InstallPart(Def(kRoad), true);
    VehiclePart* vehicle = editor.GetVehicle();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_TRUE(vehicle->m_name.empty());
    EXPECT_STREQ(vehicle->m_loadout.c_str(), "upgrades");
    EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::None);

    // The arm and the rim still lack their direct parent. Wing B is refused for another reason: a
    // chassis is there, but it is a Chassis Road and the wing fits only a Chassis Sport.
    const Case onVehicle[] = {
        {kArm, "You need to install a SwingarmHinge before you can install a Swingarm."},
        {kRimDef, "You need to install a Hub before you can install a Rim."},
        {kWingB, "You can only attached a Wing B to a Chassis Sport Chassis."},
    };
    for (const Case& c : onVehicle) {
        SCOPED_TRACE(c.def);
        editor.m_activeSubState = VehicleEditorMenu::None;
        editor.InstallPart(Def(c.def), true);
        EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::ErrorMessage);
        EXPECT_STREQ(editor.Message(), c.message);
    }
    // None of the refused parts was left hanging on the new chassis.
    EXPECT_EQ(vehicle->CountDescendants(), 0u);
    vehicle->m_name = "Named";  // as a saved vehicle would be
    CheckInvariants(true);
}

TEST_F(VehicleEditorInstallTest, ReplacingByTheSameDefinitionOrAnExteriorDoesNothing) {
    OwnRoadCar(10, "Mine");
    Own(kWingA, 2);
    Own(kOuter, 3);
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(10));
    // The pointer is kept because the definition id could not show a swap: wing 11 and the spare
    // wing 2 are both definition 200.
    const VehiclePart* wing = Car(10)->Child(CarConfig::Wings);
    // Three ways to change nothing: a wing like the one fitted, an Exterior part, and the chassis
    // definition the car already has. They are ignored without a message, so the state stays None.
    for (u32 def : {u32(kWingA), u32(kOuter), u32(kRoad)}) {
        editor.InstallPart(Def(def), true);
        EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::None);
    }
    EXPECT_EQ(Car(10)->Child(CarConfig::Wings), wing);
    EXPECT_EQ(SpareIds(kWingA), std::vector<int>{2});
    EXPECT_EQ(SpareIds(kOuter), std::vector<int>{3});
    EXPECT_EQ(editor.GetVehicle(), Car(10));
}

TEST_F(VehicleEditorInstallTest, AHingeThatDropsTheCornerAsksFirstAndThenReturnsTheChain) {
    OwnRoadCar(10, "Mine");
    Own(kPivot, 2);
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(10));

    // The arm fits a Hinge but not a Pivot, so this swap would cost the car its arm, hub, rim and
    // tyre. With true as the second argument the editor asks before doing that.
    editor.InstallPart(Def(kPivot), true);
    EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::ConfirmInstall);
    EXPECT_STREQ(editor.Message(),
                 "Are you sure you want to install this SwingarmHinge? This will uninstall parts that cannot be "
                 "attached to it.");
    // The question alone changes nothing: the old corner stays until the player accepts.
    EXPECT_EQ(FirstCorner(Car(10)), (std::vector<u32>{kHingeDef, kArm, kHubDef, kRimDef, kTyreDef}));

    // The question's Accept installs without asking again.
    Step();
    // The frame before this one ran with the question open and no input. Press sets one ok press
    // for a single frame, as Step clears the input after its update.
    Press(&MenuUserInput::ok);
    EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::None);
    EXPECT_EQ(FirstCorner(Car(10)), std::vector<u32>{kPivot});
    // The old hinge (10 + 2) and the parts below it are spares again, while pivot 2 has left the
    // spares for the car.
    EXPECT_EQ(SpareIds(kHingeDef), std::vector<int>{12});
    EXPECT_EQ(SpareIds(kArm), std::vector<int>{13});
    EXPECT_EQ(SpareIds(kTyreDef), std::vector<int>{16});
    EXPECT_EQ(SpareIds(kPivot), std::vector<int>{});
    CheckInvariants(true);
}

TEST_F(VehicleEditorInstallTest, ReplacingAHingeKeepsTheChildrenThatFit) {
    OwnRoadCar(10, "Mine");
    Own(kHingeDef, 2);
    Own(kPivot, 3);
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(10));
    // Another copy of the same definition is no change.
    editor.InstallPart(Def(kHingeDef), true);
    // Had the copies been exchanged, hinge 12 would be the spare here instead of 2.
    EXPECT_EQ(SpareIds(kHingeDef), std::vector<int>{2});
    // The pivot without the check: the arm does not fit it and goes back.
    editor.InstallPart(Def(kPivot), false);
    EXPECT_EQ(FirstCorner(Car(10)), std::vector<u32>{kPivot});
    // Rim 15 hung two levels below the arm, so finding it here shows that the whole chain went
    // back, not just the part that did not fit.
    EXPECT_EQ(SpareIds(kRimDef), std::vector<int>{15});
    CheckInvariants(true);
}

TEST_F(VehicleEditorInstallTest, ANewChassisTakesTheFittingPartsAndDropsTheName) {
    OwnRoadCar(10, "Mine");
    Own(kSport, 2);
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(10));
    // Kept from before the install, because afterwards the editor holds a different vehicle and
    // the replaced chassis is still to be checked.
    VehiclePart* old = Car(10);
    editor.InstallPart(Def(kSport), true);
    VehiclePart* vehicle = editor.GetVehicle();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_NE(vehicle, old);
    EXPECT_EQ(vehicle->m_partDef->m_itemDefId, u32(kSport));
    EXPECT_TRUE(vehicle->m_name.empty());
    EXPECT_STREQ(vehicle->m_loadout.c_str(), "upgrades");
    // Wing A names no required parent and the hinge asks only for a Chassis, so both fit the sport
    // chassis. The rest of the corner moves along with its hinge.
    EXPECT_EQ(SlotDef(vehicle, CarConfig::Wings), u32(kWingA));
    EXPECT_EQ(FirstCorner(vehicle), (std::vector<u32>{kHingeDef, kArm, kHubDef, kRimDef, kTyreDef}));
    // The old chassis is shelved: empty, unnamed, its id spare again.
    EXPECT_TRUE(old->m_name.empty());
    EXPECT_EQ(old->CountDescendants(), 0u);
    EXPECT_EQ(SpareIds(kRoad), std::vector<int>{10});
    vehicle->m_name = "Named";
    CheckInvariants(true);
}

TEST_F(VehicleEditorInstallTest, UninstallingReturnsThePartAndWhatHangsBelowIt) {
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(10));

    // The return value is the vehicle that remains. Hub 14 takes rim 15 and tyre 16 with it, and
    // the hinge and arm above it stay.
    EXPECT_EQ(editor.UninstallPart(Car(10), Def(kHubDef)), Car(10));
    EXPECT_EQ(FirstCorner(Car(10)), (std::vector<u32>{kHingeDef, kArm}));
    EXPECT_EQ(SpareIds(kHubDef), std::vector<int>{14});
    EXPECT_EQ(SpareIds(kRimDef), std::vector<int>{15});
    EXPECT_EQ(SpareIds(kTyreDef), std::vector<int>{16});

    // A part the vehicle does not carry changes nothing.
    EXPECT_EQ(editor.UninstallPart(Car(10), Def(kWingB)), Car(10));
    EXPECT_EQ(SlotDef(Car(10), CarConfig::Wings), u32(kWingA));
    EXPECT_EQ(editor.UninstallPart(Car(10), Def(kWingA)), Car(10));
    EXPECT_EQ(SlotDef(Car(10), CarConfig::Wings), 0u);

    // The hub and the wing are already gone, so the hinge takes the arm with it and the bare
    // chassis remains.
    EXPECT_EQ(editor.UninstallPart(Car(10), Def(kHingeDef)), Car(10));
    EXPECT_EQ(Car(10)->CountDescendants(), 0u);
    // The chassis takes the whole vehicle apart.
    EXPECT_EQ(editor.UninstallPart(Car(10), Def(kRoad)), nullptr);
    // With no vehicle to take from, the result is null as well.
    EXPECT_EQ(editor.UninstallPart(nullptr, Def(kRoad)), nullptr);
    CheckInvariants(true);
}

TEST_F(VehicleEditorInstallTest, TakingFromAnotherVehiclePicksTheOneWithFewestParts) {
    OwnRoadCar(10, "Big");
    OwnRoadCar(20, "Small");
    OwnRoadCar(30, "AlsoSmall");
    Own(kTop, 17, 10);  // Big carries one more part
    // The edited car has no parts at all, yet it is never the one chosen: the call looks at other
    // vehicles that carry the part.
    Own(kRoad, 40, 0, "Edited", "standard");
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(40));

    // Small and AlsoSmall tie: the earlier in the list gives its wing.
    EXPECT_EQ(editor.UninstallPartFromOther(Def(kWingA)), Car(20));
    // Small and AlsoSmall have six parts below the chassis, Big has seven. Small now has five but
    // no wing, so it drops out of the next choice.
    EXPECT_EQ(SlotDef(Car(20), CarConfig::Wings), 0u);
    EXPECT_EQ(SlotDef(Car(30), CarConfig::Wings), u32(kWingA));
    // Now AlsoSmall has the fewest parts among those with a wing.
    EXPECT_EQ(editor.UninstallPartFromOther(Def(kWingA)), Car(30));
    EXPECT_EQ(editor.UninstallPartFromOther(Def(kWingA)), Car(10));
    {
        // With no wing left on any other vehicle, the call raises one assertion and returns null.
        // The block keeps the expectation to this single call.
        ExpectAssertions expect;
        EXPECT_EQ(editor.UninstallPartFromOther(Def(kWingA)), nullptr);
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_EQ(SpareIds(kWingA).size(), 3u);
    CheckInvariants(true);
}

TEST_F(VehicleEditorInstallTest, WithoutASpareTheVehicleStaysAsItWas) {
    OwnRoadCar(10, "Mine");
    ASSERT_TRUE(Load());
    VehicleEditorMenu& editor = Editor();
    editor.Activate(nullptr, Car(10));
    // Puts wing 11 among the spares for the last install below.
    editor.UninstallPart(Car(10), Def(kWingA));
    // Every copy of these is in a tree: nothing to take.
    editor.InstallPart(Def(kSport), true);
    // With false no question can be asked, so an unchanged corner here comes from the missing
    // spare and not from a pending answer.
    editor.InstallPart(Def(kPivot), false);
    EXPECT_EQ(editor.GetVehicle(), Car(10));
    EXPECT_EQ(FirstCorner(Car(10)), (std::vector<u32>{kHingeDef, kArm, kHubDef, kRimDef, kTyreDef}));
    // The counterpart: the same call succeeds once a spare exists, here the wing taken off above.
    editor.InstallPart(Def(kWingA), true);
    EXPECT_EQ(SlotDef(Car(10), CarConfig::Wings), u32(kWingA));
    CheckInvariants(true);
}

}  // namespace
}  // namespace tavik::test

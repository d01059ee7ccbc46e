/*
 * Exercises edits and queries on the part trees that a load builds from an inventory: dismantling,
 * building from spares, race readiness, lookups and the lists of spare and used parts. A test
 * fills the fixture's inventory with Own and OwnCar, then calls Load, which sorts the items into
 * vehicle trees and a spare list. Edits move parts between the two, and helpers such as Spares and
 * Chain turn the result into plain lists to compare. SaveAndReload then sends the edited state
 * through the inventory and back, after which the tests look nodes up again by id. Refused calls
 * are checked by the assertion texts they report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vehicle_parts_fixture.h"

namespace tavik {
namespace {

using test::PartJson;

// Parts with kinds, so that fits can be checked: a road and a sport chassis,
// a part for every body slot on a chassis, and a corner chain whose kinds
// link hinge to tyre (with one swingarm for a hinge nobody owns).
class VehiclePartEditsTest : public test::VehiclePartsFixture {
public:
    // These values must agree with the id strings in the constructor's JSON, since the tests look
    // definitions up by number.
    enum EditDef : u32 {
        kSportChassis = 101,
        kOddSwingarm = 311,
        kBodyBase = 400,  // + body slot: a part for that slot
    };

    // The catalogue is in place before a test body runs, so a test needs just Own and Load. A
    // parent kind of "Chassis" accepts both "Chassis Road" and "Chassis Sport", while Wing B asks
    // for "Chassis Sport" and so fits one of them. Wing A names no parent kind and fits either.
    // The trailing "T" is the series that the filter cases ask for.
    VehiclePartEditsTest() {
        std::string json =
            "[" + PartJson("100", "Chassis", "Chassis Road") + "," + PartJson("101", "Chassis", "Chassis Sport") + "," +
            PartJson("200", "Wings", "", "", "Wing A") + "," +
            PartJson("201", "Wings", "", "Chassis Sport", "Wing B", "T") + "," +
            PartJson("300", "SwingarmHinge", "Hinge", "Chassis") + "," + PartJson("301", "Swingarm", "Arm", "Hinge") +
            "," + PartJson("311", "Swingarm", "Arm", "Other Hinge", "N", "T") + "," +
            PartJson("302", "Hub", "Hub", "Arm") + "," + PartJson("303", "Rim", "Rim", "Hub") + "," +
            PartJson("304", "Tyre", "Tyre", "Rim");
        // The slot name comes from the code under test, so these definitions follow its naming.
        // The leading comma is right because the list already holds entries.
        for (s32 slot = CarConfig::BodyBottom; slot < CarConfig::BodyPartModel_NumOf; ++slot)
            json += "," + PartJson(std::to_string(BodyDef(slot)), parts->GetBodyPartName(slot), "", "Chassis");
        LoadCatalogue(json + "]");
    }

    // BodyTop is slot 5, for example, so its part is definition 405. Wings lies outside the range
    // the constructor fills and has its own definitions.
    static u32 BodyDef(s32 slot) { return kBodyBase + static_cast<u32>(slot); }
    const VehiclePartDef* Def(u32 id) const { return parts->GetPartDef(id); }
    // Drops const for tests that write to a node directly, as the one that sets m_name on a built
    // car does.
    VehiclePart* Mutable(const VehiclePart* node) const { return const_cast<VehiclePart*>(node); }
    VehiclePart* Car(int id) const { return Mutable(VehicleById(id)); }

    // The spare list as "def:id,id" rows, in list order.
    std::vector<std::string> Spares() const {
        // Each id is followed by a comma, so two shelved chassis give "100:1,2,". Neither rows nor
        // ids are sorted, which lets a test check the order in which an edit shelved them. The
        // list pointer is null until a load succeeds, so call this after Load.
        std::vector<std::string> out;
        for (const SparePart* s : *parts->SpareParts()) {
            std::string row = std::to_string(s->m_partDef->m_itemDefId) + ":";
            for (const ItemInstanceId& id : s->m_instances) row += std::to_string(IdNumber(id)) + ",";
            out.push_back(row);
        }
        return out;
    }

    // What an edit sequence leaves is what the save writes and a load reads
    // back: every record the same, and the load's own checks hold.
    void SaveAndReload() {
        // Checks the edited state before saving, so that a broken tree is reported here and not as
        // a difference after the reload.
        CheckInvariants(true);
        rde::vector<PartProperties> first;
        parts->CollectPartProperties(first);
        std::vector<std::string> before = Records(first);
        // The -1 means that no upload was started; the properties still reach the local inventory,
        // which is where the next Load reads them.
        EXPECT_EQ(inventory->SetPartProperties(first, nullptr, nullptr), -1);
        // A failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(Load());
        rde::vector<PartProperties> second;
        parts->CollectPartProperties(second);
        std::vector<std::string> after = Records(second);
        // Sorting leaves the order of records out of the comparison, because a reload may list the
        // same parts in another order. A lost, doubled or reparented record still shows.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }

    // Yields definition ids as text in row order, so a case can state its expected list as {"200",
    // "100"}. Repeated rows stay visible.
    static std::vector<std::string> Names(const rde::vector<SparePart>& rows) {
        std::vector<std::string> out;
        for (const SparePart& s : rows) out.push_back(std::to_string(s.m_partDef->m_itemDefId));
        return out;
    }
    static std::vector<std::string> Names(const rde::vector<FittedPart>& rows) {
        std::vector<std::string> out;
        for (const FittedPart& f : rows) out.push_back(std::to_string(f.m_partDef->m_itemDefId));
        return out;
    }
};

TEST_F(VehiclePartEditsTest, DismantlingPutsEveryPartAndTheChassisOnTheShelf) {
    // OwnCar numbers parts from the chassis id: Wings is +1, the hinges are +10 to +40, and the
    // rest of a corner counts on from its hinge. Tyre 1014 is therefore in corner 0 and tyre 1044
    // in corner 3.
    OwnCar(1000, "Racer");
    Own(BodyDef(CarConfig::BodyTop), 5, 1000);
    OwnCar(2000, "Other");
    ASSERT_TRUE(Load());
    VehiclePart* car = Car(1000);
    // One Wings part, four corners of five parts and the added BodyTop: 1 + 20 + 1.
    EXPECT_EQ(car->CountDescendants(), 22u);

    // The chassis node stays in the vehicle list and loses its name and children, which is why the
    // pointer is still usable below. Its id now appears in the spare list as well; the loadout
    // text is kept.
    parts->RemoveVehicle(car);
    CheckInvariants(true);
    EXPECT_EQ(parts->Vehicles()->size(), 2u);
    EXPECT_TRUE(car->m_name.empty());
    EXPECT_EQ(car->m_loadout, rde::string("loadout"));
    EXPECT_EQ(car->CountDescendants(), 0u);
    EXPECT_EQ(SpareIds(kChassis), std::vector<int>{1000});
    // Slot order, deepest parts first; entries in the order first needed.
    EXPECT_EQ(Spares(),
              (std::vector<std::string>{"200:1001,", "405:5,", "304:1014,1024,1034,1044,", "303:1013,1023,1033,1043,",
                                        "302:1012,1022,1032,1042,", "301:1011,1021,1031,1041,",
                                        "300:1010,1020,1030,1040,", "100:1000,"}));
    SaveAndReload();
    // An empty name has to survive the save. Were the chassis taken for an unnamed vehicle, the
    // load would give it a generated name.
    EXPECT_TRUE(VehicleById(1000)->m_name.empty()) << "back on the shelf after a reload";

    // A node that is not a vehicle changes nothing.
    const std::vector<std::string> spares = Spares();
    // Collects the assertions raised from here on, so the two refused calls can be matched by
    // text: one report for a fitted Wings part, one for null.
    test::ExpectAssertions expect;
    parts->RemoveVehicle(VehicleById(2000)->Child(CarConfig::Wings));
    parts->RemoveVehicle(nullptr);
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(Spares(), spares);
    EXPECT_EQ(VehicleById(2000)->CountDescendants(), 21u);
}

TEST_F(VehiclePartEditsTest, RemovingBelowAHingeKeepsTheHinge) {
    OwnCar(100, "Car");
    ASSERT_TRUE(Load());
    // Corners count from 0, so corner 2 holds the third hinge, id 130, with 131 to 134 below it.
    VehiclePart* hinge = parts->FindCornerPartOn(Car(100), CarConfig::SwingarmHinge, 2);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->CountDescendants(), 4u);
    // Takes the node whose children go, not the part to remove: the hinge stays fitted and its
    // four descendants are shelved from the tyre upwards.
    parts->RemoveChildren(hinge);
    EXPECT_EQ(Chain(*Car(100), 2), std::vector<u32>{kHinge});
    EXPECT_EQ(Spares(), (std::vector<std::string>{"304:134,", "303:133,", "302:132,", "301:131,"}));
    SaveAndReload();

    test::ExpectAssertions expect;
    parts->RemoveChildren(nullptr);
    EXPECT_TRUE(expect.Saw("parent"));
}

TEST_F(VehiclePartEditsTest, BuildsAVehicleFromTheShelf) {
    Own(kChassis, 1);
    Own(kChassis, 2);
    Own(kSportChassis, 3);
    Own(kWings, 10);
    // Two loose corner sets with ids 20 to 24 and 30 to 34. The offset def - kHinge runs from 0 to
    // 4 because the five definitions are numbered in sequence from 300.
    for (int corner = 0; corner < 2; ++corner) {
        const int base = 20 + corner * 10;
        for (u32 def : {kHinge, kSwingarm, kHub, kRim, kTyre}) Own(def, base + static_cast<int>(def - kHinge));
        // The inner loop adds the tyre last, so back() dates tyre 24 in the first set and tyre 34
        // in the second. The two texts differ so that the check on the fitted tyre can tell them
        // apart.
        inventory->m_items.back().m_acquired = corner ? "2026-03-02" : "2026-03-01";
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(SpareIds(kChassis), (std::vector<int>{1, 2}));

    VehiclePart* car = parts->AddVehicle(Def(kChassis));
    ASSERT_EQ(car, VehicleById(1)) << "the first shelved chassis of the kind";
    EXPECT_EQ(SpareIds(kChassis), std::vector<int>{1}) << "the last id leaves the spare list";
    // The name lets the car be found after the reload. Without one, a chassis with parts would be
    // given a generated name.
    car->m_name = "Built";
    CheckInvariants(true);

    // One of several copies: the last id added; the last copy: the entry goes.
    VehiclePart* hinge = parts->AddPart(car->m_children[CarConfig::BodyPartModel_NumOf], Def(kHinge), 1);
    // The corner slots follow the body slots in m_children, so index BodyPartModel_NumOf is corner
    // 0. Of hinges 20 and 30 the later id is taken.
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(IdNumber(hinge->m_id), 30);
    EXPECT_EQ(SpareIds(kHinge), std::vector<int>{20});
    ASSERT_NE(parts->AddPart(car->m_children[CarConfig::Wings], Def(kWings), 0), nullptr);
    EXPECT_TRUE(SpareIds(kWings).empty());
    // SpareIds alone could not tell a missing entry from one left with no ids, so the entries
    // themselves are counted.
    EXPECT_EQ(std::count_if(parts->SpareParts()->begin(), parts->SpareParts()->end(),
                            [](const SparePart* s) { return s->m_partDef->m_itemDefId == kWings; }),
              0);

    // Each part added becomes the parent of the next, so the definitions must run from swingarm to
    // tyre. Parts added with 1 are used through m_children[0] in the next round; the tyre is added
    // with 0 and ends the chain.
    VehiclePart* node = hinge;
    for (u32 def : {kSwingarm, kHub, kRim, kTyre}) {
        node = parts->AddPart(node->m_children[0], Def(def), def == kTyre ? 0 : 1);
        ASSERT_NE(node, nullptr) << def;
        CheckInvariants(true);
    }
    EXPECT_EQ(Chain(*car, 0), (std::vector<u32>{kHinge, kSwingarm, kHub, kRim, kTyre}));
    // Copies of a definition share one spare entry and its text. The last id, 34, is taken, yet
    // the text is the one set on tyre 24.
    EXPECT_EQ(node->m_acquired, rde::string("2026-03-01")) << "the spare entry's text";
    EXPECT_TRUE(car->ContainsPartDef(kTyre));
    SaveAndReload();
    const VehiclePart* built = Vehicle("Built");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(Chain(*built, 0), (std::vector<u32>{kHinge, kSwingarm, kHub, kRim, kTyre}));
    // The reload works the spare list out again from the saved records. Chassis 1 now has a name
    // and parts, so chassis 2 is the one on the shelf.
    EXPECT_EQ(SpareIds(kChassis), std::vector<int>{2});
}

TEST_F(VehiclePartEditsTest, RefusedEditsLeaveEverythingAsItWas) {
    OwnCar(100, "Car");
    Own(kWingsB, 7);
    Own(kChassis, 8);
    ASSERT_TRUE(Load());
    VehiclePart* car = Car(100);
    // Each edit takes the fixture as an argument and finds its nodes when it runs, so the lambdas
    // capture nothing. The const void* result serves because a refused edit is judged by null
    // alone.
    const struct {
        const char* what;
        std::function<const void*(VehiclePartEditsTest&)> edit;
        std::vector<std::string> asserted;
    } cases[] = {
        {"slot taken",
         [](VehiclePartEditsTest& t) {
             // A spare Wing B exists, so it is the Wing A already in the slot that stops this
             // edit, not a lack of stock.
             return t.parts->AddPart(t.Car(100)->m_children[CarConfig::Wings], t.Def(kWingsB), 0);
         },
         {"p == 0"}},
        {"no spare copy",
         [](VehiclePartEditsTest& t) {
             // The slot is free here, but no body top is owned. The same free slot serves the null
             // definition below, so neither refusal can be put down to an occupied slot.
             return t.parts->AddPart(t.Car(100)->m_children[CarConfig::BodyTop], t.Def(BodyDef(CarConfig::BodyTop)), 0);
         },
         {"found"}},
        {"no definition",
         [](VehiclePartEditsTest& t) {
             return t.parts->AddPart(t.Car(100)->m_children[CarConfig::BodyTop], nullptr, 0);
         },
         {"partToInstall"}},
        {"no shelved chassis of the kind",
         [](VehiclePartEditsTest& t) { return t.parts->AddVehicle(t.Def(kSportChassis)); },
         {"found", "0"}},
        {"no chassis definition",
         [](VehiclePartEditsTest& t) { return t.parts->AddVehicle(nullptr); },
         {"chassisPartDef"}},
    };
    // Taken once, before the first case: a refused edit that shelved or used up a part would fail
    // its own case and those after it.
    const std::vector<std::string> spares = Spares();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new collector for each case keeps the reports of one edit out of the next. The sport
        // chassis case reports two, in order, because the shelf holds just a road chassis.
        test::ExpectAssertions expect;
        EXPECT_EQ(c.edit(*this), nullptr);
        EXPECT_EQ(expect.Expressions(), c.asserted);
        EXPECT_EQ(Spares(), spares);
        CheckInvariants();
    }
    EXPECT_EQ(car->Child(CarConfig::Wings)->m_partDef->m_itemDefId, kWings);
    EXPECT_EQ(car->Child(CarConfig::BodyTop), nullptr);
    SaveAndReload();
}

TEST_F(VehiclePartEditsTest, ReadyToRaceNeedsTheElevenBodyPartsAndAHinge) {
    const std::vector<s32> required = {CarConfig::BodyBottom,   CarConfig::BodyTop,     CarConfig::BodyInt,
                                       CarConfig::BodyGlass,    CarConfig::EngInner,    CarConfig::EngOuter,
                                       CarConfig::EngConnector, CarConfig::CapFront,    CarConfig::CapMid,
                                       CarConfig::CapBack,      CarConfig::CapConnector};
    std::vector<s32> every = {CarConfig::Wings};
    for (s32 slot = CarConfig::BodyBottom; slot < CarConfig::BodyPartModel_NumOf; ++slot) every.push_back(slot);
    // The list is taken by value, so `every` stays whole for the next case. Each slot in `gone`
    // must be present, since erasing the end iterator that a failed find returns is undefined.
    auto without = [&](std::vector<s32> slots, std::initializer_list<s32> gone) {
        for (s32 g : gone) slots.erase(std::find(slots.begin(), slots.end(), g));
        return slots;
    };
    struct Case {
        std::string what;
        std::vector<s32> fitted;
        int corners;  // full wheel corners; -1: one hinge alone
        bool ready;
    };
    std::vector<Case> cases = {
        {"eleven parts and a bare hinge", required, -1, true},
        {"all but Wings", without(every, {CarConfig::Wings}), 4, true},
        {"all but aero",
         without(every, {CarConfig::AeroMain, CarConfig::AeroInner, CarConfig::AeroSide, CarConfig::AeroSpoilerFront}),
         4, true},
        {"no hinge", every, 0, false},
    };
    // Adds eleven cases, each with four full corners and one required part missing, so that the
    // missing part alone decides the answer.
    for (s32 slot : required)
        cases.push_back({std::string("without ") + parts->GetBodyPartName(slot), without(every, {slot}), 4, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inventory->m_items.clear();
        Own(kChassis, 1, 0, "Car");
        // Ids run on from 10 and so stay clear of the chassis, id 1.
        int id = 10;
        for (s32 slot : c.fitted) Own(slot == CarConfig::Wings ? kWings : BodyDef(slot), id++, 1);
        if (c.corners < 0) Own(kHinge, id++, 1);
        for (int corner = 0; corner < c.corners; ++corner) {
            // A corner starts at the chassis and each item becomes the parent of the next. If the
            // hinge is 30, it hangs on 1, the swingarm 31 on 30, and the tyre 34 on 33.
            int parent = 1;
            for (u32 def : {kHinge, kSwingarm, kHub, kRim, kTyre}) {
                Own(def, id, parent);
                parent = id++;
            }
        }
        ASSERT_TRUE(Load());
        EXPECT_EQ(parts->IsVehicleReadyToRace(Car(1)), c.ready);
    }

    // Only wheel corner 0 counts: a hinge in corner 1 alone does not.
    inventory->m_items.clear();
    Own(kChassis, 1, 0, "Car");
    for (s32 slot : required) Own(BodyDef(slot), 10 + slot, 1);
    Own(kHinge, 2, 1);
    ASSERT_TRUE(Load());
    VehiclePart* car = Car(1);
    EXPECT_TRUE(parts->IsVehicleReadyToRace(car));
    // The hinge is moved by hand because a load would put a lone hinge in corner 0. The second
    // slot is set first, as clearing the old one first would leave nothing to copy.
    car->m_children[CarConfig::BodyPartModel_NumOf + 1] = car->m_children[CarConfig::BodyPartModel_NumOf].Get();
    car->m_children[CarConfig::BodyPartModel_NumOf] = nullptr;
    EXPECT_FALSE(parts->IsVehicleReadyToRace(car));

    test::ExpectAssertions expect;
    EXPECT_FALSE(parts->IsVehicleReadyToRace(nullptr));
    EXPECT_FALSE(parts->IsVehicleReadyToRace(car->Child(CarConfig::BodyTop)));
    // Null is caught by the first check. A body part gets past it but has too few child slots to
    // be a chassis, which the second check reports before a slot is read.
    EXPECT_EQ(expect.Expressions(),
              (std::vector<std::string>{"chassis", "chassis->m_children.size() > CarConfig::BodyPartModel_NumOf"}));
}

TEST_F(VehiclePartEditsTest, FindsPartsBySlotAndCorner) {
    OwnCar(100, "Car");
    Own(kChassis, 1, 0, "Short");
    Own(kHinge, 2, 1);
    Own(kSwingarm, 3, 2);
    Own(kHub, 4, 3);
    ASSERT_TRUE(Load());
    VehiclePart* car = Car(100);
    VehiclePart* shortCar = Car(1);
    // Tells an empty place from a bad argument. The short car's chain ends at its hub, so its tyre
    // is null, and so is the swingarm of corner 1, where no hinge is fitted. A null chassis also
    // gives null.
    const struct {
        VehiclePart* chassis;
        CarConfig::CornerPartModel position;
        u32 corner;
        int id;  // 0: null
    } corners[] = {
        {car, CarConfig::SwingarmHinge, 0, 110}, {car, CarConfig::Tyre, 0, 114},
        {car, CarConfig::Rim, 3, 143},           {shortCar, CarConfig::Hub, 0, 4},
        {shortCar, CarConfig::Tyre, 0, 0},       {shortCar, CarConfig::Swingarm, 1, 0},
        {nullptr, CarConfig::Hub, 0, 0},
    };
    for (const auto& c : corners) {
        const VehiclePart* found = parts->FindCornerPartOn(c.chassis, c.position, c.corner);
        EXPECT_EQ(found ? IdNumber(found->m_id) : 0, c.id) << c.position << " on corner " << c.corner;
    }
    // The Chassis position stands for the vehicle node itself, not for one of its children.
    EXPECT_EQ(parts->FindBodyPartOn(car, CarConfig::Chassis), car);
    EXPECT_EQ(IdNumber(parts->FindBodyPartOn(car, CarConfig::Wings)->m_id), 101);
    EXPECT_EQ(parts->FindBodyPartOn(car, CarConfig::BodyTop), nullptr);
    EXPECT_EQ(parts->FindBodyPartOn(nullptr, CarConfig::Wings), nullptr);

    // Out of range: reported, and nothing is read.
    const struct {
        std::function<const VehiclePart*()> find;
        const char* asserted;
    } bad[] = {
        {[&] { return parts->FindBodyPartOn(car, CarConfig::Interior); },
         "CarConfig::BodyPartModel_NumOf != bodyPartId && CarConfig::Wings <= bodyPartId"},
        {[&] { return parts->FindBodyPartOn(car, CarConfig::BodyPartModel_NumOf); },
         "CarConfig::BodyPartModel_NumOf != bodyPartId && CarConfig::Wings <= bodyPartId"},
        {[&] { return parts->FindBodyPartOn(car, static_cast<CarConfig::BodyPartModel>(40)); },
         "CarConfig::BodyPartModel_NumOf != bodyPartId && CarConfig::Wings <= bodyPartId"},
        {[&] { return parts->FindCornerPartOn(car, CarConfig::CornerPartModel_NumOf, 0); },
         "CarConfig::CornerPartModel_NumOf != cornerPartId"},
        {[&] { return parts->FindCornerPartOn(car, CarConfig::Hub, 4); }, "4 > cornerIdx"},
        {[&] { return parts->FindCornerPartOn(car->Child(CarConfig::BodyPartModel_NumOf), CarConfig::Hub, 0); },
         "vehicle->m_children.size() == CarConfig::BodyPartModel_NumOf + 4"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.asserted);
        test::ExpectAssertions expect;
        EXPECT_EQ(b.find(), nullptr);
        EXPECT_EQ(expect.Expressions(), std::vector<std::string>{b.asserted});
    }
}

TEST_F(VehiclePartEditsTest, DescendantQueriesLookBelowTheNode) {
    OwnCar(100, "Car");
    ASSERT_TRUE(Load());
    const VehiclePart* car = VehicleById(100);
    // One Wings part and four corners of five; the chassis does not count itself.
    EXPECT_EQ(car->CountDescendants(), 21u);
    EXPECT_TRUE(car->ContainsPartDef(kTyre));
    EXPECT_TRUE(car->ContainsPartDef(kWings));
    EXPECT_FALSE(car->ContainsPartDef(kChassis)) << "the node itself is not tested";
    EXPECT_FALSE(car->ContainsPartDef(kWingsB));
    const VehiclePart* hinge = car->Child(CarConfig::BodyPartModel_NumOf);
    EXPECT_EQ(hinge->CountDescendants(), 4u);
    EXPECT_FALSE(hinge->ContainsPartDef(kHinge));
    EXPECT_EQ(car->Child(CarConfig::Wings)->CountDescendants(), 0u);
}

TEST_F(VehiclePartEditsTest, SparePartsThatFitWhereTheyWouldGo) {
    Own(kChassis, 1, 0, "Road");
    Own(kSportChassis, 2, 0, "Sport");
    // Road gets three hinges and Sport four, the number that the swingarm check asks for. Neither
    // has rims, so the spare tyre has nowhere to go when parents are checked.
    for (int hinge = 0; hinge < 3; ++hinge) Own(kHinge, 10 + hinge, 1);
    for (int hinge = 0; hinge < 4; ++hinge) Own(kHinge, 20 + hinge, 2);
    Own(kHinge, 30);
    Own(kSwingarm, 31);
    Own(kOddSwingarm, 32);
    Own(kWings, 33);
    Own(kWingsB, 34);
    Own(kChassis, 35);
    Own(kTyre, 36);
    ASSERT_TRUE(Load());
    const VehiclePart* road = VehicleById(1);
    const VehiclePart* sport = VehicleById(2);
    const char* const swingarm[] = {"Swingarm"};
    const char* const hinge[] = {"SwingarmHinge"};
    const char* const tyre[] = {"Tyre"};
    // Rows come out in the order of these names: for the sport car Wings gives 200 and 201,
    // Chassis 100 and Swingarm 301. No body top is owned, so that name adds nothing. Swingarm 311
    // stays out because it needs the kind "Other Hinge".
    const char* const bodyAndChassis[] = {"Wings", "Chassis", "bodytop", "Swingarm"};
    const struct {
        const char* what;
        const VehiclePart* vehicle;
        ArrayView<const char* const> slots;
        const char* series;
        bool checkParent;
        std::vector<std::string> listed;
    } cases[] = {
        {"swingarms need four hinges", road, swingarm, nullptr, true, {}},
        {"four hinges: fitting swingarms only", sport, swingarm, nullptr, true, {"301"}},
        {"unchecked: every swingarm", nullptr, swingarm, nullptr, false, {"301", "311"}},
        {"series", nullptr, swingarm, "T", false, {"311"}},
        {"hinges need a vehicle", nullptr, hinge, nullptr, true, {}},
        {"hinges on a vehicle", road, hinge, nullptr, true, {"300"}},
        {"tyres need rims on every corner", sport, tyre, nullptr, true, {}},
        {"body parts fitting the road chassis", road, bodyAndChassis, nullptr, true, {"200", "100"}},
        {"body parts fitting the sport chassis", sport, bodyAndChassis, nullptr, true, {"200", "201", "100", "301"}},
        {"no vehicle: spare chassis only", nullptr, bodyAndChassis, nullptr, true, {"100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rde::vector<SparePart> out;
        parts->GetSpareParts(c.vehicle, c.slots, out, c.series, c.checkParent);
        EXPECT_EQ(Names(out), c.listed);
    }

    // Rows are copies of the entries.
    rde::vector<SparePart> out;
    parts->GetSpareParts(nullptr, hinge, out, nullptr, false);
    ASSERT_EQ(out.size(), 1u);
    // Emptying the copy must not touch the real entry, which still holds hinge 30.
    out[0].m_instances.clear();
    EXPECT_EQ(SpareIds(kHinge), std::vector<int>{30});

    parts->ClearVehicles();
    // Emptied first, so the check below sees what this call adds. With the vehicles cleared there
    // is no spare list left, and even the unchecked query finds nothing.
    out.clear();
    parts->GetSpareParts(nullptr, hinge, out, nullptr, false);
    EXPECT_TRUE(out.empty());
}

TEST_F(VehiclePartEditsTest, UsedPartsComeFromVehiclesOfOtherKinds) {
    OwnCar(100, "Road A");
    Own(kSportChassis, 200, 0, "Sport");
    Own(kWingsB, 201, 200);
    Own(kHinge, 210, 200);
    // A load does not compare kinds, so this swingarm is fitted although its own kind of hinge is
    // not there. That is how 311 comes to be listed as used.
    Own(kOddSwingarm, 211, 210);
    Own(kHinge, 220, 200);
    // This swingarm is in the second corner, and 301 is missing from the list for Road A: the
    // sport car contributes the swingarm of its first corner, 311.
    Own(kSwingarm, 221, 220);
    OwnCar(300, "Road B");
    Own(kChassis, 400);
    Own(kTyre, 401);
    ASSERT_TRUE(Load());
    const VehiclePart* roadA = VehicleById(100);
    const VehiclePart* sport = VehicleById(200);
    const char* const slots[] = {"Wings", "Swingarm", "Tyre", "nothing", "Chassis"};
    // The cases hold pointers to these four lists, which must therefore outlive the loop.
    rde::vector<FittedPart> noneFitted;
    rde::vector<SparePart> noneSpare;
    rde::vector<FittedPart> fittedWings;
    fittedWings.push_back(FittedPart{Def(kWings), rde::string()});
    rde::vector<SparePart> spareTyres;
    parts->GetSpareParts(nullptr, slots, spareTyres, nullptr, false);
    ASSERT_EQ(Names(spareTyres), (std::vector<std::string>{"304", "100"}));
    // Vehicles with the same chassis definition as the edited one are skipped, so Road A also
    // rules out Road B. In the fourth case the sport car's list of 200, 301, 304 and 100 loses 200
    // as fitted and 304 and 100 as spare, which leaves 301.
    const struct {
        const char* what;
        const VehiclePart* vehicle;
        const rde::vector<FittedPart>* fitted;
        const rde::vector<SparePart>* spare;
        const char* series;
        std::vector<std::string> listed;
    } cases[] = {
        {"editing a road car skips both road cars", roadA, &noneFitted, &noneSpare, nullptr, {"201", "311", "101"}},
        {"editing the sport car", sport, &noneFitted, &noneSpare, nullptr, {"200", "301", "304", "100"}},
        {"no vehicle: each definition once",
         nullptr,
         &noneFitted,
         &noneSpare,
         nullptr,
         {"200", "201", "301", "311", "304", "100", "101"}},
        {"fitted and spare not listed again", sport, &fittedWings, &spareTyres, nullptr, {"301"}},
        {"series", nullptr, &noneFitted, &noneSpare, "T", {"201", "311"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rde::vector<FittedPart> out;
        parts->GetUsedParts(c.vehicle, *c.fitted, *c.spare, slots, out, c.series);
        EXPECT_EQ(Names(out), c.listed);
    }
}

TEST_F(VehiclePartEditsTest, LooksVehiclesUpByNameAndIndex) {
    // 99 is an index that no vehicle here has, so finding it unchanged shows that a failed lookup
    // leaves the output argument alone.
    u32 index = 99;
    EXPECT_EQ(parts->GetChassis("Racer", index), nullptr) << "nothing loaded, no platform: no report";
    EXPECT_EQ(index, 99u);

    // The unnamed chassis is loaded first and takes index 0, which moves Racer to 1 and Racer 2 to
    // 2. Matching is exact, so "racer" and "Race" find nothing.
    Own(kChassis, 1);
    OwnCar(100, "Racer");
    OwnCar(200, "Racer 2");
    ASSERT_TRUE(Load());
    const struct {
        const char* name;
        int id;  // 0: none
        u32 index;
    } names[] = {{"Racer", 100, 1}, {"Racer 2", 200, 2}, {"racer", 0, 0}, {"Race", 0, 0}, {"", 0, 0}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        index = 99;
        const VehiclePart* found = parts->GetChassis(n.name, index);
        EXPECT_EQ(found ? IdNumber(found->m_id) : 0, n.id);
        EXPECT_EQ(index, n.id ? n.index : 99u);
        if (found) {
            EXPECT_EQ(parts->GetChassisIdx(found), n.index);
            EXPECT_EQ(parts->GetChassis(index), found);
        }
    }
    EXPECT_EQ(parts->GetChassis(0u), VehicleById(1)) << "shelved chassis count by index";

    test::ExpectAssertions expect;
    EXPECT_EQ(parts->GetChassis(3u), nullptr);
    // The 0 returned for a part that is no vehicle is also the index of the first vehicle. The
    // reported assertion is what tells the two apart.
    EXPECT_EQ(parts->GetChassisIdx(VehicleById(100)->Child(CarConfig::Wings)), 0u);
    parts->ClearVehicles();
    EXPECT_EQ(parts->GetChassis(0u), nullptr);
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"idx < m_vehicles->size()", "0", "m_vehicles"}));
}

}  // namespace
}  // namespace tavik

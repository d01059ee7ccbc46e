// The gameplay's systems as their table callbacks stream them, over a
// populated race: image layout, skip, diffs, comparison, and the property
// grid of a system.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/gameplay/gameplay_image_fixture.h"
#include "app/gameplay/written_image.h"
#include "gameplay/table_stream.h"
#include "support/imgui_headless.h"

namespace tavik::test {
namespace {


// The system records of the two systems whose own members travel.
const bind::TypeBinding* FramedSystemType(const bind::DataBinding& d) {
    // The name is copied into a std::string so that the comparisons go by content, not by pointer.
    // A null result means that the system's image starts straight at its table header, with no
    // framed record ahead of it.
    const std::string name = d.name;
    if (name == "m_vehicles") return &bind::TypeOf<GameVehicleSystem>();
    if (name == "m_sectorUpgradeSystem") return &bind::TypeOf<SectorUpgradeSystem>();
    return nullptr;
}

// Each test starts from a freshly populated race. Disturb changes the live race and Restore sets
// it back from an image, while Diff compares two written images and leaves the live race alone.
class GameplayTableImages : public GameplayImageTest {
protected:
    void SetUp() override {
        GameplayImageTest::SetUp();
        Populate();
    }
    // Changes rows, system members, the index sets and the race.
    void Disturb() {
        // The edits are spread over different kinds of state: a plain row value, one crossed list
        // that shrinks and another that grows, a member of a system rather than of a row, a freed
        // row, and fields of the race itself. A diff that missed one of these kinds would fail the
        // bit-for-bit rebuild.
        Energy(m_ids[0]).energystore = 3.0f;
        Checkpoint(m_ids[1]).checkpoints_crossed.pop_back();
        Checkpoint(m_ids[0]).checkpoints_crossed.push_back({{2, 1, 0}, 77.0, 1});
        m_tables->sectorUpgrade.m_bestSectorTimes[2].lastUpgradeLap = 4;
        ReleaseWind();
        m_tables->deathzone.Find(Vehicle(m_ids[1]).m_deathzone.Get())->hitDeathzone = true;
        m_players->At(1u)->ready = true;
        m_race->m_raceStartTime = 99.0;
        Data().m_state = GameSceneState::Outro;
        Settle();
    }
    // The id is copied out before the vehicle's handle is reset, because after the reset the
    // vehicle no longer holds the id that Release needs.
    void ReleaseWind() {
        const WindComponentId wind = Vehicle(m_ids[0]).m_wind.Get();
        Vehicle(m_ids[0]).m_wind = WindComponentId();
        m_tables->wind.Release(wind);
    }
    // ASSERT_FALSE returns from this helper alone, so the calling test carries on after a failed
    // read, with the failure already recorded.
    void Restore(const Image& image) {
        BitStream<0> in = Read(image);
        DeserializeObjectFramed(in, &Data(), bind::TypeOf<GameplayData>());
        ASSERT_FALSE(in.error);
    }
    // The diff from a to b, as the runtime writes it for the whole gameplay.
    Image Diff(const Image& a, const Image& b, bool* differs = nullptr) {
        return Written([&](BitStream<1>& out) {
            // The readers are made here from the images, so a and b may be the same image: each
            // reader keeps its own position.
            BitStream<0> x = Read(a), y = Read(b);
            const bool d = WriteSerializedObjectDiffFramed(m_scratch, out, x, y, bind::TypeOf<GameplayData>());
            if (differs) *differs = d;
            EXPECT_FALSE(x.error || y.error);
        });
    }
};

TEST_F(GameplayTableImages, SystemsStreamInOrderBehindTheirMarkers) {
    // The systems are matched by position, so one that is moved, added or removed in the gameplay
    // type fails here until this list follows.
    const char* const order[] = {
        "m_vehicles",         "m_playerSystem",      "m_energySystem",      "m_boosterSystem",
        "m_kersSystem",       "m_fusionSystem",      "m_plasmaSystem",      "m_sectorUpgradeSystem",
        "m_wrongWaySystem",   "m_windSystem",        "m_gliderSystem",      "m_sectorCellsSystem",
        "m_sectorPadSystem",  "m_upgradesSystem",    "m_checkpointSystem",  "m_deathzoneSystem",
        "m_trackAbilitySystem", "m_trackEffectSystem", "m_areaOfEffectSystem"};
    const std::vector<const bind::DataBinding*> members = SystemMembers();
    // This has to stop the test, since the loop below indexes order with the positions of members.
    ASSERT_EQ(members.size(), std::size(order));
    for (size_t i = 0; i < members.size(); ++i) {
        const bind::DataBinding& d = *members[i];
        SCOPED_TRACE(order[i]);
        EXPECT_STREQ(d.name, order[i]);
        const Image image = SystemImage(d);
        ASSERT_FALSE(image.error);
        BitStream<0> in = Read(image);
        // A framed system puts its own record first, between begin and end markers. Skipping that
        // record leaves the reader at the table header, where the reader of an unframed system
        // already stands at bit 0, so the table checks after this block serve both.
        if (const bind::TypeBinding* system = FramedSystemType(d)) {
            EXPECT_EQ(image.words[0], kObjectBeginMarker);
            SkipSerializedObjectFramed(in, *system);
            ASSERT_FALSE(in.error);
            // The skip ends just past the end marker, so the marker itself starts 64 bits earlier.
            const u64 end = in.BitPosition() - 64;
            EXPECT_EQ(ImageBitsAt(image, end, 64), kObjectEndMarker);
        }
        EXPECT_EQ(in.ReadBits(64), g_TableHeader);
        EXPECT_GT(in.ReadBits(16), 0u) << "every table of the race holds rows";
    }
}

TEST_F(GameplayTableImages, EmptyTableStillWritesItsWholeImage) {
    EnergySystem empty(m_scope, 4);
    const Image image = Written([&](BitStream<1>& out) {
        TableReplicationCallbacks<EnergyComponent, EnergyComponentId, EnergySystem>::Serialize(out, &empty);
    });
    // The header takes bits 0 to 63, the size starts at 64, the capacity at 80 and the footer at
    // 160, so the image ends at 160 + 64 = 224. The capacity is the 4 given to the constructor,
    // written even with no rows.
    EXPECT_EQ(image.bits, 224u);
    EXPECT_EQ(image.words[0], g_TableHeader);
    EXPECT_EQ(ImageBitsAt(image, 64, 16), 0u);
    EXPECT_EQ(ImageBitsAt(image, 80, 16), 4u);
    EXPECT_EQ(ImageBitsAt(image, 160, 64), g_TableFooter);
}

TEST_F(GameplayTableImages, SkipEndsWhereReadingEndsInBothIndexForms) {
    bool perSlot = false, gaps = false;
    for (const bind::DataBinding* d : SystemMembers()) {
        SCOPED_TRACE(d->name);
        const Image image = SystemImage(*d);
        // Reading and skipping start from the same bit of the same image, and both must stop at
        // its written length. A skip that fell short or ran over would put whatever follows the
        // system out of step.
        BitStream<0> read = Read(image), skip = Read(image);
        d->format.extra.customCallbacks->fnDeserialize(read, SystemOf(*d));
        d->format.extra.customCallbacks->fnSkip(skip);
        EXPECT_FALSE(read.error || skip.error);
        EXPECT_EQ(read.BitPosition(), image.bits);
        EXPECT_EQ(skip.BitPosition(), image.bits);
        // A third reader looks up the size and capacity, which decide the form of the index set.
        // It has to step over the framed record, if there is one, and then the 64-bit table
        // header.
        BitStream<0> in = Read(image);
        if (const bind::TypeBinding* system = FramedSystemType(*d)) SkipSerializedObjectFramed(in, *system);
        in.ReadBits(64);
        // The two reads depend on their order: declarators are initialized left to right, so the
        // size is taken before the capacity. As arguments of a single call their order would be
        // unspecified.
        const u64 size = in.ReadBits(16), capacity = in.ReadBits(16);
        (ChooseIndexSetStrategy(u32(size), u32(capacity)) == IndexSetStrategy::BitPerElement ? perSlot : gaps) = true;
    }
    // Without this check the loop could pass having met just one form of index set.
    EXPECT_TRUE(perSlot && gaps) << "the race holds both forms of index set";
    // What follows the systems in the whole image reads back: the billboards.
    const Image whole = Write();
    BitStream<0> in = Read(whole);
    SkipSerializedObjectFramed(in, bind::TypeOf<GameplayData>());
    EXPECT_FALSE(in.error);
    EXPECT_EQ(in.BitPosition(), whole.bits);
}

TEST_F(GameplayTableImages, DiffReportsChangesOfTheTableOrOfTheSystemAlone) {
    using Callbacks = TableReplicationCallbacks<SectorUpgradeComponent, SectorUpgradeComponentId, SectorUpgradeSystem>;
    SectorUpgradeSystem& system = m_tables->sectorUpgrade;
    // Each call writes the system as it is at that moment, so before keeps the unchanged state
    // while the cases alter the live one.
    auto image = [&] { return Written([&](BitStream<1>& out) { Callbacks::Serialize(out, &system); }); };
    const Image before = image();
    const struct {
        const char* what;
        void (*change)(SectorUpgradeSystem&);
        bool differs;
    } cases[] = {
        {"neither", [](SectorUpgradeSystem&) {}, false},
        {"a row", [](SectorUpgradeSystem& s) { s.begin()->sectorOwnershipTime += 1.0f; }, true},
        {"the system", [](SectorUpgradeSystem& s) { s.m_bestSectorTimes[3].lastSectorTime = 8.0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(system);
        const Image after = image();
        BitStream<0> a = Read(before), b = Read(after);
        // The written diff is dropped; what counts is the returned flag and that both readers
        // reach the end of their images, even when nothing differs.
        Written([&](BitStream<1>& out) { EXPECT_EQ(Callbacks::MakeDiff(m_scratch, out, a, b), c.differs); });
        EXPECT_FALSE(a.error || b.error);
        EXPECT_EQ(a.BitPosition(), before.bits);
        EXPECT_EQ(b.BitPosition(), after.bits);
        // Reading before back undoes the case's change. The next case compares against the same
        // baseline, so a failed undo ends the test.
        BitStream<0> back = Read(before);
        Callbacks::Deserialize(back, &system);
        ASSERT_EQ(image(), before);
    }
}

TEST_F(GameplayTableImages, AppliedDiffRebuildsTheOtherImageBitForBit) {
    const Image populated = Write();
    Disturb();
    const Image disturbed = Write();
    // The first two pairs expect a difference, so the test is pointless if Disturb left the image
    // as it was.
    ASSERT_NE(populated, disturbed);
    const struct {
        const char* what;
        const Image *from, *to;
    } pairs[] = {
        {"populated to disturbed", &populated, &disturbed},
        {"disturbed to populated", &disturbed, &populated},
        {"unchanged", &populated, &populated},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.what);
        bool differs = false;
        const Image diff = Diff(*p.from, *p.to, &differs);
        // This compares addresses, not contents. It works because the two images are already known
        // to differ, and the unchanged pair points twice at the same one.
        EXPECT_EQ(differs, p.from != p.to);
        // A diff applies to the state it was taken from, and the live race still holds the result
        // of Disturb or of the previous pair.
        Restore(*p.from);
        BitStream<0> in = Read(diff);
        ApplySerializedObjectDiffFramed(m_scratch, in, &Data(), bind::TypeOf<GameplayData>());
        EXPECT_FALSE(in.error);
        EXPECT_EQ(Write(), *p.to);
    }
}

TEST_F(GameplayTableImages, ComparisonAgreesOnlyWithTheSameTable) {
    using Callbacks = TableReplicationCallbacks<WindComponent, WindComponentId, WindSystem>;
    auto image = [&] { return Written([&](BitStream<1>& out) { Callbacks::Serialize(out, &m_tables->wind); }); };
    const Image two = image();
    // Freeing a row between the two writes gives images whose table sizes differ.
    ReleaseWind();
    const Image one = image();
    const struct {
        const char* what;
        const Image *a, *b;
        bool same;
    } cases[] = {{"identical", &two, &two, true}, {"sizes differ", &two, &one, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BitStream<0> a = Read(*c.a), b = Read(*c.b);
        EXPECT_EQ(Callbacks::Validate(m_scratch, a, b), c.same);
        // After a mismatch the state of the readers is left unchecked; just the verdict counts.
        if (c.same) {
            EXPECT_FALSE(a.error || b.error);
        }
    }
}

// One headless frame of a system's grid, opened; the text it showed and
// whether the ID stack came back to where it was.
class GameplayTableGrid : public GameplayImageTest {
protected:
    std::string Draw(const char* member, void* system, bool& balanced) {
        const bind::DataBinding* d = nullptr;
        for (const bind::DataBinding* m : SystemMembers())
            if (std::string(m->name) == member) d = m;
        // An unknown member name fails the test and leaves balanced untouched, which is why
        // callers start it at false.
        if (!d) {
            ADD_FAILURE() << member;
            return {};
        }
        return m_gui.GridFrame("TableGrid", [&] {
            // Both depths are taken inside the window, just before the callback. An ID or tree
            // node pushed and not popped would leave one of them higher afterwards.
            const int depth = GImGui->CurrentWindow->IDStack.Size;
            const int tree = GImGui->CurrentWindow->DC.TreeDepth;
            // This affects the next item alone, so it must come right before the callback; a
            // closed node would hide the size and the rows.
            ImGui::SetNextItemOpen(true);
            d->format.extra.customCallbacks->fnPropertyGrid(system, *d, false);
            balanced = GImGui->CurrentWindow->IDStack.Size == depth && GImGui->CurrentWindow->DC.TreeDepth == tree;
        });
    }
    ImGuiHeadless m_gui;
};

// This fixture does not call Populate, so the energy table has no rows yet.
TEST_F(GameplayTableGrid, EmptyTableShowsItsSizeAndNoRows) {
    bool balanced = false;
    const std::string shown = Draw("m_energySystem", &m_tables->energy, balanced);
    EXPECT_TRUE(balanced);
    EXPECT_NE(shown.find("m_energySystem"), std::string::npos) << shown;
    EXPECT_NE(shown.find("EnergySystem"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Size"), std::string::npos) << shown;
    EXPECT_NE(shown.find("{ 0 }"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Data"), std::string::npos) << shown;
}

TEST_F(GameplayTableGrid, RowsAreLabelledBySlotNotById) {
    const EnergyComponentId first = m_tables->energy.Allocate();
    const EnergyComponentId second = m_tables->energy.Allocate();
    // The labels below rely on the two rows sitting in slots 0 and 1.
    ASSERT_EQ(second.Index(), 1u);
    bool balanced = false;
    std::string shown = Draw("m_energySystem", &m_tables->energy, balanced);
    EXPECT_TRUE(balanced);
    EXPECT_NE(shown.find("Data[0]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Data[1]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Data[2]"), std::string::npos) << shown;
    // Freeing slot 0 leaves a gap: the remaining row must still read Data[1] and not move up to
    // Data[0].
    m_tables->energy.Release(first);
    shown = Draw("m_energySystem", &m_tables->energy, balanced);
    EXPECT_TRUE(balanced);
    EXPECT_EQ(shown.find("Data[0]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Data[1]"), std::string::npos) << shown;
    m_tables->energy.Release(second);
}

}  // namespace
}  // namespace tavik::test

// The part grid: which parts it lists and in what order, how the arrows and
// the scroll move, what a frame's record says, the documents it fills and
// where it stands the part models.
#include "menu/vehicle_editor_part_grid.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/menu/markup_pass_fixture.h"
#include "app/vehicle/vehicle_model_rig.h"
#include "render/menu_renderer.h"
#include "render/render_time.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/ui/markup_document.h"
#include "vehicle/vehicle_parts.h"

namespace tavik::test {
namespace {

// Part definitions made in the test, named and numbered as asked.
class PartGridDefs {
public:
    // The name is stored first so that the definition can point at the stored copy and not at the
    // caller's string. Both containers are deques because push_back there leaves existing elements
    // in place: with a vector, growth would move short strings and definitions and leave the
    // handed-out pointers dangling.
    const VehiclePartDef* Def(const std::string& name, u32 id = 0, const char* model = "part") {
        m_names.push_back(name);
        VehiclePartDef& def = m_defs.emplace_back();
        def.m_itemDefId = id;
        def.m_nameEnglish = m_names.back().c_str();
        def.m_descriptionEnglish = "About it";
        def.m_modelAsset = model;
        return &def;
    }
    // Ids count up from firstId, so two lists get overlapping ids unless the caller gives separate
    // starts. Every entry carries the name "from", while Spares uses "spare", which lets a test
    // tell which list an item's name was taken from.
    rde::vector<FittedPart> Fitted(const std::vector<std::string>& names, u32 firstId = 1) {
        rde::vector<FittedPart> out;
        for (const std::string& n : names) out.push_back(FittedPart{Def(n, firstId++), rde::string("from")});
        return out;
    }
    rde::vector<SparePart> Spares(const std::vector<std::string>& names, u32 firstId = 1) {
        rde::vector<SparePart> out;
        for (const std::string& n : names) out.push_back(SparePart(*Def(n, firstId++), rde::vector<ItemInstanceId>(), rde::string("spare")));
        return out;
    }

private:
    std::deque<std::string> m_names;
    std::deque<VehiclePartDef> m_defs;
};

// Numbers below 10 get a leading zero so that byte order equals number order up to 99: "a09" sorts
// before "a10", where plain "a9" would sort after it.
std::vector<std::string> PartGridNames(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    return out;
}

class PartGridUpdate : public ::testing::Test {
protected:
    // Reads only the first m_count entries, in display order; what lies behind them in m_items is
    // not part of the list.
    std::vector<std::string> ItemNames() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < grid.m_count; ++i) out.push_back(grid.m_items[i].def->m_nameEnglish);
        return out;
    }
    // Lists the parts as installed ones with an empty sort, which keeps the given order, so item i
    // is the part numbered i.
    void Open(int count) { grid.SetParts(noSpares, defs.Fitted(PartGridNames("p", count)), noParts, ""); }
    // Runs one editor frame. The frame scope is unwound and the record blanked first, so a check
    // sees only what this step wrote; the input is cleared afterwards, so a press set by a test
    // lasts for exactly one step. With the default dt of 0 the scroll stands still.
    PartGridSelection Step(float dt = 0.0f, bool modal = false, const VehiclePart* vehicle = nullptr) {
        frame.Get().Unwind();
        visual = PartGridVisual();
        FrameTimeSample time;
        time.dt = dt;
        const PartGridSelection result =
            grid.Update(frame.Get(), input, time, nullptr, vehicle, visual, modal, "ALL", "A-Z");
        input = MenuUserInput();
        return result;
    }

    // The grid is built from this scope, so the scope is declared before it: members are
    // constructed in this order and destroyed in reverse.
    LocalScope<16384> owner{"part grid"};
    LocalScope<65536> frame{"part grid frame"};
    VehicleEditorPartGrid grid{owner.Get()};
    PartGridDefs defs;
    const rde::vector<SparePart> noSpares;
    const rde::vector<FittedPart> noParts;
    MenuUserInput input{};
    PartGridVisual visual;
};

TEST_F(PartGridUpdate, ListsInstalledThenSparesThenUsedAndDropsTheExcessBeforeSorting) {
    // 30 + 30 + 30 candidates: the last 20 used parts are dropped although
    // their names would sort first.
    grid.SetParts(defs.Spares(PartGridNames("s", 30), 100), defs.Fitted(PartGridNames("z", 30), 200), defs.Fitted(PartGridNames("a", 30), 300),
                  "");
    // Of 90 candidates 70 stay. Installed parts take items 0 to 29, spares 30 to 59, and only a00
    // to a09 of the used parts fit into 60 to 69.
    ASSERT_EQ(grid.m_count, 70u);
    EXPECT_EQ(grid.m_items[0].def->m_nameEnglish, std::string("z00"));
    EXPECT_EQ(grid.m_items[30].def->m_nameEnglish, std::string("s00"));
    EXPECT_EQ(grid.m_items[60].def->m_nameEnglish, std::string("a00"));
    EXPECT_EQ(grid.m_items[69].def->m_nameEnglish, std::string("a09"));
    // Installed parts count as having a spare just like the loose ones; only parts taken from
    // another vehicle do not.
    EXPECT_TRUE(grid.m_items[29].hasSpare);
    EXPECT_TRUE(grid.m_items[59].hasSpare);
    EXPECT_FALSE(grid.m_items[60].hasSpare);
    EXPECT_EQ(grid.m_items[0].name, rde::string("from"));
    EXPECT_EQ(grid.m_items[30].name, rde::string("spare"));

    // Here all three lists use ids 1 to 30, and the count is still 70, so equal ids do not merge
    // items. With sorting on, a00 to a09 come first but a10 to a29 stay out, which shows that the
    // cut happens before the sort.
    grid.SetParts(defs.Spares(PartGridNames("s", 30)), defs.Fitted(PartGridNames("z", 30)), defs.Fitted(PartGridNames("a", 30)), "A-Z");
    ASSERT_EQ(grid.m_count, 70u);
    EXPECT_EQ(grid.m_items[0].def->m_nameEnglish, std::string("a00"));
    EXPECT_EQ(grid.m_items[9].def->m_nameEnglish, std::string("a09"));
    EXPECT_EQ(grid.m_items[10].def->m_nameEnglish, std::string("s00"));
    // SetParts alone opens the grid, selects the first item and shows the details; no Update is
    // needed for that.
    EXPECT_TRUE(grid.IsActive());
    EXPECT_EQ(grid.m_selected, 0);
    EXPECT_TRUE(grid.m_details->m_visible);
}

TEST_F(PartGridUpdate, SortsByNameBytesUnsignedInBothDirections) {
    // The accented name starts with byte 0xC3. Compared as signed chars it would be negative and
    // sort before "Z"; compared unsigned it comes last. The other names cover capitals before
    // small letters and a prefix before the longer name.
    const std::vector<std::string> names = {"b", "\xc3\xa9t\xc3\xa9", "a", "Z", "ab"};
    struct Case {
        const char* sort;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> up = {"Z", "a", "ab", "b", "\xc3\xa9t\xc3\xa9"};
    const std::vector<std::string> down(up.rbegin(), up.rend());
    // The age sorts give the same order as the name sorts: "Old-New" as "A-Z" and "New-Old" as
    // "Z-A". A sort text that is not known, or an empty one, leaves the parts in the order they
    // were given.
    const Case cases[] = {{"A-Z", up}, {"Old-New", up}, {"Z-A", down}, {"New-Old", down}, {"Other", names},
                          {"", names}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        grid.SetParts(noSpares, defs.Fitted(names), noParts, c.sort);
        EXPECT_EQ(ItemNames(), c.expected);
    }
}

TEST_F(PartGridUpdate, ArrowsMoveWithinTheItemsAndWrapInRowsAndColumns) {
    struct Case {
        int count;
        s32 from;
        InputSlot MenuUserInput::*arrow;
        s32 to;
    };
    // Rows hold five items, so 12 items make rows 0-4, 5-9 and 10-11. Down from 8 would be 13,
    // past the end, and wraps to 3. Up from 1 wraps to 11, the last row, but up from 3 would need
    // item 13 and so stays at 3. Left and right wrap within the row, even a short one: right from
    // 11 gives 10.
    const Case cases[] = {
        {12, 8, &MenuUserInput::down, 3},   {12, 3, &MenuUserInput::down, 8},   {12, 1, &MenuUserInput::up, 11},
        {12, 3, &MenuUserInput::up, 3},     {12, 6, &MenuUserInput::up, 1},     {12, 11, &MenuUserInput::right, 10},
        {12, 4, &MenuUserInput::right, 0},  {12, 2, &MenuUserInput::right, 3},  {12, 10, &MenuUserInput::left, 11},
        {12, 5, &MenuUserInput::left, 9},   {12, 3, &MenuUserInput::left, 2},   {70, 67, &MenuUserInput::down, 2},
        {70, 2, &MenuUserInput::up, 67},    {3, 0, &MenuUserInput::left, 2},    {1, 0, &MenuUserInput::down, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, from " << c.from);
        Open(c.count);
        // Set after Open because SetParts puts the selection back to 0.
        grid.m_selected = c.from;
        (input.*c.arrow).presses = 1;
        Step();
        EXPECT_EQ(grid.m_selected, c.to);
        // The record must show the move in the same frame as the press, not one frame later.
        EXPECT_EQ(visual.selected, c.to);
    }
    // The first arrow in the order left, right, down, up wins.
    Open(12);
    grid.m_selected = 6;
    // From 6, up would lead to 1 and right to 7, so the result shows which arrow was taken and
    // that the two are not added together.
    input.up.presses = input.right.presses = 1;
    Step();
    EXPECT_EQ(grid.m_selected, 7);
    // Modal: nothing moves and cancel does not close.
    input.right.presses = input.cancel.presses = 1;
    Step(0.0f, true);
    EXPECT_EQ(grid.m_selected, 7);
    EXPECT_TRUE(grid.IsActive());
}

TEST_F(PartGridUpdate, ScrollsTowardsKeepingTheSelectionInTheThirdRow) {
    EXPECT_EQ(VehicleEditorPartGrid::ScrollTarget(7, 6), 0.0f) << "one row";
    // Item 17 is in row 3, and two rows above it stay in view, so the target is 3 - 2 = 1. Item 9
    // in row 1 would give -1, which is held at 0. Items 69 and 67 share row 13 and give 11, and
    // item 30 in row 6 gives 4.
    EXPECT_EQ(VehicleEditorPartGrid::ScrollTarget(20, 17), 1.0f);
    EXPECT_EQ(VehicleEditorPartGrid::ScrollTarget(20, 9), 0.0f);
    EXPECT_EQ(VehicleEditorPartGrid::ScrollTarget(70, 69), 11.0f);
    EXPECT_EQ(VehicleEditorPartGrid::ScrollTarget(70, 67), 11.0f);
    EXPECT_EQ(VehicleEditorPartGrid::ScrollTarget(70, 30), 4.0f);

    Open(20);
    grid.m_selected = 17;
    // The scroll covers a share k of the remaining way, with k = 10 * dt. At dt = 0.05 it goes
    // from 0 to 0.5 and then to 0.75 on the way to 1. At dt = 1, k would be 10 and shoot past the
    // target without the upper limit.
    Step(0.05f);
    EXPECT_FLOAT_EQ(visual.scroll, 0.5f) << "half way at k = 0.5";
    Step(0.05f);
    EXPECT_FLOAT_EQ(visual.scroll, 0.75f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(visual.scroll, 1.0f) << "k is at most 1";
    Step(0.0f);
    EXPECT_FLOAT_EQ(grid.m_scroll, 1.0f) << "paused";
}

TEST_F(PartGridUpdate, TheRecordMarksFittedAndUsedPartsAndCarriesTheChangeOnce) {
    const rde::vector<FittedPart> installed = defs.Fitted({"Chassis", "Wing"}, 10);
    const rde::vector<SparePart> spares = defs.Spares({"Loose"}, 20);
    const rde::vector<FittedPart> used = defs.Fitted({"Elsewhere"}, 30);
    // The tree is built by hand from the same definitions that the installed list holds. The wing
    // is a raw child pointer in the second of two slots, so the deleter has to take down the whole
    // tree and not just the root.
    std::unique_ptr<VehiclePart, void (*)(VehiclePart*)> chassis(
        new VehiclePart(*installed[0].m_partDef, ItemInstanceId(), 2, rde::string()), &DestroyPartTree);
    chassis->m_children[1] = new VehiclePart(*installed[1].m_partDef, ItemInstanceId(), 0, rde::string());
    grid.SetParts(spares, installed, used, "");

    Step(0.0f, false, chassis.get());
    ASSERT_EQ(visual.count, 4u);
    EXPECT_TRUE(visual.active);
    EXPECT_TRUE(visual.changed);
    // A part is marked fitted when its definition occurs anywhere in the given vehicle, the root
    // included. The used part is the only one of the four without a spare.
    const bool fitted[] = {true, true, false, false};
    const bool spare[] = {true, true, true, false};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(visual.fitted[i], fitted[i]) << i;
        EXPECT_EQ(visual.hasSpare[i], spare[i]) << i;
        EXPECT_STREQ(visual.modelNames[i], "part");
    }
    EXPECT_STREQ(visual.names[3], "Elsewhere");
    EXPECT_STREQ(visual.filter, "ALL");
    EXPECT_STREQ(visual.sort, "A-Z");
    EXPECT_TRUE(visual.detailsVisible);
    EXPECT_STREQ(visual.description, "About it");
    EXPECT_EQ(visual.promptsQuad.quads.Size(), 1u);
    EXPECT_EQ(visual.warningQuad.quads.Size(), 0u) << "only while empty";

    // No vehicle is passed this time, so the marks are worked out anew for each frame and not kept
    // from the last one. The change flag is gone after a single record.
    Step();
    EXPECT_FALSE(visual.changed);
    EXPECT_FALSE(visual.fitted[0]) << "no vehicle given";

    // Nothing to list: the warning, no details.
    grid.SetParts(noSpares, noParts, noParts, "");
    // An empty list selects -1, not 0, so there is no item for the details or for a press of ok to
    // act on.
    EXPECT_EQ(grid.m_selected, -1);
    Step();
    EXPECT_EQ(visual.warningQuad.quads.Size(), 1u);
    EXPECT_FALSE(visual.detailsVisible);
    input.ok.presses = 1;
    EXPECT_EQ(Step().action, PartGridSelection::None);
}

TEST_F(PartGridUpdate, OkInstallsUninstallRemovesAndCancelCloses) {
    grid.SetParts(noSpares, defs.Fitted({"a"}), defs.Fitted({"b"}), "");
    // Item 1 is "b" from the used list, so the selection reports no spare. With both buttons
    // pressed install comes before uninstall, and the grid stays open for the next press.
    grid.m_selected = 1;
    input.ok.presses = input.uninstall.presses = 1;
    PartGridSelection s = Step();
    EXPECT_EQ(s.action, PartGridSelection::Install);
    EXPECT_STREQ(s.def->m_nameEnglish, "b");
    EXPECT_FALSE(s.hasSpare);

    input.uninstall.presses = 1;
    s = Step();
    EXPECT_EQ(s.action, PartGridSelection::Uninstall);
    EXPECT_STREQ(s.def->m_nameEnglish, "b");

    input.ok.presses = 1;
    EXPECT_EQ(Step(0.0f, true).action, PartGridSelection::None) << "modal";

    // Cancel comes before ok: the step that closes the grid returns no action, and its record is
    // already inactive.
    input.cancel.presses = input.ok.presses = 1;
    s = Step();
    EXPECT_EQ(s.action, PartGridSelection::None);
    EXPECT_FALSE(grid.IsActive());
    EXPECT_FALSE(visual.active);
    Step();
    EXPECT_FALSE(visual.active);
}

// ---- Placements ------------------------------------------------------------------

void ExpectPartGridPoint(const Mat4& m, TVec4<float> p, float x, float y, float z) {
    // Callers pass points with w = 1 so that the matrix's translation applies.
    const TVec4<float> q = TransformVec4(m, p);
    EXPECT_NEAR(q.x, x, 1e-4f);
    EXPECT_NEAR(q.y, y, 1e-4f);
    EXPECT_NEAR(q.z, z, 1e-4f);
}

TEST(PartGridPlacement, GridAndDetailModelsStandWhereTheMatricesSay) {
    const TVec4<float> sphere(1.0f, 2.0f, 3.0f, 0.4f);
    // Item 7 (column 2, row 1) half a row scrolled; item 3 (column 3, row 0).
    const Mat4 seven = VehicleEditorPartGrid::GridModelWorld(sphere, 7, 0.5f);
    // The sphere's centre is the point that gets placed. Its height falls by 2 a row: item 3 is at
    // 8.6, and item 7, half a row lower after scrolling, is at 7.6. A point 0.5 from the centre
    // lands 1 away, a scale of 2, which turns the radius 0.4 into 0.8.
    ExpectPartGridPoint(seven, {1.0f, 2.0f, 3.0f, 1.0f}, -2.49113f, 7.6f, -9.29704f);
    ExpectPartGridPoint(seven, {1.5f, 2.0f, 3.0f, 1.0f}, -3.33743f, 7.6f, -8.76433f);
    const Mat4 three = VehicleEditorPartGrid::GridModelWorld(sphere, 3, 0.0f);
    ExpectPartGridPoint(three, {1.0f, 2.0f, 3.0f, 1.0f}, -0.17452f, 8.6f, -9.99848f);
    ExpectPartGridPoint(three, {1.5f, 2.0f, 3.0f, 1.0f}, -1.12456f, 8.6f, -9.68633f);
    // No size: scale 1.
    const Mat4 flat = VehicleEditorPartGrid::GridModelWorld({0.0f, 0.0f, 0.0f, 0.0f}, 2, 1.0f);
    const TVec4<float> a = TransformVec4(flat, {0.0f, 0.0f, 0.0f, 1.0f});
    const TVec4<float> b = TransformVec4(flat, {1.0f, 0.0f, 0.0f, 1.0f});
    // Compares the squared length of a transformed unit step, so the scale is checked whatever the
    // model's turn. A zero radius must not end in a division by zero.
    EXPECT_NEAR((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z), 1.0f, 1e-4f);

    // Detail: e = 3 + 0.4, turned 2 radians.
    const Mat4 detail = VehicleEditorPartGrid::DetailModelWorld(sphere, 2.0f);
    // The centre goes to a fixed spot, whatever the sphere. The second point is 1 further along z
    // and lands about 0.353 away, which is 1.2 / 3.4, turned by 2 radians around the vertical
    // axis.
    ExpectPartGridPoint(detail, {1.0f, 2.0f, 3.0f, 1.0f}, -8.0f, 5.0f, 0.5f);
    ExpectPartGridPoint(detail, {1.0f, 2.0f, 4.0f, 1.0f}, -7.67907f, 5.0f, 0.35312f);
    // Declared before the call so that the assertion raised for this sphere is caught and does not
    // fail the test. The model is still placed at the usual spot.
    ExpectAssertions expect;
    const Mat4 none = VehicleEditorPartGrid::DetailModelWorld({0.0f, -1.0f, -1.0f, 0.0f}, 0.0f);
    EXPECT_TRUE(expect.Saw("0"));
    ExpectPartGridPoint(none, {0.0f, -1.0f, -1.0f, 1.0f}, -8.0f, 5.0f, 0.5f);
}

// ---- Models ----------------------------------------------------------------------

using PartGridModels = VehicleModelRigTest;

// Both copies of every part are requested, each item keeps its own ids, and
// a part whose model is missing moves no other part's.
TEST_F(PartGridModels, EachItemsTwoModelsArePlacedByTheIdsItWasGiven) {
    // Only these two models exist. "nothing_here" is listed between them below, so ids handed out
    // by load order instead of by item would put the hub in item 1's place.
    for (const char* name : {"wing.lua", "hub.lua"}) {
        SyntheticModel model{name, {{"root", -1, content::kIdentity, 0}, {"tip", 0, SyntheticTranslation(0, 3, 0)}}};
        ASSERT_EQ(m_rig->AddModel(model), "");
    }
    LocalScope<1024> owner("part grid models");
    VehicleEditorPartGrid grid(owner.Get());
    MenuRenderer menu(nullptr);
    PartGridVisual visual;
    // The record is filled by hand, as UpdateScene takes all it needs from it and not from the
    // grid's own item list.
    visual.active = visual.changed = true;
    visual.count = 3;
    const char* models[] = {"wing", "nothing_here", "hub"};
    for (u32 i = 0; i < 3; ++i) visual.modelNames[i] = models[i];
    visual.selected = 2;
    visual.scroll = 0.25f;
    RenderTime time;
    time.time = 1.5;
    {
        // Limited to the first call, so an assertion in a later frame is not swallowed.
        ExpectAssertions missingModel;  // the loader may report the missing asset
        grid.UpdateScene(visual, menu, time, m_rig->m_pool);
    }
    ASSERT_NE(grid.m_streamingGroup, 0u);
    EXPECT_STREQ(grid.m_modelFiles[0], "wing.lua.mdl");
    // Index 0 is the copy standing in the grid, index 1 the one shown beside it. They need
    // different ids because the selected part is drawn in both places at once, each with its own
    // matrix.
    EXPECT_NE(grid.m_modelIds[0][0], 0u);
    EXPECT_NE(grid.m_modelIds[0][1], grid.m_modelIds[0][0]) << "two copies";
    EXPECT_NE(grid.m_modelIds[2][0], 0u);
    gx::ModelGroup* group = Built(grid.m_streamingGroup);
    ASSERT_NE(group, nullptr);

    // With the change flag off, the call places the models of the group already requested, so the
    // group pointer and the ids read above stay good.
    visual.changed = false;
    grid.UpdateScene(visual, menu, time, m_rig->m_pool);
    for (u32 item : {0u, 2u}) {
        SCOPED_TRACE(item);
        const gx::ModelId gridCopy(grid.m_modelIds[item][0]);
        ASSERT_GT(group->NodeCount(gridCopy), 0u);
        // Starts from the root's sphere and takes the tip's if that one is larger, since the grid
        // scales a model by its largest node sphere.
        TVec4<float> sphere = group->NodeInfo(group->NodeAt(gridCopy, 0))->bsphere;
        const gx::MdlNode* tip = group->NodeInfo(group->NodeAt(gridCopy, 1));
        if (tip && tip->bsphere.w > sphere.w) sphere = tip->bsphere;
        const Mat4 expected = VehicleEditorPartGrid::GridModelWorld(sphere, item, 0.25f);
        const Mat4 placed = group->GetNodeWorld(group->NodeAt(gridCopy, 0));
        // Rows 0 to 2 hold turn and scale, row 3 the position. Item 0 and item 2 differ in column,
        // so swapped ids would show in x and z.
        for (u32 r = 0; r < 4; ++r) {
            EXPECT_NEAR(placed.rows[r].x, expected.rows[r].x, 1e-5f) << r;
            EXPECT_NEAR(placed.rows[r].z, expected.rows[r].z, 1e-5f) << r;
        }
    }
    // The selected item's detail copy turns beside the grid.
    const gx::ModelId detail(grid.m_modelIds[2][1]);
    const gx::MdlNode* node = group->NodeInfo(group->NodeAt(detail, 0));
    ASSERT_NE(node, nullptr);
    if (node->bsphere.w > 0.0f) {
        // The render time of 1.5 seconds is used directly as the turn in radians.
        const Mat4 expected = VehicleEditorPartGrid::DetailModelWorld(node->bsphere, 1.5f);
        EXPECT_NEAR(group->GetNodeWorld(group->NodeAt(detail, 0)).rows[3].x, expected.rows[3].x, 1e-5f);
    }

    // Closing gives the group back.
    visual.active = false;
    grid.UpdateScene(visual, menu, time, m_rig->m_pool);
    EXPECT_EQ(grid.m_streamingGroup, 0u);
}

// ---- Markup ----------------------------------------------------------------------

// Row 1 of the grid: every cell holds its number in ids and in text.
std::string PartGridDocument() {
    // Only five cells are written here although the grid shows up to 70 items; the other rows have
    // to come from cloning this one.
    std::string rml = "<rml><body><div id=\"grid\">";
    for (int k = 1; k <= 5; ++k) {
        const std::string n = std::to_string(k);
        rml += "<div id=\"item" + n + "\"><span id=\"item_label" + n + "\">x</span><img id=\"fitted_image" + n +
               "\"/><img id=\"used_image" + n + "\"/>cell " + n + "</div>";
    }
    return rml + "</div></body></rml>";
}

class PartGridMarkup : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked here before its members are used.
        if (HasFatalFailure()) return;
        // The pages must be in the file map before InitializeMarkup, which loads them by these
        // names.
        m_files.files[GridQuads::kDocument] = PartGridDocument();
        m_files.files[VehicleEditorPartDetails::kDocument] = "<rml><body><div id=\"item_description\"/></body></rml>";
        m_files.files["VehicleEditorPartPrompts.rml"] =
            "<rml><body><div id=\"FilterLabel\"/><div id=\"SortLabel\"/></body></rml>";
        m_files.files["VehicleEditorLookZoomPrompt.rml"] = kMarkupPassPage;
        m_files.files["VehicleEditorPartWarning.rml"] = "<rml><body><div id=\"message\"/></body></rml>";
        m_grid = m_scope.New<VehicleEditorPartGrid>(m_scope);
        m_grid->InitializeMarkup(m_scope);
    }
    void DisposeMarkupOwners() override {
        // The grid is still null when SetUp stopped early.
        if (m_grid) m_grid->DisposeMarkup();
    }
    void Render(const PartGridVisual& v) {
        Pass([&](Scope& s, MarkupDrawList& l) { m_grid->RenderMarkup(s, l, v); });
    }
    MarkupElement* Element(const char* id) const {
        return MarkupDocument::GetElementById(m_grid->m_gridQuads->m_document.Get(), id);
    }
    // Names alternate by the index from 0, while element ids count from 1: item1 shows "Even" and
    // item12, index 11, shows "Odd".
    static PartGridVisual Visual(u32 count) {
        PartGridVisual v;
        v.active = v.changed = true;
        v.count = count;
        v.filter = "Wings";
        v.sort = "A-Z";
        for (u32 i = 0; i < count; ++i) v.names[i] = i % 2 ? "Odd" : "Even";
        return v;
    }
    VehicleEditorPartGrid* m_grid = nullptr;
};

TEST_F(PartGridMarkup, RowsAreClonedFromTheFirstWithEveryNumberReplaced) {
    PartGridVisual v = Visual(12);
    v.fitted[0] = true;
    v.hasSpare[0] = true;
    v.hasSpare[11] = false;
    Render(v);
    // 6 and 11 start the second and third rows, 66 and 70 begin and end the fourteenth. Ids and
    // text must both carry the new number, with no item 71 after them.
    for (int n : {6, 11, 66, 70}) {
        SCOPED_TRACE(n);
        const std::string s = std::to_string(n);
        MarkupElement* cell = Element(("item" + s).c_str());
        ASSERT_NE(cell, nullptr);
        EXPECT_NE(Element(("item_label" + s).c_str()), nullptr);
        EXPECT_NE(Element(("fitted_image" + s).c_str()), nullptr);
        EXPECT_NE(cell->GetInnerRML().find("cell " + s), std::string::npos) << cell->GetInnerRML();
    }
    EXPECT_EQ(Element("item71"), nullptr);
    EXPECT_TRUE(Element("item12")->IsVisible());
    EXPECT_FALSE(Element("item13")->IsVisible());
    EXPECT_FALSE(Element("item70")->IsVisible());
    EXPECT_EQ(Element("item_label1")->GetInnerRML(), "Even");
    EXPECT_EQ(Element("item_label12")->GetInnerRML(), "Odd");
    EXPECT_EQ(Element("item_label13")->GetInnerRML(), "x") << "beyond the count: untouched";
    EXPECT_TRUE(Element("fitted_image1")->IsVisible());
    EXPECT_FALSE(Element("fitted_image2")->IsVisible());
    // The used mark is the opposite of hasSpare: item 1 has a spare and hides it, item 12 has none
    // and shows it.
    EXPECT_FALSE(Element("used_image1")->IsVisible());
    EXPECT_TRUE(Element("used_image12")->IsVisible());

    // A second change does not clone again.
    Render(Visual(3));
    EXPECT_FALSE(Element("item4")->IsVisible());
    // Replacing the numbers a second time would turn each 6 of "66" into 66 and give "cell 6666".
    EXPECT_EQ(Element("item66")->GetInnerRML().find("cell 6666"), std::string::npos);

    MarkupDocument* warning = m_grid->m_warning->m_document.Get();
    // The warning's text is filled at every change, even while parts are listed, so it is ready
    // when a filter leaves none.
    EXPECT_EQ(MarkupDocument::GetElementById(warning, "message")->GetInnerRML(), "No Parts Found<br/>for Filter \"Wings\"");
    MarkupDocument* prompts = m_grid->m_prompts->m_document.Get();
    EXPECT_EQ(MarkupDocument::GetElementById(prompts, "FilterLabel")->GetInnerRML(), "Wings");
    EXPECT_EQ(MarkupDocument::GetElementById(prompts, "SortLabel")->GetInnerRML(), "A-Z");
}

TEST_F(PartGridMarkup, DetailsShowTheDescriptionAndAClosedGridWritesNothing) {
    PartGridVisual v = Visual(2);
    v.detailsVisible = true;
    v.description = "Light and strong";
    Render(v);
    MarkupDocument* details = m_grid->m_details->m_quad->m_document.Get();
    EXPECT_EQ(MarkupDocument::GetElementById(details, "item_description")->GetInnerRML(), "Light and strong");

    // The change flag is still set and the description differs, so only the inactive state can
    // keep the old text in place.
    v.active = false;
    v.description = "Other";
    Render(v);
    EXPECT_EQ(MarkupDocument::GetElementById(details, "item_description")->GetInnerRML(), "Light and strong");
}

}  // namespace
}  // namespace tavik::test

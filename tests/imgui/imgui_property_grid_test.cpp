// The property grid over a reflected record with every kind of member, on a
// headless renderer: which rows it shows, and what typing into a field or
// choosing an enumerator does to the object, editable or not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/core/bind.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// The values leave a gap: 0, 1 and 5 are named, 2 to 4 are not. The enumerator test relies on it
// when it stores GridGear(3) and expects no name for it.
enum class GridGear : s32 { Park = 0, Drive = 1, Reverse = 5 };
struct GridInner {
    float mass = 1.0f;
    s32 id = 9;
};
// Every default differs from the value a test types into that member, for example 40 against "12"
// in s32v and 0.75 against "0.5" in fraction, so a store that never happened cannot pass for one
// that did.
struct GridRecord {
    s8 s8v = -3;
    s16 s16v = -300;
    s32 s32v = 40;
    s64 s64v = 1ll << 40;
    u8 u8v = 200;
    u16 u16v = 60000;
    u32 u32v = 7;
    u64 u64v = 9;
    bool flag = true;
    float f = 0.25f;
    double d = 0.125;
    s32 ranged = 3;
    s32 open = 2;
    float fraction = 0.75f;
    GridGear gear = GridGear::Drive;
    rde::string name;
    float four[4] = {1, 2, 3, 4};
    // Registered directly before counted, whose number of rows it gives. It starts at 0, so
    // counted shows no rows until a test raises it.
    u8 count = 0;
    s16 counted[3] = {11, 12, 13};
    // Has the same C++ type as plain below. Only the sub-object format given at registration makes
    // the grid follow this pointer and not the other.
    GridInner* indirect = nullptr;
    GridInner* plain = nullptr;
    GridInner inner;
    s32 custom = 0;
};

// What the last call of the custom editor received, and how many calls there were since the struct
// was last reset.
struct GridCustomCall {
    void* member = nullptr;
    bool editable = false;
    int calls = 0;
};
// A global, because the callback is a plain function pointer whose parameters offer no place for a
// test's own state. The test that uses it resets it first.
GridCustomCall g_gridCustom;
void GridCustomEditor(void* member, const bind::DataBinding&, bool editable) {
    g_gridCustom.member = member;
    g_gridCustom.editable = editable;
    ++g_gridCustom.calls;
}
// Just the last slot is filled, the one the grid draws a custom member through. The other
// callbacks stay null.
constexpr bind::CustomCallbacks kGridCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &GridCustomEditor};

}  // namespace tavik

tqREFLECT(tavik::GridGear, "enum tavik::GridGear", tqENUMERATOR(Park), tqENUMERATOR(Drive), tqENUMERATOR(Reverse));
tqREFLECT(tavik::GridInner, "struct tavik::GridInner", tqFIELD(mass), tqFIELD(id));
// clang-format off
tqREFLECT(tavik::GridRecord, "struct tavik::GridRecord",
          tqFIELD(s8v), tqFIELD(s16v), tqFIELD(s32v), tqFIELD(s64v), tqFIELD(u8v), tqFIELD(u16v), tqFIELD(u32v),
          tqFIELD(u64v), tqFIELD(flag), tqFIELD(f), tqFIELD(d),
          tqFIELD(ranged, bind::DataFormatIntRange(0, 10, 4)),
          tqFIELD(open, bind::DataFormatRaw(8)),
          tqFIELD(fraction, bind::DataFormatFloatRange(0.0f, 1.0f)),
          tqFIELD(gear, bind::DataFormatRaw(3)),
          tqFIELD(name, bind::DataFormatString()),
          tqFIELD(four),
          tqFIELD(count, bind::DataFormatVarArrayHeader(8)),
          tqFIELD(counted, bind::DataFormatVarArray(bind::DataFormatRaw(16))),
          tqFIELD(indirect, bind::DataFormatSubObject()), tqFIELD(plain),
          tqFIELD(inner, bind::DataFormatSubObject()),
          tqFIELD(custom, bind::DataFormatCustom(&tavik::kGridCallbacks)));
// clang-format on

namespace tavik {
namespace {

constexpr const char* kGridWindow = "Grid";

// Searches the registered members by name. For an unknown name it records a failure and returns
// the first member, so the caller still holds a valid reference and the test runs on to its end.
const bind::DataBinding& Member(const char* name) {
    const bind::TypeBinding& type = bind::TypeOf<GridRecord>();
    for (const bind::DataBinding& d : type.members)
        if (std::strcmp(d.name, name) == 0) return d;
    // ADD_FAILURE is used because the fatal ASSERT macros return without a value and so do not
    // compile in a function that must return one.
    ADD_FAILURE() << name;
    return type.members[0];
}
// The binding registered just before the named one, as the field call takes it beside the member's
// own: for counted that is count. The search starts at 1 because the first member has no
// predecessor, so "s8v" gives null, as an unknown name does.
const bind::DataBinding* Previous(const char* name) {
    const bind::TypeBinding& type = bind::TypeOf<GridRecord>();
    for (u32 i = 1; i < type.members.Size(); ++i)
        if (std::strcmp(type.members[i].name, name) == 0) return &type.members[i - 1];
    return nullptr;
}

class PropertyGridTest : public ::testing::Test {
protected:
    // One frame of draw() inside a grid in the window; the text it showed.
    template <class F>
    std::string Frame(F&& draw) {
        return m_gui.GridFrame(kGridWindow, draw);
    }
    // The whole record, its tree open; the text of its rows.
    std::string Rows(bool editable, bool* changed = nullptr) {
        return Frame([&] {
            // Applies to the next tree node only, so it is set again in each frame, directly
            // before the tree. With the node closed the member rows would not be submitted and
            // their text would be missing.
            ImGui::SetNextItemOpen(true);
            const bool c = ImGui::PropertyGridObjectTree("record", &m_record, bind::TypeOf<GridRecord>(), editable);
            if (changed) *changed = c;
        });
    }
    // Starts text input in the field at the next frame, as Tab would.
    void ActivateInput(ImGuiID id) {
        // The two statements that follow write through GImGui, which is whatever context is
        // current, so the harness's own must be chosen first.
        ImGui::SetCurrentContext(&m_gui.Context());
        GImGui->InputTextState.ID = 0;  // a fresh edit, not the last one on this id
        GImGui->NavNextActivateId = id;
        // Makes sliders and drags open as a text field when activated, so that typed characters
        // reach them as they reach a plain input.
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    }
    // One member's field, text typed into its value editor; whether the
    // field reported a change.
    bool TypeInto(const char* member, const char* text, bool editable) {
        bool changed = false;
        ImGuiID id = 0;
        auto field = [&] {
            // Repeats the id path of the grid, index 0 and then "##value", to learn the id of the
            // value editor. The pop comes before the field is drawn, because the field pushes its
            // own index.
            ImGui::PushID(0);
            id = ImGui::GetCurrentWindow()->GetIDNoKeepAlive("##value");
            ImGui::PopID();
            // The call stands left of the ||, so the field is drawn in every frame. With changed
            // on the left, the first reported change would short-circuit the call and the field
            // would vanish from later frames.
            changed = ImGui::PropertyGridFieldEx(&m_record, Member(member), Previous(member), editable) || changed;
        };
        // The first frame exists to learn the id. The second takes up the activation, and only
        // then is the text queued, since characters sent before the field is active would find no
        // receiver. The third frame reads them, and the fourth collects a change reported one
        // frame later.
        Frame(field);
        ActivateInput(id);
        Frame(field);
        m_gui.Type(text);
        Frame(field);
        Frame(field);
        return changed;
    }

    test::ImGuiHeadless m_gui;
    GridRecord m_record;
};

TEST_F(PropertyGridTest, ArraysShowOneRowPerElementAndCountedOnesNoMoreThanTheyHold) {
    std::string rows = Rows(false);
    for (const char* row : {"four[0]", "four[1]", "four[2]", "four[3]", "s8v", "u64v", "name", "inner", "GridRecord"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << " in " << rows;
    // The row of count does not disturb this search: "count" is a part of "counted", not the other
    // way round.
    EXPECT_EQ(rows.find("counted"), std::string::npos) << "a count of 0 shows nothing";
    EXPECT_EQ(rows.find("four[4]"), std::string::npos);

    // A count beyond the array's capacity is cut to it.
    m_record.count = 200;
    rows = Rows(false);
    for (const char* row : {"counted[0]", "counted[1]", "counted[2]"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << " in " << rows;
    EXPECT_EQ(rows.find("counted[3]"), std::string::npos) << rows;
}

TEST_F(PropertyGridTest, ANullIndirectMemberShowsNothingAndAPointedOneItsRecord) {
    // Starts as true, so the expectation below holds only if the call ran and returned false.
    bool changed = true;
    std::string rows = Frame([&] {
        changed = ImGui::PropertyGridFieldEx(&m_record, Member("indirect"), Previous("indirect"), true);
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(rows.find("indirect"), std::string::npos) << rows;

    // The record stores just the address, so the target has to outlive the frame that draws it.
    GridInner target;
    m_record.indirect = &target;
    rows = Frame([&] { ImGui::PropertyGridFieldEx(&m_record, Member("indirect"), Previous("indirect"), true); });
    EXPECT_NE(rows.find("GridInner"), std::string::npos) << rows;
}

// A pointer without the indirect format names its pointee's record, but the
// member holds only the address: never read as a GridInner.
TEST_F(PropertyGridTest, APlainPointerMemberShowsItsAddressNotThePointee) {
    // The premise of the test: the binding names GridInner although the member is a pointer. With
    // another type registered, the missing "GridInner" text below would prove nothing.
    ASSERT_EQ(Member("plain").type, &bind::TypeOf<GridInner>());
    GridInner target;
    m_record.plain = &target;
    bool changed = true;
    const std::string rows =
        Frame([&] { changed = ImGui::PropertyGridFieldEx(&m_record, Member("plain"), Previous("plain"), true); });
    EXPECT_FALSE(changed);
    EXPECT_NE(rows.find("plain"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("GridInner"), std::string::npos) << rows;
}

TEST_F(PropertyGridTest, TypedValuesAreStoredOnlyWhenEditableAndReportedByEachWidgetsRule) {
    // changed and stored are separate because they differ for plain numbers: "12" typed into a
    // read-only s32v reports a change while the record keeps 40.
    struct Case {
        const char* member;
        const char* typed;
        bool editable;
        bool changed;  // what the field reports
        bool stored;
    } cases[] = {
        // Small integers wrap at their width; a copy still reports the change.
        {"u8v", "300", true, true, true},
        {"u8v", "300", false, true, false},
        {"s32v", "12", true, true, true},
        {"s32v", "12", false, true, false},
        {"f", "1.5", true, true, true},
        {"f", "1.5", false, true, false},
        {"d", "2.5", true, true, true},
        {"d", "2.5", false, true, false},
        // Ranged fields and strings report only what they stored.
        {"ranged", "7", true, true, true},
        {"ranged", "7", false, false, false},
        {"open", "77", true, true, true},
        {"open", "77", false, false, false},
        {"fraction", "0.5", true, true, true},
        {"fraction", "0.5", false, false, false},
        {"name", "abc", true, true, true},
        {"name", "abc", false, false, false},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that a value stored by the editable case cannot satisfy
        // or spoil the read-only one after it.
        m_record = GridRecord();
        const GridRecord before = m_record;
        EXPECT_EQ(TypeInto(c.member, c.typed, c.editable), c.changed) << c.member << " " << c.editable;
        const std::string where = std::string(c.member) + (c.editable ? " editable" : " read-only");
        // Read-only cases compare all the members that the table types into, not just their own,
        // so a write that lands in a neighbour is noticed too.
        if (!c.stored) {
            EXPECT_EQ(m_record.u8v, before.u8v) << where;
            EXPECT_EQ(m_record.s32v, before.s32v) << where;
            EXPECT_EQ(m_record.f, before.f) << where;
            EXPECT_EQ(m_record.d, before.d) << where;
            EXPECT_EQ(m_record.ranged, before.ranged) << where;
            EXPECT_EQ(m_record.open, before.open) << where;
            EXPECT_EQ(m_record.fraction, before.fraction) << where;
            EXPECT_STREQ(m_record.name.c_str(), "") << where;
            EXPECT_TRUE(m_record.flag) << where;
            continue;
        }
        const std::string m = c.member;
        if (m == "u8v") {
            // 300 does not fit in 8 bits: 300 - 256 = 44.
            EXPECT_EQ(m_record.u8v, 44);
        }
        if (m == "s32v") {
            EXPECT_EQ(m_record.s32v, 12);
        }
        if (m == "f") {
            // 1.5 has an exact binary form, as have 2.5 and 0.5 in the other cases, so plain
            // equality is enough.
            EXPECT_EQ(m_record.f, 1.5f);
        }
        if (m == "d") {
            EXPECT_EQ(m_record.d, 2.5);
        }
        if (m == "ranged") {
            EXPECT_EQ(m_record.ranged, 7);
        }
        if (m == "open") {
            EXPECT_EQ(m_record.open, 77);
        }
        if (m == "fraction") {
            EXPECT_EQ(m_record.fraction, 0.5f);
        }
        if (m == "name") {
            EXPECT_STREQ(m_record.name.c_str(), "abc");
        }
    }
}

TEST_F(PropertyGridTest, ChoosingAnEnumeratorStoresItOnlyWhenEditableAndAlwaysReportsIt) {
    for (const bool editable : {false, true}) {
        m_record.gear = GridGear::Drive;
        bool changed = false;
        auto field = [&] {
            changed = ImGui::PropertyGridFieldEx(&m_record, Member("gear"), Previous("gear"), editable) || changed;
        };
        const std::string shown = Frame(field);
        EXPECT_NE(shown.find("Drive"), std::string::npos) << shown;
        // Rebuilds from outside the frame the id that TypeInto computes inside it: the window's
        // id, then index 0, then "##value".
        const ImGuiID combo = test::ImGuiHeadless::Under(test::ImGuiHeadless::Under(m_gui.Id(kGridWindow, {}), 0), "##value");
        m_gui.Activate(combo);
        Frame(field);
        Frame(field);
        // ImGui names the window of a first-level combo popup "##Combo_00". It exists only once
        // the combo has been opened, hence the two frames before this line.
        m_gui.Activate(m_gui.Id("##Combo_00", {"Reverse"}));
        Frame(field);
        Frame(field);
        EXPECT_TRUE(changed) << editable;
        EXPECT_EQ(m_record.gear, editable ? GridGear::Reverse : GridGear::Drive);
    }
    // A value that names no enumerator previews nothing.
    m_record.gear = GridGear(3);
    // 3 lies between Drive (1) and Reverse (5), so a lookup that fell back to the nearest lower
    // enumerator would show "Drive" here.
    const std::string shown = Frame([&] { ImGui::PropertyGridFieldEx(&m_record, Member("gear"), nullptr, true); });
    EXPECT_EQ(shown.find("Drive"), std::string::npos) << shown;
}

TEST_F(PropertyGridTest, ACustomMemberDrawsThroughItsCallbacksAndReportsNoChange) {
    g_gridCustom = {};
    bool changed = true;
    Frame([&] { changed = ImGui::PropertyGridFieldEx(&m_record, Member("custom"), nullptr, false); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(g_gridCustom.calls, 1);
    // The callback receives the address of the member itself, not that of the record.
    EXPECT_EQ(g_gridCustom.member, &m_record.custom);
    EXPECT_FALSE(g_gridCustom.editable);

    // A copy, so that clearing its callbacks leaves the registered binding, which other tests
    // share, as it was.
    bind::DataBinding broken = Member("custom");
    broken.format.extra.customCallbacks = nullptr;
    test::ExpectAssertions expect;
    Frame([&] { changed = ImGui::PropertyGridFieldEx(&m_record, broken, nullptr, true); });
    EXPECT_FALSE(changed);
    EXPECT_TRUE(expect.Saw("d.format.extra.customCallbacks"));
}

TEST_F(PropertyGridTest, TheSmallIntegerEditorsWrapAtTheirWidth) {
    // The expected values are the low bits of the typed number. "200" is 200 - 256 = -56 as s8 and
    // fits u16. "70000" leaves 70000 - 65536 = 4464 in 16 bits, and the low byte of that, 4464 -
    // 17 * 256, is 112. The read-only case keeps the initial 1 and 2.
    struct Case {
        const char* typed;
        bool editable;
        s8 s8v;
        u16 u16v;
    } cases[] = {{"200", true, -56, 200}, {"70000", true, 112, 4464}, {"200", false, 1, 2}};
    for (const Case& c : cases) {
        s8 small = 1;
        u16 wide = 2;
        bool changed[2] = {};
        // Each editor is drawn in frames of its own in the same window, so both get the same
        // "##value" id. The second starts a fresh edit only because ActivateInput clears the id of
        // the last text input.
        for (int which = 0; which < 2; ++which) {
            ImGuiID id = 0;
            auto field = [&] {
                id = ImGui::GetCurrentWindow()->GetIDNoKeepAlive("##value");
                changed[which] = (which == 0 ? PropertyGridEditS8(c.editable, &small)
                                             : PropertyGridEditU16(c.editable, &wide)) ||
                                 changed[which];
            };
            Frame(field);
            ActivateInput(id);
            Frame(field);
            m_gui.Type(c.typed);
            Frame(field);
        }
        EXPECT_TRUE(changed[0] && changed[1]) << c.typed;
        EXPECT_EQ(small, c.s8v) << c.typed;
        EXPECT_EQ(wide, c.u16v) << c.typed;
    }
}

}  // namespace
}  // namespace tavik

tqREGISTER_TYPE(tavik::GridGear);
tqREGISTER_TYPE(tavik::GridInner);
tqREGISTER_TYPE(tavik::GridRecord);

// The developer property grid over the gameplay records on a headless
// renderer: a record's rows, and enumeration members chosen by name and
// stored at their own width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gameplay/gameplay_reflect.h"
#include "gameplay/race_state.h"
#include "gameplay/track_effect_description.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/core/bind.h"
#include "tavik/imgui/imgui_property_grid.h"

namespace tavik::test {
// Two byte-wide enumeration members side by side, as the effect rows hold them.
struct GridEffectPair {
    TrackEffect::Type effectType = TrackEffect::Boost;
    TrackEffectShape::Type shapeType = TrackEffectShape::PadAttached;
};
}  // namespace tavik::test
tqREFLECT(tavik::test::GridEffectPair, "struct tavik::test::GridEffectPair",
          tqFIELD(effectType, ::tavik::bind::DataFormatIntRange(0, 4, 32)),
          tqFIELD(shapeType, ::tavik::bind::DataFormatIntRange(0, 8, 32)));
tqREGISTER_TYPE(tavik::test::GridEffectPair);

namespace tavik::test {
namespace {

constexpr const char* kGameplayGridWindow = "GameplayGrid";

// The lookup compares names exactly. A miss records a test failure but does not stop the test, so
// the function must still return a reference; it falls back to the first member, which needs a
// record that has at least one.
const bind::DataBinding& GameplayGridMember(const bind::TypeBinding& t, const char* name) {
    for (const bind::DataBinding& d : t.members)
        if (strcmp(d.name, name) == 0) return d;
    ADD_FAILURE() << name;
    return t.members[0];
}

class GameplayPropertyGrid : public ::testing::Test {
protected:
    template <class F>
    std::string Frame(F&& draw) {
        return m_gui.GridFrame(kGameplayGridWindow, draw);
    }
    // Opens the member's drop-down and picks the entry; what the field showed first.
    std::string Choose(void* object, const bind::DataBinding& member, const char* entry) {
        // The grid is immediate mode, so the field has to be submitted again in every frame for
        // the drop-down to stay alive between the steps below.
        auto field = [&] { ImGui::PropertyGridFieldEx(object, member, nullptr, true); };
        const std::string shown = Frame(field);
        // The id is built from the same nesting the grid pushes: the window, then index 0, then
        // the value widget. A change to that nesting makes this miss the field.
        m_gui.Activate(ImGuiHeadless::Under(ImGuiHeadless::Under(m_gui.Id(kGameplayGridWindow, {}), 0), "##value"));
        // Two frames pass so that the activation is taken and the popup exists before an entry
        // inside it is addressed.
        Frame(field);
        Frame(field);
        // ImGui names the popup of an outermost combo "##Combo_00". The entry's id comes from its
        // label, so the text must match exactly.
        m_gui.Activate(m_gui.Id("##Combo_00", {entry}));
        Frame(field);
        Frame(field);
        return shown;
    }

    ImGuiHeadless m_gui;
};

TEST_F(GameplayPropertyGrid, PhaseWithoutANameShowsNoneAndTakesTheChosenOne) {
    GameplayData data;
    u32 five = 5;
    // Five lies past Outro, which is 3, so no enumerator matches the stored value. Copying the
    // bytes sets it without naming an enumerator.
    memcpy(&data.m_state, &five, 4);
    const std::string shown = Choose(&data, GameplayGridMember(bind::TypeOf<GameplayData>(), "m_state"), "Outro");
    for (const char* name : {"Intro", "Waiting", "Gameplay", "Outro"})
        EXPECT_EQ(shown.find(name), std::string::npos) << shown;
    u32 stored;
    memcpy(&stored, &data.m_state, 4);
    EXPECT_EQ(stored, 3u);
}

TEST_F(GameplayPropertyGrid, ByteWideShapeIsWrittenAloneAtItsWidth) {
    GridEffectPair pair;
    const std::string shown =
        Choose(&pair, GameplayGridMember(bind::TypeOf<GridEffectPair>(), "shapeType"), "TrailCentered");
    EXPECT_NE(shown.find("PadAttached"), std::string::npos) << shown;
    u8 bytes[2];
    memcpy(bytes, &pair, 2);
    // TrailCentered is 8, the top of the range reflected for this member, and the shape is the
    // second byte of the pair.
    EXPECT_EQ(bytes[1], 8);
    EXPECT_EQ(bytes[0], u8(TrackEffect::Boost));
}

TEST_F(GameplayPropertyGrid, RaceStateDrawsItsRowsReadOnly) {
    RaceState state(nullptr, nullptr, nullptr, nullptr, nullptr);
    state.m_raceStartTime = 2.0;
    const std::string rows = Frame([&] {
        // This applies to the next item alone, so it must directly precede the tree; a collapsed
        // node would draw no member rows to search for.
        ImGui::SetNextItemOpen(true);
        EXPECT_FALSE(ImGui::PropertyGridObjectTree("race", &state, bind::TypeOf<RaceState>(), false));
    });
    for (const char* name : {"race", "RaceState", "m_anyoneFinished", "m_raceResultsFinishedTime", "m_owningPlayer"})
        EXPECT_NE(rows.find(name), std::string::npos) << name << "\n" << rows;
    EXPECT_EQ(state.m_raceStartTime, 2.0);
}

}  // namespace
}  // namespace tavik::test

// The name prompt on headless Dear ImGui: it draws only on the minimal GUI,
// refuses forbidden characters and duplicate names with their hints, takes
// a rename to the same name, ignores an empty name and the opening frame's
// Escape, and reports Cancel and Discard.
#include <string>

#include "app/vehicle/vehicle_parts_fixture.h"
#include "menu/vehicle_editor_name_input.h"
#include "support/imgui_headless.h"
#include "tavik/core/keys.h"

namespace tavik::test {
namespace {

// The inventory holds one car called "Taken", which is the name the duplicate checks run into. The
// minimal GUI is switched on because the prompt is not drawn without it.
class VehicleNameInputTest : public VehiclePartsFixture {
public:
    void SetUp() override {
        LoadSampleCatalogue();
        OwnCar(10, "Taken");
        ASSERT_TRUE(Load());
        m_gui.Renderer().SetMinimalGui(true);
    }
    NameInputResult Frame() {
        // Update runs inside the GUI frame, since it issues Dear ImGui calls, and its result is
        // carried out through the capture.
        NameInputResult result = NameInputResult::Inactive;
        m_gui.Frame([&] { result = m_input.Update(parts); });
        return result;
    }
    // Presses the popup's button: the frame that queues it, then the press.
    NameInputResult PressButton(const char* label) {
        // The popup has to be open and drawn once before its button can be activated, so
        // PressButton costs two frames.
        EXPECT_EQ(Frame(), NameInputResult::Open);
        m_gui.Activate(m_gui.Id(VehicleEditorNameInput::kPopup, {label}));
        return Frame();
    }
    // Fills the edit buffer directly instead of sending key events. A text that is too long is cut
    // and still terminated.
    void Type(const char* name) { snprintf(m_input.m_name, sizeof m_input.m_name, "%s", name); }

    ImGuiHeadless m_gui;
    VehicleEditorNameInput m_input;
};

TEST_F(VehicleNameInputTest, OkChecksTheNameAgainstTheRules) {
    struct Case {
        const char* initial;
        bool rename;
        const char* typed;
        NameInputResult result;
        s32 state;
    } cases[] = {
        {"Taken", true, "Taken", NameInputResult::Accepted, 0},  // its own name
        {"Custom Vehicle 1", false, "Taken", NameInputResult::Open, VehicleEditorNameInput::kNotUnique},
        {"Taken", true, "Taken2", NameInputResult::Accepted, 0},
        {"A", false, "It's mine! (v2) -.", NameInputResult::Accepted, 0},
        {"A", false, "a,b", NameInputResult::Open, VehicleEditorNameInput::kForbiddenCharacter},
        {"A", false, "a/b", NameInputResult::Open, VehicleEditorNameInput::kForbiddenCharacter},
        {"A", false, "a\\b", NameInputResult::Open, VehicleEditorNameInput::kForbiddenCharacter},
        {"A", false, "a\"b", NameInputResult::Open, VehicleEditorNameInput::kForbiddenCharacter},
        {"A", false, "", NameInputResult::Open, VehicleEditorNameInput::kOpen},  // nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The second argument offers the Discard button, the third marks a rename.
        m_input.SetActive(c.initial, false, c.rename);
        EXPECT_STREQ(m_input.Name(), c.initial);
        // The opening frame comes before Type, so the typed text replaces the initial name in an
        // open popup.
        EXPECT_EQ(Frame(), NameInputResult::Open);
        Type(c.typed);
        EXPECT_EQ(PressButton("Ok"), c.result);
        EXPECT_EQ(m_input.m_state, c.state);
        // Refused names leave the prompt open. Cancelling it here lets the next row start from a
        // closed one.
        if (m_input.IsActive()) {
            EXPECT_EQ(PressButton("Cancel"), NameInputResult::Cancelled);
        }
        EXPECT_FALSE(m_input.IsActive());
    }
}

TEST_F(VehicleNameInputTest, AHintStaysUntilTheNameIsCorrected) {
    m_input.SetActive("Custom Vehicle 1", false, false);
    Frame();
    Type("Taken");
    EXPECT_EQ(PressButton("Ok"), NameInputResult::Open);
    EXPECT_EQ(m_input.m_state, VehicleEditorNameInput::kNotUnique);
    // A further frame without input neither closes the prompt nor accepts the name.
    EXPECT_EQ(Frame(), NameInputResult::Open);
    Type("Fresh");
    EXPECT_EQ(PressButton("Ok"), NameInputResult::Accepted);
    EXPECT_STREQ(m_input.Name(), "Fresh");
}

TEST_F(VehicleNameInputTest, EscapeCountsOnlyAfterTheOpeningFrame) {
    m_input.SetActive("A", false, false);
    // Escape goes down before the popup's first frame, as when the key that led here is still
    // held. That press must not cancel the prompt.
    m_gui.Renderer().InputLayer().Key(Key::Escape, InputAction::Press);
    EXPECT_EQ(Frame(), NameInputResult::Open);
    // A release followed by a new press is needed before Escape counts as the player's answer.
    m_gui.Renderer().InputLayer().Key(Key::Escape, InputAction::Release);
    EXPECT_EQ(Frame(), NameInputResult::Open);
    m_gui.Renderer().InputLayer().Key(Key::Escape, InputAction::Press);
    EXPECT_EQ(Frame(), NameInputResult::Cancelled);
    EXPECT_FALSE(m_input.IsActive());
}

TEST_F(VehicleNameInputTest, DiscardOnlyWhenOffered) {
    m_input.SetActive("A", true, false);
    Frame();
    EXPECT_EQ(PressButton("Discard Vehicle"), NameInputResult::Discarded);
    EXPECT_FALSE(m_input.IsActive());
    m_input.SetActive("A", false, false);
    Frame();
    // The same press without the offer has no effect, and the prompt stays open until Cancel.
    EXPECT_EQ(PressButton("Discard Vehicle"), NameInputResult::Open);
    EXPECT_EQ(PressButton("Cancel"), NameInputResult::Cancelled);
}

TEST_F(VehicleNameInputTest, WithoutTheMinimalGuiNothingIsDrawn) {
    m_gui.Renderer().SetMinimalGui(false);
    EXPECT_EQ(Frame(), NameInputResult::Inactive);
    m_input.SetActive("A", false, false);
    // An active prompt reports Open even while it cannot be drawn, so a caller goes on waiting and
    // does not take it for closed.
    EXPECT_EQ(Frame(), NameInputResult::Open);
    EXPECT_TRUE(m_input.m_openRequest) << "opens once the minimal GUI shows";
    // Update is called directly here, outside any GUI frame, and must return before it reaches
    // Dear ImGui.
    EXPECT_EQ(m_input.Update(parts), NameInputResult::Open) << "no GUI frame";
    m_gui.Renderer().SetMinimalGui(true);
    EXPECT_EQ(Frame(), NameInputResult::Open);
    // The request is used up by the first frame that really opens the popup.
    EXPECT_FALSE(m_input.m_openRequest);
}

TEST_F(VehicleNameInputTest, ALongerNameIsCutToTheField) {
    // Catches the assertion that the overlong name raises, so it can be counted.
    ExpectAssertions expect;
    m_input.SetActive("A name of thirty characters!!", false, true);
    EXPECT_EQ(expect.Count(), 1);
    // The name has 29 characters. The field keeps 19 and the terminator, which ends the text
    // inside "characters".
    EXPECT_STREQ(m_input.Name(), "A name of thirty ch");
}

}  // namespace
}  // namespace tavik::test

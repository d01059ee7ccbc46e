// The controls HUD's icons: the input in use first, else the configured one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/input/control_icon_tracker.h"
#include "thread/support.h"

namespace tavik {
namespace {

// Two contexts of two fields each; records and mappings set by the test.
struct Record {
    UserInputStructure header;
    InputSlot jump;
    InputSlot steer;
};
// Each entry carries the offset of its slot inside Record, so a slot can be found from the
// record's raw bytes. Jump comes first here while the fixture names steer first, which shows that
// icons follow the order of the names, not of the fields.
constexpr InputField kFields[] = {
    {"Jump", "jump", InputField::kAction, offsetof(Record, jump), InputField::kPressed, 0, 0},
    {"Steer", "steer", InputField::kRange, offsetof(Record, steer), InputField::kBipolar, 1, 0},
};

struct FakeInputs : UserInputIconSource {
    struct Configured {
        InputDeviceClass::Type cls;
        const char* field;
        InputMapping mapping;
    };
    const char* GetUserInputContextName(u32 context) const override {
        static constexpr const char* kNames[] = {"dev", "vehicle", "menu", "ingameupgrade"};
        // Context 1, "vehicle", is the one index with fields, a record and mappings in this fake.
        // An index past the four names gives "dev", not null.
        return context < 4 ? kNames[context] : "dev";
    }
    ArrayView<const InputField> GetUserInputFields(u32 context) const override {
        return context == 1 ? ArrayView<const InputField>(kFields) : ArrayView<const InputField>();
    }
    ArrayView<const u8> GetContextRecord(u32 player, u32 context) const override {
        if (player != 0 || context != 1) return {};
        return {reinterpret_cast<const u8*>(&record), u32(sizeof record)};
    }
    void VisitMappings(u32 player, u32 context, InputDeviceClass::Type cls, MappingVisitor visit,
                       void* user) const override {
        // Counted before the early return, so a count of zero means that no call came at all, not
        // merely that no mapping matched.
        ++visits;
        if (player != 0 || context != 1) return;
        for (const Configured& c : configured)
            if (c.cls == cls) visit(user, c.field, c.mapping);
    }

    Record record{};
    std::vector<Configured> configured;
    // Mutable because the const VisitMappings counts its own calls.
    mutable int visits = 0;
};

InputMapping IconKey(s32 key) {
    InputMapping m;
    m.kind = InputMapping::Action;
    m.device = InputDeviceClass::Keyboard;
    m.keyAction.key = key;
    return m;
}
InputMapping PadButton(s32 mask) {
    InputMapping m;
    m.kind = InputMapping::Action;
    m.device = InputDeviceClass::Gamepad;
    m.gamepad.index = mask;
    return m;
}

// One bit per device class: keyboard is class 1 and gamepad class 3, so the masks are 2 and 8 and
// can be joined with |.
constexpr u32 kKeyboard = 1u << InputDeviceClass::Keyboard;
constexpr u32 kGamepad = 1u << InputDeviceClass::Gamepad;

class ControlIconTrackerTest : public ::testing::Test {
protected:
    ControlIconTrackerTest() {
        // Steer has no gamepad mapping; the step that passes the gamepad flag alone depends on
        // that gap.
        inputs.configured = {{InputDeviceClass::Keyboard, "jump", IconKey('J')},
                             {InputDeviceClass::Gamepad, "jump", PadButton(0x1000)},
                             {InputDeviceClass::Keyboard, "steer", IconKey('S')}};
    }
    std::vector<std::string> Texts(const ControlIconTracker& t) {
        std::vector<std::string> out;
        // A null text is replaced because building a std::string from a null pointer is undefined.
        for (const ControlIcon& icon : t.GetIcons()) out.push_back(icon.text ? icon.text : "(null)");
        return out;
    }

    // Must stay above db: members are initialised in declaration order, and db is allocated from
    // this scope.
    test::HeapScope scope{4 << 20};
    JoystickDatabase& db = *scope.Get().New<JoystickDatabase>(scope, "");
    FakeInputs inputs;
    const char* const names[2] = {"steer", "jump"};
};

TEST_F(ControlIconTrackerTest, InUseInputsWinOverConfiguredOnes) {
    ControlIconTracker tracker(scope, "vehicle", names);
    tracker.Update(inputs, db, 0, kKeyboard);
    EXPECT_EQ(Texts(tracker), (std::vector<std::string>{"S", "J"}));
    EXPECT_EQ(tracker.GetIcons()[1].kind, ControlIcon::kKey);

    // The gamepad drove "jump" this frame.
    const InputMapping pad = PadButton(0x1000);
    // The slot keeps a pointer, so pad has to live through the Update below. The flags still name
    // the keyboard alone, so the button icon must come from this source.
    inputs.record.jump.source = &pad;
    tracker.Update(inputs, db, 0, kKeyboard);
    EXPECT_EQ(tracker.GetIcons()[1].kind, ControlIcon::kNumberedButton);
    // PadButton stored 0x1000 as the index, and the icon's number is one more, 0x1001.
    EXPECT_EQ(tracker.GetIcons()[1].number, 0x1000 + 1);
    EXPECT_EQ(tracker.GetIcons()[0].kind, ControlIcon::kKey) << "steer keeps its configured key";
}

TEST_F(ControlIconTrackerTest, NamesHashingAlikeFillEveryIndex) {
    const char* const twice[2] = {"jump", "jump"};
    ControlIconTracker tracker(scope, "vehicle", twice);
    tracker.Update(inputs, db, 0, kKeyboard);
    // Both indices need the icon; a lookup that stopped at the first matching name would leave the
    // second one unfilled.
    EXPECT_EQ(Texts(tracker), (std::vector<std::string>{"J", "J"}));
}

TEST_F(ControlIconTrackerTest, ConfiguredIconsFollowTheClassesInUse) {
    ControlIconTracker tracker(scope, "vehicle", names);
    tracker.Update(inputs, db, 0, kKeyboard | kGamepad);
    EXPECT_EQ(tracker.GetIcons()[1].kind, ControlIcon::kNumberedButton) << "later classes replace earlier ones";
    const int visits = inputs.visits;
    tracker.Update(inputs, db, 0, kKeyboard | kGamepad);
    tracker.Update(inputs, db, 0, 0);
    EXPECT_EQ(inputs.visits, visits) << "same flags, or none: the configured icons stay";

    // Gamepad alone: steer has no gamepad mapping, so its keyboard icon goes.
    tracker.Update(inputs, db, 0, kGamepad);
    EXPECT_EQ(tracker.GetIcons()[0].kind, ControlIcon::kNone);
    EXPECT_EQ(tracker.GetIcons()[1].kind, ControlIcon::kNumberedButton);
}

TEST_F(ControlIconTrackerTest, UnknownContextsAndBadRecordsChangeNothing) {
    ControlIconTracker other(scope, "Vehicle", names);  // names compare exactly
    other.Update(inputs, db, 0, kKeyboard);
    EXPECT_EQ(other.GetIcons()[0].kind, ControlIcon::kNone);
    ControlIconTracker unnamed(scope, nullptr, names);
    unnamed.Update(inputs, db, 0, kKeyboard);
    EXPECT_EQ(unnamed.GetIcons()[0].kind, ControlIcon::kNone);
    // A context that matches no name must not reach the mappings at all, so neither tracker above
    // may have caused a visit.
    EXPECT_EQ(inputs.visits, 0);

    // A field whose slot lies outside the record reads no mapping.
    struct Short : FakeInputs {
        ArrayView<const u8> GetContextRecord(u32, u32) const override {
            // The view ends exactly where steer begins, so jump still fits and steer is wholly
            // outside.
            return {reinterpret_cast<const u8*>(&record), u32(offsetof(Record, steer))};
        }
    } shortRecord;
    const InputMapping pad = PadButton(0x1000);
    // The source is really set in memory, so reading past the end of the view would show up as a
    // button icon.
    shortRecord.record.steer.source = &pad;
    ControlIconTracker tracker(scope, "vehicle", names);
    // With no class flags there are no configured icons that could hide the result.
    tracker.Update(shortRecord, db, 0, 0);
    EXPECT_EQ(tracker.GetIcons()[0].kind, ControlIcon::kNone);

    // Has to exist before the read below: index 2 is one past the two names, which raises an
    // assertion and still yields an empty icon.
    test::ExpectAssertions expect;
    EXPECT_EQ(tracker.GetIcons()[2].kind, ControlIcon::kNone);
    EXPECT_TRUE(expect.Saw("i<size"));
}

}  // namespace
}  // namespace tavik

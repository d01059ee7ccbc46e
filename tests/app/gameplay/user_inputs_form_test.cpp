// One user's inputs as bits, paths to fields, the users' resets and copies,
// and the vehicle context as scripts read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "gameplay/user_input.h"
#include "gameplay/controller_task.h"
#include "gameplay/user_input_config.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/input/input_context.h"
#include "tavik/input/joystick_database.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// NaN fails every ordered comparison, so it can slip past a plain range clamp. The axis cases
// below therefore give it expected bytes of its own.
constexpr float kFormNaN = std::numeric_limits<float>::quiet_NaN();

// Reads raw bits straight from the packed words, without the deserializer, so a test can check
// what was written and not just what reads back. The stream is opened over three words, so the
// caller must pass at least that many.
u32 FormBitsAt(const u64* words, u32 position, u32 count) {
    BitStream<0> in(words, 3);
    // One read takes at most 64 bits here, so a longer skip goes in chunks: position 95 is reached
    // by reading 64 and then 31 bits.
    for (u32 skip = position; skip > 0; skip -= std::min(skip, 64u)) in.ReadBits(std::min(skip, 64u));
    return u32(in.ReadBits(count));
}

// Values chosen to hit each rule: rounding away from zero, clamping of
// unbounded and out-of-range axes, NaN, counts above 1.
UserInputRecord FormGoldenUser() {
    UserInputRecord u{};
    u.dev.rx.value = 0.5f;   // 63.5 -> 64 -> 191
    u.dev.ry.value = -2.0f;  // unbounded, still one byte: 0
    // Each button travels as a single bit. Counts of 1 and 3 look the same in the image, and both
    // read back as 1.
    u.dev.fast.presses = 1;
    u.dev.doProfile.presses = 3;
    u.vehicle.accel.value = 1.0f;
    u.vehicle.brake.value = 0.5f;
    u.vehicle.gear_3.presses = 1;
    u.vehicle.hbrake.value = 0.25f;
    u.vehicle.toMenu.presses = 1;
    u.vehicle.steer.value = -1.0f;
    u.vehicle.steer_v.value = 1.0f;
    // Written as 127, the same byte as a bipolar 0.0.
    u.vehicle.aux_h.value = kFormNaN;
    u.vehicle.aux_v.value = 0.3f;
    u.vehicle.downforce.presses = 1;
    u.vehicle.boost.presses = 255;
    u.vehicle.upgrade4.presses = 1;
    u.menu.look.value = -0.5f;
    u.menu.zoom.value = 2.0f;
    u.menu.moveIn.value = -1.0f;
    u.menu.ok.presses = 1;
    u.menu.cheat.presses = 1;
    u.inGameUpgrade.slots[0].value = 5.0f;  // no fields: never written
    return u;
}

// Pins the packed layout exactly, so reordering a field table or changing an axis width fails
// here. Fields fill each word from its lowest bit: the low byte of the first word is rx (191,
// 0xbf) and the next is ry (0x00).
TEST(UserInputBits, GoldenImage) {
    const UserInputRecord user = FormGoldenUser();
    // The words start as all ones, so a zero bit that the writer skips instead of clearing shows
    // up as a mismatch.
    u64 words[3] = {~0ull, ~0ull, ~0ull};
    BitStream<1> out(words, 3);
    SerializeUserInput(user, out);
    // Dev takes 56 bits (5 axes of 8 plus 16 buttons), vehicle 80 (7 axes plus 24 buttons) and
    // menu 36 (3 axes plus 12 buttons), which makes 172.
    ASSERT_EQ(out.BitPosition(), 172u);
    EXPECT_EQ(words[0], 0xff00217f7f7f00bfull);
    EXPECT_EQ(words[1], 0xa57f7f0014002080ull);
    // The first two words hold 128 bits, so only the low 172 - 128 = 44 bits of the third belong
    // to the image. The mask keeps the rest out of the comparison.
    EXPECT_EQ(words[2] & ((1ull << 44) - 1), 0x41000ff3f85ull);

    UserInputRecord back{};
    BitStream<0> in(words, 3);
    ASSERT_TRUE(DeserializeUserInput(back, in, false));
    EXPECT_EQ(back.vehicle.aux_h.value, 0.0f) << "NaN travels as neutral";
    // Clamping loses the original size: -2.0 was sent as byte 0, which reads back as -1.0.
    EXPECT_EQ(back.dev.ry.value, -1.0f);
    EXPECT_EQ(back.menu.zoom.value, 1.0f);
    EXPECT_EQ(back.vehicle.boost.presses, 1);
    EXPECT_EQ(back.dev.doProfile.presses, 1);
}

// Checks both the raw byte and the value read back. A bipolar axis is centred on 127 with 127
// steps each way: 0.5 gives 63.5, rounds to 64, is stored as 191 and reads back as 64/127. A
// unipolar axis spreads 0 to 1 over 0 to 255: 0.5 gives 127.5, is stored as 128 and reads back as
// 128/255.
TEST(UserInputBits, AxesByRange) {
    // Bit positions of steer (bipolar) and accel (unipolar) in the image.
    constexpr u32 kSteerBit = 56 + 8 + 8 + 1 + 11 + 8 + 3;
    // Both offsets begin after the 56 bits of the dev context. Accel comes first in the vehicle
    // part. Steer follows 39 bits later, at 95, behind accel, brake, 12 buttons, hbrake and 3 more
    // buttons.
    constexpr u32 kAccelBit = 56;
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity on a bipolar axis fills the byte to 255, one above the 254 of an exact 1.0. Both
    // must read back as 1.0, so the reader has to clamp too.
    const struct {
        bool unipolar;
        float value;
        u32 byte;
        float read;
    } cases[] = {
        {false, -1.0f, 0, -1.0f},         {false, 0.0f, 127, 0.0f},       {false, 1.0f, 254, 1.0f},
        {false, 0.5f, 191, 64 / 127.0f},  {false, -0.5f, 63, -64 / 127.0f}, {false, inf, 255, 1.0f},
        {false, -inf, 0, -1.0f},          {false, kFormNaN, 127, 0.0f},       {true, 0.5f, 128, 0.50196f},
        {true, 1.0f, 255, 1.0f},          {true, 0.0f, 0, 0.0f},          {true, -0.5f, 0, 0.0f},
        {true, 3.0f, 255, 1.0f},          {true, kFormNaN, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.unipolar ? "unipolar " : "bipolar ") << c.value);
        UserInputRecord user{};
        (c.unipolar ? user.vehicle.accel : user.vehicle.steer).value = c.value;
        u64 words[3] = {};
        BitStream<1> out(words, 3);
        SerializeUserInput(user, out);
        EXPECT_EQ(FormBitsAt(words, c.unipolar ? kAccelBit : kSteerBit, 8), c.byte);
        UserInputRecord back{};
        BitStream<0> in(words, 3);
        ASSERT_TRUE(DeserializeUserInput(back, in, false));
        EXPECT_NEAR((c.unipolar ? back.vehicle.accel : back.vehicle.steer).value, c.read, 1e-5f);
    }
}

// With the accumulate argument true, an axis moves only a twentieth of the way to the received
// value: from 0.5 towards 1.0 it lands on 0.475 + 0.05 = 0.525. Sending 1.0 keeps quantisation out
// of the sum, since byte 255 reads back as exactly 1.0.
TEST(UserInputBits, AccumulatedAxesEaseTowardsTheReadValue) {
    UserInputRecord sent{};
    sent.vehicle.accel.value = 1.0f;
    u64 words[3] = {};
    BitStream<1> out(words, 3);
    SerializeUserInput(sent, out);
    UserInputRecord got{};
    got.vehicle.accel.value = 0.5f;
    BitStream<0> in(words, 3);
    ASSERT_TRUE(DeserializeUserInput(got, in, true));
    EXPECT_FLOAT_EQ(got.vehicle.accel.value, 0.5f * 0.95f + 0.05f);
}

// A short packet or record must not steer: nothing of it reaches the user.
TEST(UserInputBits, TruncatedImagesChangeNothing) {
    const UserInputRecord sent = FormGoldenUser();
    u64 words[6] = {};
    BitStream<1> out(words, 6);
    SerializeUserInput(sent, out);
    SerializeUserInput(sent, out);  // two users: 344 bits, 6 words

    // Even two words give only 128 of the 172 bits needed, so each of these reads runs out partway
    // or at once.
    for (u32 available : {0u, 1u, 2u}) {
        SCOPED_TRACE(available);
        auto inputs = std::make_unique<UserInputs>(2u);
        // Values that are not neutral, together with accumulation, make a partial update visible:
        // a single applied axis or press would change the record.
        inputs->users[0].vehicle.steer.value = 0.25f;
        inputs->users[0].vehicle.boost.presses = 7;
        const UserInputRecord before = inputs->users[0];
        BitStream<0> in(words, available);
        EXPECT_FALSE(inputs->DeserializeUserInput(0, in, true));
        EXPECT_TRUE(in.error);
        // The bytewise comparison covers the whole record, flags and other contexts included, not
        // just the two fields set above.
        EXPECT_EQ(memcmp(&inputs->users[0], &before, sizeof before), 0);
    }
    // The first user fits in 3 words, the second does not.
    auto inputs = std::make_unique<UserInputs>(2u);
    // Four words hold 256 bits. The first user takes 172 and leaves 84, too few for the second,
    // who must keep a neutral steer although -1.0 was sent.
    BitStream<0> in(words, 4);
    EXPECT_TRUE(inputs->DeserializeUserInput(0, in, false));
    EXPECT_EQ(inputs->users[0].vehicle.steer.value, -1.0f);
    EXPECT_FALSE(inputs->DeserializeUserInput(1, in, false));
    EXPECT_EQ(inputs->users[1].vehicle.steer.value, 0.0f);
}

// The users array has room beyond the count given at construction, so index 2 is valid memory but
// not a user. Each call must assert on such an index, leave the slot alone and still move the
// stream by one full image.
TEST(UserInputBits, UserIndicesOutsideTheUsers) {
    auto inputs = std::make_unique<UserInputs>(2u);
    inputs->users[2].vehicle.accel.value = 1.0f;  // beyond the count: not a user
    u64 words[3] = {};
    BitStream<1> out(words, 3);
    {
        ExpectAssertions expect;
        EXPECT_FALSE(inputs->SerializeUserInput(2, out));
        EXPECT_TRUE(expect.Saw("i<size"));
    }
    // A neutral image keeps the stream's shape.
    EXPECT_EQ(out.BitPosition(), 172u);
    // Accel was set to 1.0 in that slot, which would have been written as 255. A zero here shows
    // that its contents did not leak into the stream.
    EXPECT_EQ(FormBitsAt(words, 56, 8), 0u);
    EXPECT_EQ(FormBitsAt(words, 56 + 39, 8), 127u);  // steer

    u64 image[3] = {};
    BitStream<1> one(image, 3);
    SerializeUserInput(FormGoldenUser(), one);
    BitStream<0> in(image, 3);
    ExpectAssertions expect;
    EXPECT_FALSE(inputs->DeserializeUserInput(9, in, false));
    // The rejected image is consumed anyway, so whatever follows it in the stream would still be
    // read from the right position.
    EXPECT_EQ(in.BitPosition(), 172u);
    inputs->ResetUserInput(4);
    // One assertion comes from reading into user 9 and one from resetting user 4.
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_EQ(inputs->users[2].vehicle.accel.value, 1.0f);
}

// Three accumulated reads of the same image add one press each. The reset then clears the
// momentary buttons but keeps the count of a held one.
TEST(UserInputBits, AccumulatedPressesUntilReset) {
    UserInputRecord sent{};
    sent.vehicle.airMode.presses = 1;  // momentary
    sent.vehicle.boost.presses = 1;    // held
    sent.menu.ok.presses = 1;
    u64 words[3] = {};
    BitStream<1> out(words, 3);
    SerializeUserInput(sent, out);
    auto inputs = std::make_unique<UserInputs>(1u);
    // A new stream on each pass starts again at bit 0, so the same image is read three times.
    for (int i = 0; i < 3; ++i) {
        BitStream<0> in(words, 3);
        ASSERT_TRUE(inputs->DeserializeUserInput(0, in, true));
    }
    UserInputRecord& got = inputs->users[0];
    EXPECT_EQ(got.vehicle.airMode.presses, 3);
    EXPECT_EQ(got.vehicle.boost.presses, 3);
    inputs->ResetUserInput(0);
    EXPECT_EQ(got.vehicle.airMode.presses, 0);
    EXPECT_EQ(got.menu.ok.presses, 0);
    EXPECT_EQ(got.vehicle.boost.presses, 3);
    // Counts saturate at 255.
    got.vehicle.boost.presses = 255;
    // Adding one more press to 255 must stay there. In an 8-bit count a wrap would give 0, and the
    // held button would look released.
    BitStream<0> in(words, 3);
    ASSERT_TRUE(inputs->DeserializeUserInput(0, in, true));
    EXPECT_EQ(got.vehicle.boost.presses, 255);
}

// The part before the slash may be any leading piece of a context name, so "veh" finds vehicle
// while the longer "vehicles" finds nothing. The field name must match in full and in case. A
// known context with an unknown field still returns its structure, but with an empty descriptor.
TEST(UserInputPaths, ContextPrefixThenField) {
    UserInputRecord user{};
    const struct {
        const char* path;
        UserInputStructure* structure;
        const char* key;  // null: empty descriptor
    } cases[] = {
        {"vehicle/steer", &user.vehicle.header, "steer"},
        {"vehicle/none", &user.vehicle.header, nullptr},
        {"steer", nullptr, nullptr},
        {"veh/accel", &user.vehicle.header, "accel"},
        {"dev/doProfile", &user.dev.header, "doProfile"},
        {"menu/ok", &user.menu.header, "ok"},
        {"m/cheat", &user.menu.header, "cheat"},
        {"ingameupgrade/accel", &user.inGameUpgrade.header, nullptr},
        {"/rx", &user.dev.header, "rx"},  // an empty prefix starts every name
        {"vehicles/accel", nullptr, nullptr},
        {"vehicle/Accel", &user.vehicle.header, nullptr},
        {"vehicle/", &user.vehicle.header, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const UserInputPathField found = UserInputs::GetUserInputFields(user, c.path);
        EXPECT_EQ(found.structure, c.structure);
        if (!c.key) {
            EXPECT_EQ(found.field.key, nullptr);
            // An empty descriptor names no slot, so the slot access below must not be reached.
            continue;
        }
        ASSERT_NE(found.field.key, nullptr);
        EXPECT_STREQ(found.field.key, c.key);
        // The copy reaches the slot of that field in the structure.
        InputSlot& slot = found.field.GetBaseInput(*found.structure);
        slot.value = 0.5f;
        // Writes through the descriptor found by path and reads through one looked up by name.
        // Both must arrive at the same slot.
        EXPECT_EQ(FindUserInputField(user, found.field.name).field->GetBaseInput(*found.structure).value, 0.5f);
    }
    EXPECT_EQ(UserInputs::GetUserInputFields(user, nullptr).structure, nullptr);
}

// Every table against its record and the registry; the bit count follows.
TEST(UserInputTables, AgreeWithRecordsAndRegistry) {
    const struct {
        u32 context;
        const char* shortName;
        size_t recordSize;
        u32 axes, buttons;
        bool unbounded;
    } cases[] = {
        {UserInputs::kDev, "Dev", sizeof(DevUserInput), 5, 16, true},
        {UserInputs::kVehicle, "Vehicle", sizeof(VehicleUserInput), 7, 24, false},
        {UserInputs::kMenu, "Menu", sizeof(MenuUserInput), 3, 12, false},
    };
    const ArrayView<const ControlContextInfo> registered = ControlContextRegistry::Get().Entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        const ArrayView<const InputField> fields = UserInputs::GetUserInputFields(c.context);
        std::set<std::string> keys;
        std::set<u32> offsets;
        u32 axes = 0, buttons = 0;
        for (const InputField& f : fields) {
            EXPECT_TRUE(keys.insert(f.key).second) << f.key;
            // Two fields sharing an offset would read and write the same slot.
            EXPECT_TRUE(offsets.insert(f.offset).second) << f.key;
            // Slots lie back to back after the structure header, so an offset that is not a whole
            // number of slots past it would straddle two of them.
            EXPECT_EQ((f.offset - sizeof(UserInputStructure)) % sizeof(InputSlot), 0u) << f.key;
            EXPECT_LE(f.offset + sizeof(InputSlot), c.recordSize) << f.key;
            EXPECT_EQ(f.consumesInput, 0) << f.key;
            if (f.kind == InputField::kRange) {
                ++axes;
                EXPECT_LE(f.mode, u32(InputField::kUnipolar)) << f.key;
                // Only the dev axes have an infinite maximum. They still travel as one byte and
                // are clamped like the others.
                EXPECT_EQ(std::isinf(f.maxValue), c.unbounded) << f.key;
            } else {
                ++buttons;
                EXPECT_LE(f.mode, u32(InputField::kPressed)) << f.key;
            }
        }
        EXPECT_EQ(axes, c.axes);
        EXPECT_EQ(buttons, c.buttons);
        u32 found = 0;
        for (const ControlContextInfo& info : registered) {
            if (strcmp(info.shortName, c.shortName) != 0) continue;
            ++found;
            // Compares addresses, not contents: the registry must refer to this very table, since
            // an equal copy could drift apart from it.
            EXPECT_EQ(info.fields->Data(), fields.Data());
        }
        EXPECT_EQ(found, 1u);
    }
    // The upgrade context has slots but no fields, so it must stay out of the registry, whatever
    // the case of its name.
    for (const ControlContextInfo& info : registered) EXPECT_STRCASENE(info.shortName, "InGameUpgrade");
    EXPECT_EQ(UserInputs::GetUserInputFields(UserInputs::kInGameUpgrade).Size(), 0u);
}

TEST(UserInputsReset, AllButTheDeveloperContext) {
    auto inputs = std::make_unique<UserInputs>(3u);
    // Fills the slots beyond the three users as well, so the last check can tell a reset limited
    // to users from one that clears the whole array.
    for (u32 i = 0; i < inputs->Capacity(); ++i) {
        UserInputRecord& u = inputs->users[i];
        u.flags = 0xA;
        u.dev.rx.value = 0.5f;
        u.vehicle.accel.value = 1.0f;
        u.vehicle.header.flags = 8;
        u.menu.ok.presses = 1;
        u.inGameUpgrade.slots[3].value = 2.0f;
    }
    inputs->ResetAll();
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const UserInputRecord& u = inputs->users[i];
        EXPECT_EQ(u.flags, 0u);
        EXPECT_EQ(u.dev.rx.value, 0.5f);
        EXPECT_EQ(u.vehicle.accel.value, 0.0f);
        EXPECT_EQ(u.vehicle.header.flags, 0u);
        EXPECT_EQ(u.menu.ok.presses, 0);
        EXPECT_EQ(u.inGameUpgrade.slots[3].value, 0.0f);
    }
    EXPECT_EQ(inputs->users[3].vehicle.accel.value, 1.0f) << "not a user";
}

// A field is copied only if the config maps it, and only for indices that are users in both
// objects: with 4 users on one side and 2 on the other, users 0 and 1 are copied.
TEST(UserInputsCopy, OnlyMappedFieldsOfUsersOnBothSides) {
    // A 4 MiB heap from which both the joystick database and the config are allocated.
    HeapScope scope{4 << 20};
    JoystickDatabase& database = *scope.Get().New<JoystickDatabase>(scope, "");
    rde::vector<u64> unassigned;
    UserInputConfig& config =
        *scope.Get().New<UserInputConfig>(scope, 4, database, ArrayView<const u64>(), unassigned);
    EditableControlsConfig edited;
    ControlsConfig::Item accel{"Vehicle", "accel", InputMapping()};
    accel.mapping.kind = InputMapping::Range;
    accel.mapping.device = InputDeviceClass::Gamepad;
    accel.mapping.gamepad.index = 5;
    ControlsConfig::Item ok{"Menu", "ok", InputMapping()};
    ok.mapping.device = InputDeviceClass::Keyboard;
    ok.mapping.keyAction.key = 'O';
    edited.items.push_back(accel);
    edited.items.push_back(ok);
    // Each of the four players gets the same two mappings, so a difference between users below
    // cannot come from the config.
    for (u32 p = 0; p < 4; ++p) config.ApplyConfig(p, edited);

    auto previous = std::make_unique<UserInputs>(4u);
    for (u32 i = 0; i < previous->Capacity(); ++i) {
        UserInputRecord& u = previous->users[i];
        u.vehicle.accel.value = 0.75f;
        // Brake holds a value but has no mapping, so it must not be carried over.
        u.vehicle.brake.value = 0.5f;
        u.menu.ok.presses = 2;
    }
    auto current = std::make_unique<UserInputs>(2u);
    // Differs from both the neutral 0.0 and the source's 0.75, so either a copy or a reset of this
    // slot would show.
    current->users[2].vehicle.accel.value = -1.0f;
    current->CopyMappedFields(*previous, config);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(current->users[i].vehicle.accel.value, 0.75f);
        EXPECT_EQ(current->users[i].menu.ok.presses, 2);
        EXPECT_EQ(current->users[i].vehicle.brake.value, 0.0f) << "not mapped";
    }
    EXPECT_EQ(current->users[2].vehicle.accel.value, -1.0f) << "beyond this side's users";
}

// Scripts reach the fixture's own record through the global "input". Fields that a test sets after
// construction are therefore seen by the next Eval without pushing the pointer again.
class VehicleInputScript : public LuaFixture {
protected:
    VehicleInputScript() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &input);
        lua_setglobal(L, "input");
    }
    VehicleUserInput input{};
};

TEST_F(VehicleInputScript, AxesAndDownforce) {
    input.steer.value = -0.5f;
    input.steer_v.value = 0.25f;
    input.aux_h.value = 1.0f;
    input.aux_v.value = -1.0f;
    // Accel is not one of the four axes that GetAxis serves. Its distinct value would show up if
    // an index outside 0 to 3 read a neighbouring field instead of giving 0.
    input.accel.value = 0.75f;
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"input:GetAxis(0)", "-0.5"}, {"input:GetAxis(1)", "0.25"}, {"input:GetAxis(2)", "1"},
        {"input:GetAxis(3)", "-1"},   {"input:GetAxis(7)", "0"},    {"input:GetAxis(-1)", "0"},
        {"input:Downforce()", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // Any count above zero is pressed; the script gets a boolean, not the number.
    input.downforce.presses = 2;
    EXPECT_EQ(Eval("input:Downforce()"), "true");
}

// The queued form of each method, through the record the game registers.
TEST_F(VehicleInputScript, TheDeferredFormsReadTheSameFields) {
    input.aux_v.value = -0.75f;
    input.downforce.presses = 1;
    const bind::TypeBinding* record = nullptr;
    // Looks the binding up by type name, so the test does not depend on the order in which types
    // are registered.
    for (GameLuaTypeGetter getter : GameLuaTypes())
        if (strcmp(getter().name, "VehicleUserInput") == 0) record = &getter();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->methods.Size(), 2u);
    const bind::MethodBinding& getAxis = record->methods[0];
    const bind::MethodBinding& downforce = record->methods[1];
    EXPECT_STREQ(getAxis.name, "GetAxis");
    EXPECT_STREQ(downforce.name, "Downforce");
    ASSERT_TRUE(getAxis.callWrapper && getAxis.pushWrapper && downforce.callWrapper && downforce.pushWrapper);
    using Axis = bind::ArgLayout<s32>;
    // Covers the last valid axis and the first index outside the range on either side.
    for (const auto& [axis, value] : {std::pair{3, -0.75f}, std::pair{4, 0.0f}, std::pair{-1, 0.0f}}) {
        bind::ArgBlock<Axis> block{};
        // The deferred call takes its arguments as packed bytes, so the axis is written into the
        // block at the place the layout gives argument 0.
        Axis::Write<0>(block.bytes, axis);
        // Starts at a value that none of the cases expects, so a wrapper that never writes its
        // result fails even where 0 is expected.
        float got = 1.0f;
        getAxis.callWrapper(&input, block.bytes, &got);
        EXPECT_EQ(got, value) << axis;
    }
    bool pressed = false;
    // Downforce takes no arguments, so there is no block to pass.
    downforce.callWrapper(&input, nullptr, &pressed);
    EXPECT_TRUE(pressed);
}

}  // namespace
}  // namespace tavik::test

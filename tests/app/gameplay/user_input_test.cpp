/*
 * Tests how raw keyboard, mouse and gamepad state becomes per-player input records. Most tests
 * build a UserInputConfig over a JoystickDatabase, give players mappings, set device state and
 * enable bytes, run a decode and then read the records' slots. The decode reads four things
 * together: the configuration's mappings, the device view, the enable flags in ControllerFeedback
 * and the call's decode flags. Other tests pin the records' memory layout, their serialised size,
 * the lookups by name and the choice of bindings from defaults, controller files and the user's
 * saved file. The saved file is read while a UserInputConfig is constructed or not at all, so
 * tests write it just before and delete it just after.
 */
#include "gameplay/user_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/controller_task.h"
#include "gameplay/user_input_config.h"
#include "support/harness.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/keys.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/input/control_icon_tracker.h"
#include "tavik/input/input_device_states.h"
#include "tavik/input/joystick_database.h"
#include "thread/support.h"

namespace tavik {
namespace {

// Turns a byte offset in a record into a slot number: the header is taken off and the rest divided
// by the slot size. A field at header + 40 slots gives 40. The division truncates, so an offset
// inside a slot would give that slot's number.
u32 SlotOf(const InputField& f) { return u32((f.offset - sizeof(UserInputStructure)) / sizeof(InputSlot)); }

// Each field's slot position, as the records are laid out for the editor and Lua.
TEST(UserInputRecords, FieldsSitInTheirSlots) {
    // A list's position is the field's place in its table and the number there is its slot. In the
    // dev list entry 7 sits in slot 8 and entry 8 in slot 20, so table order and memory order
    // differ. The vehicle table has 31 fields but reaches slot 40: slots such as 2, 12 and 13 have
    // no table entry.
    const struct {
        ArrayView<const InputField> fields;
        std::vector<u32> slots;  // in table order
    } cases[] = {
        {DevUserInput::kFields, {0, 1, 2, 3, 4, 5, 6, 8, 20, 19, 7, 18, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {VehicleUserInput::kFields, {0,  1,  18, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 3, 14,
                                     16, 15, 4,  5,  10, 6,  7,  11, 17, 8,  9,  24, 25, 26, 27}},
        {MenuUserInput::kFields, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 9, 10}},
    };
    for (const auto& c : cases) {
        // Stops the test when the sizes differ, because the loop below indexes the slot list with
        // the table's index.
        ASSERT_EQ(c.fields.Size(), c.slots.size());
        for (u32 i = 0; i < c.fields.Size(); ++i) EXPECT_EQ(SlotOf(c.fields[i]), c.slots[i]) << c.fields[i].key;
    }
    EXPECT_EQ(SlotOf(VehicleUserInput::kFields[0]), 0u);
    // Takes the offset from the structure itself and not from the table, so a member inserted
    // before gear_down shows up even if the table moved with it.
    EXPECT_EQ(offsetof(VehicleUserInput, gear_down), sizeof(UserInputStructure) + 40 * sizeof(InputSlot));
}

TEST(UserInputRecords, ContextNamesAndStructures) {
    UserInputRecord user{};
    const struct {
        u32 index;
        const char* name;
        UserInputStructure* structure;
        u32 fields;
    } cases[] = {
        {0, "dev", &user.dev.header, 21},
        {1, "vehicle", &user.vehicle.header, 31},
        {2, "menu", &user.menu.header, 15},
        {3, "ingameupgrade", &user.inGameUpgrade.header, 0},
    };
    // The index is the context's number: dev 0, vehicle 1, menu 2, in-game upgrade 3. Comparing
    // addresses proves that the lookup returns the record's own header and not a copy. The last
    // context is valid although it has no fields.
    for (const auto& c : cases) {
        EXPECT_STREQ(GetUserInputContextName(c.index), c.name);
        EXPECT_EQ(&GetUserInputStructure(user, c.index), c.structure);
        EXPECT_EQ(GetUserInputContextFields(c.index).Size(), c.fields);
    }
    // 4 is the first index past the contexts. An index out of range raises one assertion and falls
    // back to the dev context, so the two calls below count 2.
    test::ExpectAssertions asserts;
    EXPECT_STREQ(GetUserInputContextName(4), "dev");
    EXPECT_EQ(&GetUserInputStructure(user, 9), &user.dev.header);
    EXPECT_EQ(asserts.Count(), 2);
}

// The feedback's lookup: a field by its name in the first user's records,
// its slot's first word the output the game writes.
TEST(UserInputRecords, FieldsAreFoundByNameInTheFirstUser) {
    auto inputs = std::make_unique<UserInputs>();
    inputs->users[0].vehicle.accel.output = 0.75f;
    inputs->users[0].menu.ok.output = 1.0f;
    // A different value in the second user: a lookup that reached this record would return 0.25
    // and not 0.75.
    inputs->users[1].vehicle.accel.output = 0.25f;
    const struct {
        const char* name;
        float output;
    } found[] = {{"Accelerator", 0.75f}, {"OK", 1.0f}, {"Free-Camera Yaw", 0.0f}};
    // The names are the fields' display names. The camera field is not written above, so its 0
    // comes from the zeroed records.
    for (const auto& c : found) {
        const InputFieldRef ref = UserInputs::FindInputField(*inputs, c.name);
        ASSERT_TRUE(ref) << c.name;
        EXPECT_STREQ(ref.field->name, c.name);
        EXPECT_EQ(ref.field->GetBaseInput(*ref.record).output, c.output) << c.name;
    }
    // Keys and unknown names find nothing.
    for (const char* name : {"accel", "Nothing", ""}) EXPECT_FALSE(UserInputs::FindInputField(*inputs, name)) << name;
    // A null name gives an empty reference, as an unknown name does.
    EXPECT_FALSE(UserInputs::FindInputField(*inputs, nullptr));
}

TEST(UserInputRecords, OneUserIs172BitsAndReadsBack) {
    UserInputRecord sent{};
    sent.vehicle.steer.value = -1.0f;
    sent.vehicle.accel.value = 0.5f;
    sent.vehicle.upgrade4.presses = 1;
    sent.dev.timeFast.presses = 2;
    sent.menu.toggleSort.presses = 1;
    // 172 bits need three 64-bit words: two hold 128, three hold 192.
    u64 words[3] = {};
    BitStream<1> out(words, 3);
    SerializeUserInput(sent, out);
    EXPECT_EQ(out.BitPosition(), 172u);

    UserInputRecord got{};
    // Each pass opens a new stream at bit 0 and reads the same record again. With true, presses
    // are added to what the record holds: one sent press read three times makes 3.
    for (int i = 0; i < 3; ++i) {
        BitStream<0> in(words, 3);
        DeserializeUserInput(got, in, true);
    }
    EXPECT_EQ(got.vehicle.upgrade4.presses, 3);
    // Sent as 2 presses but 3 after three reads, so each read added 1: the stream carries whether
    // there was a press and not how many.
    EXPECT_EQ(got.dev.timeFast.presses, 3);
    EXPECT_EQ(got.menu.toggleSort.presses, 3);
    // Resetting clears the vehicle and the menus but leaves the dev context, whose count stays at
    // 3.
    ResetUserInput(got);
    EXPECT_EQ(got.vehicle.upgrade4.presses, 0);
    EXPECT_EQ(got.menu.toggleSort.presses, 0);
    EXPECT_EQ(got.dev.timeFast.presses, 3);  // held

    BitStream<0> in(words, 3);
    // With false the read replaces what was there: the dev count of 3 left by the earlier reads
    // becomes 1.
    DeserializeUserInput(got, in, false);
    EXPECT_EQ(got.vehicle.steer.value, -1.0f);
    // Accel comes back in steps of 1/255: 0.5 * 255 = 127.5 becomes 128, so the value read is
    // about 0.502. Steer's -1 survives exactly.
    EXPECT_FLOAT_EQ(got.vehicle.accel.value, 128 / 255.0f);
    EXPECT_EQ(got.dev.timeFast.presses, 1);
}

// Controls, devices and the frame's inputs for DecodeUserInputs.
class DecodeTest : public ::testing::Test {
protected:
    // Sets up four players at their default controls with keyboard, mouse and gamepad connected.
    // Enable bytes start at zero, so a test must call Enable or pass kDecodeAllContexts before a
    // context decodes.
    DecodeTest() {
        // The sample content's controller files, the gamepad's among them.
        m_database = scope.Get().New<JoystickDatabase>(scope, TAVIK_SAMPLE_SOURCE "/");
        rde::vector<u64> unassigned;
        const u64 connected[] = {DeviceClassKey(InputDeviceClass::Keyboard), DeviceClassKey(InputDeviceClass::Mouse),
                                 DeviceClassKey(InputDeviceClass::Gamepad)};
        m_config = scope.Get().New<UserInputConfig>(scope, 4, *m_database, connected, unassigned);
        // A trigger runs from -1 at rest to 1 when fully pulled, and decodes to 0 to 1: -1 gives
        // 0, 0 gives 0.5, 1 gives 1. Left at zero, the pads would read as half pulled.
        for (GamepadState& pad : m_pads) pad.leftTrigger = pad.rightTrigger = -1.0f;
        m_inputs.numUsers = UserInputs::kDefaultUsers;
    }
    // Leaves the mapping's kind at its default. The tests use such an item both for presses (menu
    // ok) and to drive a range such as accel from a key.
    static ControlsConfig::Item KeyItem(const char* context, const char* field, s32 key) {
        ControlsConfig::Item item{context, field, InputMapping()};
        item.mapping.device = InputDeviceClass::Keyboard;
        item.mapping.keyAction.key = key;
        return item;
    }
    // Maps a field to the gamepad input with index 5, which the tests move through rightTrigger.
    // The kind must be Range for the trigger's position to reach the slot's value.
    static ControlsConfig::Item TriggerItem(const char* context, const char* field) {
        ControlsConfig::Item item{context, field, InputMapping()};
        item.mapping.kind = InputMapping::Range;
        item.mapping.device = InputDeviceClass::Gamepad;
        item.mapping.gamepad.index = 5;
        return item;
    }
    // Replaces the player's whole configuration with these items. Contexts the list does not name
    // end up without mappings, they do not fall back to the defaults.
    void Apply(u32 player, std::vector<ControlsConfig::Item> items) {
        EditableControlsConfig editable;
        for (const auto& i : items) editable.items.push_back(i);
        m_config->ApplyConfig(player, editable);
    }
    // The view refers to the fixture's own device state, so the fixture must outlive it. Tests
    // change the state and then build a new view for each decode.
    InputDeviceView View() {
        InputDeviceView v;
        v.basic = m_basic.get();
        v.gamepads = m_pads;
        v.gamepadConnected = m_padOn;
        return v;
    }
    // Enable bytes per player: dev, menu, vehicle, in-game upgrade.
    void Enable(u32 player, u8 dev, u8 menu, u8 vehicle) {
        // The byte order is not the context order: menu is in bits 8 to 15 and vehicle in bits 16
        // to 23, while their context numbers are 2 and 1. Enable(p, 1, 1, 1) stores 0x010101,
        // which leaves the in-game upgrade's byte at 0.
        m_feedback->flags[player] = u32(dev) | u32(menu) << 8 | u32(vehicle) << 16;
    }

    // Declared first so that it exists before the constructor body allocates from it and is
    // destroyed after the other members. The two pointers below refer to objects made in it.
    test::HeapScope scope{4 << 20};
    JoystickDatabase* m_database;
    UserInputConfig* m_config;
    std::unique_ptr<BufferedInput> m_basic = std::make_unique<BufferedInput>();
    GamepadState m_pads[4]{};
    u8 m_padOn[4] = {1, 1, 1, 1};
    std::unique_ptr<ControllerFeedback> m_feedback = std::make_unique<ControllerFeedback>();
    UserInputs m_inputs;
};

TEST_F(DecodeTest, EnablesDecideWhichContextsDecode) {
    for (u32 p = 0; p < 4; ++p)
        Apply(p, {TriggerItem("Vehicle", "accel"), KeyItem("Menu", "ok", Key::Enter), KeyItem("Dev", "fast", 'F')});
    m_pads[1].rightTrigger = 1.0f;
    m_basic->keys[Key::Enter] = 1;
    m_basic->keyPresses[Key::Enter] = 1;
    // Only the held state is set, with no keyPresses entry: the dev field fast counts 1 from a
    // held key.
    m_basic->keys['F'] = 1;
    Enable(0, 1, 1, 1);
    Enable(1, 0, 1, 1);
    Enable(2, 1, 1, 0);
    // The stale 9 tells a slot that was written from one that was skipped: a disabled context has
    // to come out as 0, not keep its old value.
    for (u32 i = 0; i < m_inputs.Capacity(); ++i) m_inputs.users[i].vehicle.accel.value = 9.0f;  // last frame's, cleared or replaced

    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
    const struct {
        float accel;
        u8 ok, fast;
        u32 flags;
    } expected[] = {
        {0.0f, 1, 1, 0x2},  // keyboard; pad 0's trigger is at rest
        {1.0f, 0, 0, 0x8},  // its own pad only
        {0.0f, 0, 0, 0},    // vehicle disabled: cleared
        {0.0f, 0, 0, 0},    // nothing enabled
    };
    // The flags have one bit for each device class that gave input, 1 << class: 0x2 for the
    // keyboard, 0x8 for the gamepad. Player 0's pad is mapped and connected but at rest, so its
    // bit stays clear. Player 2 has dev and menu enabled yet gets no presses, because the held
    // keys go to player 0 alone.
    for (u32 p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const UserInputRecord& u = m_inputs.users[p];
        EXPECT_EQ(u.vehicle.accel.value, expected[p].accel);
        EXPECT_EQ(u.menu.ok.presses, expected[p].ok);
        EXPECT_EQ(u.dev.fast.presses, expected[p].fast);
        EXPECT_EQ(u.flags, expected[p].flags);
    }

    // Decode everything whatever the enables, then clear everything.
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, kDecodeAllContexts);
    // These two zeros come from triggers at rest (-1 decodes to 0), not from the contexts being
    // off. The half pull on pad 3 below shows that the disabled vehicle context is really decoded.
    EXPECT_EQ(m_inputs.users[2].vehicle.accel.value, 0.0f);
    EXPECT_EQ(m_inputs.users[3].vehicle.accel.value, 0.0f);
    m_pads[3].rightTrigger = 0.0f;
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, kDecodeAllContexts);
    EXPECT_EQ(m_inputs.users[3].vehicle.accel.value, 0.5f);
    // With both flags set, clearing wins: the trigger is still half pulled and the value is 0.
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, kDecodeAllContexts | kDecodeClearAll);
    EXPECT_EQ(m_inputs.users[3].vehicle.accel.value, 0.0f);
    EXPECT_EQ(m_inputs.users[0].menu.ok.presses, 0);
}

TEST_F(DecodeTest, MouseIsLeftOutOnRequest) {
    // The item names no mouse axis. The mapping's default follows mouseDx, and the movement
    // arrives unscaled: 12 becomes 12.0.
    ControlsConfig::Item look{"Dev", "rx", InputMapping()};
    look.mapping.kind = InputMapping::Range;
    look.mapping.device = InputDeviceClass::Mouse;
    Apply(0, {look});
    Enable(0, 1, 0, 0);
    m_basic->mouseLocked = true;
    m_basic->mouseDx = 12;
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
    EXPECT_EQ(m_inputs.users[0].dev.rx.value, 12.0f);
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, kDecodeNoMouse);
    EXPECT_EQ(m_inputs.users[0].dev.rx.value, 0.0f);
}

// A player's contexts follow its configuration: rebuilt whenever it changes.
TEST_F(DecodeTest, ContextsAreRebuiltWhenTheConfigurationChanges) {
    // The reference is used across the Apply calls below: a new configuration changes the player
    // in place, so the Player object does not move.
    UserInputConfig::Player& player = m_config->GetPlayer(0);
    const char* names[] = {"Dev", "Vehicle", "Menu", "InGameUpgrade"};
    for (u32 c = 0; c < 4; ++c) EXPECT_STREQ(player.contexts[c].Name(), names[c]);
    EXPECT_EQ(player.contexts[3].Fields().Size(), 0u);

    // The second item spells the context in lower case. Context names match whatever their case,
    // so both items land in context 1.
    Apply(0, {TriggerItem("Vehicle", "accel"), TriggerItem("vehicle", "brake")});
    EXPECT_EQ(player.contexts[1].Mappings(InputDeviceClass::Gamepad).Size(), 2u);
    EXPECT_EQ(player.config.items.Size(), 2u);
    Apply(0, {KeyItem("Menu", "ok", Key::Enter)});
    // The new list names only the menu, so the two vehicle mappings are gone. Nothing is merged
    // from the earlier configuration.
    EXPECT_EQ(player.contexts[1].Mappings(InputDeviceClass::Gamepad).Size(), 0u);
    EXPECT_EQ(player.contexts[2].Mappings(InputDeviceClass::Keyboard).Size(), 1u);
    // Other players keep theirs: the defaults.
    u32 menuKeys = 0;
    // Counts the default menu keys instead of naming a number, so the check for player 1 follows
    // changes to the built-in list. The comparison yields 0 or 1 and is added directly.
    for (const ControlsConfig::Item& item : GetBuiltInControlsConfig().items)
        menuKeys += strcmp(item.context, "Menu") == 0 && item.mapping.device == InputDeviceClass::Keyboard;
    EXPECT_EQ(m_config->GetPlayer(1).contexts[2].Mappings(InputDeviceClass::Keyboard).Size(), menuKeys);
}

// The controls HUD's icons for accel and brake, read from the players'
// configuration and their last decoded records.
TEST_F(DecodeTest, IconTrackerShowsTheConfiguredAndTheUsedInputs) {
    ControlsConfig::Item padAccel = TriggerItem("Vehicle", "accel");
    Apply(0, {KeyItem("Vehicle", "accel", 'A'), KeyItem("Vehicle", "brake", 'B'), padAccel});
    Apply(1, {KeyItem("Vehicle", "accel", 'Q')});
    const char* const fields[] = {"accel", "brake"};
    ControlIconTracker tracker(scope, "vehicle", fields);
    // Update takes the device classes whose icons may be shown as a mask of 1 << class.
    const u32 keyboard = 1u << InputDeviceClass::Keyboard, gamepad = 1u << InputDeviceClass::Gamepad;
    // Writes each icon as kind:text:number, one string per field in the order of the fields array.
    // The cases below give 3 with the key's letter for a key, 2 with a number for the trigger and
    // 0::0 for a field with nothing to show.
    auto icons = [&] {
        std::vector<std::string> out;
        for (const ControlIcon& icon : tracker.GetIcons())
            out.push_back(std::to_string(icon.kind) + ":" + icon.text + ":" + std::to_string(icon.number));
        return out;
    };

    // The pad mapping for accel exists but is not shown, because the mask holds the keyboard
    // alone.
    tracker.Update(*m_config, *m_database, 0, keyboard);
    EXPECT_EQ(icons(), (std::vector<std::string>{"3:A:0", "3:B:0"}));
    // The trigger's number is one above its mapping index: 5 shows as 6. Brake has no pad mapping,
    // so it keeps its key although the pad is allowed.
    tracker.Update(*m_config, *m_database, 0, keyboard | gamepad);
    EXPECT_EQ(icons(), (std::vector<std::string>{"2::6", "3:B:0"})) << "the pad's trigger replaces the key";
    // Player 1 has no mapping for brake, so its icon is empty.
    tracker.Update(*m_config, *m_database, 1, keyboard);
    EXPECT_EQ(icons(), (std::vector<std::string>{"3:Q:0", "0::0"})) << "player 1's own configuration";

    // Key A drove accel in the last decode: its icon wins over the configured one.
    Enable(0, 0, 0, 1);
    m_basic->keys['A'] = 1;
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
    tracker.Update(*m_config, *m_database, 0, keyboard | gamepad);
    EXPECT_EQ(icons(), (std::vector<std::string>{"3:A:0", "3:B:0"}));
    // The player's last record holds a pointer to the mapping that drove the slot. It is valid
    // only as long as that configuration's mappings are.
    EXPECT_NE(m_config->GetPlayer(0).lastInputs.vehicle.accel.source, nullptr);

    // A new configuration frees the old mappings; the kept record no longer
    // points at them. The last used input stays on show.
    Apply(0, {padAccel});
    EXPECT_EQ(m_config->GetPlayer(0).lastInputs.vehicle.accel.source, nullptr);
    // Key A is no longer mapped and the keyboard is not in the mask, yet its icon remains: the
    // tracker keeps what it last saw used and does not read the cleared source. Brake has neither
    // a mapping nor a last use and goes empty.
    tracker.Update(*m_config, *m_database, 0, gamepad);
    EXPECT_EQ(icons(), (std::vector<std::string>{"3:A:0", "0::0"}));

    // Out of range: nothing to read.
    EXPECT_EQ(m_config->GetContextRecord(UserInputConfig::kMaxPlayers, UserInputs::kVehicle).Size(), 0u);
    // kContexts is the count of contexts and so the first index past them. It gives an empty view,
    // as a player index that is too high does.
    EXPECT_EQ(m_config->GetContextRecord(0, UserInputs::kContexts).Size(), 0u);
    EXPECT_EQ(m_config->GetContextRecord(0, UserInputs::kVehicle).Size(), u32(sizeof(VehicleUserInput)));
    int visits = 0;
    // VisitMappings passes the user pointer through unchanged, so a lambda without captures can
    // count into the caller's integer.
    const auto count = [](void* user, const char*, const InputMapping&) { ++*static_cast<int*>(user); };
    m_config->VisitMappings(UserInputConfig::kMaxPlayers, UserInputs::kVehicle, InputDeviceClass::Gamepad, count,
                            &visits);
    m_config->VisitMappings(0, UserInputs::kContexts, InputDeviceClass::Gamepad, count, &visits);
    EXPECT_EQ(visits, 0);
    // The same call with valid indexes finds the single pad mapping left by the last Apply. This
    // shows that the zero above came from the range checks.
    m_config->VisitMappings(0, UserInputs::kVehicle, InputDeviceClass::Gamepad, count, &visits);
    EXPECT_EQ(visits, 1);
}

TEST(UserInputConfigTest, PlayersStartFromTheSavedControls) {
    // The file must be in place before the UserInputConfig below is constructed, because the
    // constructor loads it.
    const std::string file = test::UserFolder() + "userControls.json";
    ASSERT_TRUE(test::WriteFile(file.c_str(), R"({"version": 1, "configName": "Saved",
        "gamepad": {"Vehicle": [{"range": "accel", "axis": "RTrigger"}, {"range": "nitro", "axis": "LX"}]}})"));
    test::HeapScope scope{4 << 20};
    JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, "");
    rde::vector<u64> unassigned;
    const u64 connected[] = {DeviceClassKey(InputDeviceClass::Gamepad), DeviceClassKey(InputDeviceClass::Mouse)};
    // Must exist before the configuration is constructed, as the message about the unknown field
    // is logged during loading.
    test::LogCapture log;
    UserInputConfig* config = scope.Get().New<UserInputConfig>(scope, 4, *database, connected, unassigned);
    std::error_code error;
    // Removed as soon as it is loaded so that later tests do not start from it. The error_code
    // overload does not throw if the removal fails.
    std::filesystem::remove(file, error);

    // The file binds accel and nitro, but one mapping is left for each player. An item whose field
    // does not exist is dropped with a log line and the rest of the file still applies. Each
    // player loads the file, which makes four lines.
    for (u32 p = 0; p < 4; ++p) {
        const InputContext& vehicle = config->GetPlayer(p).contexts[UserInputRecord::kVehicle];
        ASSERT_EQ(vehicle.Mappings(InputDeviceClass::Gamepad).Size(), 1u) << p;
        EXPECT_STREQ(vehicle.Mappings(InputDeviceClass::Gamepad)[0].field.key, "accel");
    }
    EXPECT_EQ(log.Count("Config item Vehicle/nitro doesn't exist in this game"), 4);
    // The mouse is in no player's configuration.
    ASSERT_EQ(unassigned.size(), 1u);
    EXPECT_EQ(unassigned[0], DeviceClassKey(InputDeviceClass::Mouse));
}

TEST_F(DecodeTest, TheControlsEditorReadsAndAppliesAPlayersConfiguration) {
    Apply(1, {KeyItem("Vehicle", "boost", 'B')});
    // The callbacks carry their own user pointer, which has to be passed back on each call.
    // getConfig fills a separate editable list, and the player changes only when applyConfig is
    // called with it.
    const ControlsConfigEditor::PlayerCallbacks callbacks = ControlsEditorCallbacks(*m_config);
    EditableControlsConfig edited;
    callbacks.getConfig(callbacks.user, 1, edited);
    ASSERT_EQ(edited.items.size(), 1u);
    EXPECT_STREQ(edited.items[0].name, "boost");
    edited.items[0].mapping.keyAction.key = 'N';
    edited.forceFeedback.power = 0.5f;
    callbacks.applyConfig(callbacks.user, 1, edited);
    m_basic->keys['N'] = 1;
    Enable(1, 1, 1, 1);
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
    EXPECT_EQ(m_config->GetPlayer(1).editable.forceFeedback.power, 0.5f);
    // Only player 0 reads the keyboard; the editor's live record is the last decode's.
    EXPECT_EQ(m_inputs.users[1].vehicle.boost.presses, 0);
    // The address is compared: the editor gets the player's kept record itself and not a copy.
    // Context names match whatever their case, while an unknown name or a player past the last
    // gives null.
    EXPECT_EQ(ControlsEditorLiveRecord(m_config, 1, "VEHICLE"), &m_config->GetPlayer(1).lastInputs.vehicle.header);
    EXPECT_EQ(ControlsEditorLiveRecord(m_config, 1, "Garage"), nullptr);
    EXPECT_EQ(ControlsEditorLiveRecord(m_config, 4, "Vehicle"), nullptr);
    // The task hands the editor the frame's inputs.
    EXPECT_EQ(FrameInputsLiveRecord(&m_inputs, 1, "VEHICLE"), &m_inputs.users[1].vehicle.header);
    EXPECT_EQ(FrameInputsLiveRecord(&m_inputs, 3, "InGameUpgrade"), &m_inputs.users[3].inGameUpgrade.header);
    EXPECT_EQ(FrameInputsLiveRecord(&m_inputs, 0, "Developer"), nullptr);
    EXPECT_EQ(FrameInputsLiveRecord(&m_inputs, 4, "dev"), nullptr);
    // The player index is signed here, so a negative one has to be refused as well as one past the
    // end.
    EXPECT_EQ(FrameInputsLiveRecord(&m_inputs, -1, "dev"), nullptr);
}

// Every player maps the same keyboard, mouse and pad inputs; only player 0
// reads the keyboard and mouse, and player p reads pad p alone.
TEST_F(DecodeTest, ScriptedPadsReachOnlyTheirPlayer) {
    ControlsConfig::Item mouseButton{"Vehicle", "fusion", InputMapping()};
    mouseButton.mapping.device = InputDeviceClass::Mouse;
    mouseButton.mapping.mouse.index = 0;
    // The four configurations are identical, so a difference between players comes from which
    // devices each one reads.
    for (u32 p = 0; p < 4; ++p)
        Apply(p, {TriggerItem("Vehicle", "accel"), KeyItem("Vehicle", "boost", 'K'), mouseButton});
    // Pad 0 is half pulled (0 gives 0.5) and pad 1 fully (1 gives 1). Pads 2 and 3 stay at -1 from
    // the fixture and give 0.
    m_pads[0].rightTrigger = 0.0f;
    m_pads[1].rightTrigger = 1.0f;
    m_basic->keys['K'] = 1;
    m_basic->buttons[0] = 1;
    for (u32 p = 0; p < 4; ++p) Enable(p, 0, 0, 1);

    const u32 keyboard = 1u << InputDeviceClass::Keyboard, mouse = 1u << InputDeviceClass::Mouse,
              pad = 1u << InputDeviceClass::Gamepad;
    const struct {
        u8 flags;
        float accel[4];
        u8 boost0, fusion0;
        u32 flags0, flags1;
    } cases[] = {
        {0, {0.5f, 1.0f, 0.0f, 0.0f}, 1, 1, keyboard | mouse | pad, pad},
        // The developer tools show: no mouse, keyboard and pads as before.
        {kDecodeNoMouse, {0.5f, 1.0f, 0.0f, 0.0f}, 1, 0, keyboard | pad, pad},
    };
    // Only the flags differ between the two cases; the device state is not set up again. A device
    // left out of the decode also loses its bit in the player's flags.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flags));
        m_inputs.Update(nullptr, View(), *m_feedback, *m_config, nullptr, c.flags);
        for (u32 p = 0; p < 4; ++p) EXPECT_EQ(m_inputs.users[p].vehicle.accel.value, c.accel[p]) << p;
        EXPECT_EQ(m_inputs.users[0].vehicle.boost.presses, c.boost0);
        EXPECT_EQ(m_inputs.users[0].vehicle.fusion.presses, c.fusion0);
        EXPECT_EQ(m_inputs.users[0].flags, c.flags0);
        EXPECT_EQ(m_inputs.users[1].flags, c.flags1);
        // The key and the mouse button are mapped for these players too, so zero presses mean the
        // devices were not read for them.
        for (u32 p = 1; p < 4; ++p) {
            EXPECT_EQ(m_inputs.users[p].vehicle.boost.presses, 0) << p;
            EXPECT_EQ(m_inputs.users[p].vehicle.fusion.presses, 0) << p;
        }
    }
}

// While the editor captures: every context of every player whatever the
// enables, the inputs left for the editor, then the game's contexts reset.
TEST_F(DecodeTest, CaptureDecodesEverythingConsumesNothingThenResets) {
    for (u32 p = 0; p < 4; ++p)
        Apply(p, {TriggerItem("Vehicle", "accel"), KeyItem("Menu", "ok", Key::Enter), KeyItem("Dev", "fast", 'F')});
    for (GamepadState& pad : m_pads) pad.rightTrigger = 1.0f;
    m_basic->keys[Key::Enter] = 1;
    m_basic->keyPresses[Key::Enter] = 1;
    m_basic->keys['F'] = 1;
    // A full copy of the raw input, compared byte by byte after the decode: a press taken out of
    // the buffer would show as a difference.
    const BufferedInput before = *m_basic;

    // No test step has set an enable byte, so these contexts decode only because of
    // kDecodeAllContexts.
    m_inputs.Update(nullptr, View(), *m_feedback, *m_config, nullptr, kDecodeAllContexts | kDecodeNoConsume);
    for (u32 p = 0; p < 4; ++p) EXPECT_EQ(m_inputs.users[p].vehicle.accel.value, 1.0f) << p;
    EXPECT_EQ(m_inputs.users[0].menu.ok.presses, 1);
    EXPECT_EQ(m_inputs.users[0].dev.fast.presses, 1);
    EXPECT_EQ(memcmp(m_basic.get(), &before, sizeof before), 0) << "nothing consumed";

    // Clears the vehicle, the menus and the device flags of each player and keeps the dev record,
    // so a dev press decoded before the reset can still be read after it.
    m_inputs.ResetAll();
    for (u32 p = 0; p < 4; ++p) {
        EXPECT_EQ(m_inputs.users[p].vehicle.accel.value, 0.0f) << p;
        EXPECT_EQ(m_inputs.users[p].flags, 0u) << p;
    }
    EXPECT_EQ(m_inputs.users[0].menu.ok.presses, 0);
    EXPECT_EQ(m_inputs.users[0].dev.fast.presses, 1) << "the developer context stays";

    // Clear-all wins over decode-all.
    m_inputs.Update(nullptr, View(), *m_feedback, *m_config, nullptr, kDecodeAllContexts | kDecodeClearAll);
    // Unlike ResetAll, kDecodeClearAll also clears the dev context, which still held 1 from the
    // capture.
    EXPECT_EQ(m_inputs.users[0].dev.fast.presses, 0);
    EXPECT_EQ(m_inputs.users[1].vehicle.accel.value, 0.0f);
}

TEST_F(DecodeTest, QuitAndEscapeFromTheKeyboard) {
    Apply(0, {KeyItem("Vehicle", "toMenu", Key::Escape)});
    Enable(0, 1, 1, 1);
    // The function keys have consecutive codes: F1 + 0 is F1 and F1 + 3 is F4.
    const int f4 = Key::F1 + 3;
    // Quitting needs an Alt key held and F4 newly pressed in the same frame. Row 1 has the press
    // without Alt, row 2 has Alt with F4 only held, row 3 has both. The order of the rows matters,
    // because m_inputs carries quitRequested from one frame to the next.
    const struct {
        int alt;  // 0: none
        bool f4Pressed, escPressed;
        u8 quit, escape;
    } frames[] = {
        {0, true, false, 0, 0},
        {Key::RightAlt, false, false, 0, 0},  // F4 held from before: not pressed now
        {Key::LeftAlt, true, true, 1, 1},
        {0, false, false, 1, 0},  // quit stays set
    };
    for (const auto& f : frames) {
        *m_basic = BufferedInput{};
        if (f.alt) m_basic->keys[f.alt] = 1;
        // F4 is held in all four frames; only keyPresses tells a new press from a held key.
        m_basic->keys[f4] = 1;
        m_basic->keyPresses[f4] = f.f4Pressed ? 1 : 0;
        m_basic->keys[Key::Escape] = f.escPressed ? 1 : 0;
        m_basic->keyPresses[Key::Escape] = f.escPressed ? 1 : 0;
        m_inputs.Update(nullptr, View(), *m_feedback, *m_config, nullptr, 0);
        // quitRequested is latched and stays 1 once set, while escapePressed is worked out anew
        // and falls back to 0 in the last frame.
        EXPECT_EQ(m_inputs.quitRequested, f.quit);
        EXPECT_EQ(m_inputs.escapePressed, f.escape);
        // The same Escape press sets escapePressed and reaches the mapped toMenu field: noting it
        // does not take it from the mapping.
        EXPECT_EQ(m_inputs.users[0].vehicle.toMenu.presses, f.escPressed ? 1 : 0);
    }
}

// Device changes are only noted; the input task applies them under the lock
// of the basic inputs.
TEST_F(DecodeTest, DeviceChangesWaitForTheInputTask) {
    const u64 pads[] = {DeviceClassKey(InputDeviceClass::Gamepad)};
    // Returns whether a change was waiting, so it is false before one has been noted.
    EXPECT_FALSE(m_config->ApplyDeviceChange());
    m_config->SelectForDevices(pads);
    EXPECT_EQ(m_config->ConnectedDevices().Size(), 3u) << "the fixture's, until the input task runs";
    const u64 keyboard[] = {DeviceClassKey(InputDeviceClass::Keyboard), DeviceClassKey(InputDeviceClass::Mouse)};
    m_config->SelectForDevices(keyboard);  // the last change wins
    // The two notes count as one pending change: the second list replaced the first, and applying
    // it leaves two devices and no pad.
    EXPECT_TRUE(m_config->ApplyDeviceChange());
    ASSERT_EQ(m_config->ConnectedDevices().Size(), 2u);
    EXPECT_EQ(m_config->ConnectedDevices()[1], DeviceClassKey(InputDeviceClass::Mouse));
    // Applying used up the pending change, so a second call has nothing to do.
    EXPECT_FALSE(m_config->ApplyDeviceChange());
}

// 55 joysticks in the saved controls: the players collect the first 50
// ids; a connected joystick past them is reported unassigned.
TEST(UserInputConfigTest, UsedDevicesStopAtFifty) {
    const std::string file = test::UserFolder() + "userControls.json";
    std::string json = R"({"version": 1, "configName": "Many", "joysticks": [)";
    // Writes one joystick entry with a single binding per pass. The comma goes before each entry
    // but the first, which keeps the JSON valid.
    for (u32 i = 0; i < 55; ++i) {
        if (i) json += ",";
        json += R"({"vid": )" + std::to_string(0x100 + i) + R"(, "pid": 1, "Vehicle": [{"action": "boost", "button": 0}]})";
    }
    json += "]}";
    ASSERT_TRUE(test::WriteFile(file.c_str(), json.c_str()));
    // A joystick's id has the vendor number in the upper 32 bits and the product number in the
    // lower: number 0 is 0x100 << 32 | 1. The shift binds tighter than the or.
    const auto joystick = [](u32 i) { return u64(0x100 + i) << 32 | 1; };
    test::HeapScope scope{8 << 20};
    JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, "");
    rde::vector<u64> unassigned;
    unassigned.push_back(joystick(54));  // already listed: not added again
    // Chosen around the limit: 0 and 49 are the first and last of the fifty collected ids, 50 is
    // the first one past them and 54 the last in the file.
    const u64 connected[] = {joystick(0), joystick(49), joystick(50), joystick(54),
                             DeviceClassKey(InputDeviceClass::Keyboard)};
    UserInputConfig* config = scope.Get().New<UserInputConfig>(scope, 4, *database, connected, unassigned);
    std::error_code error;
    std::filesystem::remove(file, error);
    // The file names only the vehicle: the menus keep their defaults.
    u32 builtInMenu = 0;
    for (const ControlsConfig::Item& item : GetBuiltInControlsConfig().items)
        builtInMenu += strcmp(item.context, "Menu") == 0;
    // The limit applies to the collected ids only. The player still holds all 55 joystick bindings
    // next to the menu defaults.
    ASSERT_EQ(config->GetPlayer(3).config.items.Size(), 55u + builtInMenu);
    // Joystick 54 was in the list beforehand and is not repeated, then 50 and the keyboard are
    // added in the order of the connected list. The keyboard is reported although the menu
    // defaults use it, since the joysticks have filled all fifty places.
    ASSERT_EQ(unassigned.size(), 3u);
    EXPECT_EQ(unassigned[0], joystick(54));
    EXPECT_EQ(unassigned[1], joystick(50));
    EXPECT_EQ(unassigned[2], DeviceClassKey(InputDeviceClass::Keyboard));
}

// Without a controls file a player has the defaults: the keys the README
// lists drive the menus and the car, and the race's accept prompt takes
// Enter (the menu's OK) or the accelerator.
TEST_F(DecodeTest, WithoutAFileTheDefaultKeysDriveMenusAndCar) {
    EXPECT_STREQ(GetBuiltInControlsConfig().name, "idiot");
    // The menu and the vehicle are enabled together, so one key can drive both: Up gives accel in
    // the vehicle and up in the menus, and neither context takes it from the other.
    Enable(0, 1, 1, 1);
    using Slot = InputSlot& (*)(UserInputRecord&);
// The unary plus turns the captureless lambda into a plain function pointer, which the table's
// Slot type holds. The explicit reference return hands back the slot in the record and not a copy.
#define tqSLOT(path) +[](UserInputRecord& u) -> InputSlot& { return u.path; }
    // A value other than 0 marks a range and is compared with the slot's value; 0 marks an action
    // and its press count is checked. Left and Right share the steer slot with opposite signs, -1
    // and 1.
    const struct {
        s32 key;
        Slot slot;
        float value;  // ranges; 0: an action's one press
    } keys[] = {
        {Key::Up, tqSLOT(vehicle.accel), 1.0f},     {'W', tqSLOT(vehicle.accel), 1.0f},
        {Key::Down, tqSLOT(vehicle.brake), 1.0f},   {'S', tqSLOT(vehicle.brake), 1.0f},
        {Key::Right, tqSLOT(vehicle.steer), 1.0f},  {Key::Left, tqSLOT(vehicle.steer), -1.0f},
        {'D', tqSLOT(vehicle.steer), 1.0f},         {'A', tqSLOT(vehicle.steer), -1.0f},
        {Key::Space, tqSLOT(vehicle.hbrake), 1.0f}, {Key::LeftShift, tqSLOT(vehicle.boost), 0},
        {'F', tqSLOT(vehicle.fusion), 0},           {'G', tqSLOT(vehicle.airMode), 0},
        {'1', tqSLOT(vehicle.upgrade1), 0},         {'4', tqSLOT(vehicle.upgrade4), 0},
        {'R', tqSLOT(vehicle.reset), 0},            {'V', tqSLOT(vehicle.toggleCamera), 0},
        {Key::Escape, tqSLOT(vehicle.toMenu), 0},   {Key::Enter, tqSLOT(menu.ok), 0},
        {Key::NumpadEnter, tqSLOT(menu.ok), 0},     {Key::Escape, tqSLOT(menu.cancel), 0},
        {Key::Up, tqSLOT(menu.up), 0},              {Key::Right, tqSLOT(menu.right), 0},
        {'C', tqSLOT(menu.customise), 0},
    };
#undef tqSLOT
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        *m_basic = BufferedInput{};
        // Both arrays are set because a new press is a key that is down and was pressed this
        // frame. The reset just before keeps the previous row's key out of this one.
        m_basic->keys[k.key] = 1;
        m_basic->keyPresses[k.key] = 1;
        DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
        const InputSlot& slot = k.slot(m_inputs.users[0]);
        if (k.value != 0.0f)
            EXPECT_EQ(slot.value, k.value);
        else
            EXPECT_EQ(slot.presses, 1);
    }
}

// The standard gamepad, from the sample content's controller file:
// triggers for throttle and brake, the left stick steering past its dead
// zone, A and B for the menus.
TEST_F(DecodeTest, WithoutAFileTheGamepadDrivesToo) {
    Enable(1, 0, 1, 1);
    m_pads[1].rightTrigger = 1.0f;
    // Halfway along the trigger's -1 to 1 travel, which gives a brake of 0.5.
    m_pads[1].leftTrigger = 0.0f;
    m_pads[1].leftStickX = -1.0f;
    // Two buttons at once, each also marked as newly pressed. One drives the menu's ok and the
    // other its cancel in the same decode.
    m_pads[1].buttons = m_pads[1].pressed = 0x1000 | 0x2000;
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
    const UserInputRecord& u = m_inputs.users[1];
    EXPECT_EQ(u.vehicle.accel.value, 1.0f);
    EXPECT_EQ(u.vehicle.brake.value, 0.5f);
    EXPECT_EQ(u.vehicle.steer.value, -1.0f);
    EXPECT_EQ(u.menu.ok.presses, 1);
    EXPECT_EQ(u.menu.cancel.presses, 1);
    // A fresh state has both triggers at 0, which would read as half pulled, so they go back to
    // their rest position of -1.
    m_pads[1] = GamepadState{};
    m_pads[1].leftTrigger = m_pads[1].rightTrigger = -1.0f;
    // Also shows that the slot is rewritten on each decode: the earlier steer of -1 does not
    // remain when the stick is inside the dead zone.
    m_pads[1].leftStickX = 0.1f;  // inside the dead zone
    DecodeUserInputs(m_inputs, *m_config, View(), *m_feedback, 0);
    EXPECT_EQ(m_inputs.users[1].vehicle.steer.value, 0.0f);
}

// A file that names one context replaces only that context's defaults.
TEST(UserInputConfigTest, AFileOverridesOnlyTheContextsItNames) {
    const std::string file = test::UserFolder() + "userControls.json";
    ASSERT_TRUE(test::WriteFile(file.c_str(), R"({"version": 1, "configName": "Mine",
        "keyboard": {"Menu": [{"action": "ok", "key": "Space"}]}})"));
    test::HeapScope scope{4 << 20};
    JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, "");
    rde::vector<u64> unassigned;
    const u64 keyboard[] = {DeviceClassKey(InputDeviceClass::Keyboard)};
    // Only the keyboard is connected. The built-in list holds keyboard items alone, so all of its
    // vehicle items are expected to survive.
    UserInputConfig* config = scope.Get().New<UserInputConfig>(scope, 1, *database, keyboard, unassigned);
    std::error_code error;
    std::filesystem::remove(file, error);
    const UserInputConfig::Player& player = config->GetPlayer(0);
    u32 menuItems = 0, vehicleItems = 0, builtInVehicle = 0;
    for (const ControlsConfig::Item& item : player.config.items) {
        menuItems += strcmp(item.context, "Menu") == 0;
        vehicleItems += strcmp(item.context, "Vehicle") == 0;
    }
    for (const ControlsConfig::Item& item : GetBuiltInControlsConfig().items)
        builtInVehicle += strcmp(item.context, "Vehicle") == 0;
    // The file's one binding stands in for the whole default menu list. Defaults for other menu
    // fields are not kept beside it.
    EXPECT_EQ(menuItems, 1u);
    EXPECT_EQ(vehicleItems, builtInVehicle);
}

// The user's file needs a version: one without (or from version 0) is
// ignored with the older-version line and the defaults drive the menus, so a
// Menu-only file cannot take the arrows and Escape away.
TEST(UserInputConfigTest, AUsersFileWithoutAVersionIsIgnored) {
    const std::string file = test::UserFolder() + "userControls.json";
    // The tail of a JSON object without its opening brace. Each case puts the start in front of
    // it, with or without a version.
    const char* menuOnly = R"("keyboard": {"Menu": [{"action": "ok", "key": "Space"}]}})";
    // A version only counts as a number above 0: missing, 0 and the string "1" are all treated as
    // too old, and the number 1 loads.
    const struct {
        std::string json;
        bool loads;
    } cases[] = {
        {std::string("{") + menuOnly, false},
        {std::string(R"({"version": 0, )") + menuOnly, false},
        {std::string(R"({"version": "1", )") + menuOnly, false},
        {std::string(R"({"version": 1, )") + menuOnly, true},
    };
    const u64 keyboard[] = {DeviceClassKey(InputDeviceClass::Keyboard)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Written again for each case, because the file is removed once the configuration has read
        // it.
        ASSERT_TRUE(test::WriteFile(file.c_str(), c.json));
        test::HeapScope scope{4 << 20};
        JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, "");
        rde::vector<u64> unassigned;
        test::LogCapture log;
        UserInputConfig* config = scope.Get().New<UserInputConfig>(scope, 1, *database, keyboard, unassigned);
        std::error_code error;
        std::filesystem::remove(file, error);
        // Each of the four players loads the file.
        EXPECT_EQ(log.Count("userControls.json is from an older version. Ignoring..."), c.loads ? 0 : 4);
        // Four log lines appear although the constructor is given 1 here. hasUserFile records
        // whether the file was accepted, not whether it was found.
        EXPECT_EQ(config->GetPlayer(0).hasUserFile, c.loads);

        auto basic = std::make_unique<BufferedInput>();
        auto feedback = std::make_unique<ControllerFeedback>();
        feedback->flags[0] = 1u << 8;  // the menus
        InputDeviceView view;
        view.basic = basic.get();
        UserInputs inputs(1u);
        // Escape and Down are default menu keys and Space is bound only by the file, so exactly
        // one of the two sets works in each case.
        for (const s32 key : {s32(Key::Escape), s32(Key::Down), s32(Key::Space)}) {
            *basic = BufferedInput{};
            basic->keys[key] = 1;
            basic->keyPresses[key] = 1;
            DecodeUserInputs(inputs, *config, view, *feedback, 0);
            const MenuUserInput& menu = inputs.users[0].menu;
            const bool byDefault = key != s32(Key::Space);
            // Each pass presses one key, so the sum is 1 if either default works. With an ignored
            // file Escape gives cancel 1 and Down gives down 1. With a loaded file both give 0,
            // since its single binding replaced the whole menu context.
            EXPECT_EQ(menu.cancel.presses + menu.down.presses, byDefault && !c.loads ? 1 : 0) << key;
            EXPECT_EQ(menu.ok.presses, key == s32(Key::Space) && c.loads ? 1 : 0) << key;
        }
    }
}

// The built-in keys are a choice of the list like any controller file:
// taken for a connected keyboard, left out without one.
TEST(UserInputConfigTest, TheChoiceListBindsOnlyConnectedDevices) {
    const u64 keyboard = DeviceClassKey(InputDeviceClass::Keyboard);
    const u64 pad = DeviceClassKey(InputDeviceClass::Gamepad);
    // Each row gives the connected devices and whether keyboard and gamepad bindings are then
    // expected. The last row adds a mouse, which gets no binding of its own.
    const struct {
        std::vector<u64> connected;
        bool keys, pads;
    } cases[] = {
        {{}, false, false},
        {{keyboard}, true, false},
        {{pad}, false, true},
        {{DeviceClassKey(InputDeviceClass::Mouse), pad, keyboard}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connected.size());
        test::HeapScope scope{4 << 20};
        JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, TAVIK_SAMPLE_SOURCE "/");
        rde::vector<u64> unassigned;
        const ArrayView<const u64> connected(c.connected.data(), u32(c.connected.size()));
        UserInputConfig* config = scope.Get().New<UserInputConfig>(scope, 1, *database, connected, unassigned);
        // The three counters split the player's items by device, and others catches a binding for
        // a device outside the two expected ones.
        u32 keys = 0, pads = 0, others = 0;
        for (const ControlsConfig::Item& item : config->GetPlayer(0).config.items) {
            keys += item.mapping.device == InputDeviceClass::Keyboard;
            pads += item.mapping.device == InputDeviceClass::Gamepad;
            others += item.mapping.device != InputDeviceClass::Keyboard && item.mapping.device != InputDeviceClass::Gamepad;
        }
        // All or nothing: each built-in item is a keyboard item, so a connected keyboard brings
        // the full list and without one none of it remains.
        EXPECT_EQ(keys, c.keys ? GetBuiltInControlsConfig().items.Size() : 0u);
        EXPECT_EQ(pads > 0, c.pads);
        EXPECT_EQ(others, 0u);
    }
}

// A pad plugged in later is bound by its controller file beside the keys,
// under a user's file that keeps the contexts it names; unplugged, it takes
// its bindings along.
TEST(UserInputConfigTest, APadPluggedInLaterJoinsTheKeysAndTheUsersFile) {
    const u64 keys[] = {DeviceClassKey(InputDeviceClass::Keyboard), DeviceClassKey(InputDeviceClass::Mouse)};
    const u64 keysAndPad[] = {keys[0], keys[1], DeviceClassKey(InputDeviceClass::Gamepad)};
    // Counts from the player's current items on each call, so it can be repeated after each device
    // change.
    const auto count = [](const UserInputConfig::Player& p, const char* context, s32 device) {
        u32 n = 0;
        for (const ControlsConfig::Item& item : p.config.items)
            n += strcmp(item.context, context) == 0 && item.mapping.device == device;
        return n;
    };
    const std::string file = test::UserFolder() + "userControls.json";
    // The second pass repeats the steps with a user file that names only the menus. The
    // expectations compare against userFile, so they must turn out the opposite way in the two
    // passes.
    for (const bool userFile : {false, true}) {
        SCOPED_TRACE(userFile);
        if (userFile) {
            ASSERT_TRUE(test::WriteFile(file.c_str(), R"({"version": 1, "configName": "Mine",
                "keyboard": {"Menu": [{"action": "ok", "key": "Space"}]}})"));
        }
        test::HeapScope scope{4 << 20};
        JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, TAVIK_SAMPLE_SOURCE "/");
        rde::vector<u64> unassigned;
        UserInputConfig* config = scope.Get().New<UserInputConfig>(scope, 1, *database, keys, unassigned);
        std::error_code error;
        std::filesystem::remove(file, error);
        // The list of choices holds the gamepad's file although no gamepad is connected yet.
        // Connection decides only which choices a player's bindings are taken from.
        ASSERT_EQ(config->Configs().Size(), 2u) << "the built-in keys and the gamepad's controller file";
        // The same data pointer: the list's first entry shares the built-in items and does not
        // copy them.
        EXPECT_EQ(config->Configs()[0].items.Data(), GetBuiltInControlsConfig().items.Data());
        // Every binding of the file loads and names a registered field.
        EXPECT_EQ(config->Configs()[1].items.Size(), 26u);
        ControlContextIndex index(ControlContextRegistry::Get().Entries());
        for (const ControlsConfig::Item& item : config->Configs()[1].items)
            EXPECT_NE(index.FindField(item.context, item.name), nullptr) << item.context << "/" << item.name;
        // The reference is read again after each ApplyDeviceChange, which rebuilds the player's
        // bindings in place.
        const UserInputConfig::Player& player = config->GetPlayer(0);
        const u32 keyVehicle = count(player, "Vehicle", InputDeviceClass::Keyboard);
        const u32 keyMenu = count(player, "Menu", InputDeviceClass::Keyboard);
        EXPECT_GT(keyVehicle, 0u);
        // Exactly one menu key is left if the user's file replaced the menu defaults, and more or
        // fewer if it did not.
        EXPECT_EQ(keyMenu == 1, userFile);
        EXPECT_EQ(count(player, "Vehicle", InputDeviceClass::Gamepad), 0u);

        // SelectForDevices only notes the new list. The bindings change in ApplyDeviceChange,
        // which must follow it. The user's file is already deleted by now, so the menu choice it
        // made has to survive the change without reading the file again.
        config->SelectForDevices(keysAndPad);
        ASSERT_TRUE(config->ApplyDeviceChange());
        EXPECT_EQ(count(player, "Vehicle", InputDeviceClass::Keyboard), keyVehicle);
        EXPECT_EQ(count(player, "Menu", InputDeviceClass::Keyboard), keyMenu);
        EXPECT_GT(count(player, "Vehicle", InputDeviceClass::Gamepad), 0u);
        // The user's file names the menus: the pad gets none there.
        EXPECT_EQ(count(player, "Menu", InputDeviceClass::Gamepad) == 0, userFile);

        // Back to the first device list: the pad's vehicle bindings disappear and the number of
        // vehicle keys is the same as before it was plugged in.
        config->SelectForDevices(keys);
        ASSERT_TRUE(config->ApplyDeviceChange());
        EXPECT_EQ(count(player, "Vehicle", InputDeviceClass::Gamepad), 0u);
        EXPECT_EQ(count(player, "Vehicle", InputDeviceClass::Keyboard), keyVehicle);
    }
}

TEST(BuiltInControls, EveryDefaultBindingNamesARegisteredField) {
    const ControlsConfig& builtIn = GetBuiltInControlsConfig();
    // Both calls return the same object, so a caller may compare its address or keep pointers to
    // its items.
    EXPECT_EQ(&builtIn, &GetBuiltInControlsConfig());
    // An empty list would let the loop below pass without checking a single binding.
    ASSERT_FALSE(builtIn.items.Empty());
    ControlContextIndex index(ControlContextRegistry::Get().Entries());
    for (const ControlsConfig::Item& item : builtIn.items)
        EXPECT_NE(index.FindField(item.context, item.name), nullptr) << item.context << "/" << item.name;
}

}  // namespace
}  // namespace tavik

// The controls editor's operations on an editable configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavik/input/controls_config_editing.h"
#include "input/controls_item.h"
#include "tavik/input/input_context.h"
#include "tavik/input/input_field.h"

namespace tavik {
namespace {

// The second string of each entry is the key that items and lookups use, the first is the label.
// The offsets are all 0 because these tests never read a live record.
const InputField kVehicle[] = {
    {"Accelerator", "accel", InputField::kRange, 0, InputField::kUnipolar, 1.0f, 0},
    {"Steer / Yaw", "steer", InputField::kRange, 0, InputField::kBipolar, 1.0f, 0},
};
const InputField kDev[] = {{"Free-Camera Fast", "fast", InputField::kAction, 0, InputField::kHeld, 0.0f, 0}};
const InputField kMenu[] = {
    {"OK", "ok", InputField::kAction, 0, InputField::kPressed, 0.0f, 0},
    {"Left", "left", InputField::kAction, 0, InputField::kPressed, 0.0f, 0},
};
// Named objects rather than temporaries, because each context entry stores the address of its
// view.
const ArrayView<const InputField> kVehicleFields{kVehicle, 2}, kDevFields{kDev, 1}, kMenuFields{kMenu, 2};
const ControlContextInfo kContexts[] = {
    {"Vehicle", "Vehicle", &kVehicleFields},
    {"Dev", "Developer", &kDevFields},
    {"Menu", "Menu", &kMenuFields},
    {"dev", "Second", &kDevFields},  // a later entry of a known key is ignored
};
const ArrayView<const ControlContextInfo> kRegistry{kContexts, 4};

using test::MakeControlsItem;

// Turns each item into context/name/class in list order, with the spelling kept as added. The
// class numbers seen below are 0 unbound, 1 keyboard, 3 gamepad, 4 joystick and 5 VR hands. The
// joystick key is not part of a row, so tests that care about it check it separately.
std::vector<std::string> Rows(const EditableControlsConfig& config) {
    std::vector<std::string> rows;
    for (const auto& item : config.items)
        rows.push_back(std::string(item.context) + "/" + item.name + "/" + std::to_string(item.mapping.device));
    return rows;
}

TEST(ControlContextIndex, LabelsAndFieldsAreFoundWhateverTheCase) {
    ControlContextIndex index(kRegistry);
    EXPECT_STREQ(index.GetContextLabel("Dev"), "Developer");
    EXPECT_STREQ(index.GetContextLabel("dev"), "Developer");
    // A context that is not registered comes back as its own label, so a caller still has text to
    // show.
    EXPECT_STREQ(index.GetContextLabel("Garage"), "Garage");
    EXPECT_EQ(index.FindField("VEHICLE", "Accel"), &kVehicle[0]);
    // The key accel exists, but under Vehicle; the search must stay within the named context.
    EXPECT_EQ(index.FindField("Menu", "accel"), nullptr);
    EXPECT_EQ(index.FindField(nullptr, "accel"), nullptr);
}

TEST(EditableControlsConfigEditing, SortingByFieldPutsClassesInOrderWithinAField) {
    EditableControlsConfig config;
    const ControlsConfig::Item items[] = {
        MakeControlsItem("Menu", "ok", InputDeviceClass::Gamepad),  MakeControlsItem("Menu", "ok", InputDeviceClass::Keyboard),
        MakeControlsItem("dev", "fast", InputDeviceClass::Gamepad), MakeControlsItem("Menu", "OK", InputDeviceClass::Joystick, 7),
        MakeControlsItem("Menu", "ok", InputDeviceClass::Joystick, 3), MakeControlsItem("Dev", "fast", InputDeviceClass::Keyboard),
    };
    config.AddItems({items, 6});
    // False sorts by context and field, true sorts by device first.
    config.SortItems(false);
    // Dev before Menu; within a field keyboard, gamepad, then joysticks by key.
    EXPECT_EQ(Rows(config), (std::vector<std::string>{"Dev/fast/1", "dev/fast/3", "Menu/ok/1", "Menu/ok/3",
                                                      "Menu/ok/4", "Menu/OK/4"}));
    // Rows 4 and 5 are both joysticks on one field, and key 3 goes before key 7 although it was
    // added later. That ok and OK are spelt differently must not split the field.
    EXPECT_EQ(config.items[4].mapping.joystick.vidPid, 3u);
}

TEST(EditableControlsConfigEditing, SortingByDeviceKeepsOneJoysticksItemsInTheirOrder) {
    EditableControlsConfig config;
    const ControlsConfig::Item items[] = {
        MakeControlsItem("Vehicle", "steer", InputDeviceClass::Joystick, 5), MakeControlsItem("Menu", "ok", InputDeviceClass::Keyboard),
        MakeControlsItem("Dev", "fast", InputDeviceClass::Joystick, 5),      MakeControlsItem("Menu", "left", InputDeviceClass::Joystick, 2),
        MakeControlsItem("Menu", "ok", InputDeviceClass::VrHands, 0, "vive"), MakeControlsItem("Dev", "fast", InputDeviceClass::VrHands, 0, "Oculus"),
        MakeControlsItem("Vehicle", "accel", InputDeviceClass::Joystick, 5), MakeControlsItem("Dev", "fast", InputDeviceClass::Keyboard),
    };
    config.AddItems({items, 8});
    config.SortItems(true);
    // Joystick 2 comes before joystick 5, whose steer, fast and accel stay as they were added
    // instead of being sorted by field. The two keyboard items do get sorted: Dev/fast was added
    // last and still leads.
    EXPECT_EQ(Rows(config), (std::vector<std::string>{"Dev/fast/1", "Menu/ok/1", "Menu/left/4", "Vehicle/steer/4",
                                                      "Dev/fast/4", "Vehicle/accel/4", "Dev/fast/5", "Menu/ok/5"}));
}

TEST(EditableControlsConfigEditing, PruningDropsUnboundAndUnknownItems) {
    ControlContextIndex index(kRegistry);
    EditableControlsConfig config;
    const ControlsConfig::Item items[] = {
        MakeControlsItem("Vehicle", "accel", InputDeviceClass::None),     // unbound, though the field exists
        MakeControlsItem("Vehicle", "accel", InputDeviceClass::Gamepad),
        MakeControlsItem("Vehicle", "cheat", InputDeviceClass::Keyboard),  // no such field
        MakeControlsItem(nullptr, "accel", InputDeviceClass::Keyboard),
        MakeControlsItem("menu", "OK", InputDeviceClass::Keyboard),
    };
    config.AddItems({items, 5});
    config.PruneUnregisteredItems(index);
    // Sorting after the pruning makes the expected rows independent of the order that pruning
    // leaves behind.
    config.SortItems(false);
    EXPECT_EQ(Rows(config), (std::vector<std::string>{"menu/OK/1", "Vehicle/accel/3"}));
}

TEST(EditableControlsConfigEditing, MissingDefaultsAreAddedOnce) {
    const ControlsConfig::Item defaults[] = {
        MakeControlsItem("Vehicle", "accel", InputDeviceClass::Keyboard), MakeControlsItem("Vehicle", "accel", InputDeviceClass::Gamepad),
        MakeControlsItem("Menu", "ok", InputDeviceClass::Keyboard)};
    ControlsConfig builtIn;
    // The configuration holds a view of the array, so defaults must outlive builtIn.
    builtIn.items = {defaults, 3};

    EditableControlsConfig full;
    const ControlsConfig::Item mapped[] = {MakeControlsItem("vehicle", "ACCEL", InputDeviceClass::Joystick, 1),
                                           MakeControlsItem("Menu", "ok", InputDeviceClass::Gamepad)};
    full.AddItems({mapped, 2});
    full.AddMissingDefaultItems(builtIn);
    // A field counts as mapped whatever the device and the spelling: the joystick's ACCEL keeps
    // out both accel defaults, and the gamepad's ok keeps out the keyboard one.
    EXPECT_EQ(full.items.size(), 2u);

    EditableControlsConfig partial;
    partial.AddItems({mapped + 1, 1});
    partial.AddMissingDefaultItems(builtIn);
    // Both accel defaults arrive. Whether a field is missing is judged against the items present
    // before the call; otherwise the first accel added would block the second.
    EXPECT_EQ(Rows(partial), (std::vector<std::string>{"Menu/ok/3", "Vehicle/accel/1", "Vehicle/accel/3"}));
}

TEST(EditableControlsConfigEditing, UnboundSlotsFollowTheChosenDevice) {
    // One context keeps the outcome small: accel is the field in question, and steer has no item
    // in any case.
    const ControlContextInfo vehicleOnly[] = {kContexts[0]};
    ControlsConfigDevice wheel{"ThrustMaster TX", 0x044F00000000B66Eull, InputDeviceClass::Joystick};
    ControlsConfigDevice vive{"Vive", 0, InputDeviceClass::VrHands};
    struct Case {
        const char* what;
        ControlsConfig::Item existing;
        const ControlsConfigDevice* device;
        // True when the existing accel item does not count for the chosen device, so that a
        // placeholder has to be added beside it.
        bool addsAccel;
    } cases[] = {
        {"the same joystick maps it", MakeControlsItem("Vehicle", "accel", InputDeviceClass::Joystick, wheel.key), &wheel, false},
        {"another joystick maps it", MakeControlsItem("Vehicle", "accel", InputDeviceClass::Joystick, 0x044F00000000B66Full),
         &wheel, true},
        {"the keyboard maps it", MakeControlsItem("Vehicle", "accel", InputDeviceClass::Keyboard), &wheel, true},
        {"an unbound slot fits any device", MakeControlsItem("Vehicle", "accel", InputDeviceClass::None), &wheel, false},
        {"the model ignores case", MakeControlsItem("Vehicle", "accel", InputDeviceClass::VrHands, 0, "VIVE"), &vive, false},
        {"no device: any item", MakeControlsItem("vehicle", "Accel", InputDeviceClass::Keyboard), nullptr, false},
    };
    for (const Case& c : cases) {
        EditableControlsConfig config;
        config.AddItems({&c.existing, 1});
        config.AddUnboundItems(c.device, {vehicleOnly, 1});
        std::vector<std::string> expected;
        // The existing item must remain first and unchanged; its row is read back because class
        // and spelling differ between the cases.
        expected.push_back(Rows(config)[0]);
        if (c.addsAccel) expected.push_back("Vehicle/accel/0");
        // Steer is never mapped, so its placeholder comes in every case, after that of accel as in
        // the field table.
        expected.push_back("Vehicle/steer/0");
        EXPECT_EQ(Rows(config), expected) << c.what;
        // The last item is the steer placeholder. It starts as an Action although steer is a range
        // field, and it does not take over the wheel's key.
        const ControlsConfig::Item& last = config.items.back();
        EXPECT_EQ(last.mapping.kind, InputMapping::Action) << c.what;
        EXPECT_EQ(last.mapping.joystick.vidPid, 0u) << c.what;
    }
}

}  // namespace
}  // namespace tavik

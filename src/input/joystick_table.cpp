// The built-in device table of the joystick database.
#include <iterator>

#include "tavik/input/joystick_database.h"

namespace tavik {

namespace {
// Each entry pairs an input number with its label. The entries aren't in number order (9 comes
// before 8, and 5 before 3), so an entry's place in the list isn't its button number. Numbers 0 to
// 12 appear once each. Two rows of kJoysticks use this list, 0xB66E and 0xB65E, so an edit changes
// the labels of both devices.
constexpr UsbInputName kT300Buttons[] = {
    {0, "L Paddle"}, {1, "R Paddle"}, {9, "L2"},       {8, "L2"}, {10, "L3"}, {11, "L3"}, {5, "Cross"},
    {3, "Square"},   {4, "Circle"},   {2, "Triangle"}, {6, "SE"}, {7, "ST"},  {12, "PS"}};
// Number and place agree here, 0 to 11, but other lists break that, so a reader must go by the
// number. The brackets are part of the label's text.
constexpr UsbInputName kHotasXButtons[] = {{0, "Trigger"},
                                           {1, "L1 (Right thumb 1)"},
                                           {2, "R3 (Trigger 2)"},
                                           {3, "L3 (Right thumb 2)"},
                                           {4, "5 (Left thumb 1)"},
                                           {5, "6 (Left thumb 2)"},
                                           {6, "7 (Left thumb 3)"},
                                           {7, "8 (Left thumb 4)"},
                                           {8, "R2 (Left index 1)"},
                                           {9, "L2 (Left index 2)"},
                                           {10, "SE"},
                                           {11, "ST"}};
// Axes 3 and 4 have no entry, so Twist is the fourth entry but axis 5. A gap needs no filler
// entry.
constexpr UsbInputName kHotasXAxes[] = {{0, "Axis X"}, {1, "Axis Y"}, {2, "Throttle"}, {5, "Twist"}, {6, "Rudder"}};
// Numbers 0 to 18 appear once each, with 17 listed before 16. The gears start at 8 here and at 12
// in kG29Buttons, so the two lists can't replace each other although their paddles match.
constexpr UsbInputName kG25Buttons[] = {
    {0, "Red 1"},       {1, "Red 2"},         {2, "Red 3"},         {3, "Red 4"},         {4, "R Paddle"},
    {5, "L Paddle"},    {6, "R Button"},      {7, "L Button"},      {8, "1st / Seq Up"},  {9, "2nd / Seq Down"},
    {10, "3rd"},        {11, "4th"},          {12, "5th"},          {13, "6th"},          {14, "Reverse"},
    {15, "Diamond Up"}, {17, "Diamond Down"}, {16, "Diamond Left"}, {18, "Diamond Right"}};
// Shared by the rows 0xC299 and 0xC29B, whose button lists differ. A change meant for one of those
// devices needs a separate list.
constexpr UsbInputName kG25Axes[] = {{0, "Steering"}, {1, "Accelerator"}, {7, "Clutch"}, {5, "Brake"}};
// Holds only 8 labels; numbers such as 0 to 3 and 8 to 18 have none. The sides alternate by
// number: 7, 20 and 22 are left, 6, 19 and 21 right.
constexpr UsbInputName kG27Buttons[] = {{4, "R Paddle"}, {5, "L Paddle"}, {7, "Left 1"},   {20, "Left 2"},
                                        {22, "Left 3"},  {6, "Right 1"},  {19, "Right 2"}, {21, "Right 3"}};
// Runs from 0 to 24 without gaps: the six forward gears are 12 to 17 and Reverse is 18.
constexpr UsbInputName kG29Buttons[] = {
    {0, "Cross"},    {1, "Square"},     {2, "Circle"},    {3, "Triangle"},    {4, "R Paddle"},
    {5, "L Paddle"}, {6, "R2"},         {7, "L2"},        {8, "Share"},       {9, "Option"},
    {10, "R3"},      {11, "L3"},        {12, "1st"},      {13, "2nd"},        {14, "3rd"},
    {15, "4th"},     {16, "5th"},       {17, "6th"},      {18, "Reverse"},    {19, "plus"},
    {20, "minus"},   {21, "dialRight"}, {22, "dialLeft"}, {23, "Dial Click"}, {24, "PS4"}};
// Differs from kG25Axes in one entry: the clutch is axis 6 here and 7 there, so one list can't
// serve both.
constexpr UsbInputName kG29Axes[] = {{0, "Steering"}, {1, "Accelerator"}, {6, "Clutch"}, {5, "Brake"}};
// Axis 0 is the accelerator on this device, while the wheel lists have Steering there. An axis
// number has a meaning only together with its device's row.
constexpr UsbInputName kPedalsV3Axes[] = {{0, "Accelerator"}, {1, "Brake"}, {2, "Clutch"}};
// Has 27 entries for numbers 0 to 29; 20, 26 and 27 have no label. Gears 1st to 7th are 13 to 19,
// with Reverse just before them at 12, whereas kG29Buttons has Reverse after its gears.
constexpr UsbInputName kV25Buttons[] = {{1, "A"},
                                        {25, "B"},
                                        {21, "X"},
                                        {9, "Y"},
                                        {7, "LT"},
                                        {2, "RT"},
                                        {11, "LB"},
                                        {3, "RB"},
                                        {6, "LSB"},
                                        {0, "RSB"},
                                        {10, "Menu (lines)"},
                                        {8, "View (squares)"},
                                        {4, "R Paddle"},
                                        {5, "L Paddle"},
                                        {22, "Dial Left"},
                                        {23, "Dial Right"},
                                        {24, "XBox"},
                                        {28, "Sequential Up"},
                                        {29, "Sequential Down"},
                                        {12, "Reverse"},
                                        {13, "1st"},
                                        {14, "2nd"},
                                        {15, "3rd"},
                                        {16, "4th"},
                                        {17, "5th"},
                                        {18, "6th"},
                                        {19, "7th"}};
// Names axis 0 only; the pedal labels in kPedalsV3Axes belong to a row with its own product ID,
// 0x183B.
constexpr UsbInputName kV25Axes[] = {{0, "Steering"}};

// Each row holds vendor ID, product ID, device name, button labels and axis labels; the vendor
// comes first although the type's name puts Pid before Vid. A device is identified by both IDs:
// 0xC0F1 occurs under 0x046D and 0x068E. No pair occurs twice, but names do, so a name can't serve
// as a key. An empty {} gives no labels for that kind of input. Rows aren't sorted by ID, so a
// binary search over them would miss entries.
constexpr UsbPidVidName kJoysticks[] = {
    {0x045E, 0x001A, "Microsoft SideWinder Precision Racing Wheel", {}, {}},
    {0x045E, 0x0034, "Microsoft SideWinder Force Feedback Wheel", {}, {}},
    {0x045E, 0x001B, "Microsoft Sidewinder Force Feedback 2", {}, {}},
    {0x045E, 0x0008, "Microsoft SideWinder Precision Pro", {}, {}},
    {0x045E, 0x0768, "Microsoft SiderWinder X4", {}, {}},
    {0x044F, 0xB65D, "ThrustMaster Wheel FFB", {}, {}},
    {0x044F, 0xB66D, "ThrustMaster Wheel FFB", {}, {}},
    {0x044F, 0xB677, "ThrustMaster T150", {}, {}},
    {0x044F, 0xB664, "ThrustMaster TX", {}, {}},
    {0x044F, 0xB669, "ThrustMaster TX", {}, {}},
    {0x044F, 0x0400, "ThrustMaster HOTAS Cougar", {}, {}},
    {0x044F, 0x0402, "ThrustMaster HOTAS Warthog Joystick", {}, {}},
    {0x044F, 0x0404, "ThrustMaster HOTAS Warthog Throttle", {}, {}},
    {0x044F, 0x0F00, "ThrustMaster Steering Wheel for Xbox", {}, {}},
    {0x044F, 0x0F03, "ThrustMaster Steering Wheel for Xbox", {}, {}},
    {0x044F, 0x0F10, "ThrustMaster Modena GT Wheel", {}, {}},
    {0x044F, 0xA01B, "ThrustMaster PK-GP301 Driving Wheel", {}, {}},
    {0x044F, 0xB203, "ThrustMaster 360 Modena Pro Wheel", {}, {}},
    {0x044F, 0xB603, "ThrustMaster force feedback Wheel", {}, {}},
    {0x044F, 0xB605, "ThrustMaster force feedback Racing Wheel", {}, {}},
    {0x044F, 0xB651, "ThrustMaster Ferrari GT Rumble Force Wheel", {}, {}},
    {0x044F, 0xB653, "ThrustMaster RGT Force Feedback Clutch Racing Wheel", {}, {}},
    {0x044F, 0xB654, "ThrustMaster Ferrari GT Force Feedback Wheel", {}, {}},
    {0x044F, 0xB106, "ThrustMaster T.Flight Stick X", {}, {}},
    {0x044F, 0xB10A, "ThrustMaster T.16000M", {}, {}},
    {0x044F, 0xB351, "ThrustMaster F-16 MFD", {}, {}},
    {0x044F, 0xB352, "ThrustMaster F-16 MFD", {}, {}},
    {0x044F, 0xB66E, "ThrustMaster T300RS Racing wheel", kT300Buttons, {}},
    {0x044F, 0xB65E, "ThrustMaster T500RS Racing wheel", kT300Buttons, {}},
    {0x044F, 0xB108, "ThrustMaster T.Flight Hotas X", kHotasXButtons, kHotasXAxes},
    {0x06A3, 0xFF04, "Saitek R440 Force Wheel", {}, {}},
    {0x06A3, 0x0805, "Saitek R440 Force Wheel", {}, {}},
    {0x06A3, 0x0506, "Saitek R220 Digital Wheel", {}, {}},
    {0x06A3, 0x0501, "Saitek R100 Sports Wheel", {}, {}},
    {0x06A3, 0x0460, "Saitek ST290 Pro", {}, {}},
    {0x06A3, 0x0464, "Saitek Cyborg Evo", {}, {}},
    {0x06A3, 0x0006, "Saitek CYBORG 3D", {}, {}},
    {0x06A3, 0x0764, "Saitek Flight Combat Rudder Pedals", {}, {}},
    {0x06A3, 0x0762, "Saitek X52 Pro Flight Controller", {}, {}},
    {0x06A3, 0x075C, "Saitek X52 Pro Flight Controller", {}, {}},
    {0x06A3, 0x0B6A, "Saitek X65F Flight Controller", {}, {}},
    {0x06A3, 0x2541, "Saitek X45", {}, {}},
    {0x06A3, 0x0461, "Saitek AV8R-01", {}, {}},
    {0x06A3, 0x0763, "Saitek Pro Pedals", {}, {}},
    {0x06A3, 0x80C0, "Saitek Pro Gamer Command unit", {}, {}},
    {0x0738, 0x2215, "Saitek Pro Flight X-55 Rhino Stick", {}, {}},
    {0x0738, 0xA215, "Saitek Pro Flight X-55 Rhino Throttle", {}, {}},
    {0x046D, 0xCA8A, "Logitech Precision Vibration Feedback Wheel for Xbox", {}, {}},
    {0x046D, 0xCAA3, "Logitech DriveFX Racing Wheel", {}, {}},
    {0x046D, 0xC294, "Logitech generic wheel", {}, {}},
    {0x046D, 0xC298, "Logitech Driving Force Pro", {}, {}},
    {0x046D, 0xC29A, "Logitech Driving Force GT", {}, {}},
    {0x046D, 0xC261, "Logitech G920PS", {}, {}},
    {0x046D, 0xC262, "Logitech G920X", {}, {}},
    {0x046D, 0xC295, "Logitech Momo Force Steering Wheel", {}, {}},
    {0x046D, 0xCA04, "Logitech Formula Vibration Feedback Wheel", {}, {}},
    {0x046D, 0xC299, "Logitech G25 Racing Wheel", kG25Buttons, kG25Axes},
    {0x046D, 0xC29B, "Logitech G27 Racing Wheel", kG27Buttons, kG25Axes},
    {0x046D, 0xC24F, "Logitech G29 Racing Wheel", kG29Buttons, kG29Axes},
    {0x046D, 0xC215, "Logitech Extreme 3D Pro", {}, {}},
    {0x046D, 0xC287, "Logitech G940 Throttle", {}, {}},
    {0x046D, 0xC2AA, "Logitech G940 Pedals", {}, {}},
    {0x046D, 0xC2A8, "Logitech G940 Joystick", {}, {}},
    {0x046D, 0xC285, "Logitech WingMan Strike Force 3D", {}, {}},
    {0x046D, 0xC286, "Logitech Force 3D Pro", {}, {}},
    {0x046D, 0xC213, "Logitech Freedom 2.4", {}, {}},
    {0x046D, 0xC214, "Logitech Attack 3 Joystick", {}, {}},
    {0x0EB7, 0x1839, "Fanatec ClubSport Pedals", {}, {}},
    {0x0EB7, 0x0197, "Fanatec Porsche Wheel", {}, {}},
    {0x0EB7, 0x183B, "Fanatec ClubSport Pedals V3", {}, kPedalsV3Axes},
    {0x0EB7, 0x0004, "Fanatec ClubSport Wheel Base V2.5", kV25Buttons, kV25Axes},
    {0x046D, 0xC0F1, "CH Pro Throttle", {}, {}},
    {0x068E, 0xC0F1, "CH Pro Throttle", {}, {}},
    {0x068E, 0x00F2, "CH Pro Pedals", {}, {}},
    {0x068E, 0xC0F2, "CH Pro Pedals", {}, {}},
    {0x068E, 0xC0F4, "CH Combatstick", {}, {}},
    {0x068E, 0xC0F3, "CH Fighterstick", {}, {}},
    {0x068E, 0x00F3, "CH Fighterstick", {}, {}},
    {0x231D, 0x1105, "GTX Throttle", {}, {}},
    {0x11C0, 0x5603, "COBRA M5", {}, {}},
    {0x16C0, 0x05BA, "Leo Bodnar BU0836", {}, {}},
    {0x8888, 0x8888, "MMjoy", {}, {}},
};
// Adding or removing a row stops the build until this count is changed too, so a row lost in an
// edit is noticed. Only the number of rows is checked, not their IDs or labels.
static_assert(std::size(kJoysticks) == 82);
}  // namespace

// The view points at kJoysticks itself. The table has static storage, so the pointer stays valid
// for the whole run, and the count is taken from the array, so it follows the table when rows
// change.
ArrayView<const UsbPidVidName> BuiltInJoysticks() { return {kJoysticks, u32(std::size(kJoysticks))}; }

}  // namespace tavik

#pragma once
// Codes of keyboard and mouse input as windows, input layers, the input
// devices and the developer GUI receive them. Printable keys are their
// upper-case character (32..126 and 160..255); the others count from 257.
namespace tavik {

namespace Key {
enum : int {
    Unknown = -1,
    Space = 32,
    Escape = 257,
    F1 = 258,
    F24 = 281,
    Up = 283,
    Down = 284,
    Left = 285,
    Right = 286,
    LeftShift = 287,
    RightShift = 288,
    LeftControl = 289,
    RightControl = 290,
    LeftAlt = 291,
    RightAlt = 292,
    Tab = 293,
    Enter = 294,
    Backspace = 295,
    Insert = 296,
    Delete = 297,
    PageUp = 298,
    PageDown = 299,
    Home = 300,
    End = 301,
    Numpad0 = 302,
    Numpad9 = 311,
    NumpadDivide = 312,
    NumpadMultiply = 313,
    NumpadSubtract = 314,
    NumpadAdd = 315,
    NumpadDecimal = 316,
    NumpadEnter = 318,
    Last = 318,
};
}  // namespace Key

namespace MouseInput {
enum : int { Left = 0, Right = 1, Middle = 2, Side1 = 3, Side2 = 4, Last = 7 };
}  // namespace MouseInput

namespace InputAction {
enum : int { Release = 0, Press = 1 };
}  // namespace InputAction

// Characters that reach the character callbacks: 32..126 and from 160 up.
constexpr bool IsTypedCharacter(int c) { return (c >= 32 && c <= 126) || c >= 160; }

}  // namespace tavik

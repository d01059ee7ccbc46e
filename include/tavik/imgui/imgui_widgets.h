#pragma once
// Small widgets the developer windows share, and the icon font's glyphs.
#include "tavik/core/types.h"

struct ImFont;
struct ImVec2;

namespace tavik {

// Private-use glyphs of the developer GUI's icon font, as UTF-8.
namespace ImGuiIcon {
inline constexpr const char* kArrows = "\xef\x81\xbe";         // U+F07E, between the two keys of a pair
inline constexpr const char* kHand = "\xef\x82\xa4";           // U+F0A4, VR hands
inline constexpr const char* kAdd = "\xef\x83\xbe";            // U+F0FE
inline constexpr const char* kGamepad = "\xef\x84\x9b";        // U+F11B
inline constexpr const char* kKeyboard = "\xef\x84\x9c";       // U+F11C
inline constexpr const char* kRename = "\xef\x85\x8b";         // U+F14B
inline constexpr const char* kMouse = "\xef\x89\x85";          // U+F245
inline constexpr const char* kJoystick = "\xef\x8a\x87";       // U+F287
inline constexpr const char* kDelete = "\xef\x8b\x93";         // U+F2D3
}  // namespace ImGuiIcon

// The developer GUI's font slots.
struct ImGuiFont {
    enum Slot : int { Default = 0, Roboto16 = 1, Cousine16 = 2, Digital16 = 3, Pirulen14 = 4, Pirulen28 = 5, COUNT = 6 };
    // The slot's font of the calling worker's current renderer.
    static ImFont* Get(int slot);
};

// The ImGui font of a slot (1..5; 0 and others mean 1): the atlas's fonts
// in order, the first one for a slot the atlas lacks. Null without a context.
ImFont* ImGuiFontSlot(int slot);

}  // namespace tavik

namespace ImGui {

// A button (label, or the rename glyph when label is null) inside an ID
// scope of index; clicking it opens the pop-up "Rename", prefilled with
// text, or with defaultFormat applied to index when text is null or empty.
// Enter or "Rename" confirms: text then points at buffer, and the result is
// true. popupOpen, when given, tells whether the pop-up is open. The current
// text is never used as a format.
bool RenamableText(const char*& text, char (&buffer)[256], const char* defaultFormat, int index,
                   const char* label = nullptr, bool* popupOpen = nullptr);

// text in the font slot, with a context menu "Copy" that puts it on the
// clipboard; never used as a format.
void CopyableText(int fontSlot, const char* text);

// Several named series in one frame, one colour per series (colours[s]
// when given, else red, green, blue, then hues), each from
// getter(data, series, index) for index 0 to count - 1, within
// [scaleMin, scaleMax] (FLT_MAX: the values' own lowest or highest); the
// legend and a tooltip of the values under the mouse. A size component of 0
// takes the defaults.
void PlotMultiEx(const char* label, int numSeries, const char* const* names,
                 float (*getter)(const void* data, int series, int index), const void* data, int count,
                 float scaleMin, float scaleMax, const ImVec2& size, const unsigned* colours = nullptr);

// A bar 500 pixels wide through count RGB colours (three floats each), left
// to right.
void ColorGradientBar(const float* rgb, int count, float height = 20.0f);

// A group: label, then per channel "R", "G", "B" a "%.3f" value field over a
// vertical slider within [min, max], and "All", a slider that scales the three
// together. True when anything changed.
bool ColorChannelsEditor(const char* label, float (&rgb)[3], float min, float max);

}  // namespace ImGui

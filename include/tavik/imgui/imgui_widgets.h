#pragma once
// Small widgets the developer windows share, and the icon font's glyphs.
#include "tavik/core/types.h"

struct ImFont;
struct ImVec2;
struct ImVec4;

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

// text in font slot 5, underlined, with a context menu "Copy" that puts it
// on the clipboard; never used as a format.
void CopyableText(const char* text);
// Formatted text, underlined while hovered; true when clicked this frame.
bool ClickableText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line under the last item, in the text colour.
void UnderlineLastItem(float thickness);
// A tooltip with the formatted text while the last item is hovered.
void HoverTooltip(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A separator across the whole window, whatever the columns or indentation.
void FullWidthSeparator();

// Series of 255 samples each, getter(datas[s], index), as lines in one
// frame within [scaleMin, scaleMax] (FLT_MAX: the samples' own lowest or
// highest); a tooltip of the two samples under the mouse. A size component
// of 0 takes the defaults. plotType is not used.
inline constexpr int kPlotSamples = 255;
void PlotMultiEx(int plotType, const char* label, int numSeries, const char* const* names, const ImVec4* colours,
                 float (*getter)(const void* data, int index), const void* const* datas, int count, float scaleMin,
                 float scaleMax, const ImVec2& size);

// Checkboxes "R", "G", "B", "A" on one line. Right-click shows only that
// channel (or hides only it, when it was on); with all off, "A" comes on.
bool ChannelToggles(bool* r, bool* g, bool* b, bool* a);
// A rotary knob dragged horizontally within [min, max].
bool Knob(const char* label, float* value, float min, float max);
// A group: label, a field and a knob per channel, and "All", which moves the
// three channels' average.
bool ColorKnobs(const char* label, float (&rgb)[3], float min, float max);

// A bar 500 x 20 pixels through count RGB colours (three floats each), left
// to right; nothing for fewer than two.
void ColorGradientBar(const float* rgb, int count);

}  // namespace ImGui

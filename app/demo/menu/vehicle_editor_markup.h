#pragma once
// The vehicle editor's panels in the hub's markup pass: each step writes one
// panel's texts and visibilities from the frame's record through the
// panel's markup cache and renders the document only after a reload or a
// change, so an unchanged frame renders nothing. The editor's pass runs
// them in order: part grid, vehicle details, stacked menu, then the close
// prompt (no popup) or the popup, then the loadout panels.
//
// Threads: the hub's markup pass only.
#include "tavik/core/types.h"

namespace tavik {

class MarkupCache;
class MarkupDrawList;
class RMLQuad;
class RMLQuad2D;
class Scope;

namespace vehicle_editor_markup {

inline constexpr const char* kSaveAndClose = "Save & Close";
inline constexpr const char* kBack = "Back";
inline constexpr const char* kTodoItem = "Build to-do list";  // the stacked menu item marked "warning"
inline constexpr const char* kSlotIcon = "<img src = \"images/%s\" class = \"image\" />";
inline constexpr u32 kIdMax = 16;  // element ids: 15 characters and the zero
inline constexpr u32 kLoadoutSlots = 5;

// The close prompt: "Save & Close" and "abort" on the root page (fewer than
// two pages), "Back" deeper. A document without "abort" is reported and
// left alone. Whether it rendered.
bool RenderClosePrompt(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache, u32 pages);

// The message popup: "message", the ok prompt and button only for a
// message, the yes and no ones only for a question (a busy popup shows the
// message alone). Whether it rendered.
bool RenderPopup(Scope& scratch, MarkupDrawList& list, RMLQuad2D& quad, MarkupCache& cache, const char* message,
                 bool okShown, bool questionShown);

// The loadout slots 1..5: an icon image for a named icon, the icon element
// hidden for an empty one, and the slot's name. Whether it rendered.
bool RenderLoadoutSlots(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache,
                        const char* const (&icons)[kLoadoutSlots], const char* const (&names)[kLoadoutSlots]);

// The vehicle details panel: make, model, name and loadout. Whether it rendered.
bool RenderVehicleDetails(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache, const char* make,
                          const char* model, const char* name, const char* loadout);

}  // namespace vehicle_editor_markup
}  // namespace tavik

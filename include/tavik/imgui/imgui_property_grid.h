#pragma once
// A two-column editor of reflected objects: member names on the left,
// editors on the right, nested records as tree nodes. Called inside an
// ImGui frame under ImGuiLock; edits the object in place.
#include "tavik/core/bind.h"

namespace ImGui {

// Two columns and a frame padding of 2 x 2 until EndPropertyGrid.
void BeginPropertyGrid();
void EndPropertyGrid();
// The width of a value cell.
float PropertyGridValueWidth();

// A tree node for the object (name, or name[index] for index >= 0) with its
// type; while open, one row per member. Leaves the node (when open) and the
// object's id pushed; changed, when given, is set when a member changed.
bool PropertyGridObject(const char* name, void* object, const tavik::bind::TypeBinding& type, bool editable,
                        int index = -1, bool* changed = nullptr);
// PropertyGridObject, closed again; true when a member changed.
bool PropertyGridObjectTree(const char* name, void* object, const tavik::bind::TypeBinding& type, bool editable,
                            int index = -1);
// The editable tree of an object.
bool PropertyGridEditObject(const char* name, void* object, const tavik::bind::TypeBinding& type, int index = -1);
// One member of object; previous is the member before it (the count of a
// variable array). Not editable: widgets work on copies.
bool PropertyGridFieldEx(void* object, const tavik::bind::DataBinding& d, const tavik::bind::DataBinding* previous,
                         bool editable);
// Value editors "##value"; not editable, they edit a copy and still report
// the change.
bool PropertyGridFloat(bool editable, float* value);
bool PropertyGridInt(bool editable, int* value);
bool PropertyGridSlider(bool editable, const char* label, float* value, float min, float max, const char* format);

}  // namespace ImGui

namespace tavik {

// Small integers edited as 32-bit ones; stored back cut to their width
// (values outside it wrap) only when editable. True when the user changed
// the value, stored or not.
bool PropertyGridEditS8(bool editable, s8* value);
bool PropertyGridEditU8(bool editable, u8* value);
bool PropertyGridEditS16(bool editable, s16* value);
bool PropertyGridEditU16(bool editable, u16* value);

}  // namespace tavik

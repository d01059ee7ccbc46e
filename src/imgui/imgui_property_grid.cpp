/*
 * Draws reflected objects as a two-column ImGui grid, names on the left and value editors on the
 * right, and writes edits straight into the object's memory. PropertyGridObject walks a type's
 * members and hands each to PropertyGridFieldEx, which resolves the address and element count,
 * then recurses for structures or picks an editor per element. Editors are tried in the order
 * enumeration, string, range, kind. For a read-only value the built-in editors leave out the
 * store. A field that draws a row must leave the column cursor back in the first column, or the
 * rows after it shift.
 */
#include "tavik/imgui/imgui_property_grid.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/rde/basic_string.h"

namespace ImGui {

namespace {

using tavik::bind::DataBinding;
using tavik::bind::TypeBinding;

// Enumerations are members whose record lists enumerators, with the
// integer-range flag and a kind other than bool.
bool PropertyGridIsEnum(const DataBinding& d) {
    return d.type && d.type->enumMembers.Size() > 0 && d.format.IsDefaultFormat() && d.primitive != DataBinding::Bool;
}

// IsItemHovered() asks about the item submitted last, so this must follow its widget directly.
void PropertyGridHover(const DataBinding& d, const void* element) {
    if (IsItemHovered()) SetTooltip("%s 0x%p", d.GetTypeName(), element);
}

// Elements of up to 8 bytes, read and written little-endian by their size.
long long PropertyGridReadInt(const void* p, unsigned size, bool isSigned) {
    unsigned long long v = 0;
    for (unsigned i = 0; i < size && i < 8; ++i)
        v |= (unsigned long long)static_cast<const unsigned char*>(p)[i] << (8 * i);
    // Sign extension: the single byte 0xFF gives v = 0xFF, its bit 7 is set, and the OR with ~0 <<
    // 8 makes it -1. Sizes 0 and 8 are excluded because a shift by 64 or more is undefined.
    if (isSigned && size > 0 && size < 8 && (v >> (8 * size - 1)) & 1) v |= ~0ull << (8 * size);
    return static_cast<long long>(v);
}

// Stores the low bytes of value and drops the rest: 300 written with size 1 leaves 300 - 256 = 44.
void PropertyGridWriteInt(void* p, unsigned size, long long value) {
    for (unsigned i = 0; i < size && i < 8; ++i)
        static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(value >> (8 * i));
}

// This test and the next compare positions in DataBinding's enumeration: the integer kinds must
// stay contiguous from S8 to U64, with the signed ones ending at S64.
bool PropertyGridIsInteger(tavik::s32 primitive) {
    return primitive >= DataBinding::S8 && primitive <= DataBinding::U64;
}

bool PropertyGridIsSigned(tavik::s32 primitive) { return primitive <= DataBinding::S64; }

// Compares sign-extended values, so an enumerator of -1 is found in a one-byte member holding
// 0xFF. Entries that share the value are all marked in the list, while the preview takes the
// first.
bool PropertyGridEnum(const DataBinding& d, void* element, bool editable) {
    const unsigned size = d.elementSize;
    const long long value = PropertyGridReadInt(element, size, true);
    // The first entry holding the value names it; none leaves the text empty.
    const char* preview = "";
    for (const auto& m : d.type->enumMembers)
        if (m.value == value) {
            preview = m.name;
            break;
        }
    bool changed = false;
    if (BeginCombo("##value", preview)) {
        for (const auto& m : d.type->enumMembers) {
            const bool selected = m.value == value;
            if (Selectable(m.name, selected)) {
                if (editable) PropertyGridWriteInt(element, size, m.value);
                changed = true;
            }
            if (selected) SetItemDefaultFocus();
        }
        EndCombo();
    }
    return changed;
}

bool PropertyGridString(void* element, bool editable, tavik::Scope& scratch) {
    auto* text = static_cast<rde::basic_string<char>*>(element);
    if (!editable) {
        TextUnformatted(text->c_str());
        return false;
    }
    const size_t length = text->length();
    // Leaves at least 128 bytes beyond the text, terminator included: length 100 gives 256 bytes,
    // length 200 gives 328. InputText works in this fixed buffer and accepts no more than fits.
    const size_t size = length + 128 > 256 ? length + 128 : 256;
    char* buffer = static_cast<char*>(scratch.Alloc(size, 1));
    std::memcpy(buffer, text->c_str(), length + 1);
    if (!InputText("##value", buffer, size)) return false;
    // Reached only after an edit, so an untouched string is not reassigned. The new length ends at
    // the first zero byte.
    text->assign(buffer, std::strlen(buffer));
    return true;
}

// Elements of an integer range or the float vectors' components; those of
// other kinds go by kind.
bool PropertyGridRanged(const DataBinding& d, void* element, bool editable, bool& handled) {
    const tavik::bind::DataFormat& f = d.format;
    // Tells the caller whether a widget was drawn here, which the result cannot, since false also
    // means that nothing was edited.
    handled = true;
    if (f.IsFloatRange() && d.elementSize == 4) {
        float v;
        // Copying the bytes asks for no float alignment of the element.
        std::memcpy(&v, element, 4);
        // Equal limits mean that no range was given, and a slider would have nothing to cover.
        const bool edited = f.extra.frange.min == f.extra.frange.max
                                ? InputScalar("##value", ImGuiDataType_Float, &v, nullptr, nullptr, "%.3f",
                                              ImGuiInputTextFlags_CharsScientific)
                                : SliderFloat("##value", &v, f.extra.frange.min, f.extra.frange.max, "%.3f");
        if (edited && editable) std::memcpy(element, &v, 4);
        return edited && editable;
    }
    // 64-bit integers stay whole: a 32-bit editor would drop their upper half.
    if (f.IsDefaultFormat() && PropertyGridIsInteger(d.primitive) && d.elementSize <= 4) {
        int v = static_cast<int>(PropertyGridReadInt(element, d.elementSize, PropertyGridIsSigned(d.primitive)));
        // The default range of a 32-bit member reads 0, -1: no range to slide over.
        const bool edited = f.extra.irange.min >= f.extra.irange.max
                                ? InputInt("##value", &v, 1, 100)
                                : SliderInt("##value", &v, f.extra.irange.min, f.extra.irange.max, "%.d");
        if (edited && editable) PropertyGridWriteInt(element, d.elementSize, v);
        return edited && editable;
    }
    handled = false;
    return false;
}

bool PropertyGridByKind(const DataBinding& d, void* element, bool editable) {
    // Reached when PropertyGridRanged declined: 64-bit integers, bools, pointers, vectors and
    // floats without a float range, among others.
    switch (d.primitive) {
        case DataBinding::S8:
            return tavik::PropertyGridEditS8(editable, static_cast<tavik::s8*>(element));
        case DataBinding::U8:
            return tavik::PropertyGridEditU8(editable, static_cast<tavik::u8*>(element));
        case DataBinding::S16:
            return tavik::PropertyGridEditS16(editable, static_cast<tavik::s16*>(element));
        case DataBinding::U16:
            return tavik::PropertyGridEditU16(editable, static_cast<tavik::u16*>(element));
        case DataBinding::S32:
        case DataBinding::U32:
            return PropertyGridInt(editable, static_cast<int*>(element));
        case DataBinding::S64:
        case DataBinding::U64: {
            // Shown as two 32-bit fields, the low half first on a little-endian machine:
            // 0x100000002 appears as 2 and 1.
            int halves[2];
            std::memcpy(halves, element, 8);
            const bool edited = InputScalarN("##value", ImGuiDataType_S32, halves, 2);
            if (edited && editable) std::memcpy(element, halves, 8);
            return edited;
        }
        case DataBinding::Bool: {
            bool v = *static_cast<bool*>(element);
            const bool edited = Checkbox("##value", &v);
            if (edited && editable) *static_cast<bool*>(element) = v;
            return edited;
        }
        case DataBinding::Float:
            return PropertyGridFloat(editable, static_cast<float*>(element));
        case DataBinding::Double: {
            double v;
            std::memcpy(&v, element, 8);
            if (editable) {
                const bool edited = InputScalar("##value", ImGuiDataType_Double, &v, nullptr, nullptr, "%.6f",
                                                ImGuiInputTextFlags_CharsScientific);
                if (edited) std::memcpy(element, &v, 8);
                return edited;
            }
            char text[64];
            // The read-only text sits in a local buffer, so whatever is typed there is lost with
            // it.
            std::snprintf(text, sizeof text, "%.6f", v);
            return InputText("##value", text, sizeof text);
        }
        case DataBinding::Pointer:
        case DataBinding::Reference:
            Text("%p", *static_cast<void* const*>(element));
            return false;
        default:
            break;
    }
    // Float vectors are described as Structure components of 4 bytes (or
    // whole vectors in arrays of them): edited as floats.
    if (!d.type && d.elementSize % 4 == 0 && d.elementSize >= 4 && d.elementSize <= 16) {
        float v[4];
        // The size limits above keep the copy inside v: 12 bytes give n = 3, and 16 bytes fill all
        // four floats.
        const int n = static_cast<int>(d.elementSize / 4);
        std::memcpy(v, element, d.elementSize);
        // v is already a copy, so PropertyGridFloat may edit it freely; the store below is what
        // checks editable.
        const bool edited = n == 1 ? PropertyGridFloat(true, v)
                                   : InputScalarN("##value", ImGuiDataType_Float, v, n, nullptr, nullptr, "%.3f",
                                                  ImGuiInputTextFlags_CharsScientific);
        if (edited && editable) std::memcpy(element, v, d.elementSize);
        return edited;
    }
    Text("%p", element);
    return false;
}

bool PropertyGridElement(const DataBinding& d, void* element, bool editable, tavik::Scope& scratch) {
    // Enumerations go first, because their default format and integer kind would let
    // PropertyGridRanged take those of up to 4 bytes as plain numbers.
    if (PropertyGridIsEnum(d)) return PropertyGridEnum(d, element, editable);
    if (d.format.IsString()) return PropertyGridString(element, editable, scratch);
    bool handled = false;
    const bool changed = PropertyGridRanged(d, element, editable, handled);
    return handled ? changed : PropertyGridByKind(d, element, editable);
}

}  // namespace

void BeginPropertyGrid() {
    // The style variable and the two columns stay in force until EndPropertyGrid(), so each call
    // here needs exactly one call there.
    PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 2.0f));
    Columns(2);
    Separator();
}

void EndPropertyGrid() {
    Columns(1);
    Separator();
    PopStyleVar();
}

float PropertyGridValueWidth() {
    if (GetColumnsCount() > 1) return GetColumnWidth();
    // Outside columns two item spacings are kept free: 300 available with a spacing of 8 gives
    // 284.
    return GetContentRegionAvail().x - 2.0f * GetStyle().ItemSpacing.x;
}

bool PropertyGridObject(const char* name, void* object, const TypeBinding& type, bool editable, int index,
                        bool* changed) {
    // This ID is still pushed on return, open or not: the caller owes a PopID(), and a TreePop()
    // before it when the result is true. The address keeps array elements apart, although their
    // tree nodes share the string "Object".
    PushID(object);
    const bool open = index >= 0 ? TreeNode("Object", "%s[%d]", name, index) : TreeNode("Object", "%s", name);
    NextColumn();
    TextUnformatted(type.name);
    if (IsItemHovered()) SetTooltip("0x%p", object);
    NextColumn();
    if (open) {
        const DataBinding* previous = nullptr;
        int i = 0;
        for (const DataBinding& d : type.members) {
            PushID(i++);
            // Stored in c first, so a field is drawn even when changed is already true.
            const bool c = PropertyGridFieldEx(object, d, previous, editable);
            if (changed) *changed = *changed || c;
            PopID();
            // Kept because a variable array takes its element count from the member listed before
            // it.
            previous = &d;
        }
    }
    return open;
}

bool PropertyGridObjectTree(const char* name, void* object, const TypeBinding& type, bool editable, int index) {
    bool changed = false;
    if (PropertyGridObject(name, object, type, editable, index, &changed)) TreePop();
    PopID();
    return changed;
}

bool PropertyGridEditObject(const char* name, void* object, const TypeBinding& type, int index) {
    return PropertyGridObjectTree(name, object, type, true, index);
}

bool PropertyGridFieldEx(void* object, const DataBinding& d, const DataBinding* previous, bool editable) {
    // A member without an offset has no place in the object to read from, so it gets no row.
    if (d.offset == DataBinding::kNoOffset) return false;
    unsigned char* member = static_cast<unsigned char*>(object) + d.offset;
    if (d.format.IsPointer()) {
        // With the pointer format the object holds an address and the data lies behind it; a null
        // pointer draws no row.
        member = *reinterpret_cast<unsigned char**>(member);
        if (!member) return false;
    }
    if (d.format.IsCustom()) {
        const auto* callbacks = d.format.extra.customCallbacks;
        if (tqVerifyMsg(callbacks, "d.format.extra.customCallbacks") && callbacks->fnPropertyGrid)
            callbacks->fnPropertyGrid(member, d, editable);
        return false;
    }
    const unsigned capacity = d.format.ArraySize() ? d.format.ArraySize() : 1;
    unsigned count = capacity;
    if (d.format.IsVarArray() && previous) {
        // A count from the data never reaches past the array.
        const unsigned long long n = previous->ReadUnsigned(object, 0);
        // With room for 8 elements, a stored count of 3 draws 3 and a stored count of 200 draws 8.
        // The count is read from the same object, so previous must be one of its members.
        count = n < capacity ? static_cast<unsigned>(n) : capacity;
    }

    bool changed = false;
    // A plain pointer member names its pointee's record but holds only the
    // address: it is shown as one, never read as the pointee.
    const bool plainPointer = d.primitive == DataBinding::Pointer && !d.format.IsPointer();
    if (d.type && !plainPointer && !PropertyGridIsEnum(d) && !d.format.IsString()) {
        // The recursive call stands left of the ||, so each element is drawn even after an earlier
        // one changed. A lone element passes -1 and gets no index after its name.
        for (unsigned i = 0; i < count; ++i)
            changed = PropertyGridObjectTree(d.name, member + i * d.elementSize, *d.type, editable,
                                             count > 1 ? static_cast<int>(i) : -1) ||
                      changed;
        return changed;
    }

    // Holds the labels and the string edit buffers until the whole field is finished.
    tavik::LocalScope<256> scratch("PropertyGrid");
    // All labels go into the first column before NextColumn() moves on to the values, so both
    // loops must run over the same elements in the same order.
    for (unsigned i = 0; i < count; ++i) {
        Bullet();
        const char* label = d.name;
        if (count > 1) {
            // The first snprintf only measures; the second writes into length + 1 bytes, the extra
            // one for the terminating zero.
            const int length = std::snprintf(nullptr, 0, "%s[%d]", d.name, int(i));
            char* text = static_cast<char*>(scratch.Get().Alloc(tavik::u64(length) + 1, 1));
            std::snprintf(text, size_t(length) + 1, "%s[%d]", d.name, int(i));
            label = text;
        }
        PushID(static_cast<int>(i));
        Selectable(label);
        PopID();
        PropertyGridHover(d, member + i * d.elementSize);
    }
    NextColumn();
    PushItemWidth(-1.0f);
    for (unsigned i = 0; i < count; ++i) {
        // The built-in editors name their widget ##value, so the pushed index is what keeps the
        // IDs of array elements apart.
        PushID(static_cast<int>(i));
        unsigned char* element = member + i * d.elementSize;
        changed = PropertyGridElement(d, element, editable, scratch.Get()) || changed;
        PropertyGridHover(d, element);
        PopID();
    }
    PopItemWidth();
    // Also runs for a count of 0, when both loops were empty, so that the next field starts in the
    // first column.
    NextColumn();
    return changed;
}

bool PropertyGridFloat(bool editable, float* value) {
    // ImGui edits through the pointer it is given, so a read-only value hands it this copy. The
    // result still reports an edit made to the copy. PropertyGridInt and PropertyGridSlider work
    // the same way.
    float copy = *value;
    return InputScalar("##value", ImGuiDataType_Float, editable ? value : &copy, nullptr, nullptr, "%.3f",
                       ImGuiInputTextFlags_CharsScientific);
}

bool PropertyGridInt(bool editable, int* value) {
    int copy = *value;
    return InputInt("##value", editable ? value : &copy, 1, 100);
}


bool PropertyGridSlider(bool editable, const char* label, float* value, float min, float max, const char* format) {
    float copy = *value;
    return SliderFloat(label, editable ? value : &copy, min, max, format);
}

}  // namespace ImGui

namespace tavik {

namespace {

// Edits a small integer as an s32 and narrows the result: in a u8, 300 is stored as 44 and -1 as
// 255. The result reports the widget's edit even when editable is false and value stays as it was.
template <class T>
bool PropertyGridEditSmall(bool editable, T* value) {
    int v = *value;
    const int step = 1, fastStep = 100;
    if (!ImGui::InputScalar("##value", ImGuiDataType_S32, &v, &step, &fastStep, "%d")) return false;
    if (editable) *value = static_cast<T>(v);
    return true;
}

}  // namespace

bool PropertyGridEditS8(bool editable, s8* value) { return PropertyGridEditSmall(editable, value); }
bool PropertyGridEditU8(bool editable, u8* value) { return PropertyGridEditSmall(editable, value); }
bool PropertyGridEditS16(bool editable, s16* value) { return PropertyGridEditSmall(editable, value); }
bool PropertyGridEditU16(bool editable, u16* value) { return PropertyGridEditSmall(editable, value); }

}  // namespace tavik

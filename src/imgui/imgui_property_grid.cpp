#include "tavik/imgui/imgui_property_grid.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/rde/basic_string.h"

namespace ImGui {

namespace {

using tavik::bind::DataBinding;
using tavik::bind::TypeBinding;

bool PropertyGridIsEnum(const DataBinding& d) {
    return d.type && d.type->enumMembers.Size() > 0 && d.primitive != DataBinding::Bool;
}

const char* PropertyGridKindName(const DataBinding& d) {
    static const char* const kKinds[] = {"s8",  "s16",  "s32",   "s64",    "u8",      "u16",       "u32",
                                         "u64", "bool", "float", "double", "Pointer", "Reference", "Structure"};
    if (d.type) return d.type->name;
    return d.primitive >= 0 && d.primitive <= DataBinding::Structure ? kKinds[d.primitive] : "Unknown";
}

void PropertyGridHover(const DataBinding& d, const void* element) {
    if (IsItemHovered()) SetTooltip("%s 0x%p", PropertyGridKindName(d), element);
}

// Elements of up to 8 bytes, read and written little-endian by their size.
long long PropertyGridReadInt(const void* p, unsigned size, bool isSigned) {
    unsigned long long v = 0;
    for (unsigned i = 0; i < size && i < 8; ++i)
        v |= (unsigned long long)static_cast<const unsigned char*>(p)[i] << (8 * i);
    if (isSigned && size < 8 && (v >> (8 * size - 1)) & 1) v |= ~0ull << (8 * size);
    return static_cast<long long>(v);
}

void PropertyGridWriteInt(void* p, unsigned size, long long value) {
    for (unsigned i = 0; i < size && i < 8; ++i)
        static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool PropertyGridIsInteger(tavik::s32 primitive) {
    return primitive >= DataBinding::S8 && primitive <= DataBinding::U64 && primitive != DataBinding::Bool;
}

bool PropertyGridIsSigned(tavik::s32 primitive) { return primitive <= DataBinding::S64; }

bool PropertyGridEnum(const DataBinding& d, void* element, bool editable) {
    const unsigned size = d.elementSize;
    const long long value = PropertyGridReadInt(element, size, true);
    const char* preview = "";
    for (const auto& m : d.type->enumMembers)
        if (m.value == value) preview = m.name;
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

bool PropertyGridElement(const DataBinding& d, void* element, bool editable) {
    const tavik::bind::DataFormat& f = d.format;
    if (PropertyGridIsEnum(d)) return PropertyGridEnum(d, element, editable);
    if (f.IsString()) {
        // Shown only: no window edits a string member yet.
        const auto* text = static_cast<const rde::basic_string<char>*>(element);
        TextUnformatted(text->c_str());
        return false;
    }
    if (f.IsFloatRange() && d.elementSize == 4) {
        float v;
        std::memcpy(&v, element, 4);
        const bool edited = f.extra.frange.min == f.extra.frange.max
                                ? InputScalar("##value", ImGuiDataType_Float, &v, nullptr, nullptr, "%.3f",
                                              ImGuiInputTextFlags_CharsScientific)
                                : SliderFloat("##value", &v, f.extra.frange.min, f.extra.frange.max, "%.3f");
        if (edited && editable) std::memcpy(element, &v, 4);
        return edited && editable;
    }
    const tavik::s32 kind = d.primitive;
    if (PropertyGridIsInteger(kind) && d.elementSize <= 4) {
        int v = static_cast<int>(PropertyGridReadInt(element, d.elementSize, PropertyGridIsSigned(kind)));
        const bool ranged = f.IsOffset() && f.extra.irange.min != f.extra.irange.max;
        bool edited;
        if (ranged) {
            edited = SliderInt("##value", &v, f.extra.irange.min, f.extra.irange.max, "%.d");
            if (edited && editable) PropertyGridWriteInt(element, d.elementSize, v);
            return edited && editable;
        }
        edited = InputInt("##value", &v, 1, 100);
        if (edited && editable) PropertyGridWriteInt(element, d.elementSize, v);
        return edited;
    }
    switch (kind) {
        case DataBinding::S64:
        case DataBinding::U64: {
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
            const bool edited =
                InputDouble("##value", &v, 0.0, 0.0, "%.6f",
                            editable ? ImGuiInputTextFlags_CharsScientific : ImGuiInputTextFlags_ReadOnly);
            if (edited && editable) std::memcpy(element, &v, 8);
            return edited;
        }
        case DataBinding::Pointer:
        case DataBinding::Reference:
            Text("%p", *static_cast<void* const*>(element));
            return false;
        default:
            break;
    }
    // Float vectors: described as floats, or as whole vectors in arrays.
    if (!d.type && d.elementSize % 4 == 0 && d.elementSize >= 4 && d.elementSize <= 16) {
        float v[4];
        const int n = static_cast<int>(d.elementSize / 4);
        std::memcpy(v, element, d.elementSize);
        const bool edited = n == 1 ? PropertyGridFloat(true, v)
                                   : InputScalarN("##value", ImGuiDataType_Float, v, n, nullptr, nullptr, "%.3f",
                                                  ImGuiInputTextFlags_CharsScientific);
        if (edited && editable) std::memcpy(element, v, d.elementSize);
        return edited;
    }
    Text("%p", element);
    return false;
}

}  // namespace

void BeginPropertyGrid() {
    PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 2.0f));
    PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
    Columns(2);
    Separator();
}

void EndPropertyGrid() {
    Columns(1);
    Separator();
    PopStyleVar(2);
}

float PropertyGridValueWidth() {
    if (GetColumnsCount() > 1) return GetColumnWidth();
    return GetContentRegionAvail().x - 2.0f * GetStyle().ItemSpacing.x;
}

bool PropertyGridObject(const char* name, void* object, const TypeBinding& type, bool editable, int index,
                        bool* changed) {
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
            const bool c = PropertyGridFieldEx(object, d, previous, editable);
            if (changed) *changed = *changed || c;
            PopID();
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

bool PropertyGridFieldEx(void* object, const DataBinding& d, const DataBinding* previous, bool editable) {
    if (d.offset == DataBinding::kNoOffset) return false;
    unsigned char* member = static_cast<unsigned char*>(object) + d.offset;
    if (d.format.IsPointer()) {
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
        count = n < capacity ? static_cast<unsigned>(n) : capacity;
    }

    bool changed = false;
    if (d.type && !PropertyGridIsEnum(d) && !d.format.IsString()) {
        for (unsigned i = 0; i < count; ++i)
            changed = PropertyGridObjectTree(d.name, member + i * d.elementSize, *d.type, editable,
                                             count > 1 ? static_cast<int>(i) : -1) ||
                      changed;
        return changed;
    }

    for (unsigned i = 0; i < count; ++i) {
        Bullet();
        char label[160];
        if (count > 1) {
            std::snprintf(label, sizeof label, "%s[%u]", d.name, i);
        } else {
            std::snprintf(label, sizeof label, "%s", d.name);
        }
        PushID(static_cast<int>(i));
        Selectable(label);
        PopID();
        PropertyGridHover(d, member + i * d.elementSize);
    }
    NextColumn();
    PushItemWidth(-1.0f);
    for (unsigned i = 0; i < count; ++i) {
        PushID(static_cast<int>(i));
        unsigned char* element = member + i * d.elementSize;
        changed = PropertyGridElement(d, element, editable) || changed;
        PropertyGridHover(d, element);
        PopID();
    }
    PopItemWidth();
    NextColumn();
    return changed;
}

bool PropertyGridFloat(bool editable, float* value) {
    float copy = *value;
    return InputScalar("##value", ImGuiDataType_Float, editable ? value : &copy, nullptr, nullptr, "%.3f",
                       ImGuiInputTextFlags_CharsScientific);
}

bool PropertyGridInt(bool editable, int* value) {
    int copy = *value;
    return InputInt("##value", editable ? value : &copy, 1, 100);
}

}  // namespace ImGui

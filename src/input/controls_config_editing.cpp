/*
 * Holds the list operations behind editing a controls configuration: text comparison without case,
 * a lookup from context and field names to registered fields, and the sorting, pruning and filling
 * of the item list. Unbound items, whose device is None, are placeholders that give a field
 * without a mapping a row; pruning removes them and AddUnboundItems puts them back. Callers
 * therefore prune first, then add, then sort.
 */
#include "tavik/input/controls_config_editing.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "tavik/input/input_context.h"
#include "tavik/input/input_field.h"

namespace tavik {

bool IgnoreCaseText::Equal(const char* a, const char* b) {
    // Null equals only null, so a missing text and an empty one differ.
    if (!a || !b) return a == b;
    return strcasecmp(a, b) == 0;
}

int IgnoreCaseText::Compare(const char* a, const char* b) {
    // strcasecmp cannot take null, so when either side is null the pointers themselves are
    // ordered, and two nulls compare as 0.
    if (!a || !b) return std::less<const char*>()(a, b) ? -1 : (a == b ? 0 : 1);
    return strcasecmp(a, b);
}

// Folds each byte to lower case before mixing it in, so that texts Equal accepts as the same, such
// as "Fire" and "FIRE", land on the same hash. Change the folding here and in Equal together.
u32 IgnoreCaseText::Hash(const char* text) {
    u32 h = 0x811C9DC5u;
    if (text) {
        for (; *text; ++text) h = (h ^ u8(std::tolower(u8(*text)))) * 16777619u;
    }
    return h;
}

ControlContextIndex::ControlContextIndex(ArrayView<const ControlContextInfo> contexts) {
    for (const ControlContextInfo& info : contexts) {
        // The index keeps pointers to the InputField entries it was built from, so those must
        // outlive it.
        m_labels.insert(ContextKey{info.shortName}, info.name);
        if (!info.fields) continue;
        for (const InputField& field : *info.fields) m_fields.insert(InputFieldKey{info.shortName, field.key}, &field);
    }
}

const char* ControlContextIndex::GetContextLabel(const char* shortName) const {
    auto it = m_labels.find(ContextKey{shortName});
    return it != m_labels.end() && it->second ? it->second : shortName;
}

const InputField* ControlContextIndex::FindField(const char* context, const char* field) const {
    if (!context || !field) return nullptr;
    auto it = m_fields.find(InputFieldKey{context, field});
    return it != m_fields.end() ? it->second : nullptr;
}

namespace {

using Item = ControlsConfig::Item;

bool SameField(const Item& a, const Item& b) {
    return IgnoreCaseText::Equal(a.context, b.context) && IgnoreCaseText::Equal(a.name, b.name);
}

// Within one class: joysticks by key, VR hands by model, others equal.
int CompareDevice(const InputMapping& a, const InputMapping& b) {
    if (a.device == InputDeviceClass::Joystick) {
        const u64 ka = a.joystick.vidPid, kb = b.joystick.vidPid;
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
    if (a.device == InputDeviceClass::VrHands) return IgnoreCaseText::Compare(a.vr.model, b.vr.model);
    return 0;
}

int CompareField(const Item& a, const Item& b) {
    if (int c = IgnoreCaseText::Compare(a.context, b.context)) return c;
    return IgnoreCaseText::Compare(a.name, b.name);
}

bool Fits(const InputMapping& m, const ControlsConfigDevice& device) {
    // An unbound item fits any device. That keeps AddUnboundItems from adding a second placeholder
    // for a field that already has one.
    if (m.device == InputDeviceClass::None) return true;
    if (m.device != device.deviceClass) return false;
    if (m.device == InputDeviceClass::Joystick) return m.joystick.vidPid == device.key;
    if (m.device == InputDeviceClass::VrHands) return IgnoreCaseText::Equal(m.vr.model, device.name.c_str());
    return true;
}

}  // namespace

void EditableControlsConfig::SortItems(bool byDevice) {
    auto less = [byDevice](const Item& a, const Item& b) {
        const s32 ca = a.mapping.device, cb = b.mapping.device;
        if (!byDevice) {
            if (int c = CompareField(a, b)) return c < 0;
            if (ca != cb) return ca < cb;
            return CompareDevice(a.mapping, b.mapping) < 0;
        }
        // By device, joysticks and VR hands are ordered only down to the single device; the stable
        // sort keeps the earlier order of its items.
        if (ca != cb) return ca < cb;
        if (ca == InputDeviceClass::Joystick || ca == InputDeviceClass::VrHands)
            return CompareDevice(a.mapping, b.mapping) < 0;
        return CompareField(a, b) < 0;
    };
    std::stable_sort(items.begin(), items.end(), less);
}

void EditableControlsConfig::PruneUnregisteredItems(const ControlContextIndex& fields) {
    for (u32 i = 0; i < items.size();) {
        const Item& item = items[i];
        if (item.mapping.device != InputDeviceClass::None && fields.FindField(item.context, item.name)) {
            ++i;
            continue;
        }
        // The last item fills the gap and i stays put, so the moved item is tested next. The order
        // is lost, and callers that need it sort afterwards.
        items[i] = items.back();
        items.pop_back();
    }
}

void EditableControlsConfig::AddMissingDefaultItems(const ControlsConfig& defaults) {
    // Only the items present at the start count as mapped. If the defaults hold two items for a
    // missing field, both are added; the first does not block the second.
    const u32 existing = items.size();
    for (const Item& d : defaults.items) {
        bool mapped = false;
        for (u32 i = 0; i < existing && !mapped; ++i) mapped = SameField(items[i], d);
        if (!mapped) items.push_back(d);
    }
}

void EditableControlsConfig::AddUnboundItems(const ControlsConfigDevice* device,
                                             ArrayView<const ControlContextInfo> contexts) {
    for (const ControlContextInfo& info : contexts) {
        if (!info.fields) continue;
        for (const InputField& field : *info.fields) {
            // With a device given, only items that fit it count. A field mapped to the keyboard
            // alone still gets a placeholder when the device is a gamepad, but none when device is
            // null.
            bool bound = false;
            for (const Item& item : items) {
                if (IgnoreCaseText::Equal(item.context, info.shortName) && IgnoreCaseText::Equal(item.name, field.key) &&
                    (!device || Fits(item.mapping, *device))) {
                    bound = true;
                    break;
                }
            }
            if (bound) continue;
            Item unbound;
            unbound.context = info.shortName;
            unbound.name = field.key;
            unbound.mapping = InputMapping();
            unbound.mapping.kind = InputMapping::Action;
            unbound.mapping.device = InputDeviceClass::None;
            items.push_back(unbound);
        }
    }
}

}  // namespace tavik

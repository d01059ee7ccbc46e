/*
 * Keeps, for one input context, a controller icon for each field name given at construction.
 * Update finds the context by name, then fills two sets: icons of the mappings that last produced
 * a value, read out of the context's raw record, and icons of the configured mappings for the
 * device classes in flags. It merges them into the current set, where an input in use wins over a
 * configured one. Names are matched by hash alone, so the hashes must exist before the first
 * Update.
 */
#include "tavik/input/control_icon_tracker.h"

#include <cstddef>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/string.h"
#include "tavik/input/input_field.h"

namespace tavik {

namespace {
constexpr ControlIcon kNoIcon{ControlIcon::kNone, "", "", "", false, 0};

// Every slot keeps the mapping that last produced its value at the same place.
constexpr u64 kSourceOffset = offsetof(InputSlot, source);

// The mapping in the slot at offset, or null; a slot outside the record reads null.
const InputMapping* SlotSource(ArrayView<const u8> record, u32 offset) {
    // The sum is done in 64 bits so a large offset cannot wrap past the check. With a source
    // offset of 8 and 8-byte pointers, for example, a 64-byte record would accept slot offsets up
    // to 48.
    if (u64(offset) + kSourceOffset + sizeof(const InputMapping*) > record.Size()) return nullptr;
    const InputMapping* source;
    // Copied bytewise because a byte view promises no alignment for a pointer.
    memcpy(&source, record.Data() + offset + kSourceOffset, sizeof source);
    return source;
}
}  // namespace

ControlIconTracker::ControlIconTracker(Scope& scope, const char* contextName, ArrayView<const char* const> fieldNames)
    : m_context(contextName ? contextName : ""), m_count(fieldNames.Size()) {
    m_hashes = scope.Alloc<u32>(m_count);
    m_inUse = scope.Alloc<ControlIcon>(m_count);
    m_configured = scope.Alloc<ControlIcon>(m_count);
    m_current = scope.Alloc<ControlIcon>(m_count);
    // With no fields, null arrays are fine. If an allocation fails, the count drops to 0, so
    // Update's loops never touch the missing arrays.
    if (m_count && !tqVerifyMsg(m_hashes && m_inUse && m_configured && m_current, "scope")) {
        m_count = 0;
        return;
    }
    for (u32 i = 0; i < m_count; ++i) {
        m_hashes[i] = Fnv32a(fieldNames[i] ? fieldNames[i] : "");
        m_inUse[i] = m_configured[i] = m_current[i] = kNoIcon;
    }
}

void ControlIconTracker::Update(const UserInputIconSource& configuration, JoystickDatabase& database, u32 player,
                                u32 flags) {
    u32 context = 0;
    for (; context < UserInputIconSource::kContexts; ++context) {
        const char* name = configuration.GetUserInputContextName(context);
        if (name && !strcmp(name, m_context.c_str())) break;
    }
    if (context == UserInputIconSource::kContexts) return;

    // The inputs in use.
    const ArrayView<const u8> record = configuration.GetContextRecord(player, context);
    u32 set = 0;
    for (const InputField& field : configuration.GetUserInputFields(context)) {
        // Stops once there have been as many matches as tracked names.
        if (set >= m_count) break;
        if (!tqVerifyMsg(field.kind <= 2, "false")) continue;
        const InputMapping* source = SlotSource(record, field.offset);
        // A field that no mapping has driven yet is passed over, so its entry in m_inUse stays as
        // it was.
        if (!source) continue;
        const u32 hash = Fnv32a(field.key ? field.key : "");
        for (u32 i = 0; i < m_count; ++i) {
            if (m_hashes[i] != hash) continue;
            m_inUse[i] = database.GetInputNickname(*source);
            ++set;
        }
    }

    // The configured inputs, when the classes in use changed. Icons of
    // classes no longer in use go, so none outlives its class.
    if (flags != 0 && flags != m_lastFlags) {
        for (u32 i = 0; i < m_count; ++i) m_configured[i] = kNoIcon;
        struct Visit {
            ControlIconTracker* self;
            JoystickDatabase* database;
        } visit{this, &database};
        for (s32 cls = InputDeviceClass::Keyboard; cls <= InputDeviceClass::VrHands; ++cls) {
            // Class value n is visited when bit n is set: 1u << 3 selects the class with value 3.
            // Classes go in ascending order and each match overwrites, so the last mapping visited
            // for a name gives its icon.
            if (!(flags & (1u << cls))) continue;
            configuration.VisitMappings(
                player, context, static_cast<InputDeviceClass::Type>(cls),
                [](void* user, const char* fieldName, const InputMapping& mapping) {
                    auto* v = static_cast<Visit*>(user);
                    const u32 hash = Fnv32a(fieldName ? fieldName : "");
                    for (u32 i = 0; i < v->self->m_count; ++i)
                        if (v->self->m_hashes[i] == hash)
                            v->self->m_configured[i] = v->database->GetInputNickname(mapping);
                },
                &visit);
        }
        m_lastFlags = flags;
    }

    for (u32 i = 0; i < m_count; ++i)
        m_current[i] = m_inUse[i].kind != ControlIcon::kNone ? m_inUse[i] : m_configured[i];
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::ControlIcon);
tqREGISTER_TYPE(tavik::ControlIconTracker);

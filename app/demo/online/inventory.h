#pragma once
// The player's item inventory: the platform's items (vehicle parts and
// whole vehicles) that the vehicle catalogue builds on. Stepped once a frame
// by the main tasks on the Lua thread.
#include <cstring>

#include "tavik/core/types.h"
#include "tavik/platform/tarvel.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class Scope;

enum class InventoryItemType : s32 { Unknown = 0, Part = 1, Vehicle = 2 };

enum class InventoryState : s32 { Idle = 0, Syncing = 1, SavePending = 2, ConsumeRequested = 3, GrantRequested = 4 };

struct InventoryItem {
    ItemInstanceId m_id;
    s64 m_definition = 0;
    rde::vector<u8> m_ram;  // a RAM record, or empty
    rde::string m_acquired;
    InventoryItemType m_type = InventoryItemType::Unknown;
};

// One owned part as the vehicle code sees it.
struct PartInstance {
    ItemInstanceId id;
    ItemInstanceId parentId;  // all zero: not fitted
    rde::string name;         // a chassis' vehicle name
    rde::string loadout;      // a chassis' loadout name
};

// The owned parts of one definition.
struct PartProperties {
    u32 itemDefId = 0;
    rde::vector<PartInstance> instances;
    rde::string acquired;  // the smallest of its items'
};

// A whole vehicle the player owns: one record per vehicle definition.
struct FixedVehicleProperties {
    rde::vector<u32> parts;  // item definitions of its parts, as listed
    rde::string name;
    rde::string loadout;
    u32 itemDefId = 0;
};

// The texts of an item definition that the vehicle records read.
struct InventoryItemDef {
    s64 m_id = 0;
    rde::string m_descriptionEnglish;  // "description_english"
    rde::string m_loadout;             // "loadout"
    rde::string m_parts;               // "parts": comma-separated definition ids
};

// The entry of that definition, appended (with no instances) when new.
PartProperties& PartPropertiesOf(rde::vector<PartProperties>& list, u32 itemDefId);

// The RAM record of an instance: format 0, the parent, then both texts with
// one-byte lengths (longer texts are cut to 255 bytes).
void EncodeRam(const PartInstance& instance, rde::vector<u8>& out);
// Leaves the instance alone when the record is empty, short or of another
// format; texts that run past the end are not read.
void DecodeRam(const u8* data, u32 size, PartInstance& instance);

class Inventory {
public:
    using SaveCallback = void (*)(void* user, const char* error);

    explicit Inventory(Scope& scope);
    ~Inventory();
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    // elapsed: seconds of the last frame.
    void Update(float elapsed);

    // The owned parts grouped by definition, in item order; false (out
    // untouched) unless Idle.
    bool GetPartProperties(rde::vector<PartProperties>& out) const;
    // Writes every instance's RAM record to its item. -1 when busy; the
    // platform's upload comes with its glue, so for now also -1 after the
    // write (the changes live in memory only).
    int SetPartProperties(const rde::vector<PartProperties>& parts, SaveCallback callback, void* user);
    // One record per owned vehicle definition, in item order; false unless
    // Idle, or (logged) when a definition's part list has an empty or a zero
    // piece.
    bool GetFixedVehicleProperties(rde::vector<FixedVehicleProperties>& out) const;
    bool RefreshFromServer();
    bool RequestGrantItems();
    bool RequestConsumeItems();

    // Whether the platform client exists; it comes with the platform glue.
    bool ValidConnection() const { return false; }

    InventoryState m_state = InventoryState::Idle;
    rde::vector<InventoryItem> m_items;
    rde::vector<InventoryItemDef> m_itemDefs;
};

}  // namespace tavik

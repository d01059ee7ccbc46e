#pragma once
// The player's item inventory: the platform's items (vehicle parts and
// whole vehicles) that the vehicle catalogue builds on, with a cache file for
// play without the platform. Polled once a frame by the main tasks on the
// Lua thread.
#include <cstddef>

#include "tavik/core/log_switch.h"
#include "tavik/core/types.h"
#include "tavik/platform/tarvel.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class Scope;
class JsonWriter;
class ImGuiInventoryWindow;

// The "Inventory" channel; its INFO lines are quiet until switched on.
extern LogSwitch g_inventoryLog;

enum class InventoryItemType : s32 { Unknown = 0, Part = 1, Vehicle = 2 };

// "Unknown", "Part" or "Vehicle"; the cache file's texts.
const char* InventoryItemTypeText(InventoryItemType type);

enum class InventoryState : s32 { Idle = 0, Syncing = 1, SavePending = 2, ConsumeRequested = 3, GrantRequested = 4 };

struct InventoryItem {
    ItemInstanceId m_id;
    s64 m_definition = 0;
    rde::vector<u8> m_ram;  // a RAM record, or empty
    rde::string m_acquired;
    rde::string m_nameEnglish;
    rde::string m_description;
    rde::string m_imageUrl;
    InventoryItemType m_type = InventoryItemType::Unknown;
    // Vehicles only.
    rde::string m_parts;  // definition ids in decimal, joined by ","
    rde::string m_name;
    rde::string m_loadout;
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
    u32 definition = 0;
};

// The entry of that definition, appended (with no instances) when new.
PartProperties& PartPropertiesOf(rde::vector<PartProperties>& list, u32 itemDefId);

// Acquisition texts order shorter first, then bytewise.
bool AcquiredOrdersBefore(const rde::string& a, const rde::string& b);

// The RAM record of an instance: format 0, the parent, then both texts with
// one-byte lengths (longer texts are cut to 255 bytes, logged).
void EncodeRam(const PartInstance& instance, rde::vector<u8>& out);
// Leaves the instance alone when the record is empty, short or of another
// format; texts that run past the end are not read.
void DecodeRam(const u8* data, u32 size, PartInstance& instance);

// Fills the definition's texts and the item's type from its metadata text
// (JSON); null, unparsable or not an object: Unknown.
void FillInventoryItemFromDefinition(const char* text, InventoryItem& item);

// Parses a vehicle's parts text into ids; false (logged with the vehicle's
// name) at an empty or a zero token.
bool AddVehicleParts(const rde::string& text, const rde::string& vehicleName, rde::vector<u32>& out);

// The cache file's array of a list.
void WriteInventoryCache(const rde::vector<InventoryItem>& items, JsonWriter& out);
// Reads a cache file's text (zero-terminated at text[size]); false, logged
// naming path, when it is not a JSON array (items untouched). Bad elements
// are logged and dropped.
bool ReadInventoryCache(const char* text, size_t size, const char* path, rde::vector<InventoryItem>& items);

class Inventory {
public:
    // error is always null: the save went through.
    using SaveCallback = void (*)(void* user, const char* error);
    static constexpr const char* kCacheFileName = "inventory.json";
    static constexpr u64 kMaxCacheBytes = 64ull << 20;

    explicit Inventory(Scope& scope);
    ~Inventory();
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    void Poll();

    bool IsPlatformAvailable() const { return s_TarvelApi != nullptr; }

    // One record per owned vehicle definition, in item order; false unless
    // Idle, or at a malformed parts text (out then holds the records so far).
    bool GetFixedVehicles(rde::vector<FixedVehicleProperties>& out) const;
    // The owned parts grouped by definition, in item order; false (out
    // untouched) unless Idle.
    bool GetPartProperties(rde::vector<PartProperties>& out) const;
    // Writes every instance's RAM to its item and to the platform. The number
    // of records given when the platform took them (callback on the next
    // poll), else -1.
    int SetPartProperties(const rde::vector<PartProperties>& parts, SaveCallback callback, void* user);
    int SavePartProperties(const rde::vector<PartProperties>& parts, SaveCallback callback, void* user) {
        return SetPartProperties(parts, callback, user);
    }
    bool RefreshFromServer();
    bool RequestGrantItems();
    bool RequestConsumeItems();

    // "inventory.json" in the user folder.
    void LoadCache();
    void SaveCache() const;

    InventoryState m_state = InventoryState::Idle;
    SaveCallback m_saveCallback = nullptr;
    void* m_saveUserData = nullptr;
    rde::vector<InventoryItem> m_items;
    ImGuiInventoryWindow* m_window = nullptr;

private:
    void PollSyncing();
    void RebuildFromPlatform();
};

}  // namespace tavik

/*
 * Keeps the item list in m_items, filled from the platform when s_TarvelApi is set and from the
 * cache file otherwise. m_state gates access: a sync, save or request moves it away from Idle, and
 * the getters and new saves are refused until it is back. Poll finishes that work, so it has to be
 * called repeatedly; it also delivers the save callback. A completed sync rewrites the cache,
 * which is the fallback when the user cancels a later sync.
 */
#include "online/inventory.h"

#include <cerrno>
#include <cstdio>

#include "core/os/os_file.h"
#include "online/inventory_window.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/json_writer.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/service_life.h"

namespace tavik {

namespace {

constexpr u32 kInventoryPathMax = kUserFolderMax + 32;

bool InventoryCachePath(char (&path)[kInventoryPathMax]) {
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    const int n = std::snprintf(path, sizeof path, "%s%s", folder, Inventory::kCacheFileName);
    // snprintf returns the length the full text needs, so a result equal to the buffer size
    // already means the last character was cut for the terminator.
    return n > 0 && u32(n) < sizeof path;
}

}  // namespace

Inventory::Inventory(Scope& scope) {
    internal::ReportServiceLife("Inventory", this, true);
    m_window = scope.New<ImGuiInventoryWindow>(*this);
    if (s_TarvelApi) {
        bool giveUp = false;
        // giveUp is not looked at here; PollSyncing asks again with false and acts on it then.
        s_TarvelApi->GetAllItems(true, &giveUp);
        m_state = InventoryState::Syncing;
    } else {
        LoadCache();
    }
}

Inventory::~Inventory() { internal::ReportServiceLife("Inventory", this, false); }

void Inventory::Poll() {
    if (m_state == InventoryState::Idle) return;
    tqPROFILE_ZONE("Inventory_Poll");
    switch (m_state) {
        case InventoryState::SavePending: {
            // Idle is set and the callback fields are cleared before the call, so the callback may
            // start another SetPartProperties without its new state or callback being wiped on
            // return.
            m_state = InventoryState::Idle;
            const SaveCallback callback = m_saveCallback;
            void* user = m_saveUserData;
            m_saveCallback = nullptr;
            m_saveUserData = nullptr;
            if (callback) callback(user, nullptr);
            break;
        }
        case InventoryState::Syncing: PollSyncing(); break;
        // Nothing serves these on the platform; left there, loading would
        // wait for ever.
        case InventoryState::GrantRequested:
        case InventoryState::ConsumeRequested:
            // The word is picked from m_state, so the log has to come before the reset.
            tqLogInfo(g_inventoryLog.Channel(), "%s request not served; inventory Idle again",
                      m_state == InventoryState::GrantRequested ? "Grant" : "Consume");
            m_state = InventoryState::Idle;
            break;
        default: break;
    }
}

// One step of a running sync: finished items are taken over and cached, an unfinished sync stays
// in Syncing for the next Poll, and a given-up one asks the user.
void Inventory::PollSyncing() {
    bool giveUp = false;
    if (s_TarvelApi && s_TarvelApi->GetAllItems(false, &giveUp)) {
        RebuildFromPlatform();
        m_state = InventoryState::Idle;
        SaveCache();
        return;
    }
    if (!giveUp) return;
    // Retry leaves the state at Syncing, so the next Poll simply asks again; cancel falls back to
    // the cached items.
    if (MessageBoxRetryCancel("Inventory sync is taking a long time... Retry?", "Cloud Sync")) return;
    m_state = InventoryState::Idle;
    LoadCache();
}

// Replaces the whole list, so pointers into m_items do not survive it. The caller has already
// checked s_TarvelApi.
void Inventory::RebuildFromPlatform() {
    m_items.clear();
    const ArrayView<const Tarvel::InventoryItem> records = s_TarvelApi->GetItems();
    m_items.reserve(records.Size());
    for (u32 i = 0; i < records.Size(); ++i) {
        const Tarvel::InventoryItem& record = records[i];
        InventoryItem& item = m_items.emplace_back();
        item.m_id = record.id;
        item.m_definition = s64(record.itemId);
        if (!record.ram.empty()) item.m_ram = record.ram;
        FillInventoryItemFromDefinition(s_TarvelApi->GetItemDefinition(record.itemId), item);
    }
}

bool Inventory::GetFixedVehicles(rde::vector<FixedVehicleProperties>& out) const {
    if (m_state != InventoryState::Idle) return false;
    out.clear();
    for (const InventoryItem& item : m_items) {
        if (item.m_type != InventoryItemType::Vehicle) continue;
        const u32 definition = static_cast<u32>(item.m_definition);
        bool known = false;
        for (const FixedVehicleProperties& entry : out) known = known || entry.definition == definition;
        // One entry per definition, taken from its first item: vehicles with definitions 7, 7 and
        // 9 give two entries.
        if (known) continue;
        FixedVehicleProperties& entry = out.emplace_back();
        entry.name = item.m_name;
        entry.loadout = item.m_loadout;
        entry.definition = definition;
        // Unlike the busy return above, a false here leaves out holding the entries built so far,
        // so its content counts only on true.
        if (!item.m_parts.empty() && !AddVehicleParts(item.m_parts, item.m_name, entry.parts)) return false;
    }
    return true;
}

bool Inventory::GetPartProperties(rde::vector<PartProperties>& out) const {
    if (m_state != InventoryState::Idle) return false;
    out.clear();
    for (const InventoryItem& item : m_items) {
        if (item.m_type != InventoryItemType::Part) continue;
        const size_t known = out.size();
        PartProperties& entry = PartPropertiesOf(out, static_cast<u32>(item.m_definition));
        // A grown list means the entry was just added and has no date to compare with, so it takes
        // this item's; otherwise the date that orders first is kept.
        if (out.size() > known || AcquiredOrdersBefore(item.m_acquired, entry.acquired))
            entry.acquired = item.m_acquired;
        PartInstance instance;
        instance.id = item.m_id;
        // An item without a RAM record still yields an instance, with its id and default values.
        if (!item.m_ram.empty()) DecodeRam(item.m_ram.begin(), static_cast<u32>(item.m_ram.size()), instance);
        entry.instances.push_back(std::move(instance));
    }
    return true;
}

// Returns the number of parts, not instances, once the platform accepts the update, or -1. A busy
// inventory changes nothing; later failures return -1 with the new records already in m_items and
// never call the callback.
int Inventory::SetPartProperties(const rde::vector<PartProperties>& parts, SaveCallback callback, void* user) {
    if (m_state != InventoryState::Idle) return -1;
    rde::vector<Tarvel::ItemUpdate> updates;
    for (const PartProperties& entry : parts) {
        for (const PartInstance& instance : entry.instances) {
            Tarvel::ItemUpdate& update = updates.emplace_back();
            update.id = instance.id;
            EncodeRam(instance, update.ram);
            for (InventoryItem& item : m_items) {
                if (!(item.m_id == instance.id)) continue;
                item.m_ram = update.ram;
                break;
            }
        }
    }
    // Set before the platform is asked; on success they stay, and the next Poll calls the
    // callback.
    m_state = InventoryState::SavePending;
    m_saveCallback = callback;
    m_saveUserData = user;
    if (s_TarvelApi && s_TarvelApi->SetItemRam(ArrayView<const Tarvel::ItemUpdate>(updates.data(), u32(updates.size()))))
        return static_cast<int>(parts.size());
    if (s_TarvelApi)
        tqLogInfoIf(g_inventoryLog, "SetPartProperties SetItemData failed");
    else
        SaveCache();  // keeps no RAM: the new records live in m_items only
    m_state = InventoryState::Idle;
    m_saveCallback = nullptr;
    m_saveUserData = nullptr;
    return -1;
}

bool Inventory::RefreshFromServer() {
    // A sync may be restarted, but a pending save may not be overwritten: Syncing would replace
    // SavePending and its callback would not be called.
    if (m_state != InventoryState::Idle && m_state != InventoryState::Syncing) return false;
    if (s_TarvelApi) {
        bool giveUp = false;
        s_TarvelApi->GetAllItems(true, &giveUp);
        m_state = InventoryState::Syncing;
    }
    // Without the platform there is nothing to fetch, and the call succeeds with the items
    // unchanged.
    return true;
}

bool Inventory::RequestGrantItems() {
    if (m_state != InventoryState::Idle) return false;
    // True means only that the request was noted; the next Poll logs it and returns to Idle.
    m_state = InventoryState::GrantRequested;
    return true;
}

bool Inventory::RequestConsumeItems() {
    if (m_state != InventoryState::Idle) return false;
    m_state = InventoryState::ConsumeRequested;
    return true;
}

void Inventory::SaveCache() const {
    char path[kInventoryPathMax];
    JsonWriter writer;
    WriteInventoryCache(m_items, writer);
    s32 error = 0;
    // Through a temporary file and a rename: a crash leaves the old file whole.
    if (!InventoryCachePath(path) || !writer.Save(path, &error))
        tqLogWarn(g_inventoryLog.Channel(), "Unable to open %s for writing", path);
}

// Failures up to the complete read are logged and return with m_items as it was.
void Inventory::LoadCache() {
    char path[kInventoryPathMax];
    const char* channel = g_inventoryLog.Channel();
    if (!InventoryCachePath(path)) {
        tqLogWarn(channel, "Unable to open %s for reading: the path is too long", path);
        return;
    }
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) {
        tqLogWarn(channel, "Unable to open %s for reading: %s", path, os::FileErrorText(error));
        return;
    }
    u64 size = 0;
    rde::vector<char> text;
    // Stays -1 when the size query fails or the file is over the limit, so both end in the failure
    // branch below with error already set.
    s64 read = -1;
    if (!os::GetFileSize(file, &size, &error)) {
    } else if (size > kMaxCacheBytes) {
        error = EFBIG;
    } else {
        text.resize(u32(size + 1));
        read = os::ReadFileAt(file, text.data(), size, 0, &error);
    }
    os::CloseFile(file);
    if (read < 0 || u64(read) != size) {
        // A short read brings no system error of its own: 60 bytes of an expected 100 are reported
        // as EIO.
        if (read >= 0) error = EIO;
        tqLogWarn(channel, "Unable to read %s: %s", path, os::FileErrorText(error));
        return;
    }
    // The buffer was sized one byte larger for this terminator: a 100-byte file uses 101 bytes,
    // and an empty file becomes an empty text.
    text[u32(size)] = 0;
    ReadInventoryCache(text.data(), size_t(size), path, m_items);
}

}  // namespace tavik

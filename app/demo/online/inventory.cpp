#include "online/inventory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"

namespace tavik {

namespace {
constexpr u32 kRamHeader = 35;
constexpr u32 kMaxText = 255;

u32 TextLength(const rde::string& text) { return std::min<u32>(static_cast<u32>(text.length()), kMaxText); }
}  // namespace

void EncodeRam(const PartInstance& instance, rde::vector<u8>& out) {
    const u32 n = TextLength(instance.name), l = TextLength(instance.loadout);
    const u32 measure = kRamHeader + n + l;
    out.resize(measure);
    u8* data = out.begin();
    *data++ = 0;
    std::memcpy(data, instance.parentId.bytes, sizeof instance.parentId.bytes);
    data += sizeof instance.parentId.bytes;
    *data++ = static_cast<u8>(n);
    *data++ = static_cast<u8>(l);
    std::memcpy(data, instance.name.c_str(), n);
    data += n;
    std::memcpy(data, instance.loadout.c_str(), l);
    data += l;
    tqAssertMsg(static_cast<u32>(data - out.begin()) == measure, "(data - out.begin()) == measure");
}

void DecodeRam(const u8* data, u32 size, PartInstance& instance) {
    if (!data || size < kRamHeader || data[0] != 0) return;
    std::memcpy(instance.parentId.bytes, data + 1, sizeof instance.parentId.bytes);
    const u32 n = data[33], l = data[34];
    if (n > 0 && size >= kRamHeader + n) instance.name = rde::string(reinterpret_cast<const char*>(data + 35), n);
    // The loadout is read after an empty name too: the encoder writes it so.
    if (l > 0 && size >= kRamHeader + n + l)
        instance.loadout = rde::string(reinterpret_cast<const char*>(data + kRamHeader + n), l);
}

PartProperties& PartPropertiesOf(rde::vector<PartProperties>& list, u32 itemDefId) {
    for (PartProperties& entry : list)
        if (entry.itemDefId == itemDefId) return entry;
    PartProperties& entry = list.emplace_back();
    entry.itemDefId = itemDefId;
    return entry;
}

Inventory::Inventory(Scope&) { internal::ReportServiceLife("Inventory", this, true); }

Inventory::~Inventory() { internal::ReportServiceLife("Inventory", this, false); }

// Item downloads and uploads go through the platform glue, which hands
// their results over here.
void Inventory::Update(float) {}

bool Inventory::GetPartProperties(rde::vector<PartProperties>& out) const {
    if (m_state != InventoryState::Idle) return false;
    out.clear();
    for (const InventoryItem& item : m_items) {
        if (item.m_type != InventoryItemType::Part) continue;
        const size_t known = out.size();
        PartProperties& entry = PartPropertiesOf(out, static_cast<u32>(item.m_definition));
        if (out.size() > known || entry.acquired.compare(item.m_acquired) > 0) entry.acquired = item.m_acquired;
        PartInstance instance;
        instance.id = item.m_id;
        if (!item.m_ram.empty()) DecodeRam(item.m_ram.begin(), static_cast<u32>(item.m_ram.size()), instance);
        entry.instances.push_back(std::move(instance));
    }
    return true;
}

namespace {

const InventoryItemDef* InventoryFindItemDef(const rde::vector<InventoryItemDef>& defs, s64 id) {
    for (const InventoryItemDef& def : defs)
        if (def.m_id == id) return &def;
    return nullptr;
}

// The numbers of a "parts" text; false, logged, at an empty or a zero piece.
bool InventoryParseVehicleParts(const rde::string& text, rde::vector<u32>& out) {
    const char* p = text.c_str();
    if (!*p) return true;
    for (;;) {
        const char* end = std::strchr(p, ',');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length == 0) {
            tqLogInfo("Inventory", "Part not found in part String in AddVehicleParts %s", text.c_str());
            return false;
        }
        const rde::string piece(p, length);
        const u32 id = static_cast<u32>(std::strtoul(piece.c_str(), nullptr, 10));
        if (id == 0) {
            tqLogInfo("Inventory", "Item def ID invalid [%s] in part String in AddVehicleParts %s", piece.c_str(),
                      text.c_str());
            return false;
        }
        out.push_back(id);
        if (!end) return true;
        p = end + 1;
    }
}

}  // namespace

bool Inventory::GetFixedVehicleProperties(rde::vector<FixedVehicleProperties>& out) const {
    if (m_state != InventoryState::Idle) return false;
    out.clear();
    for (const InventoryItem& item : m_items) {
        if (item.m_type != InventoryItemType::Vehicle) continue;
        const u32 defId = static_cast<u32>(item.m_definition);
        bool known = false;
        for (const FixedVehicleProperties& r : out) known = known || r.itemDefId == defId;
        if (known) continue;
        FixedVehicleProperties& r = out.emplace_back();
        r.itemDefId = defId;
        if (const InventoryItemDef* def = InventoryFindItemDef(m_itemDefs, item.m_definition)) {
            r.name = def->m_descriptionEnglish;
            r.loadout = def->m_loadout;
            if (!InventoryParseVehicleParts(def->m_parts, r.parts)) return false;
        }
    }
    return true;
}

int Inventory::SetPartProperties(const rde::vector<PartProperties>& parts, SaveCallback callback, void* user) {
    if (m_state != InventoryState::Idle) return -1;
    for (const PartProperties& entry : parts) {
        for (const PartInstance& instance : entry.instances) {
            auto item = std::find_if(m_items.begin(), m_items.end(),
                                     [&](const InventoryItem& i) { return i.m_id == instance.id; });
            if (item != m_items.end()) EncodeRam(instance, item->m_ram);
        }
    }
    // Without the platform nothing completes later, so no callback is kept.
    (void)callback;
    (void)user;
    return -1;
}

bool Inventory::RefreshFromServer() {
    return m_state == InventoryState::Idle || m_state == InventoryState::Syncing;
}

bool Inventory::RequestGrantItems() {
    if (m_state != InventoryState::Idle) return false;
    m_state = InventoryState::GrantRequested;
    return true;
}

bool Inventory::RequestConsumeItems() {
    if (m_state != InventoryState::Idle) return false;
    m_state = InventoryState::ConsumeRequested;
    return true;
}

}  // namespace tavik

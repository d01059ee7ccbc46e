/*
 * Uses the first byte modulo 3 to pick one of three checks for the rest of the input: the
 * inventory cache, an item definition, or a part's encoded bytes. The cache and the encoded bytes
 * are read, written and read again, and both readings must agree. The definition is held to rules
 * on its texts and part ids instead.
 */
#include "fuzz/inventory_fuzz_driver.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "online/inventory.h"
#include "tavik/core/json_writer.h"

namespace tavik::fuzz {
namespace {

bool IfCacheReadsBack(const std::string& text) {
    rde::vector<InventoryItem> items;
    if (!ReadInventoryCache(text.c_str(), text.size(), "fuzz", items)) return true;
    for (const InventoryItem& item : items) {
        if (item.m_type != InventoryItemType::Unknown && item.m_type != InventoryItemType::Part &&
            item.m_type != InventoryItemType::Vehicle)
            return false;
        // The definition must fit a signed 32-bit number, the ends of the range included.
        if (item.m_definition < INT32_MIN || item.m_definition > INT32_MAX) return false;
    }
    JsonWriter writer;
    WriteInventoryCache(items, writer);
    rde::vector<InventoryItem> again;
    // What the writer produced must be accepted, with the same items in the same order, as they
    // are compared by index.
    if (!ReadInventoryCache(writer.Text(), size_t(writer.Size()), "fuzz", again)) return false;
    if (again.size() != items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const InventoryItem &a = items[i], &b = again[i];
        if (!(a.m_id == b.m_id) || a.m_type != b.m_type || a.m_definition != b.m_definition) return false;
        // Texts with a zero byte are written up to it.
        if (std::strcmp(a.m_name.c_str(), b.m_name.c_str()) != 0) return false;
    }
    return true;
}

bool IfDefinitionKeepsItsRules(const std::string& text) {
    InventoryItem item;
    FillInventoryItemFromDefinition(text.c_str(), item);
    if (item.m_type != InventoryItemType::Vehicle)
        return item.m_parts.empty() && item.m_name.empty() && item.m_loadout.empty();
    rde::vector<u32> ids;
    const bool parsed = AddVehicleParts(item.m_parts, item.m_name, ids);
    // Every token is a decimal number; only a 0 among them fails.
    size_t tokens = item.m_parts.empty() ? 0 : 1;
    bool zero = false;
    for (const char* p = item.m_parts.c_str(); *p; ++p) tokens += *p == ',';
    for (u32 id : ids) zero = zero || id == 0;
    // A 0 must stop the parse without being stored, so none may turn up among the ids.
    if (zero) return false;
    if (parsed) return ids.size() == tokens;
    // A failed parse must have left out at least one token. For an empty list this can't hold, so
    // that list has to parse.
    return ids.size() < tokens;
}

bool IfRamSurvivesEncoding(const u8* data, size_t size) {
    PartInstance instance;
    DecodeRam(data, u32(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), instance);
    if (instance.name.length() > 255 || instance.loadout.length() > 255) return false;
    rde::vector<u8> ram;
    EncodeRam(instance, ram);
    // 35 fixed bytes plus both texts: a name of 4 and a loadout of 10 characters make 49.
    if (ram.size() != 35 + instance.name.length() + instance.loadout.length()) return false;
    PartInstance again;
    DecodeRam(ram.begin(), u32(ram.size()), again);
    // The decoded fields are compared, not the bytes, as the input need not be in the form the
    // encoder writes.
    return again.parentId == instance.parentId && again.name == instance.name && again.loadout == instance.loadout;
}

}  // namespace

bool RunInventoryInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const u8* rest = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 3) {
        case 0: return IfCacheReadsBack(std::string(reinterpret_cast<const char*>(rest), length));
        case 1: return IfDefinitionKeepsItsRules(std::string(reinterpret_cast<const char*>(rest), length));
        default: return IfRamSurvivesEncoding(rest, length);
    }
}

}  // namespace tavik::fuzz

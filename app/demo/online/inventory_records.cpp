// The inventory's records and their byte forms: the RAM record kept on the
// platform, the definition texts and the cache file "inventory.json".
#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>

#include "online/inventory.h"
#include "tavik/core/assert.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/json_writer.h"
#include "tavik/core/log.h"
#include "tavik/core/sysinfo.h"

namespace tavik {

// Turns inventory items into three byte forms and back, keeping no state of its own beyond the log
// channel defined here. Instance data goes through EncodeRam and DecodeRam, which must agree on
// one fixed layout. Definition JSON is read into an item's texts and type, and a vehicle's part
// ids are joined there into one comma-separated text that AddVehicleParts later splits into
// numbers. The cache writer and reader share key names, and the type words in the file come from
// InventoryItemTypeText on both sides.
constinit LogSwitch g_inventoryLog("Inventory");

namespace {

// One format byte, 32 bytes of parent id and two length bytes: 1 + 32 + 2 = 35. DecodeRam reads
// the lengths at offsets 33 and 34, so this value, those offsets and the encoder's write order
// have to change together.
constexpr u32 kInventoryRamHeader = 35;
constexpr u32 kInventoryRamMaxText = 255;

// The text's length in the record: at most 255 bytes, cut before a UTF-8
// continuation byte so no character is split.
u32 InventoryRamTextLength(const rde::string& text, const char* what) {
    const u32 length = static_cast<u32>(text.length());
    if (length <= kInventoryRamMaxText) return length;
    const auto* bytes = reinterpret_cast<const u8*>(text.c_str());
    // The byte at cut is the first one dropped. If a two-byte character occupies bytes 254 and
    // 255, byte 255 is a continuation byte, so cut steps back to 254 and the whole character is
    // left out.
    u32 cut = kInventoryRamMaxText;
    while (cut > 0 && (bytes[cut] & 0xC0) == 0x80) --cut;
    tqLogWarn(g_inventoryLog.Channel(), "RAM %s of %u bytes cut to %u", what, length, cut);
    return cut;
}

// Folds only ASCII letters, so the result doesn't depend on the locale. The length is compared
// first, which keeps the loop inside both texts and rejects mere prefixes.
bool InventoryTextEqualsNoCase(const char* text, u32 length, const char* word) {
    const size_t n = std::strlen(word);
    if (length != n) return false;
    for (u32 i = 0; i < length; ++i) {
        char a = text[i], b = word[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The member's string into out; false (out untouched) when it is missing or
// of another type.
bool InventoryTakeString(const rapidjson::Value& object, const char* name, rde::string& out) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return false;
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

bool InventoryStringIs(const rapidjson::Value& object, const char* name, const char* word) {
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsString() &&
           InventoryTextEqualsNoCase(member->value.GetString(), member->value.GetStringLength(), word);
}

}  // namespace

const char* InventoryItemTypeText(InventoryItemType type) {
    switch (type) {
        case InventoryItemType::Part: return "Part";
        case InventoryItemType::Vehicle: return "Vehicle";
        default: return "Unknown";
    }
}

// A linear search, so entries keep the order in which their definitions were first seen. The
// returned reference points into the list: a later append may move the entries, so finish with it
// before adding another.
PartProperties& PartPropertiesOf(rde::vector<PartProperties>& list, u32 itemDefId) {
    for (PartProperties& entry : list)
        if (entry.itemDefId == itemDefId) return entry;
    PartProperties& entry = list.emplace_back();
    entry.itemDefId = itemDefId;
    return entry;
}

bool AcquiredOrdersBefore(const rde::string& a, const rde::string& b) {
    // Comparing lengths first makes decimal texts without leading zeros sort by value: "9" comes
    // before "10", which a plain byte comparison would reverse. Equal texts give false both ways,
    // as a strict ordering needs.
    if (a.length() != b.length()) return a.length() < b.length();
    return std::memcmp(a.c_str(), b.c_str(), a.length()) < 0;
}

void EncodeRam(const PartInstance& instance, rde::vector<u8>& out) {
    const u32 n = InventoryRamTextLength(instance.name, "name");
    const u32 l = InventoryRamTextLength(instance.loadout, "loadout");
    // A name of 3 bytes and a loadout of 2 give 35 + 3 + 2 = 40 bytes. The lengths are the cut
    // ones, so the stored length bytes and the copied text always match.
    const u32 measure = kInventoryRamHeader + n + l;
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
    // The size test comes before any byte is read, so data[0], the parent id and both length bytes
    // are known to be in range.
    if (!data || size < kInventoryRamHeader || data[0] != 0) return;
    std::memcpy(instance.parentId.bytes, data + 1, sizeof instance.parentId.bytes);
    const u32 n = data[33], l = data[34];
    // A zero length leaves the instance's existing text in place. With n = 3 and l = 2, a 39-byte
    // record still yields the name, but the loadout needs all 40 bytes and is skipped.
    if (n > 0 && size >= kInventoryRamHeader + n)
        instance.name.assign(reinterpret_cast<const char*>(data + kInventoryRamHeader), n);
    // The loadout is read after an empty name too: the encoder writes it so.
    if (l > 0 && size >= kInventoryRamHeader + n + l)
        instance.loadout.assign(reinterpret_cast<const char*>(data + kInventoryRamHeader + n), l);
}

void FillInventoryItemFromDefinition(const char* text, InventoryItem& item) {
    item.m_type = InventoryItemType::Unknown;
    if (!text) return;
    rapidjson::Document document;
    // Members are read from objects only; anything else is an unknown item.
    // The text is measured no further than the parse would take it.
    if (!ParseJson(document, text, strnlen(text, kJsonMaxBytes + 1)) || !document.IsObject()) return;
    InventoryTakeString(document, "name_english", item.m_nameEnglish);
    InventoryTakeString(document, "image_url", item.m_imageUrl);
    InventoryTakeString(document, "description_english", item.m_description);

    if (InventoryStringIs(document, "display_type_english", "Vehicle")) {
        item.m_type = InventoryItemType::Vehicle;
        // Emptied first because the loop below appends; filling the same item twice would
        // otherwise join both lists.
        item.m_parts = rde::string();
        const auto parts = document.FindMember("parts");
        if (parts != document.MemberEnd() && parts->value.IsArray()) {
            bool first = true;
            for (const rapidjson::Value& element : parts->value.GetArray()) {
                // Not a 32-bit integer: 0, which the parts parser reports.
                char number[16];
                // The array [12, "x", 7] becomes "12,0,7". The longest output, a comma and
                // -2147483648, takes 13 bytes with its terminator and fits the buffer.
                std::snprintf(number, sizeof number, "%s%d", first ? "" : ",", element.IsInt() ? element.GetInt() : 0);
                item.m_parts.append(number);
                first = false;
            }
        }
        item.m_name = rde::string();
        InventoryTakeString(document, "description_english", item.m_name);
        item.m_loadout = rde::string();
        InventoryTakeString(document, "loadout", item.m_loadout);
    } else if (InventoryStringIs(document, "display_type_english", "Part")) {
        item.m_type = InventoryItemType::Part;
    }
}

// Ids are appended as they are read, so after a failure out still holds those before the bad
// token: "12,,7" leaves 12 and returns false. "12,7," succeeds with 12 and 7.
bool AddVehicleParts(const rde::string& text, const rde::string& vehicleName, rde::vector<u32>& out) {
    const char* rest = text.c_str();
    size_t remaining = text.length();
    while (remaining > 0) {
        const void* comma = std::memchr(rest, ',', remaining);
        const size_t k = comma ? size_t(static_cast<const char*>(comma) - rest) : remaining;
        if (k == 0) {
            tqLogInfoIf(g_inventoryLog, "Part not found in part String in AddVehicleParts %s", vehicleName.c_str());
            return false;
        }
        // As atoi reads it: blanks, a sign, digits up to the first other byte.
        size_t i = 0;
        while (i < k && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
        bool negative = false;
        if (i < k && (rest[i] == '-' || rest[i] == '+')) negative = rest[i++] == '-';
        u32 value = 0;
        for (; i < k && rest[i] >= '0' && rest[i] <= '9'; ++i) value = value * 10u + u32(rest[i] - '0');
        // Unsigned negation wraps, so "-1" becomes 4294967295 and is accepted as a nonzero id.
        if (negative) value = 0u - value;
        // Zero also covers tokens without leading digits, such as "abc", because the digit loop
        // then never runs.
        if (value == 0) {
            const rde::string token(rest, k);
            tqLogInfoIf(g_inventoryLog, "Item def ID invalid [%s] in part String in AddVehicleParts %s", token.c_str(),
                        vehicleName.c_str());
            return false;
        }
        out.push_back(value);
        // The token was the whole rest, or only a final "," followed it.
        if (k + 1 >= remaining) return true;
        rest += k + 1;
        remaining -= k + 1;
    }
    // Reached only for an empty text, which counts as a vehicle without parts; the loop otherwise
    // returns from inside.
    return true;
}

// Only the fields ReadInventoryCache looks up are written. RAM bytes, the English name, the
// description and the image URL are left out, so items loaded from the cache have them empty.
void WriteInventoryCache(const rde::vector<InventoryItem>& items, JsonWriter& out) {
    out.StartArray();
    for (const InventoryItem& item : items) {
        out.StartObject();
        out.Key("type");
        out.String(InventoryItemTypeText(item.m_type));
        out.Key("itemId");
        out.String(item.m_id.ToString().c_str());
        out.Key("definition");
        out.Int(item.m_definition);
        out.Key("acquired");
        out.String(item.m_acquired.c_str());
        out.Key("parts");
        out.String(item.m_parts.c_str());
        out.Key("name");
        out.String(item.m_name.c_str());
        out.Key("loadout");
        out.String(item.m_loadout.c_str());
        out.EndObject();
    }
    out.EndArray();
}

bool ReadInventoryCache(const char* text, size_t size, const char* path, rde::vector<InventoryItem>& items) {
    const char* channel = g_inventoryLog.Channel();
    rapidjson::Document document;
    // The explicit limit lets a cache file be as large as kMaxCacheBytes, instead of the parser's
    // default limit.
    if (const JsonParseResult parsed = ParseJson(document, text, size, {Inventory::kMaxCacheBytes}); !parsed) {
        tqLogWarn(channel, "JSON error in: %s (offset %d) - %s", path, int(parsed.offset), parsed.error);
        return false;
    }
    if (!document.IsArray()) {
        tqLogWarn(channel, "JSON error: Document is not an array");
        return false;
    }
    // Cleared only after the text has parsed as an array, so a damaged file leaves the current
    // items in place. An empty array is valid and empties the list.
    items.clear();
    for (const rapidjson::Value& element : document.GetArray()) {
        if (!element.IsObject()) {
            tqLogWarn(channel, "JSON error: Array element is not an object");
            continue;
        }
        InventoryItem item;
        const auto type = element.FindMember("type");
        const auto definition = element.FindMember("definition");
        // Type and definition are the required members, and the definition must fit a signed
        // 32-bit integer. The remaining members are optional and keep their defaults when missing.
        if (type == element.MemberEnd() || !type->value.IsString() || definition == element.MemberEnd() ||
            !definition->value.IsInt()) {
            tqLogWarn(channel, "JSON error reading object");
            continue;
        }
        // Type words match in either case. A word that matches none keeps the item, with its type
        // left Unknown.
        for (InventoryItemType t : {InventoryItemType::Unknown, InventoryItemType::Part, InventoryItemType::Vehicle}) {
            if (InventoryTextEqualsNoCase(type->value.GetString(), type->value.GetStringLength(),
                                          InventoryItemTypeText(t))) {
                item.m_type = t;
                break;
            }
        }
        item.m_definition = definition->value.GetInt();
        // Without the id and the acquisition text a later save would give
        // every instance's RAM to the first item; anything but 32 bytes of
        // standard Base64 is no id.
        const auto id = element.FindMember("itemId");
        if (id != element.MemberEnd() && id->value.IsString()) {
            // Decoded into a local buffer first, so a text of the wrong length or form can't leave
            // a half-written id in the item.
            u8 bytes[sizeof item.m_id.bytes];
            if (Base64Decode(id->value.GetString(), id->value.GetStringLength(), bytes, sizeof bytes) ==
                s32(sizeof bytes))
                std::memcpy(item.m_id.bytes, bytes, sizeof bytes);
        }
        InventoryTakeString(element, "acquired", item.m_acquired);
        InventoryTakeString(element, "parts", item.m_parts);
        InventoryTakeString(element, "name", item.m_name);
        InventoryTakeString(element, "loadout", item.m_loadout);
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace tavik

/*
 * Turns the platform client's replies into values the library can use. The boot replies are read
 * straight from their bytes; UI messages first become a JSON document through ParseLinkMessage,
 * from which the other readers pick members by name and kind. The two inventory readers fill a
 * local result and assign it to the caller's only when the whole reply has been accepted.
 */
#include "tarvel-api/link/link_replies.h"

#include <cstring>

namespace tavik {

namespace {

// The largest reply read: inventories of many items.
constexpr JsonLimits kReplyLimits{16ull << 20, kJsonMaxDepth};

bool Text(const rapidjson::Value& object, const char* name, rde::string* out) {
    const rapidjson::Value* value = JsonMember(object, name);
    // The length comes from the value, so a NUL inside the text does not end it. On false the
    // output stays as it was.
    if (!value || !value->IsString()) return false;
    *out = rde::string(value->GetString(), value->GetStringLength());
    return true;
}

bool Int64(const rapidjson::Value& object, const char* name, s64* out) {
    const rapidjson::Value* value = JsonMember(object, name);
    // The kind is strict: a number written as 5.0 is a double to RapidJSON and is refused, as is a
    // whole number beyond the signed 64-bit range.
    if (!value || !value->IsInt64()) return false;
    *out = value->GetInt64();
    return true;
}

bool ReadItem(const rapidjson::Value& name, const rapidjson::Value& value, TarvelApiImpl::Inventory::ItemInstance* item) {
    rde::string counter;
    // The item may be partly filled when a later member fails, so a caller must drop it on false.
    // The counter arrives as text, unlike the seed and the item id.
    if (!value.IsObject() || !Text(value, "rom", &item->rom) || !Text(value, "counter", &counter) ||
        !Int64(value, "item_id", &item->itemId) || !Int64(value, "seed", &item->seed) ||
        !ReadInt32Member(value, "season", &item->season) || !ReadInt32Member(value, "type", &item->type))
        return false;
    item->id = rde::string(name.GetString(), name.GetStringLength());
    item->counter = ParseDecimal64(counter.c_str());
    return true;
}

}  // namespace

bool ReadBootVersion(ArrayView<const u8> reply, s32* version) {
    if (reply.Size() < 4) return false;
    // Each byte is widened before its shift, so the top one does not shift into an int's sign:
    // bytes 02 01 00 00 give 258. Bytes after the fourth are ignored.
    const u8* b = reply.Data();
    *version = s32(u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24);
    return true;
}

bool ReadBootPath(ArrayView<const u8> reply, rde::string* path) {
    // The last byte must be NUL, yet the path may end sooner: "ab", NUL, "cd", NUL gives "ab". A
    // lone NUL gives an empty path and true.
    if (reply.Size() == 0 || reply[reply.Size() - 1] != 0) return false;
    const char* text = reinterpret_cast<const char*>(reply.Data());
    *path = rde::string(text, int(strnlen(text, reply.Size())));
    return true;
}

bool ReadBootSignature(ArrayView<const u8> reply, u8 (&signature)[kBootSignatureBytes]) {
    if (reply.Size() != kBootSignatureBytes) return false;
    memcpy(signature, reply.Data(), kBootSignatureBytes);
    return true;
}

bool ParseLinkMessage(ArrayView<const u8> message, rapidjson::Document& document) {
    if (message.Size() == 0 || message[message.Size() - 1] != 0) return false;
    const char* text = reinterpret_cast<const char*>(message.Data());
    // The terminator is left out of the length, as it is no part of the JSON text.
    return ParseJson(document, text, message.Size() - 1, kReplyLimits) && document.IsObject();
}

bool IsFailureReply(const rapidjson::Value& reply) {
    const rapidjson::Value* error = JsonMember(reply, "error");
    // The value's kind does not matter: false, 0 or an empty text under this name also counts as a
    // failure.
    return error && !error->IsNull();
}

s64 ParseDecimal64(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Gathered as a negative number, whose range is the wider one.
    constexpr s64 kMin = INT64_MIN;
    s64 value = 0;
    bool clamped = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Tested before the multiplication, which could overflow. The division rounds toward zero:
        // with value at -922337203685477580, a digit 8 passes and gives exactly the minimum, while
        // a digit 9 has the bound -922337203685477579 and clamps.
        if (value < (kMin + digit) / 10) {
            clamped = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return clamped ? kMin : value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign becomes
    // INT64_MAX instead of being negated. Text without digits gives 0.
    if (clamped || value == kMin) return INT64_MAX;
    return -value;
}

bool ReadInt32Member(const rapidjson::Value& reply, const char* name, s32* value) {
    const rapidjson::Value* member = JsonMember(reply, name);
    if (!member || !member->IsInt()) return false;
    *value = member->GetInt();
    return true;
}

const char* TextMember(const rapidjson::Value& reply, const char* name) {
    const rapidjson::Value* member = JsonMember(reply, name);
    // The pointer leads into the document's own storage and is good only while the document lives
    // unchanged. Null stands for both a missing member and one of another kind.
    return member && member->IsString() ? member->GetString() : nullptr;
}

bool ReadLinkInventory(const rapidjson::Value& reply, TarvelApiImpl::Inventory* out) {
    TarvelApiImpl::Inventory inventory;
    s64 updateTime = 0;
    rde::string address;
    if (!Int64(reply, "update_time", &updateTime) || !Text(reply, "address", &address) ||
        !Text(reply, "name", &inventory.personaName))
        return false;
    const rapidjson::Value* balances = JsonMember(reply, "balances");
    // The order of the balances is fixed by index: 0 soul, 1 kcal, 2 mervane.
    if (!balances || !balances->IsObject() || !Text(*balances, "soul", &inventory.balances[0]) ||
        !Text(*balances, "kcal", &inventory.balances[1]) || !Text(*balances, "mervane", &inventory.balances[2]))
        return false;
    const rapidjson::Value* qova = JsonMember(*balances, "qova");
    if (!qova || !qova->IsObject()) return false;
    for (auto member = qova->MemberBegin(); member != qova->MemberEnd(); ++member) {
        TarvelApiImpl::Inventory::ItemInstance item;
        // One malformed item refuses the whole inventory, while an empty object is accepted and
        // gives no items.
        if (!ReadItem(member->name, member->value, &item)) return false;
        inventory.items.push_back(item);
    }
    inventory.updateTime = u32(u64(updateTime));
    // A malformed address gives the null address and fails nothing.
    inventory.address = Address::Parse(address.c_str(), s32(address.length()), nullptr);
    *out = inventory;
    return true;
}

bool ReadLinkInventoryMeta(const rapidjson::Value& reply, TarvelApiImpl::InventoryMeta* out, bool* skipped) {
    const rapidjson::Value* ram = JsonMember(reply, "ram");
    const rapidjson::Value* meta = JsonMember(reply, "meta");
    if (!ram || !ram->IsObject() || !meta || !meta->IsObject()) return false;
    // Starts empty, so the caller's earlier entries are replaced and not added to.
    TarvelApiImpl::InventoryMeta fresh;
    for (auto member = ram->MemberBegin(); member != ram->MemberEnd(); ++member) {
        // The flag is only ever set here, never cleared: the caller must start it at false to
        // learn about this reply.
        if (!member->value.IsString()) {
            *skipped = true;
            continue;
        }
        fresh.ram.push_back({rde::string(member->name.GetString(), member->name.GetStringLength()),
                             rde::string(member->value.GetString(), member->value.GetStringLength())});
    }
    for (auto member = meta->MemberBegin(); member != meta->MemberEnd(); ++member) {
        if (!member->value.IsString()) {
            *skipped = true;
            continue;
        }
        // The member's name is the item id in decimal, since JSON names are text: "42" becomes 42.
        fresh.definitions.push_back({ParseDecimal64(member->name.GetString()),
                                     rde::string(member->value.GetString(), member->value.GetStringLength())});
    }
    *out = fresh;
    return true;
}

}  // namespace tavik

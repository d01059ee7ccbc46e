#include "fuzz/link_replies_fuzz_driver.h"

#include "tarvel-api/link/link_replies.h"

namespace tavik::fuzz {
namespace {

enum class LinkReply : u8 { BootVersion, BootPath, BootSignature, Inventory, InventoryRam, SetRam, Status, Lookup, Count };

u32 Members(const rapidjson::Value& reply, const char* name) {
    const auto found = reply.FindMember(name);
    return found != reply.MemberEnd() && found->value.IsObject() ? found->value.MemberCount() : 0;
}

bool ReadUiReply(LinkReply kind, const rapidjson::Document& reply) {
    IsFailureReply(reply);
    switch (kind) {
        case LinkReply::Inventory: {
            TarvelApiImpl::Inventory inventory;
            inventory.personaName = "kept";
            if (!ReadLinkInventory(reply, &inventory)) return inventory.personaName == rde::string("kept");
            const auto balances = reply.FindMember("balances");
            return balances->value.IsObject() && u32(inventory.items.size()) == Members(balances->value, "qova");
        }
        case LinkReply::InventoryRam: {
            TarvelApiImpl::InventoryMeta meta;
            bool skipped = false;
            if (!ReadLinkInventoryMeta(reply, &meta, &skipped)) return meta.ram.empty() && !skipped;
            const u32 read = u32(meta.ram.size() + meta.definitions.size());
            const u32 members = Members(reply, "ram") + Members(reply, "meta");
            return skipped ? read < members : read == members;
        }
        case LinkReply::SetRam:
        case LinkReply::Status: {
            s32 value = 7;
            return ReadInt32Member(reply, kind == LinkReply::SetRam ? "set" : "status", &value) || value == 7;
        }
        default: {
            const char* id = TextMember(reply, "id");
            const char* error = TextMember(reply, "error");
            return (!id || reply["id"].IsString()) && (!error || reply["error"].IsString());
        }
    }
}

}  // namespace

bool RunLinkRepliesInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const LinkReply kind = LinkReply(data[0] % u8(LinkReply::Count));
    const ArrayView<const u8> message(data + 1, u32(size - 1));
    const u32 length = message.Size();
    const bool terminated = length > 0 && message[length - 1] == 0;
    switch (kind) {
        case LinkReply::BootVersion: {
            s32 version = 0;
            return ReadBootVersion(message, &version) == (length >= 4);
        }
        case LinkReply::BootPath: {
            rde::string path;
            const bool read = ReadBootPath(message, &path);
            return read == terminated && (!read || u32(path.length()) < length);
        }
        case LinkReply::BootSignature: {
            u8 signature[kBootSignatureBytes];
            return ReadBootSignature(message, signature) == (length == kBootSignatureBytes);
        }
        default: {
            rapidjson::Document reply;
            const bool parsed = ParseLinkMessage(message, reply);
            if (parsed && (!terminated || !reply.IsObject())) return false;
            return !parsed || ReadUiReply(kind, reply);
        }
    }
}

}  // namespace tavik::fuzz

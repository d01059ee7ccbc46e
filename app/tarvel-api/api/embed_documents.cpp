#include "tarvel-api/api/embed_documents.h"

#include <cstdlib>

#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik {
namespace {

using Value = rapidjson::Value;

const Value* Member(const Value& object, const char* key) {
    const auto found = object.FindMember(key);
    return found != object.MemberEnd() ? &found->value : nullptr;
}

bool IsText(const Value* value) { return value && value->IsString(); }
bool IsObject(const Value* value) { return value && value->IsObject(); }
bool IsInt64(const Value* value) { return value && value->IsInt64(); }
bool IsInt32(const Value* value) { return value && value->IsInt(); }

rde::string Text(const Value& value) { return rde::string(value.GetString(), value.GetStringLength()); }

// Leading blanks and a sign taken, digits up to the first other character,
// saturating out of range.
s64 DecimalPrefix(const char* text) { return s64(std::strtoll(text, nullptr, 10)); }

// Parses, and tells a document the account marked as failed.
DocumentRead Open(rapidjson::Document& document, const char* text, u64 length, const char* what) {
    const JsonParseResult parsed = ParseJson(document, text, length, JsonLimits{kDocumentMaxBytes, kJsonMaxDepth});
    if (!parsed || !document.IsObject()) {
        tqLogWarn("Tarvel", "Refused the %s document: %s (byte %llu)", what, parsed ? "not an object" : parsed.error,
                  static_cast<unsigned long long>(parsed.offset));
        return DocumentRead::Bad;
    }
    const Value* error = Member(document, "error");
    return error && !error->IsNull() ? DocumentRead::NotReady : DocumentRead::Ok;
}

bool ReadItem(const Value& name, const Value& item, TarvelApiImpl::Inventory::ItemInstance& out) {
    if (!item.IsObject()) return false;
    const Value* rom = Member(item, "rom");
    const Value* counter = Member(item, "counter");
    const Value* itemId = Member(item, "item_id");
    const Value* seed = Member(item, "seed");
    const Value* season = Member(item, "season");
    const Value* type = Member(item, "type");
    if (!IsText(rom) || !IsText(counter) || !IsInt64(itemId) || !IsInt64(seed) || !IsInt32(season) || !IsInt32(type))
        return false;
    out.id = Text(name);
    out.rom = Text(*rom);
    out.counter = DecimalPrefix(counter->GetString());
    out.itemId = itemId->GetInt64();
    out.seed = seed->GetInt64();
    out.season = season->GetInt();
    out.type = type->GetInt();
    return true;
}

}  // namespace

DocumentRead ReadInventoryDocument(const char* text, u64 length, TarvelApiImpl::Inventory& out) {
    rapidjson::Document document;
    const DocumentRead opened = Open(document, text, length, "inventory");
    if (opened != DocumentRead::Ok) return opened;
    const Value* updateTime = Member(document, "update_time");
    const Value* address = Member(document, "address");
    const Value* name = Member(document, "name");
    const Value* balances = Member(document, "balances");
    if (!IsObject(balances) || !IsInt64(updateTime) || !IsText(address) || !IsText(name)) return DocumentRead::Bad;
    const Value* qova = Member(*balances, "qova");
    const Value* soul = Member(*balances, "soul");
    const Value* kcal = Member(*balances, "kcal");
    const Value* mervane = Member(*balances, "mervane");
    if (!IsObject(qova) || !IsText(mervane) || !IsText(kcal) || !IsText(soul)) return DocumentRead::Bad;

    TarvelApiImpl::Inventory record;
    record.address = Address::Parse(address->GetString(), s32(address->GetStringLength()), nullptr);
    record.personaName = Text(*name);
    record.balances[0] = Text(*soul);
    record.balances[1] = Text(*kcal);
    record.balances[2] = Text(*mervane);
    for (const auto& member : qova->GetObject()) {
        TarvelApiImpl::Inventory::ItemInstance item;
        if (!ReadItem(member.name, member.value, item)) {
            tqLogWarn("Tarvel", "Refused the inventory document: item \"%s\" is not a whole item",
                      member.name.GetString());
            return DocumentRead::Bad;
        }
        record.items.push_back(item);
    }
    record.updateTime = u32(u64(updateTime->GetInt64()));
    out = record;
    return DocumentRead::Ok;
}

DocumentRead ReadMetadataDocument(const char* text, u64 length, TarvelApiImpl::InventoryMeta& out, bool& skipped) {
    rapidjson::Document document;
    const DocumentRead opened = Open(document, text, length, "item metadata");
    if (opened != DocumentRead::Ok) return opened;
    const Value* ram = Member(document, "ram");
    const Value* meta = Member(document, "meta");
    if (!IsObject(ram) || !IsObject(meta)) return DocumentRead::NotReady;

    TarvelApiImpl::InventoryMeta record;
    for (const auto& member : ram->GetObject()) {
        if (!member.value.IsString()) {
            skipped = true;
            continue;
        }
        record.ram.push_back({Text(member.name), Text(member.value)});
    }
    for (const auto& member : meta->GetObject()) {
        if (!member.value.IsString()) {
            skipped = true;
            continue;
        }
        record.definitions.push_back({DecimalPrefix(member.name.GetString()), Text(member.value)});
    }
    record.fetchTime = out.fetchTime;
    out = record;
    return DocumentRead::Ok;
}

}  // namespace tavik

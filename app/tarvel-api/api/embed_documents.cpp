#include "tarvel-api/api/embed_documents.h"

#include <cstdlib>

#include "tarvel-api/web/json_text.h"
#include "tarvel-api/web/log_text.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik {
namespace {

using Value = rapidjson::Value;

bool IsObject(const Value* value) { return value && value->IsObject(); }
bool IsInt64(const Value* value) { return value && value->IsInt64(); }
bool IsInt32(const Value* value) { return value && value->IsInt(); }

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
    const Value* error = JsonMember(document, "error");
    return error && !error->IsNull() ? DocumentRead::NotReady : DocumentRead::Ok;
}

bool ReadItem(const Value& name, const Value& item, TarvelApiImpl::Inventory::ItemInstance& out) {
    if (!item.IsObject()) return false;
    const Value* rom = JsonMember(item, "rom");
    const Value* counter = JsonMember(item, "counter");
    const Value* itemId = JsonMember(item, "item_id");
    const Value* seed = JsonMember(item, "seed");
    const Value* season = JsonMember(item, "season");
    const Value* type = JsonMember(item, "type");
    if (!IsJsonText(rom) || !IsJsonText(counter) || !IsInt64(itemId) || !IsInt64(seed) || !IsInt32(season) || !IsInt32(type))
        return false;
    out.id = JsonText(name);
    out.rom = JsonText(*rom);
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
    const Value* updateTime = JsonMember(document, "update_time");
    const Value* address = JsonMember(document, "address");
    const Value* name = JsonMember(document, "name");
    const Value* balances = JsonMember(document, "balances");
    if (!IsObject(balances) || !IsInt64(updateTime) || !IsJsonText(address) || !IsJsonText(name)) return DocumentRead::Bad;
    const Value* qova = JsonMember(*balances, "qova");
    const Value* soul = JsonMember(*balances, "soul");
    const Value* kcal = JsonMember(*balances, "kcal");
    const Value* mervane = JsonMember(*balances, "mervane");
    if (!IsObject(qova) || !IsJsonText(mervane) || !IsJsonText(kcal) || !IsJsonText(soul)) return DocumentRead::Bad;

    TarvelApiImpl::Inventory record;
    record.address = Address::Parse(address->GetString(), s32(address->GetStringLength()), nullptr);
    record.personaName = JsonText(*name);
    record.balances[0] = JsonText(*soul);
    record.balances[1] = JsonText(*kcal);
    record.balances[2] = JsonText(*mervane);
    for (const auto& member : qova->GetObject()) {
        TarvelApiImpl::Inventory::ItemInstance item;
        if (!ReadItem(member.name, member.value, item)) {
            tqLogWarn("Tarvel", "Refused the inventory document: item \"%s\" is not a whole item",
                      LogText(member.name.GetString(), member.name.GetStringLength()).c_str());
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
    const Value* ram = JsonMember(document, "ram");
    const Value* meta = JsonMember(document, "meta");
    if (!IsObject(ram) || !IsObject(meta)) return DocumentRead::NotReady;

    TarvelApiImpl::InventoryMeta record;
    for (const auto& member : ram->GetObject()) {
        if (!member.value.IsString()) {
            skipped = true;
            continue;
        }
        record.ram.push_back({JsonText(member.name), JsonText(member.value)});
    }
    for (const auto& member : meta->GetObject()) {
        if (!member.value.IsString()) {
            skipped = true;
            continue;
        }
        record.definitions.push_back({DecimalPrefix(member.name.GetString()), JsonText(member.value)});
    }
    record.fetchTime = out.fetchTime;
    out = record;
    return DocumentRead::Ok;
}

}  // namespace tavik

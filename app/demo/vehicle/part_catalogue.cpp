/*
 * Turns a JSON array of vehicle parts into definitions held in the caller's scope, and answers
 * which slot a part fills and which parent it may attach to. ReadPartCatalogue drives the parsing:
 * each entry's slot name goes through FindPartSlot, and its type and parent texts are split into
 * words that CanBeParentedTo later compares. Loading is all or nothing, since one bad entry logs a
 * message and yields an empty view. The text fields of a definition point at the parsed strings
 * instead of copying them, so the text buffer must outlive the definitions.
 */
#include "vehicle/part_catalogue.h"

#include <rapidjson/document.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {
// The slot texts, in the order of their numbers.
constexpr const char* kBodyParts[] = {"Exterior",       "Interior",     "Wings",        "Chassis",  "BodyBottom",
                                      "BodyTop",        "BodyInt",      "BodyGlass",    "BodyVent", "BodyAddonBottom",
                                      "BodyAddonGlass", "AeroMain",     "AeroInner",    "AeroSide", "AeroSpoilerFront",
                                      "EngInner",       "EngOuter",     "EngConnector", "CapFront", "CapMid",
                                      "CapBack",        "CapConnector", "Boost",        "Kers",     "DecalStatic",
                                      "Extra1",         "Extra2",       "Extra3",       "Extra4",   "Extra5",
                                      "Extra6"};
// This catches a missing or surplus name but not a swapped pair. The index is cast straight to the
// enum, so a reordering there must be repeated here.
static_assert(std::size(kBodyParts) == CarConfig::BodyPartModel_NumOf);
constexpr const char* kCornerParts[] = {"SwingarmHinge", "Swingarm", "Hub", "Rim", "Tyre"};
static_assert(std::size(kCornerParts) == CarConfig::CornerPartModel_NumOf);

bool Same(const rde::string& a, const rde::string& b) {
    // The lengths are compared first, so memcmp stays within both strings. The match is
    // case-sensitive.
    return a.length() == b.length() && memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

// The string rule of the file: a missing key or another type is logged.
bool ReadString(const rapidjson::Value& entry, const char* key, const char** out) {
    // On failure *out keeps its old value, and the caller adds its own message about the field it
    // was loading.
    auto it = entry.FindMember(key);
    if (it == entry.MemberEnd()) {
        tqLogInfo(kVehiclePartsChannel, "%s not found", key);
        return false;
    }
    if (!it->value.IsString()) {
        tqLogInfo(kVehiclePartsChannel, "Not a string! %u", static_cast<u32>(it->value.GetType()));
        return false;
    }
    *out = it->value.GetString();
    return true;
}
}  // namespace

// Up to three words: first, second, and the rest with its spaces.
VehiclePartDef::PartType ParsePartType(const char* t, size_t length) {
    VehiclePartDef::PartType type;
    const char* end = t + length;
    // "A B C D" splits into "A", "B" and "C D". Each single space separates, so "A  B" with two
    // spaces gives an empty second word and the rest "B".
    const char* space = static_cast<const char*>(memchr(t, ' ', length));
    if (!space) {
        type.m_first = rde::string(t, static_cast<u32>(length));
        return type;
    }
    type.m_first = rde::string(t, static_cast<u32>(space - t));
    const char* r = space + 1;
    const char* second = static_cast<const char*>(memchr(r, ' ', static_cast<size_t>(end - r)));
    if (!second) {
        type.m_second = rde::string(r, static_cast<u32>(end - r));
    } else {
        type.m_second = rde::string(r, static_cast<u32>(second - r));
        type.m_rest = rde::string(second + 1, static_cast<u32>(end - second - 1));
    }
    return type;
}

// Comma-separated kinds; one space after a comma is skipped, empty pieces too.
void ParseParentTypes(const char* p, rde::vector<VehiclePartDef::PartType>& out) {
    // "A B, C,,D" appends "A B", "C" and "D", and a trailing comma adds nothing. With two spaces
    // after a comma the second one stays, which makes the first word of that kind empty. Results
    // are added to out without clearing it.
    const char* s = p;
    while (*s) {
        const char* comma = strchr(s, ',');
        if (!comma) {
            out.push_back(ParsePartType(s, strlen(s)));
            return;
        }
        if (comma > s) out.push_back(ParsePartType(s, static_cast<size_t>(comma - s)));
        s = comma + 1;
        if (*s == ' ') ++s;
    }
}

bool VehiclePartDef::CanBeParentedTo(const VehiclePartDef* parent) const {
    if (!tqVerifyMsg(parent, "parent")) return false;
    // A part that lists no parent kinds accepts any parent.
    if (m_parentTypes.empty()) return true;
    const PartType& p = parent->m_type;
    for (const PartType& e : m_parentTypes) {
        // As soon as either side has a third word, all three must agree. Otherwise a one-word
        // entry matches on the first word alone: "A" accepts a parent "A" or "A B" but not "A B
        // C", while "A B" does not accept a plain "A".
        if (!e.m_rest.empty() || !p.m_rest.empty()) {
            if (Same(e.m_first, p.m_first) && Same(e.m_second, p.m_second) && Same(e.m_rest, p.m_rest)) return true;
        } else if (e.m_second.empty()) {
            if (Same(e.m_first, p.m_first)) return true;
        } else if (Same(e.m_first, p.m_first) && Same(e.m_second, p.m_second)) {
            return true;
        }
    }
    return false;
}

bool FindPartSlot(const char* part, CarConfig::BodyPartModel* body, CarConfig::CornerPartModel* corner) {
    if (!tqVerifyMsg(part, "partStr")) return false;
    // A match sets both outputs, with the NumOf value marking the kind that does not apply, so a
    // caller can tell body parts from corner parts. If no name matches, neither output is touched.
    for (s32 i = 0; i < CarConfig::BodyPartModel_NumOf; ++i) {
        if (strcmp(part, kBodyParts[i]) == 0) {
            *body = static_cast<CarConfig::BodyPartModel>(i);
            *corner = CarConfig::CornerPartModel_NumOf;
            return true;
        }
    }
    for (s32 i = 0; i < CarConfig::CornerPartModel_NumOf; ++i) {
        if (strcmp(part, kCornerParts[i]) == 0) {
            *corner = static_cast<CarConfig::CornerPartModel>(i);
            *body = CarConfig::BodyPartModel_NumOf;
            return true;
        }
    }
    return false;
}

const char* BodyPartSlotName(s32 slot) {
    // The NumOf marker that FindPartSlot stores is out of range here and gives null, so a
    // definition's slot can be passed without checking its kind first.
    return slot >= 0 && slot < CarConfig::BodyPartModel_NumOf ? kBodyParts[slot] : nullptr;
}

const char* CornerPartSlotName(s32 position) {
    return position >= 0 && position < CarConfig::CornerPartModel_NumOf ? kCornerParts[position] : nullptr;
}

ArrayView<VehiclePartDef> ReadPartCatalogue(Scope& scope, char* text) {
    if (!tqVerifyMsg(text, "data")) return {};
    rapidjson::Document doc;
    if (const JsonParseResult parsed = ParseJsonInsitu(doc, text, {kMaxPartCatalogueBytes}); !parsed) {
        tqLogInfo(kVehiclePartsChannel, "JSON error in: %s (offset %d) - %s", kPartCatalogueName,
                  static_cast<int>(parsed.offset), parsed.error);
        return {};
    }
    if (!doc.IsArray()) {
        tqLogInfo(kVehiclePartsChannel, "Document is not an array");
        return {};
    }
    if (doc.Empty()) {
        tqLogInfo(kVehiclePartsChannel, "Document array is empty");
        return {};
    }
    // Definitions are kept as their entries pass: a long array of anything
    // else costs no definitions.
    rde::vector<VehiclePartDef> defs;
    for (const rapidjson::Value& entry : doc.GetArray()) {
        // The definition is appended before its entry is checked. That is harmless because defs is
        // local: every failure below returns an empty view and drops the whole list, including
        // entries already read.
        VehiclePartDef& def = defs.emplace_back();
        if (!entry.IsObject()) {
            tqLogInfo(kVehiclePartsChannel, "Not an object! %u", static_cast<u32>(entry.GetType()));
            return {};
        }
        auto id = entry.FindMember("itemdefid");
        if (id == entry.MemberEnd()) {
            tqLogInfo(kVehiclePartsChannel, "%s not found", "itemdefid");
            tqLogInfo(kVehiclePartsChannel, "Failed to load itemdefid");
            return {};
        }
        // Negative numbers, fractions and values above 4294967295 all fail this test.
        if (!id->value.IsUint()) {
            tqLogInfo(kVehiclePartsChannel, "Not a uint! %u", static_cast<u32>(id->value.GetType()));
            tqLogInfo(kVehiclePartsChannel, "Failed to load itemdefid");
            return {};
        }
        def.m_itemDefId = id->value.GetUint();
        const char* bodyPart = nullptr;
        if (!ReadString(entry, "body_part", &bodyPart)) {
            tqLogInfo(kVehiclePartsChannel, "Failed to load body_part");
            return {};
        }
        if (!FindPartSlot(bodyPart, &def.m_bodyPartId, &def.m_cornerPartId)) {
            tqLogInfo(kVehiclePartsChannel, "Failed to load body_part %s", bodyPart);
            return {};
        }
        const char* type = nullptr;
        // All six keys must be present as strings, though they may be empty. The pointers aim into
        // the current element of defs, so they hold only until the next emplace_back, which may
        // move the elements.
        const struct {
            const char* key;
            const char** out;
        } texts[] = {{"name_english", &def.m_nameEnglish},     {"description_english", &def.m_descriptionEnglish},
                     {"model_asset", &def.m_modelAsset},       {"type", &type},
                     {"parent_types", &def.m_parentTypesText}, {"series", &def.m_series}};
        for (const auto& t : texts) {
            if (!ReadString(entry, t.key, t.out)) {
                tqLogInfo(kVehiclePartsChannel, "Failed to load %s", t.key);
                return {};
            }
        }
        // An empty type leaves all three words empty. An empty parent_types leaves the list empty,
        // which CanBeParentedTo takes as no restriction.
        if (*type) def.m_type = ParsePartType(type, strlen(type));
        ParseParentTypes(def.m_parentTypesText, def.m_parentTypes);
    }
    // The number of definitions is known only now, so the scope receives one array of exact size,
    // and nothing is allocated there for a catalogue that failed.
    const u32 count = u32(defs.size());
    VehiclePartDef* kept = scope.New<VehiclePartDef[]>(count);
    // Moving hands over the word strings and parent lists, since defs is destroyed on return.
    for (u32 i = 0; i < count; ++i) kept[i] = std::move(defs[i]);
    return {kept, count};
}

}  // namespace tavik

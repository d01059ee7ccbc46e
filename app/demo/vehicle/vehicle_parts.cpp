#include "vehicle/vehicle_parts.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstring>
#include <iterator>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/core/string.h"

namespace tavik {

namespace {
constexpr const char* kChannel = "VehicleParts";

// The slot texts, in the order of their numbers.
constexpr const char* kBodyParts[] = {"Exterior",       "Interior",     "Wings",        "Chassis",  "BodyBottom",
                                      "BodyTop",        "BodyInt",      "BodyGlass",    "BodyVent", "BodyAddonBottom",
                                      "BodyAddonGlass", "AeroMain",     "AeroInner",    "AeroSide", "AeroSpoilerFront",
                                      "EngInner",       "EngOuter",     "EngConnector", "CapFront", "CapMid",
                                      "CapBack",        "CapConnector", "Boost",        "Kers",     "DecalStatic",
                                      "Extra1",         "Extra2",       "Extra3",       "Extra4",   "Extra5",
                                      "Extra6"};
static_assert(std::size(kBodyParts) == CarConfig::BodyPartModel_NumOf);
constexpr const char* kCornerParts[] = {"SwingarmHinge", "Swingarm", "Hub", "Rim", "Tyre"};
static_assert(std::size(kCornerParts) == CarConfig::CornerPartModel_NumOf);

// Up to three words: first, second, and the rest with its spaces.
VehiclePartDef::PartType ParsePartType(const char* t, size_t length) {
    VehiclePartDef::PartType type;
    const char* end = t + length;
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

bool Same(const rde::string& a, const rde::string& b) {
    return a.length() == b.length() && memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

// The string rule of the file: a missing key or another type is logged.
bool ReadString(const rapidjson::Value& entry, const char* key, const char** out) {
    auto it = entry.FindMember(key);
    if (it == entry.MemberEnd()) {
        tqLogError(kChannel, "%s not found", key);
        return false;
    }
    if (!it->value.IsString()) {
        tqLogError(kChannel, "Not a string! %u", static_cast<u32>(it->value.GetType()));
        return false;
    }
    *out = it->value.GetString();
    return true;
}
}  // namespace

bool VehiclePartDef::CanBeParentedTo(const VehiclePartDef* parent) const {
    if (!tqVerifyMsg(parent, "parent")) return false;
    if (m_parentTypes.empty()) return true;
    const PartType& p = parent->m_type;
    for (const PartType& e : m_parentTypes) {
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

VehicleParts::VehicleParts(Scope&, AssetScope& assets, Inventory& inventory) : m_inventory(&inventory) {
    internal::ReportServiceLife("VehicleParts", this, true);
    for (s32 i = 0; i < CarConfig::BodyPartModel_NumOf; ++i) m_bodyPartsByName.insert(rde::string(kBodyParts[i]), i);
    for (s32 i = 0; i < CarConfig::CornerPartModel_NumOf; ++i)
        m_cornerPartsByName.insert(rde::string(kCornerParts[i]), i);
    m_file = m_factory.LoadNamed(assets, AssetName(kCatalogueName));
}

VehicleParts::~VehicleParts() { internal::ReportServiceLife("VehicleParts", this, false); }

void VehicleParts::OnLoaded(Scope& scope, const void* data) {
    if (!tqVerifyMsg(data, "data")) return;
    LoadPartDefs(scope, static_cast<const char*>(data));
}

void VehicleParts::LoadPartDefs(Scope& scope, const char* text) {
    if (!tqVerifyMsg(text, "data")) return;
    // The asset's bytes stay as loaded: the in-place parse works on a copy
    // that lives as long as the catalogue borrowing from it.
    char* copy = ScopeStrDup(scope, text);
    rapidjson::Document doc;
    doc.ParseInsitu(copy);
    if (doc.HasParseError()) {
        tqLogError(kChannel, "JSON error in: %s (offset %d) - %s", kCatalogueName,
                   static_cast<int>(doc.GetErrorOffset()), rapidjson::GetParseError_En(doc.GetParseError()));
        return;
    }
    if (!doc.IsArray()) {
        tqLogError(kChannel, "Document is not an array");
        return;
    }
    if (doc.Empty()) {
        tqLogError(kChannel, "Document array is empty");
        return;
    }
    const u32 count = doc.Size();
    VehiclePartDef* defs = scope.New<VehiclePartDef[]>(count);
    for (u32 i = 0; i < count; ++i) {
        const rapidjson::Value& entry = doc[i];
        VehiclePartDef& def = defs[i];
        if (!entry.IsObject()) {
            tqLogError(kChannel, "Not an object! %u", static_cast<u32>(entry.GetType()));
            return;
        }
        auto id = entry.FindMember("itemdefid");
        if (id == entry.MemberEnd()) {
            tqLogError(kChannel, "%s not found", "itemdefid");
            tqLogError(kChannel, "Failed to load itemdefid");
            return;
        }
        if (!id->value.IsUint()) {
            tqLogError(kChannel, "Not a uint! %u", static_cast<u32>(id->value.GetType()));
            tqLogError(kChannel, "Failed to load itemdefid");
            return;
        }
        def.m_itemDefId = id->value.GetUint();
        const char* bodyPart = nullptr;
        if (!ReadString(entry, "body_part", &bodyPart)) {
            tqLogError(kChannel, "Failed to load body_part");
            return;
        }
        if (!FindPartID(bodyPart, &def.m_bodyPartId, &def.m_cornerPartId)) {
            tqLogError(kChannel, "Failed to load body_part %s", bodyPart);
            return;
        }
        const char* type = nullptr;
        const struct {
            const char* key;
            const char** out;
        } texts[] = {{"name_english", &def.m_nameEnglish},     {"description_english", &def.m_descriptionEnglish},
                     {"model_asset", &def.m_modelAsset},       {"type", &type},
                     {"parent_types", &def.m_parentTypesText}, {"series", &def.m_series}};
        for (const auto& t : texts) {
            if (!ReadString(entry, t.key, t.out)) {
                tqLogError(kChannel, "Failed to load %s", t.key);
                return;
            }
        }
        if (*type) def.m_type = ParsePartType(type, strlen(type));
        ParseParentTypes(def.m_parentTypesText, def.m_parentTypes);
    }
    m_partDefs = {defs, count};
}

bool VehicleParts::FindPartID(const char* part, CarConfig::BodyPartModel* body,
                              CarConfig::CornerPartModel* corner) const {
    if (!tqVerifyMsg(part, "partStr")) return false;
    const rde::string key(part);
    auto b = m_bodyPartsByName.find(key);
    if (b != m_bodyPartsByName.end()) {
        *body = static_cast<CarConfig::BodyPartModel>(b->second);
        *corner = CarConfig::CornerPartModel_NumOf;
        return true;
    }
    auto c = m_cornerPartsByName.find(key);
    if (c != m_cornerPartsByName.end()) {
        *corner = static_cast<CarConfig::CornerPartModel>(c->second);
        *body = CarConfig::BodyPartModel_NumOf;
        return true;
    }
    return false;
}

const char* VehicleParts::GetBodyPartName(s32 slot) const {
    return slot >= 0 && slot < CarConfig::BodyPartModel_NumOf ? kBodyParts[slot] : nullptr;
}

const char* VehicleParts::GetCornerPartName(s32 position) const {
    return position >= 0 && position < CarConfig::CornerPartModel_NumOf ? kCornerParts[position] : nullptr;
}

const VehiclePartDef* VehicleParts::GetPartDef(u32 itemDefId) const {
    for (const VehiclePartDef& def : m_partDefs)
        if (def.m_itemDefId == itemDefId) return &def;
    return nullptr;
}

}  // namespace tavik

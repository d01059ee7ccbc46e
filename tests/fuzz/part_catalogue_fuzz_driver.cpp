/*
 * Runs the catalogue reader on a zero-ended copy of the input and checks each definition it
 * returns. Texts must point into that copy, the slot must survive a trip through its name and
 * back, and the kinds must be split into words. Pairs of definitions are then asked whether they
 * fit, just to exercise the rules. A catalogue with no definitions passes.
 */
#include "fuzz/part_catalogue_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "vehicle/part_catalogue.h"

namespace tavik::fuzz {
namespace {

// Pairs of definitions whose fit is asked; enough to reach every rule.
constexpr u32 kPcFitChecks = 8;

// Only the start of the text is tested; null fails, and so does the address just past the buffer.
bool PcInside(const char* text, const std::vector<char>& file) {
    return text && text >= file.data() && text < file.data() + file.size();
}

bool PcOneSlot(const VehiclePartDef& def) {
    const bool body = def.m_bodyPartId < CarConfig::BodyPartModel_NumOf;
    const bool corner = def.m_cornerPartId < CarConfig::CornerPartModel_NumOf;
    // An id at or above its NumOf means no slot of that sort, so equality catches both none and
    // two.
    if (body == corner) return false;
    const char* slot = body ? BodyPartSlotName(def.m_bodyPartId) : CornerPartSlotName(def.m_cornerPartId);
    CarConfig::BodyPartModel b;
    CarConfig::CornerPartModel c;
    // The lookup has to give back both ids, including the out-of-range one for the sort not used.
    return FindPartSlot(slot, &b, &c) && b == def.m_bodyPartId && c == def.m_cornerPartId;
}

bool PcKindSplits(const VehiclePartDef::PartType& type) {
    // The first two words hold no space; the rest may.
    return !strchr(type.m_first.c_str(), ' ') && !strchr(type.m_second.c_str(), ' ');
}

}  // namespace

bool RunPartCatalogueInput(const u8* data, size_t size) {
    // The asset's bytes and the zero the binary factory ends them with.
    std::vector<char> file(data, data + size);
    file.push_back(0);
    LocalScope<4096> scope("catalogue fuzz");
    const ArrayView<VehiclePartDef> defs = ReadPartCatalogue(scope, file.data());
    for (const VehiclePartDef& def : defs) {
        if (!PcInside(def.m_nameEnglish, file) || !PcInside(def.m_descriptionEnglish, file) ||
            !PcInside(def.m_modelAsset, file) || !PcInside(def.m_parentTypesText, file) ||
            !PcInside(def.m_series, file))
            return false;
        if (!PcOneSlot(def) || !PcKindSplits(def.m_type)) return false;
        for (const VehiclePartDef::PartType& parent : def.m_parentTypes)
            if (!PcKindSplits(parent)) return false;
    }
    // Ordered pairs, each definition with itself included: 3 definitions make 9 calls, 8 or more
    // make 64.
    for (u32 i = 0; i < defs.Size() && i < kPcFitChecks; ++i)
        for (u32 j = 0; j < defs.Size() && j < kPcFitChecks; ++j) (void)defs[i].CanBeParentedTo(&defs[j]);
    return true;
}

}  // namespace tavik::fuzz

#pragma once
// The vehicle part catalogue "vehicleparts.json": for every inventory item
// that is a vehicle part, where on a car it goes, what it is called, which
// model draws it and to which kinds of part it may be fitted. Read in place:
// the definitions borrow the file's texts.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "vehicle/car_config.h"

namespace tavik {

class Scope;

inline constexpr const char* kPartCatalogueName = "vehicleparts.json";
// A catalogue of every part is a few hundred kilobytes; far larger is not one.
inline constexpr u64 kMaxPartCatalogueBytes = 4u << 20;
inline constexpr const char* kVehiclePartsChannel = "VehicleParts";

struct VehiclePartDef {
    // A part's kind: up to three words.
    struct PartType {
        rde::string m_first;
        rde::string m_second;
        rde::string m_rest;
    };

    // Whether this part may be fitted to a part of parent's kind.
    bool CanBeParentedTo(const VehiclePartDef* parent) const;

    u32 m_itemDefId = 0;
    CarConfig::BodyPartModel m_bodyPartId = CarConfig::BodyPartModel_NumOf;
    CarConfig::CornerPartModel m_cornerPartId = CarConfig::CornerPartModel_NumOf;
    // Texts borrowed from the loaded file, which the parse decoded in place.
    const char* m_nameEnglish = nullptr;
    const char* m_descriptionEnglish = nullptr;
    const char* m_modelAsset = nullptr;
    PartType m_type;
    const char* m_parentTypesText = nullptr;
    rde::vector<PartType> m_parentTypes;
    const char* m_series = nullptr;
};

// Kind texts as the file writes them: 'A B C...' and 'k1, k2,...'.
VehiclePartDef::PartType ParsePartType(const char* text, size_t length);
void ParseParentTypes(const char* text, rde::vector<VehiclePartDef::PartType>& out);

// A slot text (compared exactly): its body slot (corner NumOf) or corner
// position (body NumOf); false when it names none.
bool FindPartSlot(const char* part, CarConfig::BodyPartModel* body, CarConfig::CornerPartModel* corner);
// The slot texts; null outside the slots.
const char* BodyPartSlotName(s32 slot);
const char* CornerPartSlotName(s32 position);

// Parses the zero-ended catalogue text in place into definitions in scope;
// empty, with the first failure logged, unless every entry is whole and the
// text is within the cap.
ArrayView<VehiclePartDef> ReadPartCatalogue(Scope& scope, char* text);

}  // namespace tavik

#pragma once
// Look-ups on the player's vehicles that the vehicle editor asks.
namespace tavik {

class VehicleParts;
struct VehiclePart;
struct VehiclePartDef;

// No vehicle of the list, named or not, has exactly this name.
bool IsVehicleNameUnique(const VehicleParts& parts, const char* name);
// The vehicle carries partDef itself in partDef's slot (the first wheel
// corner for a corner part).
bool HasVehicleGotPart(const VehicleParts& parts, const VehiclePart* vehicle, const VehiclePartDef* partDef);

}  // namespace tavik

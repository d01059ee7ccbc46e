/*
 * Hands the three field tables to the registry under their context names.
 */
#include "game/components/user_input.h"

namespace tavik {

namespace {
// Add receives the address of the view itself, so the views have static storage.
constexpr ArrayView<const InputField> kVehicleFields(VehicleInputs::kFields);
constexpr ArrayView<const InputField> kDevFields(DevInputs::kFields);
constexpr ArrayView<const InputField> kMenuFields(MenuInputs::kFields);
}  // namespace

void RegisterGameControlContexts(ControlContextRegistry& registry) {
    registry.Add({"Vehicle", "Vehicle", &kVehicleFields});
    registry.Add({"Dev", "Developer", &kDevFields});
    registry.Add({"Menu", "Menu", &kMenuFields});
}

}  // namespace tavik

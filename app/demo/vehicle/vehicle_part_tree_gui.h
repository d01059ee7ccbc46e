#pragma once
// The part tree under one node, as the vehicle developer windows list it.
namespace tavik {

struct VehiclePart;

// "Vehicles", then per chassis "%d [%s]" (its item definition id and name;
// the id alone when unnamed) and a bullet per filled slot with its subtree.
void ImGuiDrawVehicleList(const VehiclePart* const* vehicles, unsigned count);

// For each filled child slot: depth bullets and the child's item definition
// id, then the child's own slots one level deeper.
void ImGuiDrawVehiclePartTree(const VehiclePart& node, int depth);

}  // namespace tavik

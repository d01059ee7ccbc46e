#include "track/track.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/phys/physics_actor.h"

namespace tavik {

void Track::CreatePhysicsMaterials(PhysicsMaterialTable& table, Scope& scope, PhysicsApi& api,
                                   const PhysicsMaterialList& descriptions) {
    // Least form until the track scene builds it: an empty table.
    (void)scope, (void)api, (void)descriptions;
    table = PhysicsMaterialTable();
}

}  // namespace tavik

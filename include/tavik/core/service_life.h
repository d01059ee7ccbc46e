#pragma once
// Services report their construction and destruction here, so a test can
// check the order in which an owner builds and tears them down. Without a
// hook a report costs one atomic load.
#include "tavik/core/types.h"

namespace tavik::internal {

// alive: true right after construction, false at the start of destruction.
using ServiceLifeHook = void (*)(void* user, const char* service, const void* object, bool alive);

// Returns the previous hook and its user data; null removes the hook.
struct ServiceLifeHookRecord {
    ServiceLifeHook hook;
    void* user;
};
ServiceLifeHookRecord SetServiceLifeHook(ServiceLifeHook hook, void* user);

void ReportServiceLife(const char* service, const void* object, bool alive);

}  // namespace tavik::internal

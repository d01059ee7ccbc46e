#include "tavik/core/service_life.h"

#include "tavik/core/thread/futex.h"

namespace tavik::internal {

namespace {
// The hook and its user change together under the lock; the flag lets a
// report skip the lock while no hook is set.
constinit Futex s_lock;
constinit ServiceLifeHookRecord s_record{nullptr, nullptr};
constinit Atomic s_hooked{0};
}  // namespace

ServiceLifeHookRecord SetServiceLifeHook(ServiceLifeHook hook, void* user) {
    FutexLock lock(s_lock);
    const ServiceLifeHookRecord previous = s_record;
    s_record = {hook, user};
    s_hooked = hook ? 1 : 0;
    return previous;
}

void ReportServiceLife(const char* service, const void* object, bool alive) {
    if (!s_hooked) return;
    FutexLock lock(s_lock);
    if (s_record.hook) s_record.hook(s_record.user, service, object, alive);
}

}  // namespace tavik::internal

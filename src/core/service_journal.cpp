#include "tavik/core/service_journal.h"

#include <atomic>

namespace tavik::internal {

namespace {
constinit std::atomic<ServiceJournalHook> s_hook{nullptr};
}

ServiceJournalHook SetServiceJournalHook(ServiceJournalHook hook) { return s_hook.exchange(hook); }

void JournalService(const char* service, bool created) {
    if (ServiceJournalHook hook = s_hook.load()) hook(service, created);
}

}  // namespace tavik::internal

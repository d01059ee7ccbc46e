#pragma once
// Services report their construction and destruction here, so a test can
// check the order in which an owner builds and tears them down. Without a
// hook installed a report costs one atomic load.
namespace tavik::internal {

using ServiceJournalHook = void (*)(const char* service, bool created);
// Returns the previous hook; null removes it.
ServiceJournalHook SetServiceJournalHook(ServiceJournalHook hook);
void JournalService(const char* service, bool created);

}  // namespace tavik::internal

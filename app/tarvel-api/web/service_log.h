#pragma once
// Failures of the services the library talks to, logged once per spell: the
// first failure of an endpoint since it last answered is one WARN line with
// the endpoint and the HTTP status or libcurl's code; later ones are only
// counted, and the first answer after them is one INFO line with their
// count. A minute of refusals, stalls or TLS errors leaves two lines, not one
// per request, and never none.
//
// Threads: any; the spells are under the log's own lock.
#include <map>

#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class ServiceLog {
public:
    ServiceLog() = default;
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // One request's outcome: libcurl's result (0 once the transfer completed)
    // and the HTTP status (0 without a reply). A transfer the library itself
    // cancelled tells nothing of the service and is not counted.
    void Note(const char* endpoint, s32 curlCode, s32 status);
    // Failures of the endpoint's current spell; 0 while it answers.
    u32 Failures(const char* endpoint);

private:
    Futex m_lock;
    std::map<rde::string, u32> m_failing;  // endpoint (cut) -> failures so far
};

// The library's one instance.
ServiceLog& GetServiceLog();

// The call's name of a web-API address: its last path part, without a query.
rde::string EndpointOfUrl(const char* url);

}  // namespace tavik

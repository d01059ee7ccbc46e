/*
 * Keeps a map of the endpoints that are failing now and writes a log line only when one enters or
 * leaves it. Note adds, counts up or erases an entry, so Failures can read a missing entry as 0.
 * Both shorten the endpoint text the same way first, or their keys would not meet. EndpointOfUrl
 * gives callers with a full address the name to pass in.
 */
#include "tarvel-api/web/service_log.h"

#include <curl/curl.h>

#include <cstring>

#include "tarvel-api/tarvel_texts.h"
#include "tarvel-api/web/log_text.h"
#include "tavik/core/log.h"

namespace tavik {

void ServiceLog::Note(const char* endpoint, s32 curlCode, s32 status) {
    if (curlCode == CURLE_ABORTED_BY_CALLBACK) return;
    // Endpoints may be a node's address from a reply: keys and lines alike
    // hold only its prefix.
    const LogText name(endpoint);
    const rde::string key(name.c_str());
    const bool failed = curlCode != 0 || status >= 400;
    u32 failures = 0;
    {
        // The count is copied out under the lock, and the log line is written after its release,
        // so slow logging holds up no other thread here.
        FutexLock lock(m_lock);
        const auto found = m_failing.find(key);
        if (!failed) {
            if (found == m_failing.end()) return;
            failures = found->second;
            m_failing.erase(found);
        } else if (found != m_failing.end()) {
            ++found->second;
            return;
        } else {
            m_failing.emplace(key, 1u);
        }
    }
    if (!failed)
        tqLogInfo("Tarvel", kServiceBackText, name.c_str(), failures);
    else if (curlCode != 0)
        tqLogWarn("Tarvel", kServiceTransferFailedText, name.c_str(), curlCode,
                  curl_easy_strerror(static_cast<CURLcode>(curlCode)));
    else
        tqLogWarn("Tarvel", kServiceStatusFailedText, name.c_str(), status);
}

u32 ServiceLog::Failures(const char* endpoint) {
    const rde::string key(LogText(endpoint).c_str());
    FutexLock lock(m_lock);
    const auto found = m_failing.find(key);
    return found == m_failing.end() ? 0 : found->second;
}

ServiceLog& GetServiceLog() {
    static ServiceLog s_log;
    return s_log;
}

rde::string EndpointOfUrl(const char* url) {
    if (!url) return rde::string();
    // The query goes first, since it may hold slashes: "host/v1/login?to=/a" gives "login". A path
    // ending in a slash gives an empty name.
    const char* end = url + strcspn(url, "?#");
    const char* begin = end;
    while (begin > url && begin[-1] != '/') --begin;
    return rde::string(begin, rde::string::size_type(end - begin));
}

}  // namespace tavik

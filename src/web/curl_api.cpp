#include "tavik/web/curl_api.h"

#include <curl/curl.h>

#include "tavik/core/log.h"

namespace tavik {

void CurlApiUser::Initialize() {
    // libcurl counts its own references, so only the matching last cleanup
    // releases it.
    const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    if (result != CURLE_OK) tqLogError("Web", "libcurl could not be initialised: %s", curl_easy_strerror(result));
}

void CurlApiUser::Shutdown() { curl_global_cleanup(); }

}  // namespace tavik

/*
 * Checks proxy settings along two routes. First the input becomes a made-up environment, which the
 * reader queries through a callback, and the proxy text it produces is checked as a list. Then the
 * start of the same input is checked as a list directly. Both routes share one scope for the
 * picked and redacted texts.
 */
#include "fuzz/proxy_fuzz_driver.h"

#include <cstring>
#include <string>

#include "core/os/os_proxy.h"
#include "tavik/core/alloc/scope.h"
#include "web/curl/winhttp_owner.h"

namespace tavik::fuzz {

namespace {

// The order matters: input parts are assigned by index, and indexes 4 and 5 are tested below as
// the all_proxy pair.
constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
constexpr u32 kNameCount = sizeof(kNames) / sizeof(kNames[0]);

struct Environment {
    std::string values[kNameCount];
    bool set[kNameCount] = {};
};

// Names match by exact case. A variable set to empty text returns "", not null, and the pointer
// stays good only while the environment is unchanged.
const char* Lookup(void* user, const char* name) {
    auto* environment = static_cast<Environment*>(user);
    for (u32 i = 0; i < kNameCount; ++i)
        if (strcmp(kNames[i], name) == 0) return environment->set[i] ? environment->values[i].c_str() : nullptr;
    return nullptr;
}

// A pick is null, the list whole, or a value inside it.
bool PickIsFromList(const char* pick, const char* list) {
    if (!pick) return true;
    return strcmp(pick, list) == 0 || strstr(list, pick) != nullptr;
}

bool CheckList(Scope& scope, const char* list, bool https) {
    const char* pick = PickProxyForScheme(scope, list, https);
    if (!PickIsFromList(pick, list)) return false;
    // Picking no proxy is fine, but redaction has to return a text even for an empty list.
    const char* redacted = RedactProxyText(scope, list);
    return redacted && strlen(redacted) <= strlen(list);
}

}  // namespace

bool RunProxyInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const bool https = data[0] & 1;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    Environment environment;
    size_t at = 0;
    // "a", zero, zero, "b" sets http_proxy to "a", HTTP_PROXY to empty and https_proxy to "b"; the
    // others stay unset. Parts past the eighth are ignored here.
    for (u32 i = 0; i < kNameCount && at <= rest.size(); ++i) {
        const size_t end = rest.find('\0', at);
        environment.values[i] = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        environment.set[i] = true;
        if (end == std::string::npos) break;
        at = end + 1;
    }

    os::ProxySettings settings;
    os::ReadProxyEnvironment(&Lookup, &environment, &settings);
    bool ok = !settings.autoDetect && !settings.autoConfigUrl;
    LocalScope<4096> scope;
    if (settings.proxy) {
        // Entries come only from variables that were set; a whole list only from all_proxy.
        const bool entries = strncmp(settings.proxy, "http=", 5) == 0 || strncmp(settings.proxy, "https=", 6) == 0;
        if (!entries && !environment.set[4] && !environment.set[5]) ok = false;
        ok = ok && CheckList(scope, settings.proxy, https);
    }
    // Released only after the list checks, which read this text.
    os::FreeProxyText(settings.proxy);
    os::FreeProxyText(settings.proxyBypass);

    // Ends at the first zero byte, so it equals the value given to http_proxy.
    const std::string list = rest.substr(0, rest.find('\0'));
    ok = ok && CheckList(scope, list.c_str(), https);
    return ok;
}

}  // namespace tavik::fuzz

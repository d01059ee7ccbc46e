#include "web/curl/winhttp_owner.h"

#include <cstdlib>
#include <cstring>

#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/process_order.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

namespace {

struct ProxySettings {
    bool open = false;  // stands where the resolver's session handle is on Windows
    char* httpProxy = nullptr;
    char* httpsProxy = nullptr;
    char* noProxy = nullptr;
};
constinit ProxySettings s_proxy;

// The names libcurl reads: only the lower-case one for plain HTTP, since a
// CGI program may have HTTP_PROXY set from a request header.
const char* FirstSet(const char* name, const char* alternative) {
    const char* value = getenv(name);
    if ((!value || !value[0]) && alternative) value = getenv(alternative);
    return value && value[0] ? value : nullptr;
}

char* CopySetting(const char* value) {
    if (!value) return nullptr;
    const size_t length = strlen(value);
    auto* copy = static_cast<char*>(AlignedMalloc(length + 1, 1, NativeCppTag()));
    if (copy) memcpy(copy, value, length + 1);
    return copy;
}

void FreeSetting(char*& value) {
    if (!value) return;
    AlignedFree(value);
    value = nullptr;
}

// Exit-time clean-up of an owner the HTTP library never shut down.
struct WinHttpOwnerTeardown {
    ~WinHttpOwnerTeardown() {
        if (WinHttpOwner::Holds()) tqLogError("WinHttpOwner", "HINTERNET session was leaked, cleaning up...");
        WinHttpOwner::Shutdown();
    }
};

// Declared before the clean-up, so the lock is checked after it ran.
tqPROCESS_STAGE(WebOwner) constinit Futex s_proxyLock;
tqPROCESS_STAGE(WebOwner) constinit WinHttpOwnerTeardown s_teardown;

}  // namespace

void WinHttpOwner::Init() {
    Shutdown();
    s_proxy.open = true;
    s_proxy.httpProxy = CopySetting(FirstSet("http_proxy", nullptr));
    s_proxy.httpsProxy = CopySetting(FirstSet("https_proxy", "HTTPS_PROXY"));
    s_proxy.noProxy = CopySetting(FirstSet("no_proxy", "NO_PROXY"));
}

void WinHttpOwner::Shutdown() {
    s_proxy.open = false;
    FreeSetting(s_proxy.httpProxy);
    FreeSetting(s_proxy.httpsProxy);
    FreeSetting(s_proxy.noProxy);
}

bool WinHttpOwner::Holds() { return s_proxy.open || s_proxy.httpProxy || s_proxy.httpsProxy || s_proxy.noProxy; }

const char* WinHttpOwner::HttpProxy() { return s_proxy.httpProxy; }
const char* WinHttpOwner::HttpsProxy() { return s_proxy.httpsProxy; }
const char* WinHttpOwner::NoProxy() { return s_proxy.noProxy; }

}  // namespace tavik

#pragma once
// Which proxy each request goes through. The owner reads the user's proxy
// settings once, when the HTTP library is initialised, and SetupProxyForUrl
// decides for every URL just before it is performed: automatic discovery
// when the settings ask for it, else the manual list, else none. The OS
// layer's resolver supplies the session, the settings and the discovery.
// Exit-time clean-up reports an owner that was never shut down.
#include "core/os/os_proxy.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

class Scope;

class WinHttpOwner {
public:
    // Opens the resolver's session and reads the settings.
    static void Init();
    // Closes the session and frees the settings; does nothing when cleared.
    static void Shutdown();
    // The session or a setting is still held.
    static bool Holds();

    // Written only by Init and Shutdown, while no request runs.
    static constinit inline void* hSession = nullptr;
    static constinit inline os::ProxySettings s_proxyConfig{};
    static constinit inline bool s_useAutoProxy = false;
    // Serialises the discovery calls.
    static Futex s_proxyLock;
};

// The proxy of url, in scope: null for none set (libcurl keeps its default),
// "" for no proxy at all, otherwise the proxy to use.
const char* ChooseProxyForUrl(Scope& scope, const char* url);
// Sets CURLOPT_PROXY on the easy handle for url; never fails the request.
void SetupProxyForUrl(void* curl, const char* url);
// From a list such as "http=a:80;https=b:443": the https entry's value for an
// https URL, else the http entry's, else the socks entry's, else the text
// whole. Names match byte for byte; a matching entry without "=" gives null.
const char* PickProxyForScheme(Scope& scope, const char* list, bool https);
// text for a log line: the password of every "user:password@" is shown as
// "***", so proxy credentials stay out of the log.
const char* RedactProxyText(Scope& scope, const char* text);
// The log name of a resolver error code, in scope.
const char* ProxyErrorName(Scope& scope, u32 code);

}  // namespace tavik

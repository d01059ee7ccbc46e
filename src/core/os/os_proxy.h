#pragma once
// The user's proxy settings and per-URL proxy discovery, in the shapes of
// the Windows resolver the HTTP layer's proxy owner is written against.
// Linux has no discovery service: the settings are the environment variables
// libcurl reads, and automatic detection is never asked for. Tests replace
// the resolver to run the automatic branch.
#include "tavik/core/types.h"

namespace tavik::os {

// Every text below is owned by the record holding it: NewProxyText makes
// one, FreeProxyText releases it.
struct ProxySettings {
    bool autoDetect = false;
    char* autoConfigUrl = nullptr;
    char* proxy = nullptr;  // the manual list: "host:port" or "http=host:port;https=host:port"
    char* proxyBypass = nullptr;
};

constexpr u32 kAutoProxyAutoDetect = 0x1;
constexpr u32 kAutoProxyConfigUrl = 0x2;
constexpr u32 kAutoDetectTypeDhcp = 0x1;
constexpr u32 kAutoDetectTypeDnsA = 0x2;

struct AutoProxyOptions {
    u32 flags = 0;            // kAutoProxyAutoDetect or kAutoProxyConfigUrl
    u32 autoDetectFlags = 0;  // with kAutoProxyAutoDetect
    const char* autoConfigUrl = nullptr;
    bool autoLogonIfChallenged = false;
};

constexpr u32 kAccessTypeDefaultProxy = 0;
constexpr u32 kAccessTypeNoProxy = 1;
constexpr u32 kAccessTypeNamedProxy = 3;

struct ProxyInfo {
    u32 accessType = kAccessTypeDefaultProxy;
    char* proxy = nullptr;
    char* proxyBypass = nullptr;
};

// The resolver's error codes that the proxy owner tells apart.
constexpr u32 kProxyErrorFileNotFound = 2;
constexpr u32 kProxyErrorInvalidHandle = 6;
constexpr u32 kProxyErrorNotEnoughMemory = 8;
constexpr u32 kProxyErrorAutodetectionFailed = 12180;

// Never deleted through this interface: the system's resolver has no
// destructor, so it still serves the exit-time clean-up.
class ProxyResolver {
public:
    // A discovery session; null when none can be opened.
    virtual void* OpenSession(const char* userAgent) = 0;
    virtual void CloseSession(void* session) = 0;
    // 0 with *out filled, or an error code with *out empty.
    virtual u32 ReadUserSettings(ProxySettings* out) = 0;
    // 0 with *out filled, or an error code with *out empty.
    virtual u32 GetProxyForUrl(void* session, const char* url, const AutoProxyOptions& options, ProxyInfo* out) = 0;

protected:
    ~ProxyResolver() = default;
};

ProxyResolver& GetProxyResolver();
// Replaces the resolver until called again; null restores the system's.
// Returns the replacement it ends.
ProxyResolver* SetProxyResolverForTest(ProxyResolver* resolver);

// A heap copy of text; null for null.
char* NewProxyText(const char* text);
void FreeProxyText(char* text);

// The settings libcurl would take from the environment, through lookup (a
// getenv): the lower-case name before the upper-case one, never HTTP_PROXY
// (a CGI program may have it from a request header). http_proxy gives the
// entry "http=", https_proxy "https=", joined by ";"; with neither, all_proxy
// is the list whole. no_proxy is the bypass list. A value holding ";" would
// add entries of its own and is refused with a log line. Never auto-detects.
using EnvironmentLookup = const char* (*)(void* user, const char* name);
void ReadProxyEnvironment(EnvironmentLookup lookup, void* user, ProxySettings* out);

}  // namespace tavik::os

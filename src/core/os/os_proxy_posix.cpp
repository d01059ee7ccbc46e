/*
 * Supplies proxy settings from environment variables behind the ProxyResolver interface.
 * GetProxyResolver hands out the built-in resolver unless a replacement is set. Its
 * ReadUserSettings goes through ReadProxyEnvironment, which picks values with FirstSet and stores
 * heap copies that the caller releases with FreeProxyText.
 */
#include <cstdlib>
#include <cstring>

#include "core/os/os_proxy.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"

namespace tavik::os {

namespace {

// The first of the names that is set and not empty.
const char* FirstSet(EnvironmentLookup lookup, void* user, const char* name, const char* alternative) {
    const char* value = lookup(user, name);
    if ((!value || !value[0]) && alternative) value = lookup(user, alternative);
    if (!value || !value[0]) return nullptr;
    // A refused value ends the search: the alternative name is not tried after it.
    if (strchr(value, ';')) {
        tqLogWarn("Curl", "Proxy setting %s holds ';' and is ignored", name);
        return nullptr;
    }
    return value;
}

// Expects at least one entry. "a:1" and "b:2" give "http=a:1;https=b:2": 8 + 1 + 9 characters,
// plus one byte for the terminator.
char* JoinEntries(const char* http, const char* https) {
    const size_t httpLength = http ? strlen("http=") + strlen(http) : 0;
    const size_t httpsLength = https ? strlen("https=") + strlen(https) : 0;
    const size_t length = httpLength + (http && https ? 1 : 0) + httpsLength;
    auto* text = static_cast<char*>(AlignedMalloc(length + 1, 1, NativeCppTag()));
    text[0] = 0;
    if (http) {
        strcat(text, "http=");
        strcat(text, http);
    }
    if (http && https) strcat(text, ";");
    if (https) {
        strcat(text, "https=");
        strcat(text, https);
    }
    return text;
}

const char* GetEnvironment(void*, const char* name) { return getenv(name); }

// Sessions are a token: nothing on Linux needs closing.
class EnvironmentResolver final : public ProxyResolver {
public:
    // The address only has to be non-null, since null would mean that no session could be opened.
    void* OpenSession(const char*) override { return &m_token; }
    void CloseSession(void*) override {}
    u32 ReadUserSettings(ProxySettings* out) override {
        ReadProxyEnvironment(&GetEnvironment, nullptr, out);
        return 0;
    }
    u32 GetProxyForUrl(void*, const char*, const AutoProxyOptions&, ProxyInfo* out) override {
        *out = {};
        return kProxyErrorAutodetectionFailed;
    }

private:
    int m_token = 0;
};

// Constant initialisation makes both usable from static constructors elsewhere, whatever order
// those run in.
constinit EnvironmentResolver s_environment;
constinit ProxyResolver* s_replacement = nullptr;

}  // namespace

ProxyResolver& GetProxyResolver() { return s_replacement ? *s_replacement : s_environment; }

ProxyResolver* SetProxyResolverForTest(ProxyResolver* resolver) {
    ProxyResolver* previous = s_replacement;
    s_replacement = resolver;
    return previous;
}

char* NewProxyText(const char* text) {
    if (!text) return nullptr;
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(AlignedMalloc(length + 1, 1, NativeCppTag()));
    memcpy(copy, text, length + 1);
    return copy;
}

void FreeProxyText(char* text) {
    if (text) AlignedFree(text);
}

// Overwrites the pointers in out without freeing them, so texts from an earlier read must be
// released first.
void ReadProxyEnvironment(EnvironmentLookup lookup, void* user, ProxySettings* out) {
    *out = {};
    const char* http = FirstSet(lookup, user, "http_proxy", nullptr);
    const char* https = FirstSet(lookup, user, "https_proxy", "HTTPS_PROXY");
    // One usable entry is enough to leave all_proxy out; the two sources are never mixed.
    if (http || https)
        out->proxy = JoinEntries(http, https);
    else
        out->proxy = NewProxyText(FirstSet(lookup, user, "all_proxy", "ALL_PROXY"));
    out->proxyBypass = NewProxyText(FirstSet(lookup, user, "no_proxy", "NO_PROXY"));
}

}  // namespace tavik::os

/*
 * Reads the user's proxy settings once and turns them into a proxy choice for each request's URL.
 * Init opens the session and decides between automatic discovery and the manual list;
 * SetupProxyForUrl later asks ChooseProxyForUrl, which runs Discover if needed and lets
 * PickProxyForScheme choose from the resulting list. The settings and session are static state
 * shared by all requests, so Init must come before the first request and Shutdown after the last.
 * Texts handed out live in the caller's Scope, while those from the OS layer are freed here.
 */
#include "web/curl/winhttp_owner.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/os_error.h"
#include "tavik/core/process_order.h"
#include "tavik/core/string.h"
#include "tavik/web/curl_api.h"

namespace tavik {

namespace {

struct ErrorName {
    u32 code;
    const char* name;
};
// Names for failures of the discovery call. A code that is not listed still gets a text through
// NameError.
constexpr ErrorName kDiscoveryErrors[] = {
    {8, "ERROR_NOT_ENOUGH_MEMORY"},
    {12004, "ERROR_WINHTTP_INTERNAL_ERROR"},
    {12005, "ERROR_WINHTTP_INVALID_URL"},
    {12006, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME"},
    {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED"},
    {12009, "ERROR_WINHTTP_INVALID_OPTION"},
    {12015, "ERROR_WINHTTP_LOGIN_FAILURE"},
    {12017, "ERROR_WINHTTP_OPERATION_CANCELLED"},
    {12018, "ERROR_WINHTTP_INCORRECT_HANDLE_TYPE"},
    {12029, "ERROR_WINHTTP_CANNOT_CONNECT"},
    {12030, "ERROR_WINHTTP_CONNECTION_ERROR"},
    {12044, "ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED"},
    {12100, "ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN"},
    {12101, "ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND"},
    {12102, "ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND"},
    {12103, "ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN"},
    {12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
    {12155, "ERROR_WINHTTP_HEADER_ALREADY_EXISTS"},
    {12156, "ERROR_WINHTTP_REDIRECT_FAILED"},
    {12166, "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT"},
    {12167, "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT"},
    {12172, "ERROR_WINHTTP_NOT_INITIALIZED"},
    {12178, "ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR"},
    {12180, "ERROR_WINHTTP_AUTODETECTION_FAILED"},
    {12183, "ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW"},
    {12185, "ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY"},
    {12186, "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY"},
};
// Names for failures of reading the user settings, kept apart because that call has its own short
// set of codes.
constexpr ErrorName kSettingsErrors[] = {
    {2, "ERROR_FILE_NOT_FOUND"},
    {8, "ERROR_NOT_ENOUGH_MEMORY"},
    {12004, "ERROR_WINHTTP_INTERNAL_ERROR"},
};

// Looks in the table first, then asks the system for a text, and finally prints the number: code
// 12345 without any text becomes "0x00003039". A table hit returns the static string itself, while
// the other two results live in scope, so callers should treat the result as lasting no longer
// than scope.
template <size_t N>
const char* NameError(Scope& scope, const ErrorName (&table)[N], u32 code) {
    for (const ErrorName& e : table)
        if (e.code == code) return e.name;
    if (const char* text = FormatWindowsError(s32(code))) return ScopeStrDup(scope, text);
    return ScopePrintf(scope, "0x%08x", code);
}

// The pointers are cleared after freeing so that a second call cannot free the same text twice and
// Holds no longer counts them. The autoDetect flag is left alone; Init resets it by assigning an
// empty struct.
void FreeSettings(os::ProxySettings& settings) {
    os::FreeProxyText(settings.proxy);
    os::FreeProxyText(settings.proxyBypass);
    os::FreeProxyText(settings.autoConfigUrl);
    settings.proxy = settings.proxyBypass = settings.autoConfigUrl = nullptr;
}

// Exit-time clean-up of an owner the HTTP library never shut down.
struct WinHttpOwnerTeardown {
    ~WinHttpOwnerTeardown() {
        // The check has to precede Shutdown, which clears the very fields Holds looks at.
        if (WinHttpOwner::Holds()) tqLogError("WinHttpOwner", "HINTERNET session was leaked, cleaning up...");
        WinHttpOwner::Shutdown();
    }
};

// Discovery through the stored session, with one fresh session when the
// stored one is reported invalid. Returns the error code, 0 on success.
u32 Discover(const char* url, const os::AutoProxyOptions& options, os::ProxyInfo* info) {
    os::ProxyResolver& resolver = os::GetProxyResolver();
    // Held until the function returns, so the second attempt on a fresh session is serialised as
    // well. A slow discovery therefore makes other requests wait here.
    FutexLock lock(WinHttpOwner::s_proxyLock);
    u32 error = resolver.GetProxyForUrl(WinHttpOwner::hSession, url, options, info);
    if (error == 0) {
        tqLogInfoIf(g_curlLog, "WinHttpGetProxyForUrl succeeded");
        return 0;
    }
    // Only an invalid session earns a second attempt; other errors go straight back to the caller.
    // The fresh session serves this one call and hSession keeps its value. If no fresh session
    // opens, the invalid-handle error is what gets returned.
    if (error == os::kProxyErrorInvalidHandle) {
        if (void* fresh = resolver.OpenSession(kCurlUserAgent)) {
            error = resolver.GetProxyForUrl(fresh, url, options, info);
            if (error == 0) tqLogInfoIf(g_curlLog, "WinHttpGetProxyForUrl succeeded");
            resolver.CloseSession(fresh);
        }
    }
    return error;
}

}  // namespace

// Declared before the clean-up, so the lock is checked after it ran.
tqPROCESS_STAGE(WebOwner) constinit Futex WinHttpOwner::s_proxyLock;
tqPROCESS_STAGE(WebOwner) constinit WinHttpOwnerTeardown s_teardown;

const char* ProxyErrorName(Scope& scope, u32 code) { return NameError(scope, kDiscoveryErrors, code); }

void WinHttpOwner::Init() {
    // A second start would leak the first one's session and texts.
    if (!tqVerifyMsg(hSession == nullptr, "hSession == 0")) Shutdown();
    FreeSettings(s_proxyConfig);
    s_useAutoProxy = false;
    s_proxyConfig = {};

    os::ProxyResolver& resolver = os::GetProxyResolver();
    hSession = resolver.OpenSession(kCurlUserAgent);
    // Without a session the settings stay empty and discovery stays off, so ChooseProxyForUrl
    // returns null and requests still run with libcurl's default.
    if (!hSession) {
        tqLogError("WinHttpOwner", "WinHttpOpen failed");
        return;
    }
    LocalScope<512> scope;
    const u32 error = resolver.ReadUserSettings(&s_proxyConfig);
    // Unreadable settings are not fatal: whatever was partly filled in is freed, and discovery is
    // switched on. As autoConfigUrl is then null, ChooseProxyForUrl takes the auto-detect branch.
    if (error != 0) {
        FreeSettings(s_proxyConfig);
        s_proxyConfig = {};
        tqLogInfoIf(g_curlLog, "No proxy settings found (%s)", NameError(scope, kSettingsErrors, error));
        s_useAutoProxy = true;
    } else if (s_proxyConfig.autoDetect || s_proxyConfig.autoConfigUrl) {
        s_useAutoProxy = true;
        if (s_proxyConfig.autoConfigUrl)
            tqLogInfoIf(g_curlLog, "Using auto-detect proxy URL (%s)", s_proxyConfig.autoConfigUrl);
        else
            tqLogInfoIf(g_curlLog, "Using auto-detect proxy settings");
        // A manual proxy can be present beside the automatic settings. It is kept, because
        // ChooseProxyForUrl falls back to it when discovery fails.
        if (s_proxyConfig.proxy && s_proxyConfig.proxy[0])
            tqLogInfoIf(g_curlLog, "Auto-detected (%s)", RedactProxyText(scope, s_proxyConfig.proxy));
    } else {
        tqLogInfoIf(g_curlLog, "Manual proxy found (%s)",
                    s_proxyConfig.proxy ? RedactProxyText(scope, s_proxyConfig.proxy) : "");
    }
}

void WinHttpOwner::Shutdown() {
    if (hSession) {
        os::GetProxyResolver().CloseSession(hSession);
        hSession = nullptr;
    }
    FreeSettings(s_proxyConfig);
}

bool WinHttpOwner::Holds() {
    return hSession || s_proxyConfig.proxy || s_proxyConfig.proxyBypass || s_proxyConfig.autoConfigUrl;
}

const char* ChooseProxyForUrl(Scope& scope, const char* url) {
    if (!url) url = "";
    const char* list = nullptr;
    bool discovered = false;
    os::ProxyInfo info;
    if (WinHttpOwner::s_useAutoProxy) {
        os::AutoProxyOptions options;
        options.autoLogonIfChallenged = true;
        if (WinHttpOwner::s_proxyConfig.autoConfigUrl) {
            options.flags = os::kAutoProxyConfigUrl;
            options.autoConfigUrl = WinHttpOwner::s_proxyConfig.autoConfigUrl;
            tqLogInfoIf(g_curlLog, "Loading proxy script: %s", options.autoConfigUrl);
        } else {
            options.flags = os::kAutoProxyAutoDetect;
            options.autoDetectFlags = os::kAutoDetectTypeDhcp | os::kAutoDetectTypeDnsA;
            tqLogInfoIf(g_curlLog, "Attempting to detect proxy script...");
        }
        const u32 error = Discover(url, options, &info);
        if (error == 0) {
            // Set even when discovery answers that no proxy is needed. That answer counts, so the
            // manual list is not consulted and the result is null; only a failed discovery falls
            // back to it.
            discovered = true;
            // Copied into scope because info.proxy is freed a few lines below, while the list is
            // still needed.
            if (info.accessType != os::kAccessTypeNoProxy && info.proxy) list = ScopeStrDup(scope, info.proxy);
        } else {
            tqLogInfoIf(g_curlLog, "WinHttpGetProxyForUrl failed (%s)", ProxyErrorName(scope, error));
        }
        os::FreeProxyText(info.proxy);
        os::FreeProxyText(info.proxyBypass);
    }
    if (!discovered && WinHttpOwner::s_proxyConfig.proxy) list = ScopeStrDup(scope, WinHttpOwner::s_proxyConfig.proxy);
    if (!list || !list[0]) {
        tqLogInfoIf(g_curlLog, "SetupProxyForUrl: %s : proxy = \"NULL\"", url);
        return nullptr;
    }
    // A list of nothing but colons names no host and is taken as an explicit wish for no proxy.
    // The empty string returned here differs from null: libcurl then also ignores proxies set in
    // the environment.
    if (strcmp(list, ":") == 0 || strcmp(list, "::") == 0) {
        tqLogInfoIf(g_curlLog, "SetupProxyForUrl: %s : proxy = \"no proxy\"", url);
        return "";
    }
    const bool https = strncasecmp(url, "https", 5) == 0;
    const char* choice = PickProxyForScheme(scope, list, https);
    tqLogInfoIf(g_curlLog, "SetupProxyForUrl: %s : settings = %s : proxy = %s", url, RedactProxyText(scope, list),
                choice ? RedactProxyText(scope, choice) : "NULL");
    return choice;
}

void SetupProxyForUrl(void* curl, const char* url) {
    LocalScope<1024> scope;
    const char* proxy = ChooseProxyForUrl(scope, url);
    // libcurl copies string options, so the proxy text may vanish with the local scope once this
    // call returns.
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_PROXY, proxy);
}

}  // namespace tavik

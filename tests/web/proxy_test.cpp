#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "core/os/os_proxy.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/web/curl_api.h"
#include "web/curl/winhttp_owner.h"
#include "web/web_support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

std::string Text(const char* text) { return text ? text : "(null)"; }

TEST(PickProxyForScheme, ChoosesByTheUrlsScheme) {
    struct Case {
        const char* list;
        bool https;
        const char* expected;  // null: no text
    } const cases[] = {
        {"http=proxy1:80;https=proxy2:443", true, "proxy2:443"},
        {"http=proxy1:80;https=proxy2:443", false, "proxy1:80"},
        {"proxy:8080", true, "proxy:8080"},
        {"proxy:8080", false, "proxy:8080"},
        {"host1:80;host2:80", false, "host1:80;host2:80"},
        {"http=p1:80", true, "p1:80"},        // an https URL falls back to the http proxy
        {"HTTPS=h:1;http=p:2", true, "p:2"},  // names are case-sensitive
        {"https=h:1", false, "https=h:1"},    // plain http never takes the https entry
        {"socks=s:1080", true, "s:1080"},
        {"ftp=f:21;socks=s:1", false, "s:1"},
        {"https", true, nullptr},  // an entry without value
        {"ftp=f;http", false, nullptr},
        {"http=", false, ""},
        {"=x;http=p", false, "p"},  // "=" as first character is part of the name
        {"https=a;https=b", true, "a"},
        {":", false, ":"},
        {"::", true, "::"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.https ? " https" : " http"));
        LocalScope<512> scope;
        EXPECT_EQ(Text(PickProxyForScheme(scope, c.list, c.https)), Text(c.expected));
    }
}

TEST(RedactProxyText, HidesPasswordsOnly) {
    struct Case {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"http://user:secret@proxy:8080", "http://user:***@proxy:8080"},
        {"http=u:pw@a:1;https=http://v:longpassword@b:2", "http=u:**@a:1;https=http://v:***@b:2"},
        {"proxy:8080", "proxy:8080"},
        {"http://proxy:8080/path@x", "http://proxy:8080/path@x"},
        {"user@host:1", "user@host:1"},
    };
    for (const Case& c : cases) {
        LocalScope<512> scope;
        EXPECT_STREQ(RedactProxyText(scope, c.text), c.expected) << c.text;
    }
}

using Variables = std::map<std::string, std::string>;

const char* LookUp(void* user, const char* name) {
    const auto* variables = static_cast<const Variables*>(user);
    const auto it = variables->find(name);
    return it == variables->end() ? nullptr : it->second.c_str();
}

TEST(ReadProxyEnvironment, TakesWhatLibcurlReads) {
    struct Case {
        Variables variables;
        const char* proxy;
        const char* bypass;
    } const cases[] = {
        {{}, nullptr, nullptr},
        {{{"http_proxy", "http://a:1"}}, "http=http://a:1", nullptr},
        {{{"HTTP_PROXY", "http://a:1"}}, nullptr, nullptr},  // never the upper-case one for http
        {{{"https_proxy", "b:2"}}, "https=b:2", nullptr},
        {{{"HTTPS_PROXY", "c:3"}}, "https=c:3", nullptr},
        {{{"https_proxy", "b:2"}, {"HTTPS_PROXY", "c:3"}}, "https=b:2", nullptr},
        {{{"http_proxy", "a:1"}, {"https_proxy", "b:2"}}, "http=a:1;https=b:2", nullptr},
        {{{"all_proxy", "socks5://s:1080"}}, "socks5://s:1080", nullptr},
        {{{"ALL_PROXY", "s:9"}}, "s:9", nullptr},
        {{{"http_proxy", "a:1"}, {"all_proxy", "s:9"}}, "http=a:1", nullptr},
        {{{"http_proxy", ""}, {"no_proxy", "localhost,.lan"}}, nullptr, "localhost,.lan"},
        {{{"NO_PROXY", "x"}}, nullptr, "x"},
        {{{"no_proxy", "y"}, {"NO_PROXY", "x"}}, nullptr, "y"},
        {{{"http_proxy", "a:1;https=evil:2"}}, nullptr, nullptr},  // would add an entry of its own
    };
    for (const Case& c : cases) {
        os::ProxySettings settings;
        os::ReadProxyEnvironment(&LookUp, const_cast<Variables*>(&c.variables), &settings);
        EXPECT_FALSE(settings.autoDetect);
        EXPECT_EQ(settings.autoConfigUrl, nullptr);
        EXPECT_EQ(Text(settings.proxy), Text(c.proxy));
        EXPECT_EQ(Text(settings.proxyBypass), Text(c.bypass));
        os::FreeProxyText(settings.proxy);
        os::FreeProxyText(settings.proxyBypass);
    }
}

// A resolver whose settings and discovery results the test chooses.
class FakeResolver final : public os::ProxyResolver {
public:
    bool openFails = false;
    u32 settingsError = 0;
    bool autoDetect = false;
    const char* scriptUrl = nullptr;
    const char* manual = nullptr;
    // Per discovery call, in order; the last one repeats. 0 succeeds.
    std::vector<u32> discoveryErrors{0};
    u32 accessType = os::kAccessTypeNamedProxy;
    const char* discovered = nullptr;

    std::vector<void*> sessionsAsked;
    std::vector<os::AutoProxyOptions> optionsSeen;
    int opened = 0;
    int closed = 0;

    void* OpenSession(const char* userAgent) override {
        EXPECT_STREQ(userAgent, kCurlUserAgent);
        if (openFails) return nullptr;
        return &m_sessions[opened++ % 4];
    }
    void CloseSession(void*) override { ++closed; }
    u32 ReadUserSettings(os::ProxySettings* out) override {
        *out = {};
        if (settingsError) return settingsError;
        out->autoDetect = autoDetect;
        out->autoConfigUrl = os::NewProxyText(scriptUrl);
        out->proxy = os::NewProxyText(manual);
        return 0;
    }
    u32 GetProxyForUrl(void* session, const char*, const os::AutoProxyOptions& options, os::ProxyInfo* out) override {
        sessionsAsked.push_back(session);
        optionsSeen.push_back(options);
        *out = {};
        const size_t call = sessionsAsked.size() - 1;
        const u32 error = discoveryErrors[call < discoveryErrors.size() ? call : discoveryErrors.size() - 1];
        if (error) return error;
        out->accessType = accessType;
        out->proxy = os::NewProxyText(discovered);
        return 0;
    }

private:
    int m_sessions[4] = {};
};

class ProxyOwnerTest : public ::testing::Test {
protected:
    void SetUp() override { os::SetProxyResolverForTest(&resolver); }
    void TearDown() override {
        WinHttpOwner::Shutdown();
        os::SetProxyResolverForTest(nullptr);
    }
    std::string Choose(const char* url) {
        LocalScope<1024> scope;
        return Text(ChooseProxyForUrl(scope, url));
    }

    FakeResolver resolver;
    test::SwitchOn curlLog{g_curlLog};
};

TEST_F(ProxyOwnerTest, ManualListIsUsedWithoutDiscovery) {
    resolver.manual = "http=http://user:secret@m:1;https=s:2";
    test::LogCapture log;
    WinHttpOwner::Init();
    EXPECT_FALSE(WinHttpOwner::s_useAutoProxy);
    EXPECT_TRUE(log.Has("INFO : Curl : Manual proxy found (http=http://user:***@m:1;https=s:2)"));
    EXPECT_EQ(Choose("http://x/"), "http://user:secret@m:1");
    EXPECT_EQ(Choose("HTTPS://x/"), "s:2");  // the scheme test ignores case
    EXPECT_TRUE(log.Has("SetupProxyForUrl: HTTPS://x/ : settings = http=http://user:***@m:1;https=s:2 : proxy = s:2"));
    EXPECT_EQ(log.Count("secret"), 0);
    EXPECT_TRUE(resolver.sessionsAsked.empty());
}

TEST_F(ProxyOwnerTest, NoListMeansTheNullProxyAndColonsMeanNone) {
    test::LogCapture log;
    WinHttpOwner::Init();
    EXPECT_TRUE(log.Has("Manual proxy found ()"));
    EXPECT_EQ(Choose("http://x/"), "(null)");
    EXPECT_TRUE(log.Has("SetupProxyForUrl: http://x/ : proxy = \"NULL\""));
    for (const char* marker : {":", "::"}) {
        WinHttpOwner::Shutdown();
        resolver.manual = marker;
        WinHttpOwner::Init();
        EXPECT_EQ(Choose("http://y/"), "");
        EXPECT_TRUE(log.Has("SetupProxyForUrl: http://y/ : proxy = \"no proxy\""));
    }
}

TEST_F(ProxyOwnerTest, AutoDetectionAsksForDhcpAndDnsAndSplitsTheResult) {
    resolver.autoDetect = true;
    resolver.manual = "m:1";
    resolver.discovered = "http=proxy1:80;https=proxy2:443";
    test::LogCapture log;
    WinHttpOwner::Init();
    EXPECT_TRUE(WinHttpOwner::s_useAutoProxy);
    EXPECT_TRUE(log.Has("Using auto-detect proxy settings"));
    EXPECT_TRUE(log.Has("Auto-detected (m:1)"));
    EXPECT_EQ(Choose("https://secure/"), "proxy2:443");
    EXPECT_EQ(Choose("http://plain/"), "proxy1:80");
    EXPECT_TRUE(log.Has("Attempting to detect proxy script..."));
    EXPECT_EQ(log.Count("WinHttpGetProxyForUrl succeeded"), 2);
    ASSERT_EQ(resolver.optionsSeen.size(), 2u);
    EXPECT_EQ(resolver.optionsSeen[0].flags, os::kAutoProxyAutoDetect);
    EXPECT_EQ(resolver.optionsSeen[0].autoDetectFlags, os::kAutoDetectTypeDhcp | os::kAutoDetectTypeDnsA);
    EXPECT_TRUE(resolver.optionsSeen[0].autoLogonIfChallenged);
    EXPECT_EQ(resolver.sessionsAsked[0], WinHttpOwner::hSession);
}

TEST_F(ProxyOwnerTest, ScriptUrlIsHandedToDiscovery) {
    resolver.scriptUrl = "http://wpad/wpad.dat";
    resolver.discovered = "proxy:8080";
    test::LogCapture log;
    WinHttpOwner::Init();
    EXPECT_TRUE(log.Has("Using auto-detect proxy URL (http://wpad/wpad.dat)"));
    EXPECT_EQ(Choose("https://a/"), "proxy:8080");
    EXPECT_EQ(Choose("http://b/"), "proxy:8080");
    EXPECT_TRUE(log.Has("Loading proxy script: http://wpad/wpad.dat"));
    EXPECT_EQ(resolver.optionsSeen[0].flags, os::kAutoProxyConfigUrl);
    EXPECT_STREQ(resolver.optionsSeen[0].autoConfigUrl, "http://wpad/wpad.dat");
}

TEST_F(ProxyOwnerTest, DiscoveryWithoutProxyGivesTheNullProxy) {
    resolver.autoDetect = true;
    resolver.manual = "m:1";
    resolver.accessType = os::kAccessTypeNoProxy;
    resolver.discovered = "ignored:1";
    WinHttpOwner::Init();
    EXPECT_EQ(Choose("http://x/"), "(null)");
}

TEST_F(ProxyOwnerTest, FailedDiscoveryFallsBackToTheManualList) {
    resolver.autoDetect = true;
    resolver.manual = "m:1";
    resolver.discoveryErrors = {os::kProxyErrorAutodetectionFailed};
    test::LogCapture log;
    WinHttpOwner::Init();
    EXPECT_EQ(Choose("http://x/"), "m:1");
    EXPECT_TRUE(log.Has("WinHttpGetProxyForUrl failed (ERROR_WINHTTP_AUTODETECTION_FAILED)"));
    resolver.manual = nullptr;
    WinHttpOwner::Shutdown();
    WinHttpOwner::Init();
    EXPECT_EQ(Choose("http://x/"), "(null)");
}

TEST_F(ProxyOwnerTest, InvalidSessionIsReplacedForOneCall) {
    resolver.autoDetect = true;
    resolver.discovered = "fresh:1";
    resolver.discoveryErrors = {os::kProxyErrorInvalidHandle, 0};
    test::LogCapture log;
    WinHttpOwner::Init();
    void* stored = WinHttpOwner::hSession;
    EXPECT_EQ(Choose("http://x/"), "fresh:1");
    ASSERT_EQ(resolver.sessionsAsked.size(), 2u);
    EXPECT_EQ(resolver.sessionsAsked[0], stored);
    EXPECT_NE(resolver.sessionsAsked[1], stored);
    EXPECT_EQ(resolver.opened, 2);
    EXPECT_EQ(resolver.closed, 1);  // the fresh one
    EXPECT_EQ(WinHttpOwner::hSession, stored);
    EXPECT_TRUE(log.Has("WinHttpGetProxyForUrl succeeded"));

    // Only one fresh session per call: a second invalid handle gives up.
    resolver.discoveryErrors = {os::kProxyErrorInvalidHandle};
    resolver.sessionsAsked.clear();
    EXPECT_EQ(Choose("http://y/"), "(null)");
    EXPECT_EQ(resolver.sessionsAsked.size(), 2u);
    EXPECT_TRUE(log.Has("WinHttpGetProxyForUrl failed ("));
}

TEST_F(ProxyOwnerTest, ErrorsAtStartAreNamed) {
    test::LogCapture log;
    resolver.openFails = true;
    WinHttpOwner::Init();
    EXPECT_TRUE(log.Has("ERROR : WinHttpOwner : WinHttpOpen failed"));
    EXPECT_FALSE(WinHttpOwner::s_useAutoProxy);
    EXPECT_FALSE(WinHttpOwner::Holds());
    EXPECT_EQ(Choose("http://x/"), "(null)");

    resolver.openFails = false;
    struct Case {
        u32 code;
        const char* name;
    } const cases[] = {{2, "ERROR_FILE_NOT_FOUND"},
                       {8, "ERROR_NOT_ENOUGH_MEMORY"},
                       {12004, "ERROR_WINHTTP_INTERNAL_ERROR"},
                       {0x7777777, "0x07777777"}};
    for (const Case& c : cases) {
        resolver.settingsError = c.code;
        WinHttpOwner::Init();
        EXPECT_TRUE(log.Has(std::string("No proxy settings found (") + c.name + ")")) << c.name;
        EXPECT_TRUE(WinHttpOwner::s_useAutoProxy);
        WinHttpOwner::Shutdown();
    }
    LocalScope<256> scope;
    EXPECT_STREQ(ProxyErrorName(scope, 12180), "ERROR_WINHTTP_AUTODETECTION_FAILED");
    EXPECT_STREQ(ProxyErrorName(scope, 12005), "ERROR_WINHTTP_INVALID_URL");
}

TEST_F(ProxyOwnerTest, ShutdownFreesEverythingAndASecondStartIsReported) {
    resolver.scriptUrl = "http://wpad/";
    resolver.manual = "m:1";
    WinHttpOwner::Init();
    EXPECT_TRUE(WinHttpOwner::Holds());
    {
        test::ExpectAssertions expect;
        WinHttpOwner::Init();
        EXPECT_TRUE(expect.Saw("hSession == 0"));
    }
    EXPECT_EQ(resolver.closed, 1);  // the first session went before the second
    WinHttpOwner::Shutdown();
    EXPECT_FALSE(WinHttpOwner::Holds());
    EXPECT_EQ(WinHttpOwner::s_proxyConfig.proxy, nullptr);
    EXPECT_EQ(WinHttpOwner::s_proxyConfig.autoConfigUrl, nullptr);
    WinHttpOwner::Shutdown();
    EXPECT_EQ(resolver.closed, 2);
}

// The system resolver: the environment, and libcurl sends through the proxy.
class EnvironmentProxyTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
};

TEST_F(EnvironmentProxyTest, RequestGoesThroughTheProxyInAbsoluteForm) {
    test::HttpTestServer proxy;
    proxy.SetDefaultReply(Server::Reply(200, "via proxy"));
    setenv("http_proxy", proxy.Url("").c_str(), 1);
    GlobalInitializer<CurlApiUser> library;
    EXPECT_FALSE(WinHttpOwner::s_useAutoProxy);
    EXPECT_STREQ(WinHttpOwner::s_proxyConfig.proxy, ("http=" + proxy.Url("")).c_str());
    CurlHandle handle;
    ReallocBuffer response;
    EXPECT_EQ(handle.Get(response, "http://korvo.invalid/leaderboard?x=1"), 0);
    EXPECT_STREQ(response.Text(), "via proxy");
    ASSERT_EQ(proxy.RequestCount(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, "http://korvo.invalid/leaderboard?x=1");
}

}  // namespace
}  // namespace tavik

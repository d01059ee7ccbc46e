// The library's reference count raced from several threads: handles come and
// go while others initialise or shut libcurl down.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "tavik/web/curl_api.h"
#include "thread/support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

TEST(CurlLibraryRace, HandlesOnFourThreadsShareOneLibrary) {
    test::Watchdog watchdog(120);
    test::HttpTestServer server;
    server.SetDefaultReply(Server::Reply(200, "ok"));
    const std::string url = server.Url("/");
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    Atomic failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                CurlHandle handle;
                if (GlobalInitializer<CurlApiUser>::count < 1) ++failures;
                // Every other round performs, so some handles live long and
                // some end at once while another thread starts the library.
                if ((i + t) % 2 == 0) {
                    ReallocBuffer response;
                    if (handle.Get(response, url.c_str()) != 0) ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(GlobalInitializer<CurlApiUser>::count, 0);
    EXPECT_EQ(s_leakedAsyncHandles, nullptr);
    EXPECT_FALSE(s_leakedAsyncHandlesLock.dbg_IsLocked());
}

}  // namespace
}  // namespace tavik

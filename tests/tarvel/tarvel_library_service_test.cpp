// The built library as the game drives it, once per frame, against a
// loopback service that is silent, failing or huge: no call holds the frame,
// shutdown ends in a second, failures are not retried in a storm, and a
// reply never costs more than its cap. The library reads its addresses from
// the environment when it loads, so each case runs in a fresh process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "support/http_test_server.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tavik/platform/tarvel.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;
using Clock = std::chrono::steady_clock;

constexpr int kBoards = 30;
constexpr u32 kSilentMs = 60000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Resident bytes of this process.
u64 ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    u64 size = 0;
    u64 resident = 0;
    statm >> size >> resident;
    return resident * u64(sysconf(_SC_PAGESIZE));
}

// The library loaded with its addresses on server, a Steam login started.
struct LoadedLibrary {
    explicit LoadedLibrary(const Server& server) {
        const std::string base = server.Url("/api/");
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        setenv(kWebApiBaseVariable, base.c_str(), 1);
        setenv(kWebStoreHostVariable, host.c_str(), 1);
        LoadTarvelApi(TAVIK_TARVEL_LIBRARY, binding);
        static const u8 kTicket[] = {0x0A, 0xB1};
        if (binding.api) handle = binding.api->Initialize_Steam(0, 480, sizeof kTicket, kTicket);
    }
    const TarvelApiFunctions& Api() const { return *binding.api; }
    // Shuts the handle down; the time it took.
    double Shutdown() {
        const Clock::time_point start = Clock::now();
        binding.api->Shutdown(handle);
        handle = nullptr;
        return Ms(Clock::now() - start);
    }

    TarvelApiBinding binding;
    TarvelApiHandle handle = nullptr;
};

// What the game asks each frame while it shows the boards: the state, the
// callbacks, every board and its entries. The slowest single call's time.
double Frame(LoadedLibrary& library, TarvelApiLeaderboardCallback callback = nullptr, void* user = nullptr) {
    const TarvelApiFunctions& api = library.Api();
    double slowest = 0;
    auto timed = [&](const std::function<void()>& call) {
        const Clock::time_point start = Clock::now();
        call();
        const double ms = Ms(Clock::now() - start);
        if (ms > slowest) slowest = ms;
    };
    s32 state = 0;
    timed([&] { api.Ready(library.handle, &state); });
    timed([&] { api.Poll(library.handle); });
    for (int i = 0; i < kBoards; ++i) {
        const std::string name = "board" + std::to_string(i);
        TarvelApiLeaderboard board = nullptr;
        timed([&] { board = api.FindLeaderboard(library.handle, name.c_str()); });
        timed([&] { api.GetLeaderboardData(library.handle, board, 0, 10, callback, user); });
    }
    return slowest;
}

// Frames of 16 ms for ms; the slowest call of any.
double RunFrames(LoadedLibrary& library, int ms) {
    double slowest = 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        const double frame = Frame(library);
        if (frame > slowest) slowest = frame;
        usleep(16000);
    }
    return slowest;
}

size_t Logins(const Server& server) {
    size_t count = 0;
    for (const Server::Request& request : server.Requests())
        if (request.target == "/api/steam_auth") ++count;
    return count;
}

// Runs body in a fresh process; its text goes to stderr and it passes with
// an empty one.
void InFreshProcess(const std::function<std::string()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            const std::string failure = body();
            fprintf(stderr, "%s\n", failure.empty() ? "passed" : failure.c_str());
            _exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "passed");
}

// The slowest call allowed: a frame's share on a loaded machine, where the
// faults these catch held the caller for seconds.
constexpr double kCallBoundMs = 250;
constexpr double kShutdownBoundMs = 1000;

TEST(TarvelLibraryService, ASilentServiceHoldsNoFrameAndNoShutdown) {
    InFreshProcess([] {
        Server server;
        server.SetDefaultReply(Server::Reply(200, "{}").WithDelay(kSilentMs));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        const double slowest = RunFrames(library, 3000);
        if (!server.WaitForRequests(2, 10000)) return std::string("no request reached the service");
        const double shutdown = library.Shutdown();
        char text[160];
        snprintf(text, sizeof text, "slowest call %.1f ms, shutdown %.1f ms", slowest, shutdown);
        return slowest < kCallBoundMs && shutdown < kShutdownBoundMs ? std::string() : std::string(text);
    });
}

TEST(TarvelLibraryService, AFailingServiceIsAskedToLogInOnlyAsTheBackOffAllows) {
    InFreshProcess([] {
        Server server;
        server.SetDefaultReply(Server::Reply(500, ""));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        // Steps of 2 and 4 seconds: a third try at the most in this time.
        RunFrames(library, 5000);
        const size_t logins = Logins(server);
        const double shutdown = library.Shutdown();
        char text[160];
        snprintf(text, sizeof text, "%zu logins, shutdown %.1f ms", logins, shutdown);
        return logins >= 1 && logins <= 3 && shutdown < kShutdownBoundMs ? std::string() : std::string(text);
    });
}

TEST(TarvelLibraryService, HugeRepliesAreCutAtTheirCapsAsTheyDownload) {
    InFreshProcess([] {
        Server server;
        server.SetDefaultReply(Server::Reply(200).WithSize(200ull << 20));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        const u64 before = ResidentBytes();
        RunFrames(library, 3000);
        const u64 grown = ResidentBytes() - before;
        const double shutdown = library.Shutdown();
        char text[160];
        snprintf(text, sizeof text, "grew %llu MiB, shutdown %.1f ms", static_cast<unsigned long long>(grown >> 20),
                 shutdown);
        return grown < (100ull << 20) && shutdown < kShutdownBoundMs ? std::string() : std::string(text);
    });
}

struct Reentry {
    LoadedLibrary* library;
    int calls = 0;
    s32 again = -2;
};

// Every request is answered by one object: a login, a board's id, and an
// entries reply that is refused (no array), which still reaches the callback.
TEST(TarvelLibraryService, ALeaderboardCallbackMayCallTheLibrary) {
    InFreshProcess([] {
        Server server;
        server.SetDefaultReply(Server::Reply(
            200, R"({"id":"B1","user_id":"7","session_id":"s","secret":"x",)"
                 R"("address":"P2KEb84fe3YRTaBu9ocorfZjAN8jNpZ15ZBCzpUh1QoVXyx","nickname":"Nick"})"));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        Reentry reentry{&library};
        const TarvelApiLeaderboardCallback callback = [](TarvelApiLeaderboard board, const TarvelLeaderboardEntry*,
                                                         s32, void* user) {
            auto& r = *static_cast<Reentry*>(user);
            if (r.calls++ == 0) r.again = r.library->Api().GetLeaderboardData(r.library->handle, board, 0, 5, nullptr, nullptr);
        };
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (reentry.calls == 0 && Clock::now() < end) {
            Frame(library, callback, &reentry);
            usleep(16000);
        }
        const double shutdown = library.Shutdown();
        char text[160];
        snprintf(text, sizeof text, "%d callbacks, the call back answered %d, shutdown %.1f ms", reentry.calls,
                 reentry.again, shutdown);
        return reentry.calls > 0 && reentry.again == 1 && shutdown < kShutdownBoundMs ? std::string()
                                                                                      : std::string(text);
    });
}

}  // namespace
}  // namespace tavik

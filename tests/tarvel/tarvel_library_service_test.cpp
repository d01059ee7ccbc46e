// The built library as the game drives it, once per frame, against a
// loopback service that is silent, failing or huge: no call holds the frame,
// shutdown ends in a second, failures are not retried in a storm, and a
// reply never costs more than its cap. The library reads its addresses from
// the environment when it loads, so each case runs in a fresh process.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tavik/platform/tarvel.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;
using Clock = std::chrono::steady_clock;

constexpr int kBoards = 30;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps freed blocks (up to 256 MiB by default) before their
// memory is used again.
constexpr u64 kQuarantineBytes = 256ull << 20;
#else
constexpr u64 kQuarantineBytes = 0;
#endif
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

size_t Calls(const Server& server, const char* call) {
    size_t count = 0;
    for (const Server::Request& request : server.Requests())
        if (request.target == std::string("/api/") + call) ++count;
    return count;
}

size_t Logins(const Server& server) { return Calls(server, "steam_auth"); }

// Lines of text that hold what.
int CountLines(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// An application-data folder of this process's own, where the library it
// loads next keeps its log.
std::string FreshDataFolder() {
    std::string folder = std::string(getenv("XDG_DATA_HOME")) + "/serviceXXXXXX";
    if (!mkdtemp(folder.data())) return "";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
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

// Every request counted: logins, the node list and its probe, and 30
// boards' lookups, each kind backed off; the library's log tells of each
// failing call once.
TEST(TarvelLibraryService, AFailingServiceIsAskedOnlyAsTheBackOffsAllowAndLoggedOnce) {
    InFreshProcess([] {
        const std::string folder = FreshDataFolder();
        Server server;
        server.SetDefaultReply(Server::Reply(500, ""));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        // Logins 2 then 4 seconds apart: a third try at the most in this time.
        // Lookups, kLookupsInFlight at a time, 1, then 2 seconds apart.
        RunFrames(library, 5000);
        const size_t logins = Logins(server);
        const size_t lookups = Calls(server, "find_leaderboard");
        const size_t requests = server.RequestCount();
        const double shutdown = library.Shutdown();
        const std::string log = test::ReadFile(folder + "/Tarvel/tarvel_log.txt");
        const int loginLines = CountLines(log, "Service steam_auth failed: HTTP status 500");
        const int lookupLines = CountLines(log, "Service find_leaderboard failed: HTTP status 500");
        char text[200];
        snprintf(text, sizeof text, "%zu logins, %zu lookups, %zu requests, log lines %d and %d, shutdown %.1f ms",
                 logins, lookups, requests, loginLines, lookupLines, shutdown);
        const bool asked = logins >= 1 && logins <= 3 && lookups >= 2 && lookups <= 6 && requests <= logins + lookups + 2;
        const bool logged = loginLines == 1 && lookupLines == 1;
        return asked && logged && shutdown < kShutdownBoundMs ? std::string() : std::string(text);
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
        const bool small = grown < (100ull << 20) + kQuarantineBytes;
        return small && shutdown < kShutdownBoundMs ? std::string() : std::string(text);
    });
}

struct Reentry {
    LoadedLibrary* library;
    int calls = 0;
    s32 again = -2;
};

// One object answering every request: a login, a board's id, and an
// entries reply that is refused (no array), which still reaches the callback.
constexpr char kEveryReply[] = R"({"id":"B1","user_id":"7","session_id":"s","secret":"x",)"
                               R"("address":"P2KEb84fe3YRTaBu9ocorfZjAN8jNpZ15ZBCzpUh1QoVXyx","nickname":"Nick"})";

TEST(TarvelLibraryService, ALeaderboardCallbackMayCallTheLibrary) {
    InFreshProcess([] {
        Server server;
        server.SetDefaultReply(Server::Reply(200, kEveryReply));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        Reentry reentry{&library};
        const TarvelApiLeaderboardCallback callback = [](TarvelApiLeaderboard board, const TarvelLeaderboardEntry*, s32,
                                                         void* user) {
            auto& r = *static_cast<Reentry*>(user);
            if (r.calls++ == 0)
                r.again = r.library->Api().GetLeaderboardData(r.library->handle, board, 0, 5, nullptr, nullptr);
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

struct Closing {
    LoadedLibrary* library;
    int calls = 0;
};

// Three boards' callbacks wait in one batch; the first shuts the library
// down from inside Poll. The batch stops there and the object goes once Poll
// returns, which the sanitizer would catch reaching a freed board.
TEST(TarvelLibraryService, ALeaderboardCallbackMayShutTheLibraryDown) {
    InFreshProcess([] {
        Server server;
        server.SetDefaultReply(Server::Reply(200, kEveryReply));
        LoadedLibrary library(server);
        if (!library.handle) return std::string("no handle");
        const TarvelApiFunctions& api = library.Api();
        Closing closing{&library};
        const TarvelApiLeaderboardCallback callback = [](TarvelApiLeaderboard, const TarvelLeaderboardEntry*, s32,
                                                         void* user) {
            auto& c = *static_cast<Closing*>(user);
            ++c.calls;
            c.library->Api().Shutdown(c.library->handle);
        };
        s32 state = 0;
        bool asked[3] = {};
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (!(asked[0] && asked[1] && asked[2]) && Clock::now() < end) {
            api.Ready(library.handle, &state);
            for (int i = 0; i < 3; ++i) {
                const std::string name = "board" + std::to_string(i);
                TarvelApiLeaderboard board = api.FindLeaderboard(library.handle, name.c_str());
                if (!asked[i]) asked[i] = api.GetLeaderboardData(library.handle, board, 0, 5, callback, &closing) == 1;
            }
            usleep(16000);
        }
        // Every reply in, each one's callback queued.
        usleep(1000000);
        const s32 ran = api.Poll(library.handle);
        library.handle = nullptr;
        char text[160];
        snprintf(text, sizeof text, "asked %d %d %d, %d callbacks ran, Poll answered %d", asked[0], asked[1], asked[2],
                 closing.calls, ran);
        return closing.calls == 1 && ran == 1 ? std::string() : std::string(text);
    });
}

// The i-th character of a secret of the login reply, made on the fly so
// this process holds no copy of it to find.
char SecretChar(int secret, int i) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return kAlphabet[(i * (7 + 2 * secret) + 11 * secret + 3) % 62];
}
constexpr int kSecrets = 3;  // the session secret, the signing and the box private keys
constexpr int kSecretLength = 44;
constexpr int kMatchLength = 24;
// Set where libcurl allocates without wiping (a preloaded stand-in for its
// allocator set-up): the secrets then outlive the shutdown.
constexpr char kUnwipedVariable[] = "TAVIK_TEST_CURL_UNWIPED";

// A web API in a process of its own, so its copies of the reply are not this
// one's: the login gets the secrets at the end of a short reply, so the
// receive buffer that held them is not written over by more of it; every
// other request gets "{}". Answers one request per connection until its
// parent goes.
pid_t StartLoginService(u16& port) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child != 0) {
        close(fds[1]);
        if (read(fds[0], &port, sizeof port) != sizeof port) port = 0;
        close(fds[0]);
        return child;
    }
    close(fds[0]);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        _exit(1);
    const u16 bound = ntohs(address.sin_port);
    if (write(fds[1], &bound, sizeof bound) != sizeof bound) _exit(1);
    close(fds[1]);
    std::string secrets[kSecrets];
    for (int k = 0; k < kSecrets; ++k)
        for (int i = 0; i < kSecretLength; ++i) secrets[k] += SecretChar(k, i);
    const std::string login =
        R"({"user_id":"7","session_id":"s","address":"P2KEb84fe3YRTaBu9ocorfZjAN8jNpZ15ZBCzpUh1QoVXyx",)"
        R"("nickname":"Nick","secret":")" +
        secrets[0] + R"(","kp_sig_private":")" + secrets[1] + R"(","kp_box_private":")" + secrets[2] + R"("})";
    alarm(60);
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        std::string request;
        char buffer[4096];
        size_t end = std::string::npos;
        while (end == std::string::npos) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
            end = request.find("\r\n\r\n");
        }
        const std::string body = request.find(" /api/steam_auth ") != std::string::npos ? login : "{}";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        if (send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) {
        }
        shutdown(connection, SHUT_WR);
        while (recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        close(connection);
    }
}

// The C library's own memmem: the sanitizer's would check that every byte
// it reads is live, and the scan reads freed blocks too.
using MemMem = void* (*)(const void*, size_t, const void*, size_t);
MemMem LibcMemmem() {
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    return libc ? reinterpret_cast<MemMem>(dlsym(libc, "memmem")) : nullptr;
}

// What the scan looks for: each secret's first kMatchLength characters, in
// one place that the scan itself passes over.
char g_needles[kSecrets][kMatchLength];

// Whether a secret's first characters lie in memory between begin and end.
bool HoldsSecret(MemMem find, const char* begin, const char* end) {
    for (int k = 0; k < kSecrets; ++k) {
        const char* needle = g_needles[k];
        for (int i = 0; i < kMatchLength; ++i) g_needles[k][i] = SecretChar(k, i);
        for (const char* at = begin; at < end;) {
            const char* hit = static_cast<const char*>(find(at, size_t(end - at), needle, kMatchLength));
            if (!hit) break;
            if (hit != needle) return true;
            at = hit + 1;
        }
    }
    return false;
}

// Every private writable mapping of this process that is not a reservation
// (those of the sanitizer's shadow are terabytes): the first that holds a
// secret, or "".
std::string MappingHoldingASecret() {
    static const MemMem find = LibcMemmem();
    if (!find) return "no memmem to scan with";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long from = 0;
        unsigned long long to = 0;
        char perms[5] = {};
        if (sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3) continue;
        if (std::string(perms) != "rw-p" || to - from > (512ull << 20)) continue;
        if (HoldsSecret(find, reinterpret_cast<const char*>(from), reinterpret_cast<const char*>(to))) return line;
    }
    return "";
}

// After a login and its shutdown no secret of the reply is left in this
// process's memory, freed blocks included (libcurl's receive buffers are
// wiped as they are freed). The scan's own test runs it with libcurl's
// allocations left unwiped (kUnwipedVariable set), where it must find them.
TEST(TarvelLibraryService, NoSecretOfALoginOutlivesTheShutdown) {
    InFreshProcess([] {
        u16 port = 0;
        const pid_t service = StartLoginService(port);
        if (service <= 0 || port == 0) return std::string("no service");
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/";
        setenv(kWebApiBaseVariable, base.c_str(), 1);
        TarvelApiBinding binding;
        LoadTarvelApi(TAVIK_TARVEL_LIBRARY, binding);
        static const u8 kTicket[] = {0x0A, 0xB1};
        TarvelApiHandle handle = binding.api ? binding.api->Initialize_Steam(0, 480, sizeof kTicket, kTicket) : nullptr;
        std::string failure = handle ? "" : "no handle";
        s32 state = 0;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (handle && !binding.api->Ready(handle, &state) && Clock::now() < end) usleep(16000);
        if (handle && binding.api->IsLoggedIn(handle) != 1) failure = "no login";
        // While logged in the secrets are held, so the scan can find them.
        const bool heldWhileIn = !MappingHoldingASecret().empty();
        if (handle) binding.api->Shutdown(handle);
        kill(service, SIGKILL);
        waitpid(service, nullptr, 0);
        const std::string holding = MappingHoldingASecret();
        if (failure.empty() && !heldWhileIn) failure = "the scan found no secret while logged in";
        if (getenv(kUnwipedVariable)) {
            if (failure.empty() && holding.empty()) failure = "unwiped, the scan found no secret left";
        } else if (failure.empty() && !holding.empty()) {
            failure = "a secret is left in " + holding;
        }
        return failure;
    });
}

}  // namespace
}  // namespace tavik

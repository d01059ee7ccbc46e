#pragma once
// A fake desktop platform client for Link mode: pipe servers on threads of
// their own, each answering the messages it reads, in a temporary
// XDG_RUNTIME_DIR, and a log that records the library's lines.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.h"
#include "core/os/os_pipe.h"
#include "core/os/os_sysinfo.h"
#include "ipc/pipe_client.h"
#include "support/harness.h"
#include "tarvel-api/api/tarvel_api_link.h"
#include "tarvel-api/link/link_requests.h"

namespace tavik::test {

// json as the platform client sends it: with its NUL.
inline std::string Msg(const std::string& json) { return json + std::string(1, '\0'); }

class FakePipeServer {
public:
    using Answer = std::function<std::vector<std::string>(const std::string& message)>;

    FakePipeServer(const char* shortName, Answer answer)
        : m_name(std::string(os::kPipePrefix) + shortName), m_answer(std::move(answer)) {
        EXPECT_EQ(os::CreatePipe(m_name.c_str(), false, &m_pipe), 0);
        m_thread = std::thread([this] { Run(); });
    }
    ~FakePipeServer() {
        m_stop = true;
        m_thread.join();
        os::ClosePipe(&m_pipe);
    }

    // Sends a message unasked; true once it waits in the client's queue.
    bool Push(const std::string& message) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_outbox.push_back(message);
        }
        return WaitFor([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_outbox.empty();
        });
    }
    std::vector<std::string> Received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // The messages read that begin with prefix.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& message : Received()) n += message.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

private:
    void Write(const std::string& message) {
        for (int i = 0; i < 1000; ++i) {
            if (os::WritePipe(m_pipe, message.data(), u32(message.size())) != os::PipeResult::NoRoom) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Run() {
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            if (m_pipe.connection < 0 && os::ConnectPipe(m_pipe) != os::PipeResult::Connected) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::vector<std::string> outbox;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                outbox.swap(m_outbox);
            }
            for (const std::string& message : outbox) Write(message);
            u32 read = 0;
            const os::PipeResult result = os::ReadPipe(m_pipe, buffer.data(), u32(buffer.size()), &read);
            if (result == os::PipeResult::Connected) {
                const std::string message(buffer.data(), read);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.push_back(message);
                }
                for (const std::string& reply : m_answer(message)) Write(reply);
            } else if (result == os::PipeResult::Listening) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                // The client went: take the next one.
                os::DisconnectPipe(&m_pipe);
            }
        }
    }

    std::string m_name;
    Answer m_answer;
    os::Pipe m_pipe;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_outbox;
    std::vector<std::string> m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The running test program's own executable.
inline std::string OwnExecutable() {
    char path[4097];
    EXPECT_TRUE(os::ProcessImagePath(os::CurrentProcessId(), path, sizeof path));
    return path;
}

inline std::string Digest(const std::string& bytes) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Waits that keep a missing reply short.
inline LinkTimings ShortTimings() {
    LinkTimings timings;
    timings.attempts = 3;
    timings.replyPolls = 20;
    timings.attemptPauseMs = 5;
    timings.busyWaitMs = 5;
    timings.uiAttempts = 5;
    timings.uiBusyWaitMs = 20;
    timings.uiPauseMs = 5;
    return timings;
}

// A temporary runtime folder, a boot executable there whose digest the boot
// server reports, and the boot server's replies by command.
class LinkFixture : public ::testing::Test {
public:
    void SetUp() override {
        char folder[] = "/tmp/tarvel_link_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        if (const char* old = getenv("XDG_RUNTIME_DIR")) m_oldRuntime = old;
        m_hadRuntime = getenv("XDG_RUNTIME_DIR") != nullptr;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        Logged().clear();
        m_clockMs = 0;
        m_bootBytes = std::string(3000, 'b');
        for (size_t i = 0; i < m_bootBytes.size(); ++i) m_bootBytes[i] = char(i * 7 + 1);
        m_bootPath = m_folder + "/bin/boot";
        std::filesystem::create_directories(m_folder + "/bin");
        ASSERT_TRUE(WriteFile(m_bootPath.c_str(), m_bootBytes));
        boot[0] = Le32(3);
        boot[1] = Msg(m_bootPath);
        boot[2] = Digest(m_bootBytes);
        boot[3] = Msg(OwnExecutable());
    }
    void TearDown() override {
        link.reset();
        uiServer.reset();
        bootServer.reset();
        os::SetUnixTimeClock(nullptr);
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_folder);
    }

    void ServeBoot() {
        bootServer = std::make_unique<FakePipeServer>(kBootPipeName, [this](const std::string& request) {
            std::vector<std::string> replies;
            if (request.size() == 8 && request.compare(0, 4, "MERV") == 0) {
                const auto found = boot.find(u32(u8(request[4])));
                if (found != boot.end()) replies.push_back(found->second);
            }
            return replies;
        });
    }
    // The UI server answers a request whose "rpc" has a reply set.
    void ServeUi() {
        uiServer = std::make_unique<FakePipeServer>(kUiPipeName, [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(m_uiMutex);
            for (const auto& [rpc, reply] : m_uiReplies)
                if (request.find("\"rpc\":\"" + rpc + "\"") != std::string::npos) return std::vector<std::string>{reply};
            return std::vector<std::string>{};
        });
    }
    void UiReply(const std::string& rpc, const std::string& json) {
        std::lock_guard<std::mutex> lock(m_uiMutex);
        m_uiReplies[rpc] = Msg(json);
    }
    TarvelApiLink& NewLink(u32 flags = 0) {
        link = std::make_unique<TarvelApiLink>(flags, "korvo", &m_callbacks, ShortTimings());
        return *link;
    }
    // Both servers and an object past Initialize.
    TarvelApiLink& Started() {
        ServeBoot();
        ServeUi();
        TarvelApiLink& started = NewLink();
        EXPECT_TRUE(started.Initialize()) << (Logged().empty() ? "" : Logged().back());
        return started;
    }
    // The clock the library reads, in milliseconds.
    void SetClock(s64 ms) {
        m_clockMs = ms;
        os::SetUnixTimeClock([] { return m_clockMs.load(); });
    }

    static std::vector<std::string>& Logged() {
        static std::vector<std::string> lines;
        return lines;
    }

    std::map<u32, std::string> boot;
    bool serveBoot = true;  // for the cases that start no server of one kind
    bool serveUi = true;
    std::unique_ptr<FakePipeServer> bootServer;
    std::unique_ptr<FakePipeServer> uiServer;
    std::unique_ptr<TarvelApiLink> link;
    std::string m_folder;
    std::string m_bootPath;
    std::string m_bootBytes;

private:
    static void Record(s32 code, const char* text) { Logged().push_back(std::to_string(code) + " " + text); }

    inline static std::atomic<s64> m_clockMs{0};
    const TarvelApiCallbacks m_callbacks{nullptr, nullptr, &Record};
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
    std::mutex m_uiMutex;
    std::map<std::string, std::string> m_uiReplies;
};

}  // namespace tavik::test

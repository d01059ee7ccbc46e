#pragma once
// Content written by the content tool into a folder of the test, a background
// pool that waits alertably, and a loader over them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contentpack/content_writer.h"
#include "core/blob/blob_loader_dev_posix.h"
#include "core/manifest_fixture.h"
#include "core/os/os.h"
#include "core/os/os_thread.h"
#include "support/harness.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"

namespace tavik::test {

// A background pool whose workers, like the game's, run completions in their
// waits until the pool is destroyed. Workers that are not alertable only run
// jobs, as a frame worker helping the pool does.
class BackgroundPool {
public:
    explicit BackgroundPool(s32 threads, bool alertable = true) : m_alertable(alertable) {
        m_pool = CreateBackgroundPool(m_scope, &Entry, this, threads);
    }
    ~BackgroundPool() { m_stop = 1; }
    JobPoolImpl* Get() const { return m_pool; }

private:
    static int Entry(void* user, internal::ThreadId& thread, u32) {
        auto* self = static_cast<BackgroundPool*>(user);
        BusyWait<1> wait(&thread);
        while (self->m_stop == 0) {
            if (!self->m_alertable) {
                while (thread.pool->RunJob(&thread)) {
                }
                os::SleepMs(1);
                continue;
            }
            os::SleepAlertable(0);
            wait.Wait(1);
        }
        return 0;
    }

    const bool m_alertable;
    Atomic m_stop{0};
    HeapScope m_scope;  // joins the threads before m_stop goes
    JobPoolImpl* m_pool = nullptr;
};

// Turns the loader's INFO lines on for a test.
class BlobLog {
public:
    BlobLog() { g_logBlobLoader = 1; }
    ~BlobLog() { g_logBlobLoader = 0; }
};

// A folder of its own for each test, below the process's user folder.
inline std::string TestFolder() {
    namespace fs = std::filesystem;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path path = fs::path(UserFolder()) / "blob" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string() + "/";
}

// Puts a FIFO where a data file would be. A reader still waiting in open
// after three seconds is let go (a writer opens and closes the FIFO), so code
// that blocks on it fails its test instead of hanging the run.
class FifoAt {
public:
    explicit FifoAt(std::string path) : m_path(std::move(path)) {
        std::filesystem::remove(m_path);
        m_made = mkfifo(m_path.c_str(), 0600) == 0;
        EXPECT_TRUE(m_made) << m_path;
        m_thread = std::thread([this] {
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!m_stop) {
                if (std::chrono::steady_clock::now() > patience) {
                    // Succeeds only while a reader has the FIFO open.
                    const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        m_releasedReader = true;
                        close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoAt() {
        m_stop = true;
        m_thread.join();
    }
    FifoAt(const FifoAt&) = delete;
    FifoAt& operator=(const FifoAt&) = delete;
    bool Made() const { return m_made; }
    bool ReleasedAReader() const { return m_releasedReader; }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_releasedReader{false};
    std::thread m_thread;
};

struct LoaderSetup {
    bool archive = false;
    std::vector<const char*> deviceLayers = {"d11", "d10_1", "d10"};
    std::vector<const char*> layerNames;
    u32 numLoadSlots = 16;
};
// Names the instances of a test over both forms.
inline std::string FormName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Archive" : "Local"; }

inline LoaderSetup Form(bool archive) {
    LoaderSetup s;
    s.archive = archive;
    return s;
}

// Content on disk in one form and a loader over it, made without a task loop
// on the test thread (it serves packs). Members go in reverse: the loader
// first, the pool it uses last.
class BlobFixture {
public:
    explicit BlobFixture(s32 poolThreads = 1, bool alertablePool = true)
        : m_root(TestFolder()), m_pool(poolThreads, alertablePool) {}
    ~BlobFixture() { Destroy(); }

    const std::string& Root() const { return m_root; }
    std::string DataPath(bool archive) const { return m_root + (archive ? "data.bin" : "data/data.local_manifest"); }

    bool Write(const content::Content& c, bool archive) {
        std::string error;
        bool ok =
            archive ? content::WriteArchive(c, m_root, "data", error) : content::WriteLocal(c, m_root, "data", error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    void Configure(BlobLoaderConfig& config, const LoaderSetup& setup) {
        m_layerNames = setup.layerNames;
        m_deviceLayers = setup.deviceLayers;
        config.rootPath = m_root.c_str();
        config.numLoadSlots = setup.numLoadSlots;
        config.archive = setup.archive;
        config.numLayerNames = static_cast<int>(m_layerNames.size());
        config.layerNames = m_layerNames.data();
        config.backgroundPool = m_pool.Get();
    }
    ArrayView<const char* const> DeviceLayers() const {
        return {m_deviceLayers.data(), static_cast<u32>(m_deviceLayers.size())};
    }

    BlobLoaderDevPosix& Make(const LoaderSetup& setup) {
        Destroy();
        BlobLoaderConfig config;
        Configure(config, setup);
        m_loaderScope = std::make_unique<Scope>(m_scope.Get(), "loader");
        m_loader = static_cast<BlobLoaderDevPosix*>(BlobLoader::New(*m_loaderScope, config, nullptr, DeviceLayers()));
        return *m_loader;
    }

    // Prepare until it is done; 0 when it did not finish within the time.
    int PrepareAll() { return PrepareAll(*m_loader); }
    static int PrepareAll(BlobLoader& loader) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const int r = loader.Prepare();
            if (r != 0) return r;
        }
        return 0;
    }

    BlobLoaderDevPosix& Loader() { return *m_loader; }
    JobPoolImpl* Pool() const { return m_pool.Get(); }
    // Unwinds the loader's scope, which destroys it.
    void Destroy() {
        m_loaderScope.reset();
        m_loader = nullptr;
    }

private:
    std::string m_root;
    BackgroundPool m_pool;
    HeapScope m_scope{8 << 20};
    std::vector<const char*> m_layerNames;
    std::vector<const char*> m_deviceLayers;
    std::unique_ptr<Scope> m_loaderScope;
    BlobLoaderDevPosix* m_loader = nullptr;
};

}  // namespace tavik::test

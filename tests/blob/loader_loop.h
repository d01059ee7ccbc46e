/*
 * Runs a BlobLoader inside a TaskLoop and records what reaches its factory callbacks. Run stores
 * its arguments in members and starts the main pool; Setup, PrepareFrame and RunFrame are static
 * and get back to the object through the user pointer. Recorder travels in a similar way, as the
 * factory in each request's context. A Recorder that was given a LoaderLoop stamps frames through
 * it, so its callbacks must then come on main workers while Run is active.
 */
#pragma once
// The loader as the game runs it: made on worker 0 during the task loop's
// set-up, prepared there, and updated by every main worker every frame.
// Factory callbacks that record what they were given.
#include <functional>
#include <mutex>

#include "blob/blob_support.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik::test {

class LoaderLoop {
public:
    // Every worker, every frame, before the loader's Update.
    using OnFrame = std::function<void(internal::ThreadId& t, u32 frame, BlobLoader& loader)>;

    LoaderLoop(BlobFixture& blobs, const LoaderSetup& setup) : m_blobs(blobs) { blobs.Configure(m_config, setup); }
    // Call this before Run, because Setup passes m_config to the loader when it creates it. Only
    // the worker set of the section built from the mask is taken over.
    void SetUpdateTask(u32 mask) { m_config.updateTask.workers = TaskSection::FromMask(mask).workers; }

    // Runs frames until done() holds when a frame is prepared, maxFrames have
    // run, or 30 seconds have passed. Returns the number of frames run.
    u32 Run(s32 workers, const OnFrame& onFrame, const std::function<bool()>& done, u32 maxFrames = ~0u) {
        m_onFrame = &onFrame;
        m_done = &done;
        m_maxFrames = maxFrames;
        // The limit is tested only when a frame is prepared, so it does not interrupt a frame that
        // hangs.
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        m_frames = 0;
        // Holds the loop until Run returns; m_loop must not be used after that.
        HeapScope scope(8 << 20);
        m_loop = scope.Get().New<TaskLoop>(scope.Get(), &Setup, this, ConcurrentFrames::TwoFrames, 1 << 20, 1 << 18);
        RunMainPool(scope.Get(), &TaskLoop::MainPoolEntry, m_loop, workers);
        // PrepareFrame stores number + 1, so frames 0, 1 and 2 give 3, and a refused first frame
        // gives 0.
        return static_cast<u32>(int(m_frames));
    }

    // 2 means ready, which PrepareFrame demands before it lets a frame run. The value is 0 until
    // Setup has run on worker 0.
    int PrepareResult() const { return m_prepareResult; }
    // The frame the calling main worker is in.
    u32 CurrentFrame() const { return m_loop->WorkerFrame(internal::_tq_thread_id->index); }

private:
    struct Frame {
        u32 number;
    };

    static void* Setup(Scope& threadScope, internal::ThreadId& thread, TaskLoop& loop, TaskLoop::Config& config) {
        auto* self = static_cast<LoaderLoop*>(config.setupData);
        // The workers share one loader, so the others leave before touching its fields or the
        // config.
        if (thread.index != 0) return nullptr;
        self->m_loader = BlobLoader::New(threadScope, self->m_config, &loop, self->m_blobs.DeviceLayers());
        self->m_prepareResult = BlobFixture::PrepareAll(*self->m_loader);
        config.userData = self;
        config.userPrepare = &PrepareFrame;
        config.userTask = &RunFrame;
        config.userInterrupt = nullptr;
        return nullptr;
    }

    static void* PrepareFrame(Scope& scratch, void* user, void*, void* previous, internal::ThreadId&, void**) {
        auto* self = static_cast<LoaderLoop*>(user);
        const u32 number = previous ? static_cast<Frame*>(previous)->number + 1 : 0;
        // Null ends the loop. With m_maxFrames at 3, numbers 0 to 2 run and number 3 stops; a
        // failed preparation stops before frame 0. The done callback is asked only when the two
        // tests before it pass.
        if (self->m_prepareResult != 2 || number >= self->m_maxFrames || (*self->m_done)() ||
            std::chrono::steady_clock::now() > self->m_deadline)
            return nullptr;
        Frame* frame = scratch.New<Frame>();
        frame->number = number;
        self->m_frames = static_cast<int>(number + 1);
        return frame;
    }

    // Several workers can be in here at once, so the shared onFrame callback must cope with
    // concurrent calls.
    static void RunFrame(Scope&, void* user, void*, void* frame, internal::ThreadId& thread) {
        auto* self = static_cast<LoaderLoop*>(user);
        (*self->m_onFrame)(thread, static_cast<Frame*>(frame)->number, *self->m_loader);
        self->m_loader->Update(thread);
    }

    BlobFixture& m_blobs;
    BlobLoaderConfig m_config;
    TaskLoop* m_loop = nullptr;
    BlobLoader* m_loader = nullptr;
    int m_prepareResult = 0;
    // Borrowed from Run's arguments, like m_done, so both are valid only while Run is executing.
    const OnFrame* m_onFrame = nullptr;
    const std::function<bool()>* m_done = nullptr;
    u32 m_maxFrames = 0;
    std::chrono::steady_clock::time_point m_deadline;
    Atomic m_frames{0};
};

// A factory that records what the loader hands it. Buffers come from the
// heap and are freed with the recorder.
class Recorder {
public:
    // The blob contents are copies taken at completion. The worker is -1 when the completing
    // thread has no ThreadId, and the frame is 0 without a loop.
    struct Result {
        std::string name;
        u32 numBlobs;
        std::vector<std::string> blobs;  // "<null>" for a null buffer
        std::vector<u32> sizes;
        s32 worker;
        u32 frame;
    };

    explicit Recorder(const LoaderLoop* loop = nullptr) : m_loop(loop) {}
    ~Recorder() {
        for (const Block& b : m_blocks) AlignedFree(b.p);
    }

    // Allocation policy: a buffer, none (kNoBlobBuffer), or "ask again".
    enum class Give { Buffer, NoBuffer, Later };
    // Called without the mutex held and possibly from several workers, so a policy with state
    // needs its own synchronisation.
    std::function<Give(u32 blobIndex, u32 workerIndex)> policy = [](u32, u32) { return Give::Buffer; };

    BlobLoader::QueueItem Request(const char* name, u32 onCompleteWorker = 0) {
        BlobLoader::QueueItem item;
        item.name = AssetName(name);
        // A mask with one bit per worker: worker 2 gives 0b100. The index must stay below 32.
        item.request.onComplete = 1u << onCompleteWorker;
        item.request.context = BlobLoadContext{nullptr, nullptr, this, name};
        item.request.factoryName = "class tavik::TestFactory";
        item.request.pfnAllocate = &Allocate;
        item.request.pfnComplete = &Complete;
        return item;
    }

    std::vector<Result> Results() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    // Raised after the result is stored, so a caller that sees n here finds at least n entries in
    // Results().
    int Completed() const { return m_completed; }
    // Most requests between their first allocation and their completion.
    int MaxInFlight() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_maxInFlight;
    }
    // The buffer given for a blob; null when none was.
    const void* Given(const std::string& name, u32 blob) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first match wins, so a name requested twice gives the buffer of its earlier
        // allocation.
        for (const Block& b : m_blocks)
            if (b.name == name && b.blob == blob) return b.p;
        return nullptr;
    }
    // Counts every call, including those answered with NoBuffer or Later.
    int AllocateCalls() const { return m_allocateCalls; }
    // The frame of the first allocation call for a name; -1 if none.
    int FirstAllocationFrame(const std::string& name) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [n, frame] : m_firstAllocation)
            if (n == name) return static_cast<int>(frame);
        return -1;
    }
    // Every byte the loader's filler 0x10.
    static bool Filled(const void* p, u32 size) {
        for (u32 i = 0; i < size; ++i)
            if (static_cast<const u8*>(p)[i] != 0x10) return false;
        return true;
    }

private:
    static void* Allocate(u32, u32 blobIndex, u32 size, BlobLoadContext* context, u32 workerIndex) {
        auto* self = static_cast<Recorder*>(context->factory);
        ++self->m_allocateCalls;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            // A request allocates once per blob and again after Later, so it is counted in flight
            // only on the first call for its name. The count therefore relies on distinct names.
            bool seen = false;
            for (const auto& entry : self->m_firstAllocation) seen |= entry.first == context->name;
            if (!seen) {
                self->m_firstAllocation.emplace_back(context->name, self->Frame());
                if (++self->m_inFlight > self->m_maxInFlight) self->m_maxInFlight = self->m_inFlight;
            }
        }
        // The lock is already released here, so a policy may call accessors such as Given, which
        // take the same non-recursive mutex.
        switch (self->policy(blobIndex, workerIndex)) {
            case Give::NoBuffer:
                return kNoBlobBuffer;
            case Give::Later:
                return nullptr;
            case Give::Buffer:
                break;
        }
        // An empty blob still gets a one-byte block, because a null return would mean "ask again".
        void* p = AlignedMalloc(size ? size : 1, 16, AssetMemoryTag());
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_blocks.push_back({context->name, blobIndex, p});
        return p;
    }

    static void Complete(u32 numBlobs, void* const* buffers, const u32* sizes, BlobLoadContext* context, BlobLoader*) {
        auto* self = static_cast<Recorder*>(context->factory);
        Result r{context->name, numBlobs, {}, {}, internal::_tq_thread_id ? internal::_tq_thread_id->index : -1,
                 self->Frame()};
        for (u32 i = 0; i < numBlobs; ++i) {
            r.sizes.push_back(sizes[i]);
            // A missing buffer reads "<null>" while an empty blob reads as an empty string, so
            // tests can tell them apart.
            r.blobs.push_back(buffers[i] ? std::string(static_cast<const char*>(buffers[i]), sizes[i]) : "<null>");
        }
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_results.push_back(r);
        --self->m_inFlight;
        ++self->m_completed;
    }

    // With a loop set, this reads the calling thread's ThreadId, so that thread must be a main
    // worker.
    u32 Frame() const { return m_loop ? m_loop->CurrentFrame() : 0; }

    struct Block {
        std::string name;
        u32 blob;
        void* p;
    };

    const LoaderLoop* m_loop;
    // Guards the lists and the in-flight counts; the two atomics can be read without it.
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    std::vector<Result> m_results;
    std::vector<std::pair<std::string, u32>> m_firstAllocation;
    std::atomic<int> m_completed{0};
    std::atomic<int> m_allocateCalls{0};
};

}  // namespace tavik::test

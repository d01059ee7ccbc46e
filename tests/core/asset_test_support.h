#pragma once
// Fake factories and a fake loader for the asset-scope tests: the loader
// keeps the requests and runs its side of one on demand, as the given worker.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/blob/blob_loader.h"
#include "thread/task_support.h"

namespace tavik::test {

// Worker records of one pool without threads; Use(i) makes the calling
// thread worker i.
class FakeWorkers {
public:
    explicit FakeWorkers(s32 count) : m_count(count) {
        for (s32 i = 0; i < count; ++i) m_t[i] = FakeWorker(nullptr, i, count, &m_exit);
    }
    internal::ThreadId& operator[](s32 i) { return m_t[i]; }
    s32 Count() const { return m_count; }
    // As worker i until the result goes.
    std::unique_ptr<AsWorker> Use(s32 i) { return std::make_unique<AsWorker>(m_t[i]); }

private:
    s32 m_count;
    Atomic m_exit{0};
    internal::ThreadId m_t[kMaxPoolWorkers] = {};
};

struct FakeLoader {
    std::vector<std::unique_ptr<BlobLoader::QueueItem>> requests;
    int refuse = 0;  // pushes still to turn away
    internal::AssetRequestSink sink{&Push, &Dependencies, this};

    static bool Push(void* user, const BlobLoader::QueueItem& item) {
        auto* self = static_cast<FakeLoader*>(user);
        if (self->refuse > 0) {
            --self->refuse;
            return false;
        }
        self->requests.push_back(std::make_unique<BlobLoader::QueueItem>(item));
        return true;
    }
    static ArrayView<AssetLink> Dependencies(void*, Scope& scope, AssetName name) {
        AssetLink* link = scope.Alloc<AssetLink>(1);
        link->name = AssetName("dependency.tex");
        link->type = name.name;
        return {link, 1};
    }

    // The loader's side of request i with these blobs (none: a failed load):
    // buffers asked of every worker in turn until each blob has one, then
    // the completion on the request's worker.
    void Complete(size_t i, FakeWorkers& workers, const std::vector<std::string>& blobs) {
        BlobLoader::QueueItem& item = *requests.at(i);
        const u32 n = static_cast<u32>(blobs.size());
        void* buffers[4] = {};
        u32 sizes[4] = {};
        for (u32 b = 0; b < n; ++b) {
            sizes[b] = static_cast<u32>(blobs[b].size());
            for (s32 w = 0; w < workers.Count() && !buffers[b]; ++w) {
                auto as = workers.Use(w);
                buffers[b] = item.request.pfnAllocate(n, b, sizes[b], &item.request.context, static_cast<u32>(w));
            }
            if (buffers[b] == kNoBlobBuffer) buffers[b] = nullptr;  // not read, as the loader does
            if (buffers[b]) memcpy(buffers[b], blobs[b].data(), sizes[b]);
        }
        const s32 worker = __builtin_ctz(item.request.onComplete);
        auto as = workers.Use(worker);
        item.request.pfnComplete(n, n ? buffers : nullptr, n ? sizes : nullptr, &item.request.context, nullptr);
    }
    void CompleteAll(FakeWorkers& workers, const std::string& bytes = "bytes") {
        for (size_t i = 0; i < requests.size(); ++i) Complete(i, workers, {bytes});
        requests.clear();
    }
};

// A factory whose objects are the first blob's bytes. Every call is logged
// as "<label>:<what>".
struct FakeFactory : BlobFactory<FakeFactory> {
    std::string label;
    u32 pass = 0;
    u32 workers = 1;  // factoryThread mask
    bool withRelease = true;
    int refuseResolves = 0;  // onResolve answers false this many times first
    std::vector<std::string>* journal = nullptr;
    std::mutex* journalLock = nullptr;  // when factories of one journal run on several threads
    int acquired = 0;
    int resolved = 0;
    int released = 0;

    FakeFactory(std::string l, u32 p, std::vector<std::string>* j = nullptr, u32 mask = 1)
        : label(std::move(l)), pass(p), workers(mask), journal(j) {}

    static void* OnAllocate(u32, u32, u32 size, BlobLoadContext* c, u32 worker) {
        return AllocateForBlob(*c->scope, *c->handle, size, worker);
    }
    void* Acquire(u32 numBlobs, void* const* buffers, const u32*, BlobLoadContext*) {
        ++acquired;
        Note("acquire");
        return numBlobs ? buffers[0] : nullptr;
    }
    static bool OnResolve(void* f, void*) {
        auto* self = static_cast<FakeFactory*>(f);
        if (self->refuseResolves > 0) {
            --self->refuseResolves;
            self->Note("not yet");
            return false;
        }
        ++self->resolved;
        self->Note("resolve");
        return true;
    }
    static void OnRelease(void* f, void*) {
        auto* self = static_cast<FakeFactory*>(f);
        ++self->released;
        self->Note("release");
    }
    void Note(const char* what) {
        if (!journal) return;
        std::unique_lock<std::mutex> lock;
        if (journalLock) lock = std::unique_lock<std::mutex>(*journalLock);
        journal->push_back(label + ":" + what);
    }
    AssetFactoryInfo Info() const {
        return AssetFactoryInfo{TaskSection::FromMask(workers),
                                &OnAllocate,
                                &BlobFactory<FakeFactory>::OnBlobLoaded,
                                &OnResolve,
                                withRelease ? &OnRelease : nullptr,
                                pass,
                                "class tavik::FakeFactory"};
    }
    AssetStorage* Load(AssetScope& scope, const char* name, ArrayView<AssetLink>* deps = nullptr) {
        return scope.Load(AssetName(name), this, Info(), deps);
    }
};

// Every worker of the scope updates once, in index order; the results.
inline std::vector<int> UpdateAll(AssetScope& scope, FakeWorkers& workers) {
    std::vector<int> results;
    for (s32 w = 0; w < workers.Count(); ++w) {
        if (!(scope.UserMask() & (1u << w))) continue;
        auto as = workers.Use(w);
        results.push_back(scope.Update(workers[w]));
    }
    return results;
}

// Rounds of UpdateAll until every user reports loaded; -1 after `limit`.
inline int RoundsUntilLoaded(AssetScope& scope, FakeWorkers& workers, int limit = 100) {
    for (int round = 1; round <= limit; ++round) {
        bool all = true;
        for (int r : UpdateAll(scope, workers)) all &= r == AssetScope::kLoaded;
        if (all) return round;
    }
    return -1;
}

inline bool ReleaseAll(AssetScope& scope, FakeWorkers& workers) {
    bool ok = true;
    for (s32 w = 0; w < workers.Count(); ++w) {
        if (!(scope.UserMask() & (1u << w))) continue;
        auto as = workers.Use(w);
        ok &= scope.Release(workers[w]);
    }
    return ok;
}

}  // namespace tavik::test

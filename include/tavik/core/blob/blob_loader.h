#pragma once
// The blob loader reads the bytes of assets ("blobs") without blocking the
// frame. An asset is 1 to 3 blobs back to back in one file (or one range of
// the data archive), found through the manifest. The loader never looks into
// blobs: a request carries two callbacks of its factory, one that supplies a
// buffer for each blob and one that receives the filled buffers.
//
// Threads:
// - Prepare runs on one thread: every call on the thread that made the first,
//   which also destroys the loader (the manifest reads complete in that
//   thread's alertable waits).
// - Main workers push requests into the frame-latent pipe; a request pushed
//   in frame F is taken in frame F + 2 by the workers of the update task,
//   which start its reads.
// - Opens, reads and pack loads are jobs of the background pool, completing
//   in its alertable waits.
// - Every main worker calls Update each frame. Load slots are processed one
//   worker at a time under the items lock; buffers are asked for on any
//   worker (the callback decides whether it can allocate there), and each
//   completion runs on the one worker its request names.
// - Destruction waits for every open, read and pack load in flight.
#include "tavik/core/array.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
struct AssetHandle;
class BlobLoader;
class JobPool;
class TaskLoop;

// The blob-loader section of the start-up configuration.
struct BlobLoaderConfig {
    BlobLoaderConfig() = default;
    // A copy keeps the update section's kind: a plain section copy would
    // turn the mask into a counting section.
    BlobLoaderConfig(const BlobLoaderConfig& o)
        : rootPath(o.rootPath),
          numLoadSlots(o.numLoadSlots),
          dataName(o.dataName),
          numLayerNames(o.numLayerNames),
          layerNames(o.layerNames),
          updateTask(o.updateTask.WorkersUsed(), o.updateTask.IsTaskList(), o.updateTask.IsMask()),
          backgroundPool(o.backgroundPool),
          ioPool(o.ioPool),
          archive(o.archive) {}
    BlobLoaderConfig& operator=(const BlobLoaderConfig&) = delete;

    const char* rootPath = "";                          // = ""     // put in front of every path, no separator added
    u32 numLoadSlots = 1024;                            // = 1024   // load slots, and the capacity of each request list
    const char* dataName = "data";                      // = "data" // data folder and archive name
    int numLayerNames = 0;                              // = 0      // configured manifest layer names
    const char** layerNames = nullptr;                  //          // enabled before the device's layers
    TaskSection updateTask = TaskSection::FromMask(1);  // workers that take requests and start reads
    JobPool* backgroundPool = nullptr;                  //          // opens, reads and pack loads; required
    JobPool* ioPool = nullptr;                          //          // not used by the loader
    bool archive = false;  // = false  // read the data archive instead of the local manifest
};

// What a request hands back to its factory's callbacks.
struct BlobLoadContext {
    AssetScope* scope;
    AssetHandle* handle;
    void* factory;
    const char* name;  // the asset's name text
};

// A buffer of at least `size` bytes for blob `blobIndex`; null to be asked
// again on a later update; kNoBlobBuffer for no buffer (the blob is not
// read and its entry in the completion is null).
using BlobAllocateFn = void* (*)(u32 numBlobs, u32 blobIndex, u32 size, BlobLoadContext* context, u32 workerIndex);
// The filled buffers; numBlobs 0 (and no arrays) when the load failed.
using BlobCompleteFn = void (*)(u32 numBlobs, void* const* buffers, const u32* sizes, BlobLoadContext* context,
                                BlobLoader* loader);
inline void* const kNoBlobBuffer = reinterpret_cast<void*>(~uintptr_t{0});
// How a cancelled request ends, in place of its completion: owner and item as
// the request gave them, and the context's factory. Runs inside the loader's
// update, under its items lock.
using BlobDroppedFn = void (*)(void* owner, void* item, void* factory);

struct BlobLoadRequest {
    // The one worker the completion runs on. A mask rather than a section:
    // requests are copied through the pipe, and a copied section would count.
    u32 onComplete = 1;
    BlobLoadContext context = {};
    const char* factoryName = nullptr;  // for messages; "?" when null
    BlobAllocateFn pfnAllocate = nullptr;
    BlobCompleteFn pfnComplete = nullptr;
    // Non-zero: CancelRequests of this token ends the request through
    // pfnDropped. owner and item must outlive the request; the context's
    // scope and handle need not.
    u32 cancelToken = 0;
    BlobDroppedFn pfnDropped = nullptr;
    void* dropOwner = nullptr;
    void* dropItem = nullptr;
};

// A dependency from the manifest.
struct AssetLink {
    AssetName name;
    u32 type = 0;
};

class BlobLoader : public Interface<BlobLoader> {
public:
    static constexpr u32 MAX_BLOBS = 4;

    struct QueueItem {
        AssetName name;
        BlobLoadRequest request;
    };

    // Made in `scope` and destroyed by its unwind. With a task loop (on a
    // main worker) the loader takes requests; without one it serves packs.
    static BlobLoader* New(Scope& scope, const BlobLoaderConfig& config, TaskLoop* taskLoop,
                           ArrayView<const char* const> deviceLayers);

    // One preparation step: 0 not finished (call again), 1 failed, 2 ready.
    int Prepare();
    // Every main worker, every frame; t is the caller's own record.
    void Update(internal::ThreadId& t);
    // Into the calling main worker's request list of this frame; false when
    // the list is full (the request is not queued).
    bool PushRequest(const QueueItem& item);
    // Cancels every request pushed with token: those not started are dropped
    // when taken, a running one finishes its reads into its buffers, which
    // nothing reads, then ends. Each ends through its pfnDropped, and none
    // reaches its allocation or completion callbacks from here on. Under the
    // items lock, before anything is marked, countOutstanding(user) tells how
    // many of token's requests have not ended yet (completions run under the
    // same lock, so the answer holds). False, cancelling nothing, when the
    // loader tracks too many cancellations already.
    bool CancelRequests(u32 token, u32 (*countOutstanding)(void* user), void* user);
    // The asset's manifest dependencies, allocated in scope.
    ArrayView<AssetLink> GetDependencies(Scope& scope, AssetName name);
    // Whether the enabled layers hold the asset; false until prepared.
    bool HasAsset(AssetName name);
    // Finishes the preparation first. Empty when it failed or there is no
    // such pack. Release the pack before dropping the owner.
    Owner<FilePack> OpenPack(const char* packName);

protected:
    BlobLoader() = default;
    ~BlobLoader() = default;
};

// The loader's INFO lines (channel "BlobLoader") are written only while this
// is non-zero.
extern constinit Atomic g_logBlobLoader;

// Loaded blobs and local packs.
MemoryTag AssetMemoryTag();
MemoryTag FilePackMemoryTag();

}  // namespace tavik

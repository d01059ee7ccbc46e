// Requests and load slots: Measure (the file is found or opened), Allocate
// (the factory gives buffers), Load (the reads run on the background pool),
// Parse (the factory gets the bytes on its chosen worker).
#include <cstring>
#include <new>

#include "core/blob/blob_loader_dev_posix.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {
const char* FactoryName(const BlobLoadRequest& r) { return r.factoryName ? r.factoryName : "?"; }
const char* NameText(AssetName name) { return name.strName ? name.strName : ""; }
}  // namespace

bool BlobLoaderDevPosix::PushRequest(const QueueItem& item) {
    // The queue exists only when the constructor was given a task loop.
    if (!tqVerifyMsg(m_queue, "a blob loader made with a task loop")) return false;
    return m_queue->Push(item);
}

// Records the token with its number of unfinished requests and marks the slots that carry it.
// Requests still queued are not touched here; StartLoad drops them when it reaches them. On false
// nothing has changed, so the call can be repeated after a full table has drained. Token 0 is
// refused because it marks both a free entry and a request that cannot be cancelled.
bool BlobLoaderDevPosix::CancelRequests(u32 token, u32 (*countOutstanding)(void*), void* user) {
    if (!tqVerifyMsg(token != 0 && countOutstanding, "token != 0 && countOutstanding")) return false;
    // Held across the count and the marking: slots complete under this lock, so no request can
    // finish in between and be counted wrongly.
    FutexLock lock(m_itemsLock);
    if (!tqVerifyMsg(!FindCancellation(token), "a token is cancelled once")) return false;
    Cancellation* entry = nullptr;
    for (Cancellation& c : m_cancellations) {
        if (c.token == 0) {
            entry = &c;
            break;
        }
    }
    if (!entry) {
        tqLogError("BlobLoader", "Cannot cancel requests: %u cancellations still in flight", kMaxCancellations);
        return false;
    }
    // PushRequest does not take the lock, so the caller must not push more requests with this
    // token. A late one would be dropped without being counted, and the entry would be freed too
    // early.
    const u32 outstanding = countOutstanding(user);
    // An entry is freed by its last Drop; with nothing left to drop it would stay occupied for
    // good.
    if (outstanding == 0) return true;
    entry->token = token;
    entry->outstanding = outstanding;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        // Only a mark: an open or read may still be using the slot, so UpdateLoad ends it when
        // that is possible.
        if (it->request.cancelToken == token) it->cancelled = true;
    }
    return true;
}

BlobLoaderDevPosix::Cancellation* BlobLoaderDevPosix::FindCancellation(u32 token) {
    // Free entries hold token 0, so without this test an ordinary request would match one and be
    // taken for cancelled.
    if (token == 0) return nullptr;
    for (Cancellation& c : m_cancellations) {
        if (c.token == token) return &c;
    }
    return nullptr;
}

// Replaces pfnComplete for a cancelled request and runs under the items lock. With 3 outstanding,
// the first two drops lower the count to 1 and the third frees the entry, after which the token is
// no longer known as cancelled.
void BlobLoaderDevPosix::Drop(const BlobLoadRequest& request) {
    Cancellation* entry = FindCancellation(request.cancelToken);
    if (tqVerifyMsg(entry && entry->outstanding != 0, "a cancelled request is counted") && --entry->outstanding == 0)
        entry->token = 0;
    if (tqVerifyMsg(request.pfnDropped, "request.pfnDropped"))
        request.pfnDropped(request.dropOwner, request.dropItem, request.context.factory);
}

// Allocate and Load slots end at once, since no job is using them. A Measure slot has to wait for
// its open job to move it on, and a Parse slot for its reads.
bool BlobLoaderDevPosix::DropCancelled(LoadItem& item) {
    const Pass pass = static_cast<Pass>(int(item.pass));
    // The open job or the reads still write the slot and its buffers.
    if (pass == Pass::Measure) return false;
    if (pass == Pass::Parse) {
        // A slot whose open failed has zero buffers and passes straight through.
        for (u32 i = 0; i < item.numBuffers; ++i) {
            if (item.reads[i].pending != 0) return false;
        }
    }
    // The handle is empty when the open failed, and in archive mode it is the loader's own file,
    // which must stay open.
    if (!m_archive && item.file) os::CloseFile(item.file);
    tqBlobLog("%s cancelled", NameText(item.name));
    Drop(item.request);
    // Resets the slot, including the cancelled mark, before the caller releases it for reuse.
    new (&item) LoadItem();
    return true;
}

void BlobLoaderDevPosix::Update(internal::ThreadId& t) {
    tqPROFILE_ZONE("BlobLoaderDevWin32_Update");
    // Worker selection below depends on t, so it has to describe the calling thread.
    if (!tqVerifyMsg(&t == static_cast<internal::ThreadId*>(internal::_tq_thread_id), "t == _tq_thread_id")) return;

    tqTHREAD_BEGIN(, m_osUpdateTask, t)
        // Requests are served only once the preparation returned 2.
        const bool ready = tqVerifyMsg(m_prepared == kPrepareReady && !m_manifestLoad,
                                       "((m_localManifest && m_manifestFile==((HANDLE)(LONG_PTR)-1)) || "
                                       "(m_archiveManifest && m_manifestFile!=((HANDLE)(LONG_PTR)-1))) && "
                                       "!m_manifestLoad");
        // Raised on entry and lowered on exit, this flag asserts that no two threads are in the
        // section at once.
        tqAssertMsg(dbg_updating.SetIfEqual(1, 0), "dbg_updating.SetIfEqual(1, 0)");
        while (ready && m_queue) {
            // Taken anew for each request, which lets other workers reach the slots between two
            // starts.
            FutexLock lock(m_itemsLock);
            const QueueItem* request = m_queue->Peek();
            // The request is popped only after StartLoad has dealt with it. When it returns false,
            // for example with every slot busy, the request stays at the head and keeps its order.
            if (!request || !StartLoad(*request)) break;
            m_queue->Pop();
        }
        if (m_pendingLoads != 0) os::SleepAlertable(0);
        tqAssertMsg(dbg_updating.SetIfEqual(0, 1), "dbg_updating.SetIfEqual(0, 1)");
    tqTHREAD_END

    const bool updateWorker = (m_osUpdateTask.WorkersUsed() & t.mask) != 0;
    Counters counters;
    {
        tqPROFILE_ZONE("LoadItemsForEach");
        FutexLock lock(m_itemsLock);
        bool completedOne = false;
        // Not limited to the update workers: a slot's completion may belong to a different worker,
        // which must come by here to run it.
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            // True means the slot has already been reset, so only its index remains to be given
            // back.
            if (UpdateLoad(*it, t, updateWorker, completedOne, counters)) m_items.Release(static_cast<u32>(it.Index()));
        }
    }
    if (counters.allocating || counters.loading || counters.parsing) {
        tqBlobLog("Allocating %d, Loading %d, Parsing %d, Parsed %d", counters.allocating, counters.loading,
                  counters.parsing, counters.parsed);
    }
}

// --- Starting ---

void BlobLoaderDevPosix::MarkFailed(LoadItem& item) {
    // Zero buffers in Parse is how a failure is stored; ParsePass turns it into pfnComplete with a
    // count of 0. The handle is forgotten, not closed, so a caller holding a loose file closes it
    // first.
    item.numBuffers = 0;
    item.file = os::FileHandle{};
    // Stored last, because OpenHandle calls this from a pool job and the new pass lets other
    // workers read the slot.
    item.pass = static_cast<int>(Pass::Parse);
}

// True means the request is used up, even if it failed or was dropped; false leaves it queued.
// Runs under the items lock.
bool BlobLoaderDevPosix::StartLoad(const QueueItem& request) {
    tqPROFILE_ZONE("StartLoad");
    const AssetManifest* manifest = Manifest();
    if (!manifest) return false;
    // A request cancelled while queued ends here without ever taking a slot.
    if (FindCancellation(request.request.cancelToken)) {
        Drop(request.request);
        return true;
    }
    const int slot = m_items.Base().Enable();
    if (slot < 0) return false;  // every slot busy: the request waits in the pipe
    LoadItem& item = m_items[static_cast<u32>(slot)];
    // A fresh item starts in Measure with no buffers allocated, which the steps below and the open
    // job assert.
    new (&item) LoadItem();
    item.name = request.name;
    item.request = request.request;
    // A completion worker outside the pool would never come: keep to the pool.
    item.request.onComplete = ValidateThreadMask(request.request.onComplete);
    tqAssertMsg(item.request.onComplete == request.request.onComplete, "request.onComplete names workers of the pool");
    const char* factory = FactoryName(request.request);

    const AssetFileInfo info = manifest->GetInfo(request.name, m_layerMask);
    if (!m_archive) {
        auto* job =
            static_cast<OpenHandleJob*>(AlignedMalloc(sizeof(OpenHandleJob), alignof(OpenHandleJob), AssetMemoryTag()));
        // The job takes its own copies of the file info and name, because the queue entry is
        // popped once this returns. The factory name is only a pointer and must stay valid until
        // the open has finished.
        new (job) OpenHandleJob{&item, this, info, {}, request.name, factory};
        // The blob count is tested first, so no path is built from the info of an asset that was
        // not found.
        if (info.numBlobs && FullPath(job->path, m_rootPath, m_dataName, info.fileName.Text(), info.layerName.Text())) {
            // From here the job owns the slot and may already have moved it out of Measure.
            PushJob(&OpenHandle, job);
            return true;
        }
        if (!info.numBlobs) {
            tqLogError("BlobLoader", "Attempting to load '%s'(0x%08x) but it is not in the manifest",
                       NameText(request.name), request.name.name);
        } else {
            tqLogError("BlobLoader", "File with invalid path %x %s. Factory was %s", request.name.name,
                       info.fileName ? info.fileName.Text() : NameText(request.name), factory);
        }
        // The job was never pushed, so it was not counted and nobody else will free it.
        AlignedFree(job);
        // The failure still reaches the factory: the slot goes to Parse and reports on the
        // completion worker.
        MarkFailed(item);
        return true;
    }

    if (!info.numBlobs) {
        tqLogError("BlobLoader", "File missing from manifest %x. Factory was %s. Asset name was %s.", request.name.name,
                   factory, NameText(request.name));
        MarkFailed(item);
        return true;
    }
    tqAssertMsg(item.pass == static_cast<int>(Pass::Measure), "item->pass == Pass::Measure");
    tqAssertMsg(item.numAllocated == 0, "item->numAllocated == 0");
    // The slot's arrays hold MAX_BLOBS entries, so a larger count would make the copy below run
    // past sizes.
    if (!tqVerifyMsg(info.numBlobs <= MAX_BLOBS, "info.numBlobs <= MAX_BLOBS")) {
        MarkFailed(item);
        return true;
    }
    memcpy(item.sizes, info.blobSizes, sizeof(u32) * info.numBlobs);
    item.numBuffers = info.numBlobs;
    // Borrowed from the loader, so archive slots never close it.
    item.file = m_manifestFile;
    item.fileOffset = info.fileOffset;
    item.pass = static_cast<int>(Pass::Allocate);
    return true;
}

// Works on the slot without the items lock. That holds because Update leaves a Measure slot alone,
// even a cancelled one, until this job stores a new pass.
void BlobLoaderDevPosix::OpenHandle(void* data, internal::ThreadId*) {
    tqPROFILE_ZONE("OpenHandleJob");
    auto* job = static_cast<OpenHandleJob*>(data);
    LoadItem& item = *job->item;
    BlobLoaderDevPosix* loader = job->loader;
    tqBlobLog("loading %s", job->path);
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(job->path, &error);
    if (file) {
        tqAssertMsg(item.pass == static_cast<int>(Pass::Measure), "item->pass == Pass::Measure");
        tqAssertMsg(item.numAllocated == 0, "item->numAllocated == 0");
        memcpy(item.sizes, job->info.blobSizes, sizeof(u32) * job->info.numBlobs);
        item.numBuffers = job->info.numBlobs;
        item.file = file;
        item.pass = static_cast<int>(Pass::Allocate);  // publishes the fields above
    } else {
        tqLogError("BlobLoader", "Cannot read %s: %s", job->path, os::FileErrorText(error));
        tqBlobLog("INVALID_HANDLE_VALUE %x %s. Factory was %s.", job->name.name, job->info.fileName.Text(),
                  job->factoryName);
        tqLogError("BlobLoader", "Failed loading %x. Factory was %s. Asset name was %s.", job->name.name,
                   job->factoryName, NameText(job->name));
        // Moves the slot on to Parse; left in Measure it would never be finished or freed.
        MarkFailed(item);
    }
    AlignedFree(job);
    // Comes last because the destructor may proceed as soon as the count reaches zero.
    loader->JobFinished();
}

// --- Slots ---

bool BlobLoaderDevPosix::UpdateLoad(LoadItem& item, internal::ThreadId& t, bool updateWorker, bool& completedOne,
                                    Counters& counters) {
    // Tested before the pass, so a cancelled slot gets no further allocation, read or completion.
    if (item.cancelled) return DropCancelled(item);
    switch (static_cast<Pass>(int(item.pass))) {
        case Pass::Measure:
            return false;  // the open job is running
        case Pass::Allocate:
            ++counters.allocating;
            // Runs on whichever worker comes by, and passes that worker's index to the factory.
            AllocatePass(item, t);
            return false;
        case Pass::Load:
            ++counters.loading;
            // Reads are pushed only by the update workers; on other workers the slot waits in
            // Load.
            if (updateWorker) LoadPass(item);
            return false;
        case Pass::Parse:
            ++counters.parsing;
            // One completion per update and worker spreads the parse cost.
            if (completedOne || !ParsePass(item, t)) return false;
            completedOne = true;
            ++counters.parsed;
            // Clears the finished request before the slot is released by the caller.
            new (&item) LoadItem();
            return true;
    }
    return false;
}

// Asks the factory for one buffer per blob and may take several updates. If 3 blobs get a buffer,
// null and kNoBlobBuffer, numAllocated is 2 and the slot stays in Allocate; the next update asks
// for blob 1 only.
void BlobLoaderDevPosix::AllocatePass(LoadItem& item, internal::ThreadId& t) {
    if (!tqVerifyMsg(item.request.pfnAllocate, "item.request.pfnAllocate")) {
        // MarkFailed would lose the loose file's handle, so it is closed before the call.
        if (!m_archive) os::CloseFile(item.file);
        MarkFailed(item);
        return;
    }
    for (u32 i = 0; i < item.numBuffers; ++i) {
        if (item.buffers[i]) continue;
        void* buffer = item.request.pfnAllocate(item.numBuffers, i, item.sizes[i], &item.request.context,
                                                static_cast<u32>(t.index));
        if (!buffer) continue;  // asked again on a later update
        // kNoBlobBuffer is an answer, not memory, and must not be written to. Real buffers are
        // filled before the read, so bytes that a short read leaves out hold 0x10.
        if (buffer != kNoBlobBuffer) memset(buffer, 0x10, item.sizes[i]);
        tqAssertMsg(!item.buffers[i], "!item.buffers[i]");
        item.buffers[i] = buffer;
        const int allocated = ++item.numAllocated;
        tqAssertMsg(allocated <= static_cast<int>(item.numBuffers), "numAllocated <= numBuffers");
    }
    if (item.numAllocated != static_cast<int>(item.numBuffers)) return;
    bool anyBuffer = false;
    for (u32 i = 0; i < item.numBuffers; ++i) {
        // Turned into null only once the whole set is answered; done earlier, the loop above would
        // take the blob as unanswered and ask again.
        if (item.buffers[i] == kNoBlobBuffer) item.buffers[i] = nullptr;
        anyBuffer |= item.buffers[i] != nullptr;
    }
    // If the factory wants none of the blobs, the read is skipped. The slot keeps its count, so
    // pfnComplete later sees a success with null buffers.
    item.pass = static_cast<int>(anyBuffer ? Pass::Load : Pass::Parse);
    tqBlobLog("%s allocated", NameText(item.name));
}

// Prepares the read records and pushes one job that reads the blobs in order.
void BlobLoaderDevPosix::LoadPass(LoadItem& item) {
    tqPROFILE_ZONE("BlobLoader_Pass_Load");
    tqAssertMsg(item.numBuffers, "item.numBuffers");
    if (m_archive) {
        tqAssertMsg(m_archiveManifest.IsReady() && item.file.fd == m_manifestFile.fd,
                    "m_archiveManifest && item.file == m_manifestFile");
    }
    // Blobs lie back to back, from the start of a loose file or from fileOffset in the archive.
    // With fileOffset 4096 and sizes 100, 50 and 200, the reads start at 4096, 4196 and 4246. A
    // blob without a buffer still moves the offset on.
    u64 offset = m_archive ? item.fileOffset : 0;
    for (u32 i = 0; i < item.numBuffers; ++i) {
        BlobRead& read = item.reads[i];
        read.completion = os::Completion{nullptr, &OnComplete};
        read.loader = this;
        read.offset = offset;
        read.bytesRead = 0;
        read.error = 0;
        // Set for the whole set before the job is pushed, because Parse takes a cleared flag as a
        // finished read.
        read.pending = 1;
        offset += item.sizes[i];
    }
    PushJob(&BeginRead, &item);
    tqBlobLog("%s loading...", NameText(item.name));
    // The job may already be done by now. Nobody sees the slot in between, since the caller holds
    // the items lock and the job does not touch pass.
    item.pass = static_cast<int>(Pass::Parse);
}

void BlobLoaderDevPosix::BeginRead(void* data, internal::ThreadId*) {
    tqPROFILE_ZONE("LoadJob");
    auto& item = *static_cast<LoadItem*>(data);
    // Taken out up front, because the slot may be gone by the time JobFinished is called.
    BlobLoaderDevPosix* loader = item.reads[0].loader;
    // The item may be reused once its last read is complete: nothing of it
    // is touched after that.
    const u32 numBuffers = item.numBuffers;
    for (u32 i = 0; i < numBuffers; ++i) {
        BlobRead& read = item.reads[i];
        if (!item.buffers[i]) {
            // An unwanted blob still has to clear its flag, or Parse would wait for it forever.
            read.pending = 0;
            continue;
        }
        read.bytesRead = os::ReadFileAt(item.file, item.buffers[i], item.sizes[i], read.offset, &read.error);
        if (read.bytesRead < 0) {
            tqLogWarn("BlobLoaderDevWin32", "%s, %x, %x, %x, %x", os::FileErrorText(read.error),
                      AddressWord(item.buffers[i]), item.sizes[i], AddressWord(&read), AddressWord(loader));
            // Cleared after the log line, which still reads the slot. m_pendingLoads is left alone
            // because it was not raised for this read; the negative bytesRead tells ParsePass
            // about the failure.
            read.pending = 0;
            continue;
        }
        // Raised before OnComplete, which lowers it again. A short read takes this way too and is
        // caught later by comparing sizes.
        if (++loader->m_pendingLoads == 1) tqBlobLog("Beginning loads...");
        // The read has finished: complete it here. Queued to this thread, it
        // would wait for the thread's next alertable wait, which a frame
        // worker that helped the pool may never reach.
        OnComplete(&read.completion);
    }
    loader->JobFinished();
}

void BlobLoaderDevPosix::OnComplete(os::Completion* completion) {
    // The cast relies on completion being the first member of BlobRead.
    auto* read = reinterpret_cast<BlobRead*>(completion);
    // Read before pending is cleared, because the record may be reused right after that.
    BlobLoaderDevPosix* loader = read->loader;
    tqAssertMsg(read->pending, "self");
    read->pending = 0;  // the slot may be completed and reused from here on
    if (--loader->m_pendingLoads == 0) tqBlobLog("Pending loads completed");
}

// Delivers the result on the worker the request chose. False means try again on a later update;
// true means the slot is finished.
bool BlobLoaderDevPosix::ParsePass(LoadItem& item, internal::ThreadId& t) {
    const TaskSection onComplete = TaskSection::FromMask(item.request.onComplete);
    const TaskDistribution work = internal::EnterTaskSectionMask(onComplete, t);
    // This worker is not among those named in onComplete, so the slot is left for one that is.
    if (work.thisWorker < 0) return false;
    u32 begin, end;
    // Splits a single unit of work over the chosen workers, so one of them gets a non-empty range
    // and the others leave here.
    DistributeTask(u32(work.thisWorker), u32(work.numWorkers), 1, begin, end);
    if (begin >= end) return false;
    tqPROFILE_ZONE("Thread:  (item.request.onComplete)");
    if (!tqVerifyMsg(item.request.pfnComplete, "item.request.pfnComplete")) {
        if (!m_archive) os::CloseFile(item.file);
        return true;
    }

    if (item.numBuffers != 0) {
        // MAX_BLOBS stands for no failure, since valid blob indexes are below it.
        u32 failed = MAX_BLOBS;
        for (u32 i = 0; i < item.numBuffers; ++i) {
            // Checked over the full set before sizes are compared or the file is closed, as the
            // job may still be using both.
            if (item.reads[i].pending != 0) return false;  // reads still in flight
        }
        for (u32 i = 0; i < item.numBuffers && failed == MAX_BLOBS; ++i) {
            // Catches errors and short reads alike: 512 bytes read of 1024 fails, and so does a
            // negative count. Blobs without a buffer were never read and are skipped.
            if (item.buffers[i] && item.reads[i].bytesRead != static_cast<s64>(item.sizes[i])) failed = i;
        }
        if (!m_archive) {
            tqPROFILE_ZONE("CloseHandle");
            tqAssertMsg(item.file && item.file.fd != m_manifestFile.fd,
                        "item.file != m_manifestFile && item.file != ((HANDLE)(LONG_PTR)-1)");
            // Closed before the callback, on success and failure alike, because nothing reads from
            // the loose file any more.
            os::CloseFile(item.file);
        } else {
            tqAssertMsg(item.file.fd == m_manifestFile.fd, "item.file == m_manifestFile");
        }
        if (failed == MAX_BLOBS) {
            tqBlobLog("%s loaded", NameText(item.name));
            // Called while Update still holds the items lock, so the callback delays other
            // workers' slot updates. Null entries mark the blobs the factory did not want.
            item.request.pfnComplete(item.numBuffers, item.buffers, item.sizes, &item.request.context, this);
            return true;
        }
        const BlobRead& read = item.reads[failed];
        tqLogError("BlobLoader", "Reading blob %u of %s failed: %lld of %u bytes (%s). Factory was %s.", failed,
                   NameText(item.name), static_cast<long long>(read.bytesRead < 0 ? 0 : read.bytesRead),
                   item.sizes[failed], read.bytesRead < 0 ? os::FileErrorText(read.error) : "unexpected end of file",
                   FactoryName(item.request));
        // One bad blob fails the whole asset. The slot then takes the same way out as a failed
        // open, which expects an empty file handle.
        MarkFailed(item);
    }
    tqAssertMsg(!item.file, "!item.file");
    tqBlobLog("%s failed loading", NameText(item.name));
    // A count of 0 with null arrays is the factory's sign of failure.
    item.request.pfnComplete(0, nullptr, nullptr, &item.request.context, this);
    return true;
}

// --- Dependencies ---

bool BlobLoaderDevPosix::HasAsset(AssetName name) const {
    // Answers false until the preparation is ready, and for an asset that only disabled layers
    // contain.
    const AssetManifest* manifest = Manifest();
    return manifest && manifest->GetInfo(name, m_layerMask).fileName;
}

ArrayView<AssetLink> BlobLoaderDevPosix::GetDependencies(Scope& scope, AssetName name) {
    const AssetManifest* manifest = Manifest();
    if (!manifest) {
        tqLogError("BlobLoader", "GetDependencies failed for %08x / %s", name.name, NameText(name));
        tqAssertMsg(false, "false");
        return {};
    }
    const DependencyList deps = manifest->GetInfo(name, m_layerMask).dependencies;
    const u32 count = deps.Count();
    // No dependencies is a normal result, and nothing is allocated for it.
    if (count == 0) return {};
    tqAssertMsg(!scope.Sealed(), "!Sealed()");
    // The array lives in the caller's scope, so the returned view is valid no longer than that
    // scope.
    AssetLink* links = scope.New<AssetLink[]>(count);
    for (u32 i = 0; i < count; ++i) {
        const u32 dependency = deps.Name(i);
        // Looked up with the same layer mask as the asset itself, so the name comes from the
        // layers that are enabled.
        const AssetFileInfo found = manifest->GetInfo(dependency, m_layerMask);
        // A dependency the enabled layers lack keeps an empty text.
        if (!found.fileName) {
            tqLogError("BlobLoader", "Dependency %08x of %08x / %s is not in the manifest", dependency, name.name,
                       NameText(name));
        }
        // A missing dependency keeps its entry, so the result has as many links as the manifest
        // lists and in the same order.
        links[i].name.name = dependency;
        links[i].name.strName = found.fileName ? found.fileName.Text() : "";
        links[i].type = deps.LinkType(i);
    }
    return ArrayView<AssetLink>(links, count);
}

}  // namespace tavik

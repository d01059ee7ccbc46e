// Contexts and command lists: the pool of deferred contexts, acquisition,
// finishing, submission and abort.
#include "gx/gpu_context_d11.h"

#include <cstring>
#include <new>

#include "gx/dxgi_text.h"
#include "gx/gpu_device_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/task_section.h"

namespace tavik::gx {

namespace {


// Runs deferred recording on worker threads and its replay on the immediate context. A context is
// acquired from a fixed pool, records on its owner's thread, is closed by Finish into a command
// list, and goes to Submit, which replays the list and ends in AbortContext, where the context is
// cleaned and returned. A recording may also go straight to AbortContext and be dropped. Graphics
// and compute contexts pair native state with a cache of it, and both must be reset together, or
// the cache would describe state that is no longer set. One lock guards the pool's free lists.
u32 CurrentWorkerMask() { return TaskSection::ForCurrentWorker().WorkersUsed(); }

template <class T>
T* NewContext(GpuDeviceD11& device, u16 id, ContextType type) {
    ID3D11DeviceContext* native = nullptr;
    const HRESULT hr = device.m_device->CreateDeferredContext(0, &native);
    if (FAILED(hr) || !native) {
        tqLogError("GpuDevice", "CreateDeferredContext failed (%s)\n", HResultText(hr));
        tqFatalError("owner.m_device->CreateDeferredContext(0, &ctx)");
    }
    void* block = AlignedMalloc(sizeof(T), alignof(T), memory_tags::kGX);
    return new (block) T(device, native, id, type);
}

// Undoes NewContext: an object made by placement new needs its destructor called by hand before
// the block is freed. Taking the pointer by reference lets the pool's slot be nulled, and empty
// slots are skipped.
template <class T>
void DeleteContext(T*& ctx) {
    if (!ctx) return;
    ctx->~T();
    AlignedFree(ctx);
    ctx = nullptr;
}

template <class T, u32 N>
s32 FindSlot(T* const (&array)[N], const BaseContextD11& ctx) {
    for (u32 i = 0; i < N; ++i)
        if (array[i] == &ctx) return s32(i);
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Caches and tables

void ResourceUsageTable::Clear() {
    // Free slots are marked by all-ones keys, which Add sees as kEmpty or above. access must be
    // zero because Add ORs into it.
    std::memset(keys, 0xFF, sizeof(keys));
    std::memset(access, 0, sizeof(access));
}

// Linear probing: if the hashed slot holds another resource, the next is tried, wrapping from the
// last slot to 0. Flags of repeated adds merge, so 1 and then 2 leave 3. False means an id in the
// reserved range or a full table.
bool ResourceUsageTable::Add(u32 resource, u32 flags) {
    if (resource >= kEmpty) return false;
    u32 at = (resource * 2654435761u) % kSize;
    for (u32 n = 0; n < kSize; ++n, at = (at + 1) % kSize) {
        // Stopping at the first free slot is right as long as keys are not removed one by one; a
        // hole in a probe chain would let a resource be entered twice.
        if (keys[at] == resource || keys[at] >= kEmpty) {
            keys[at] = resource;
            access[at] |= flags;
            return true;
        }
    }
    return false;
}

// Adds the struct as an array of u32 starting at triCount, so triCount must stay the first member
// and the others must be u32 too.
GpuContextCounters& GpuContextCounters::operator+=(const GpuContextCounters& o) {
    u32* a = &triCount;
    const u32* b = &o.triCount;
    for (u32 i = 0; i < sizeof(GpuContextCounters) / sizeof(u32); ++i) a[i] += b[i];
    return *this;
}

// All-zero bytes must be a valid state for each member and mean that nothing is set, since
// contexts call this together with ClearState.
void ComputeCache::Reset() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void ComputeCache::ForgetResourceLists() { std::memset(resListIds, 0, sizeof(resListIds)); }

void GraphicsCache::Reset() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void GraphicsCache::ForgetResourceLists() {
    std::memset(resListIds, 0, sizeof(resListIds));
    compute.ForgetResourceLists();
}

// ---------------------------------------------------------------------------
// Contexts

BaseContextD11::BaseContextD11(GpuDeviceD11& owner, ID3D11DeviceContext* native, u16 contextId, ContextType type)
    : m_ownerMask(CurrentWorkerMask()), m_owner(&owner), id(contextId), ctxType(u16(type)), context(native) {
    tqAssertMsg(id < (8 + 1 + 1), "id < (8+1+1)");
    usage.Clear();
}

BaseContextD11::~BaseContextD11() {
    if (finishedCmdList) finishedCmdList->Release();
    if (context) context->Release();
}

bool BaseContextD11::IsThreadCurrent() const {
    return (CurrentWorkerMask() & TaskSection::kWorkerBits) == (m_ownerMask & TaskSection::kWorkerBits);
}

void BaseContextD11::ValidateThread() const { tqAssertMsg(IsThreadCurrent(), "IsGpuThreadCurrent()"); }

void BaseContextD11::SetOwnerToCurrentThread() { m_ownerMask = CurrentWorkerMask(); }

// Carries out the releases queued on this context; AbortContext calls it, which in Submit is after
// the replay. The queue is emptied at the end, as a second pass would release dead ids.
void BaseContextD11::ReleasePendingResources() {
    for (const ResourceId r : m_pendingReleases) {
        if (r.IsBuffer())
            m_owner->ReleaseBuffer(BufferId(r));
        else
            m_owner->ReleaseTexture(TextureId(r));
    }
    m_pendingReleases.clear();
}

void GpuContextD11::ResetCache() {
    cache.Reset();
    context->ClearState();
}

// Runs on each acquisition. The counters must start at zero because Submit adds them to the
// immediate context's, and leftovers would be counted twice.
void GpuContextD11::StartRecording() {
    tqPROFILE_ZONE("BeginFrame");
    ++recordingCount;
    ResetCache();
    counters = {};
    workRecorded = false;
}

void ComputeContextD11::ResetCache() {
    cache.Reset();
    context->ClearState();
}

// ---------------------------------------------------------------------------
// The pool

DeferredContexts::DeferredContexts(GpuDeviceD11& owner, u32 graphics, u32 dma, u32 compute) : m_device(owner) {
    graphics = graphics < kMaxGraphics ? graphics : kMaxGraphics;
    dma = dma < 1 ? dma : 1;
    compute = compute < 1 ? compute : 1;
    m_deferredGraphicsIds.capacity = graphics;
    m_deferredDmaIds.capacity = dma;
    m_deferredComputeIds.capacity = compute;

    // An estimate, not an allocation: 4 MiB per context and swap-chain buffer. Four graphics, one
    // dma and one compute context with two buffers give 6 * 2 * 4 = 48 MiB. The destructor
    // subtracts this stored value.
    m_memory = (graphics + dma + compute) * owner.m_swapDesc.BufferCount * (4u << 20);
    owner.m_memoryUsage += s64(m_memory);
    tqAssertMsg(s64(owner.m_memoryUsage) >= 0, "owner.m_memoryUsage >= 0");

    // Ids run on across the three kinds: with four graphics contexts they take 1 to 4, then dma
    // gets 5 and compute 6.
    u16 nextId = 1;
    for (u32 i = 0; i < graphics; ++i) {
        GpuContextD11* ctx = NewContext<GpuContextD11>(owner, nextId++, ContextType::Graphics);
        ctx->ResetCache();
        m_graphics[i] = ctx;
    }
    for (u32 i = 0; i < dma; ++i) {
        m_dma[i] = NewContext<DmaContextD11>(owner, nextId++, ContextType::Dma);
    }
    for (u32 i = 0; i < compute; ++i) {
        ComputeContextD11* ctx = NewContext<ComputeContextD11>(owner, nextId++, ContextType::Compute);
        ctx->ResetCache();
        m_compute[i] = ctx;
    }
    // Slots are taken from the end of the free list: slot 0 goes on last,
    // so it is handed out first.
    for (IdPool* pool : {&m_deferredGraphicsIds, &m_deferredDmaIds, &m_deferredComputeIds})
        for (u32 slot = pool->capacity; slot-- > 0;) pool->free[pool->freeCount++] = u8(slot);
}

DeferredContexts::~DeferredContexts() {
    for (auto*& ctx : m_graphics) DeleteContext(ctx);
    for (auto*& ctx : m_dma) DeleteContext(ctx);
    for (auto*& ctx : m_compute) DeleteContext(ctx);
    m_device.m_memoryUsage -= s64(m_memory);
}

s32 DeferredContexts::TakeGraphics() {
    FutexLock lock(m_lock);
    IdPool& pool = m_deferredGraphicsIds;
    return pool.freeCount ? s32(pool.free[--pool.freeCount]) : -1;
}

// Finds the slot by the context's address, before taking the lock, which is needed just for the
// free list. Gives false for a context the pool does not own.
bool DeferredContexts::Return(BaseContextD11& ctx) {
    IdPool* pool = nullptr;
    s32 slot = -1;
    switch (ContextType(ctx.ctxType)) {
        case ContextType::Dma:
            pool = &m_deferredDmaIds;
            slot = FindSlot(m_dma, ctx);
            break;
        case ContextType::Compute:
            pool = &m_deferredComputeIds;
            slot = FindSlot(m_compute, ctx);
            break;
        case ContextType::Graphics:
            pool = &m_deferredGraphicsIds;
            slot = FindSlot(m_graphics, ctx);
            break;
    }
    if (!pool || slot < 0 || u32(slot) >= pool->capacity) return false;
    FutexLock lock(m_lock);
    // A slot already free would be handed out twice.
    for (u32 i = 0; i < pool->freeCount; ++i)
        if (pool->free[i] == u8(slot)) return false;
    // Goes on the end, where TakeGraphics pops, so the graphics context returned last is reused
    // first.
    pool->free[pool->freeCount++] = u8(slot);
    return true;
}

// ---------------------------------------------------------------------------
// The device's operations

GpuContext* GpuDevice::AcquireDeferredContext() {
    auto& self = Impl(this);
    DeferredContexts& pool = *self.m_deferred;
    s32 index = pool.TakeGraphics();
    if (index < 0) {
        // Without this test, a pool of no contexts would wait forever below.
        if (pool.m_deferredGraphicsIds.capacity == 0) {
            tqLogError("GpuDevice", "No deferred contexts were created\n");
            return nullptr;
        }
        // Every context is out: wait for one to come back, helping the pool
        // meanwhile. Logged once, not every turn.
        tqLogWarn("GpuDevice", "All %u deferred contexts are in use: waiting (index >= 0)\n",
                  pool.m_deferredGraphicsIds.capacity);
        BusyWait<0> wait(GetCurrentThreadInfo());
        while ((index = pool.TakeGraphics()) < 0) wait.Wait();
    }
    GpuContextD11& ctx = *pool.m_graphics[index];
    tqAssertMsg(ctx.finished == false, "ctx.finished == false");
    tqAssertMsg(ctx.context, "ctx.context");
    // The previous recording may have run on another worker; without a new owner, ValidateThread
    // in Finish would assert.
    ctx.SetOwnerToCurrentThread();
    ctx.StartRecording();
    tqAssertMsg(ctx.context->GetType() == D3D11_DEVICE_CONTEXT_DEFERRED,
                "ctx.context->GetType() == D3D11_DEVICE_CONTEXT_DEFERRED");
    return &ctx;
}

// Ends a recording in one of two ways. A deferred context closes its list and keeps it in
// finishedCmdList for Submit; the immediate context has no list, so it does the empty-frame
// bookkeeping and resolves.
void DmaContext::Finish() {
    auto& self = static_cast<BaseContextD11&>(*this);
    if (self.ctxType != u16(ContextType::Graphics)) tqFatalError("todo");
    self.ValidateThread();
    self.usage.Clear();
    tqAssertMsg(self.finished == false, "self.finished == false");
    self.finished = true;
    GpuDeviceD11& device = *self.m_owner;
    if (self.context->GetType() == D3D11_DEVICE_CONTEXT_DEFERRED) {
        tqAssertMsg(&self != &device.m_immediate, "&self != self.m_owner.m_immediate");
        // Comes before the list is closed, so whatever it issues on the context belongs to this
        // list and not to the next.
        Submit_Resolve(self);
        // FinishCommandList writes over this pointer, so an older list goes to a deferred release
        // first, or its reference would be lost.
        if (self.finishedCmdList) {
            DeferredResourceRelease* release = DeferredResourceRelease::New();
            release->AddResourceToFree(self.finishedCmdList);
            self.finishedCmdList = nullptr;
            device.PushResourceTask(release);
        }
        tqPROFILE_ZONE("FinishCommandList");
        // The 0 means the context's state is not restored, so it is cleared after the call.
        const HRESULT hr = self.context->FinishCommandList(0, &self.finishedCmdList);
        if (hr == DXGI_ERROR_DEVICE_REMOVED) {
            tqLogWarn("D3D11", "Failed to compile command list due to device removed condition!\n");
        } else if (hr == E_OUTOFMEMORY) {
            tqLogWarn("D3D11", "Failed to compile command list due to out-of-memory condition!\n");
        } else {
            tqAssertMsg(hr != DXGI_ERROR_INVALID_CALL, "hr != ((HRESULT)0x887A0001L)");
        }
        if (FAILED(hr) && self.finishedCmdList) {
            self.finishedCmdList->Release();
            self.finishedCmdList = nullptr;
        }
        return;
    }
    tqAssertMsg(&self == &device.m_immediate, "&self == self.m_owner.m_immediate");
    // Once per run of empty frames: a frame that logs every time does I/O
    // and fills the in-memory log from the heap. A frame an unwatched run
    // leaves undrawn is empty by design, and says nothing.
    if (!self.workRecorded && !self.emptyFrameLogged && self.anyFrameRendered && !self.frameSkipped)
        tqLogWarn("DebugBlink", "Nothing was rendered this frame!!!\n");
    // Reads both flags before they are reset. Over the frames drawn, empty, empty, drawn, empty,
    // with none skipped, the warning comes at the second and the fifth.
    self.emptyFrameLogged = !self.workRecorded && !self.frameSkipped;
    self.frameSkipped = false;
    self.anyFrameRendered = self.anyFrameRendered || self.workRecorded;
    self.workRecorded = false;
    Submit_Resolve(self);
}

// Must run on the immediate context's thread, with ctx finished. Unless ctx is the immediate
// context, which is refused, it goes back to the pool, so the caller must not touch it afterwards.
GpuFence GpuDevice::Submit(DmaContext& context, GpuFence fence) {
    auto& self = Impl(this);
    auto& ctx = static_cast<BaseContextD11&>(context);
    tqAssertMsg(fence.IsEmpty(), "false");
    tqPROFILE_ZONE("SubmitDeferredContext");
    GpuContextD11& immediate = self.m_immediate;
    if (!tqVerifyMsg(&immediate != &ctx, "self.m_immediate != &ctx")) return {};
    tqAssertMsg(!immediate.finished, "!self.m_immediate->finished");
    tqAssertMsg(ctx.finished && ctx.finishedCmdList, "ctx.finished && ctx.finishedCmdList");
    immediate.ValidateThread();
    if (ctx.workRecorded) {
        // What the immediate context still has to resolve goes first, ahead of the list's
        // commands.
        Submit_Resolve(immediate);
        if (ctx.finishedCmdList) immediate.context->ExecuteCommandList(ctx.finishedCmdList, 0);
        // The list left the kit's state cleared: so is the cache.
        immediate.cache.Reset();
        immediate.workRecorded = true;
        if (ctx.ctxType == u16(ContextType::Graphics)) immediate.counters += static_cast<GpuContextD11&>(ctx).counters;
    }
    AbortContext(ctx);
    return {};
}

GpuFence GpuDevice::Submit(DmaContext* const* contexts, u32 count, GpuFence fence) {
    // Waiting on several lists at once is not supported by this device.
    for (u32 i = 0; i < count; ++i) tqAssertMsg(false, "false");
    (void)contexts;
    tqAssertMsg(fence.IsEmpty(), "false");
    return {};
}

void GpuDevice::AbortContext(DmaContext& context) {
    auto& self = Impl(this);
    auto& ctx = static_cast<BaseContextD11&>(context);
    DeferredContexts& pool = *self.m_deferred;
    // Only the pool's own contexts come back; anything else (the immediate
    // context, a stray pointer) is left alone.
    const bool known =
        FindSlot(pool.m_graphics, ctx) >= 0 || FindSlot(pool.m_dma, ctx) >= 0 || FindSlot(pool.m_compute, ctx) >= 0;
    if (!known) {
        switch (ContextType(ctx.ctxType)) {
            case ContextType::Dma:
                tqAssertMsg(false, "index >= 0 && index < (int)self.m_deferred->m_deferredDmaIds.Capacity()");
                break;
            case ContextType::Compute:
                tqAssertMsg(false, "index >= 0 && index < (int)self.m_deferred->m_deferredComputeIds.Capacity()");
                break;
            default:
                tqAssertMsg(false, "index >= 0 && index < (int)self.m_deferred->m_deferredGraphicsIds.Capacity()");
                break;
        }
        return;
    }
    // Kept because the flag is cleared next, yet still decides whether an open recording has to be
    // closed.
    const bool wasFinished = ctx.finished;
    ctx.finished = false;
    ctx.context->ClearState();
    tqAssertMsg(ctx.context->GetType() != D3D11_DEVICE_CONTEXT_IMMEDIATE,
                "((DmaContextD11&)ctx).context->GetType() != D3D11_DEVICE_CONTEXT_IMMEDIATE");
    ctx.ReleasePendingResources();

    // Made on first use, so no task is pushed when there is nothing to free. The references move
    // to it instead of being released here.
    DeferredResourceRelease* release = nullptr;
    auto add = [&](IUnknown* object) {
        if (!release) release = DeferredResourceRelease::New();
        release->AddResourceToFree(object);
    };
    if (ctx.finishedCmdList) {
        add(ctx.finishedCmdList);
        ctx.finishedCmdList = nullptr;
    }
    // On a deferred context ClearState is just one more recorded command and drops nothing.
    // Closing the list and discarding it does; otherwise the next user's list would begin with
    // these leftovers.
    if (!wasFinished) {
        tqPROFILE_ZONE("FinishCommandList");
        ID3D11CommandList* discarded = nullptr;
        ctx.context->FinishCommandList(0, &discarded);
        if (discarded) add(discarded);
    }
    ctx.workRecorded = false;
    if (release) self.PushResourceTask(release);
    // Comes last, because another thread may acquire the context as soon as it is back in the
    // pool.
    const bool returned = pool.Return(ctx);
    tqAssertMsg(returned, "index >= 0 && index < (int)self.m_deferred->m_deferredGraphicsIds.Capacity()");
}

}  // namespace tavik::gx

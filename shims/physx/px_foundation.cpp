/*
 * Holds the library's global state and routes its errors and memory through the user's callbacks,
 * Bullet's memory included. PxCreateFoundation publishes the foundation in g_state and then
 * installs the Bullet hooks; from then on Report, Allocate and Deallocate find the callbacks
 * through g_state. PxFoundation::release undoes this in reverse, after closing what still depends
 * on the foundation. The rest is the profile-zone and CUDA stubs, the live-object counts and an
 * error callback that records the latest reports.
 */
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "physx/px_internal.h"

namespace physx {

namespace internal {

State g_state;

// Formats into a fixed buffer, so text past 511 characters is cut. With a foundation the code is
// tested against the error-level mask; without one the message goes to stderr unfiltered.
void Report(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PxFoundation* f = g_state.foundation.load();
    if (f) {
        if (int(code) & int(f->getErrorLevel())) f->getErrorCallback().reportError(code, text, file, line);
    } else {
        fprintf(stderr, "%s(%d) : PhysX %d : %s\n", file, line, int(code), text);
    }
}

// Returns a 16-byte aligned block from the user's allocator, or null after a report; callers must
// handle null.
void* Allocate(size_t size, const char* typeName, const char* file, int line) {
    PxFoundation* f = g_state.foundation.load();
    if (!f) {
        Report(PxErrorCode::eINVALID_OPERATION, file, line, "allocation of %s without a foundation", typeName);
        return nullptr;
    }
    PxAllocatorCallback& allocator = f->getAllocatorCallback();
    void* p = allocator.allocate(size, f->getReportAllocationNames() ? typeName : "<no allocation names>", file, line);
    if (!p) {
        Report(PxErrorCode::eOUT_OF_MEMORY, file, line, "the allocator returned null for %zu bytes of %s", size,
               typeName);
        return nullptr;
    }
    // The low four bits must be zero: an address ending in 0x8 is given back and refused.
    if (reinterpret_cast<uintptr_t>(p) & 15) {
        Report(PxErrorCode::eINVALID_OPERATION, file, line,
               "the allocator returned a block that is not 16-byte aligned (%p, %s)", p, typeName);
        allocator.deallocate(p);
        return nullptr;
    }
    return p;
}

// Needs the foundation that supplied the block to be still published; otherwise the block is
// reported and left unfreed.
void Deallocate(void* p) {
    if (!p) return;
    PxFoundation* f = g_state.foundation.load();
    if (!f) {
        // Nothing the stand-in allocated outlives its foundation.
        Report(PxErrorCode::eINTERNAL_ERROR, __FILE__, __LINE__, "free of %p without a foundation", p);
        return;
    }
    f->getAllocatorCallback().deallocate(p);
}

namespace {

// Bullet's blocks carry a header: the block as allocated and whether it came
// from the user's allocator. When that fails, Bullet (which cannot take null)
// gets the C library's memory instead, after the report.
struct BulletHeader {
    void* block;
    std::uint64_t fromUser;
};
// The header sits directly below a pointer aligned to 16 or more, so a size of 16 keeps the header
// aligned as well.
static_assert(sizeof(BulletHeader) == 16);

// Bullet makes and drops small blocks (pair caches, manifold arrays) in
// every step as contacts come and go. A freed block of the user's waits on a
// list of its power-of-two size for the next request of that size, so a
// steady step takes nothing from the heap; the lists are emptied when the
// allocator is removed. A spin flag guards them: no OS lock in a step.
constexpr unsigned kSmallestClass = 6;  // 64 bytes
constexpr unsigned kLargestClass = 20;  // 1 MiB
constexpr std::uint64_t kFromUser = 1;
// For a block of class 7, fromUser is 1 | (8 << 8) = 2049; a block too large for a class has just
// 1, and one from malloc has 0.
constexpr unsigned kClassShift = 8;  // fromUser's bits above hold class + 1

// The link is written into the freed block itself, over its old content, so the lists need no
// memory of their own.
struct FreeBlock {
    FreeBlock* next;
};
struct BlockCache {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    FreeBlock* lists[kLargestClass - kSmallestClass + 1] = {};
};
BlockCache g_blocks;

// Holds the spin flag for its scope. It is not recursive: a thread that takes it twice spins
// forever.
class CacheLock {
public:
    CacheLock() {
        while (g_blocks.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~CacheLock() { g_blocks.busy.clear(std::memory_order_release); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

// The class whose blocks hold total bytes, or 0 past the largest.
unsigned SizeClass(size_t total) {
    // 100 bytes give class 7 (128), 64 bytes give class 6. Since the smallest class is 6, 0 is
    // free to mean that the block is not cached.
    unsigned c = kSmallestClass;
    while ((size_t(1) << c) < total) ++c;
    return c <= kLargestClass ? c : 0;
}

// Pops the newest block of the class, or returns null when the list is empty, in which case the
// caller allocates.
void* TakeCached(unsigned c) {
    CacheLock lock;
    FreeBlock*& head = g_blocks.lists[c - kSmallestClass];
    FreeBlock* b = head;
    if (b) head = b->next;
    return b;
}

void KeepCached(void* block, unsigned c) {
    CacheLock lock;
    FreeBlock*& head = g_blocks.lists[c - kSmallestClass];
    // The old head is read into the new node before head is overwritten.
    head = new (block) FreeBlock{head};
}

// Hands the cached blocks back to the user's allocator, so the foundation must still be published
// when it runs.
void ReleaseCached() {
    CacheLock lock;
    for (FreeBlock*& head : g_blocks.lists) {
        while (FreeBlock* b = head) {
            // The link lies inside the block, so it must be read before the block is freed.
            head = b->next;
            Deallocate(b);
        }
    }
}

// Over-allocates, rounds up to the alignment and records the origin just below the returned
// pointer. A request of 100 bytes aligned to 16 needs 132 in total, so it takes a 256-byte block
// of class 8.
void* BulletAlignedAlloc(size_t size, int alignment) {
    const size_t align = alignment > 16 ? size_t(alignment) : 16;
    size_t total = size + align + sizeof(BulletHeader);
    const unsigned sizeClass = SizeClass(total);
    std::uint64_t fromUser = kFromUser;
    void* block = nullptr;
    if (sizeClass) {
        // The full class size is allocated, so that the block can later serve any request of this
        // class.
        total = size_t(1) << sizeClass;
        fromUser |= std::uint64_t(sizeClass + 1) << kClassShift;
        block = TakeCached(sizeClass);
    }
    if (!block) block = Allocate(total, "Bullet", __FILE__, __LINE__);
    if (!block) {
        // Clears the class bits too, so a malloc block goes back to std::free and does not enter
        // the cache.
        fromUser = 0;
        block = std::malloc(total);
        if (!block) return nullptr;
    }
    // Leaves room for the header, then rounds up; alignment must be a power of two. A block at
    // 0x1000 with alignment 64 gives 0x1040 and a header at 0x1030.
    uintptr_t user = (reinterpret_cast<uintptr_t>(block) + sizeof(BulletHeader) + align - 1) & ~(uintptr_t(align) - 1);
    auto* header = reinterpret_cast<BulletHeader*>(user) - 1;
    header->block = block;
    header->fromUser = fromUser;
    return reinterpret_cast<void*>(user);
}

// Reads the header below p to pick one of three ways: cached list, user's allocator or std::free.
// p must come from BulletAlignedAlloc.
void BulletAlignedFree(void* p) {
    if (!p) return;
    auto* header = static_cast<BulletHeader*>(p) - 1;
    const unsigned sizeClass = unsigned(header->fromUser >> kClassShift);
    if (header->fromUser && sizeClass)
        KeepCached(header->block, sizeClass - 1);
    else if (header->fromUser)
        Deallocate(header->block);
    else
        std::free(header->block);
}

void* BulletAlloc(size_t size) { return BulletAlignedAlloc(size, 16); }

}  // namespace

void InstallBulletAllocator() {
    btAlignedAllocSetCustom(&BulletAlloc, &BulletAlignedFree);
    btAlignedAllocSetCustomAligned(&BulletAlignedAlloc, &BulletAlignedFree);
}

// Null restores Bullet's default functions. Bullet blocks must have been freed by then, as the
// defaults do not know this header. The cache is emptied last, so no hook refills it.
void RemoveBulletAllocator() {
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    ReleaseCached();
}

}  // namespace internal

using internal::g_state;

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback) {
    if (version != PX_PHYSICS_VERSION) {
        // There is no published foundation to report through yet, so the caller's callback is used
        // directly.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER,
                                  "PxCreateFoundation: version mismatch; the stand-in is PhysX 3.2.1", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    if (g_state.foundation.load()) {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                                  "PxCreateFoundation: a foundation already exists; release it first", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    void* p = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (!p || (reinterpret_cast<uintptr_t>(p) & 15)) {
        errorCallback.reportError(PxErrorCode::eOUT_OF_MEMORY,
                                  p ? "PxCreateFoundation: the allocator's blocks are not 16-byte aligned"
                                    : "PxCreateFoundation: the allocator returned null",
                                  __FILE__, __LINE__);
        if (p) allocator.deallocate(p);
        return nullptr;
    }
    auto* f = new (p) PxFoundation();
    // Both callbacks are set before the exchange below, so a thread that loads the pointer finds
    // them in place.
    f->m_allocator = &allocator;
    f->m_errorCallback = &errorCallback;
    PxFoundation* expected = nullptr;
    if (!g_state.foundation.compare_exchange_strong(expected, f)) {
        // Another thread won the race.
        allocator.deallocate(p);
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                                  "PxCreateFoundation: a foundation already exists; release it first", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    // Comes after publication, because the hooks reach the allocator through g_state.
    internal::InstallBulletAllocator();
    return f;
}

// Requires a live foundation; the pointer is dereferenced without a check.
PxFoundation& PxGetFoundation() { return *g_state.foundation.load(); }

void PxFoundation::release() {
    if (g_state.foundation.load() != this) return;
    // What depends on the foundation goes first, each reported as a leak.
    if (g_state.extensions.load()) {
        // Reports here need the foundation still published, or they would go to stderr.
        PX_REPORT(eINVALID_OPERATION, "PxFoundation::release: the extensions are still open (PxCloseExtensions)");
        PxCloseExtensions();
    }
    if (PxCooking* c = g_state.cooking.load()) {
        PX_REPORT(eINVALID_OPERATION, "PxFoundation::release: leaked object: PxCooking");
        c->release();
    }
    if (PxPhysics* ph = g_state.physics.load()) {
        PX_REPORT(eINVALID_OPERATION, "PxFoundation::release: leaked object: PxPhysics");
        ph->release();
    }
    if (int n = g_state.profileZoneManagers.load())
        PX_REPORT(eINVALID_OPERATION, "PxFoundation::release: %d leaked PxProfileZoneManager", n);
    // After physics is released, so that its Bullet objects are freed through the hooks, and
    // before the pointer is cleared, which Deallocate needs.
    internal::RemoveBulletAllocator();
    // Taken out first: m_allocator is gone once the destructor has run.
    PxAllocatorCallback& allocator = *m_allocator;
    g_state.foundation.store(nullptr);
    this->~PxFoundation();
    allocator.deallocate(this);
}

PxErrorCallback& PxFoundation::getErrorCallback() const { return *m_errorCallback; }
PxAllocatorCallback& PxFoundation::getAllocatorCallback() const { return *m_allocator; }
void PxFoundation::setErrorLevel(PxErrorCode::Enum mask) { m_errorLevel = mask; }
PxErrorCode::Enum PxFoundation::getErrorLevel() const { return m_errorLevel; }
void PxFoundation::setReportAllocationNames(bool value) { m_reportAllocationNames = value; }
bool PxFoundation::getReportAllocationNames() const { return m_reportAllocationNames; }

// The manager has no state: its storage only marks it alive.
PxProfileZoneManager& PxProfileZoneManager::createProfileZoneManager(PxFoundation*) {
    static PxProfileZoneManager s_manager;
    ++g_state.profileZoneManagers;
    return s_manager;
}

void PxProfileZoneManager::release() {
    if (g_state.profileZoneManagers.load() <= 0) {
        PX_REPORT(eINVALID_OPERATION, "PxProfileZoneManager::release: no manager alive");
        return;
    }
    --g_state.profileZoneManagers;
}

void PxCudaContextManager::release() {}

// Returns null, so callers must be able to run without a CUDA context.
PxCudaContextManager* PxCreateCudaContextManager(PxFoundation&, const PxCudaContextManagerDesc&,
                                                 PxProfileZoneManager*) {
    return nullptr;
}

namespace shim {

// Each value is loaded separately, so the counts are a consistent picture only while no other
// thread creates or releases objects. Single objects count as 0 or 1.
LiveCounts GetLiveCounts() {
    return {g_state.foundation.load() ? 1 : 0,
            g_state.physics.load() ? 1 : 0,
            g_state.cooking.load() ? 1 : 0,
            g_state.profileZoneManagers.load(),
            g_state.extensions.load() ? 1 : 0,
            g_state.scenes.load(),
            g_state.materials.load(),
            g_state.meshes.load(),
            g_state.actors.load(),
            g_state.shapes.load()};
}

// Writes into a ring: m_total counts reports since the last Clear and its remainder picks the
// slot, so the oldest report is overwritten when the ring is full.
void RecordingErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) {
    while (m_lock.test_and_set()) {
    }
    Report& r = m_reports[m_total % kMaxReports];
    r.code = code;
    snprintf(r.message, sizeof r.message, "%s", message ? message : "");
    ++m_total;
    m_lock.clear();
    // Outside the lock, so the forwarded callback may query this object without spinning on
    // itself. It gets the original message, not the stored, possibly shortened copy.
    if (forward) forward->reportError(code, message, file, line);
}

int RecordingErrorCallback::Count() const {
    while (m_lock.test_and_set()) {
    }
    int n = m_total;
    m_lock.clear();
    return n;
}

// Counts among the reports still in the ring, so the result can be lower than the number that
// arrived with this code.
int RecordingErrorCallback::Count(PxErrorCode::Enum code) const {
    int n = 0;
    for (int i = 0; Recent(i); ++i) n += Recent(i)->code == code;
    return n;
}

// Index 0 is the newest: with 3 reports it reads slot 2. Null marks the end, which the loops here
// rely on. The pointer leads into the ring, so later reports can overwrite what it shows.
const RecordingErrorCallback::Report* RecordingErrorCallback::Recent(int index) const {
    const int total = Count();
    if (index < 0 || index >= total || index >= kMaxReports) return nullptr;
    return &m_reports[(total - 1 - index) % kMaxReports];
}

bool RecordingErrorCallback::Contains(PxErrorCode::Enum code, const char* text) const {
    for (int i = 0; Recent(i); ++i)
        if (Recent(i)->code == code && std::strstr(Recent(i)->message, text)) return true;
    return false;
}

void RecordingErrorCallback::Clear() {
    while (m_lock.test_and_set()) {
    }
    // Resetting the count is enough: Recent refuses any index at or above it, and the old slots
    // are overwritten later.
    m_total = 0;
    m_lock.clear();
}

}  // namespace shim

}  // namespace physx

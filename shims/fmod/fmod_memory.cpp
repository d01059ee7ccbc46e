// The stand-in's memory, live-object table, result texts and test controls.
#include <cmath>
#include <cstring>

#include "fmod_internal.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/thread/futex.h"

namespace {

// Blocks are aligned to 16 bytes and must go back through FmodStandInDefaultFree, its counterpart.
void* FmodStandInDefaultAlloc(unsigned int size, FMOD_MEMORY_TYPE, const char*) {
    return tavik::AlignedMalloc(size, 16, tavik::memory_tags::kFMOD);
}
void FmodStandInDefaultFree(void* p, FMOD_MEMORY_TYPE, const char*) { tavik::AlignedFree(p); }

// The two callbacks belong together: a block from one pair must not reach the other pair's free.
// That is why they may change only while systems is 0. The lock guards the count and the exchange;
// Alloc and Free read the pointers without it.
struct FmodStandInMemory {
    FMOD_MEMORY_ALLOC_CALLBACK alloc = &FmodStandInDefaultAlloc;
    FMOD_MEMORY_FREE_CALLBACK free = &FmodStandInDefaultFree;
    tavik::Futex lock;
    int systems = 0;
};
FmodStandInMemory g_fmodMemory;

// Open addressing over object addresses; a freed slot keeps a tombstone so
// later keys of its run stay reachable.
struct FmodLiveTable {
    // A null key marks a slot that was not used since the last rehash and ends a probe. A zeroed
    // array is therefore an empty table.
    struct Slot {
        const void* key;
        fmod_standin::Kind kind;
    };
    tavik::Futex lock;
    Slot* slots = nullptr;
    unsigned int capacity = 0;  // a power of two
    // Tombstones count here because they lengthen probes just as live keys do; growth is decided
    // by this number, not by live.
    unsigned int used = 0;      // live and tombstones
    unsigned int live = 0;
};
FmodLiveTable g_fmodLive;
// Address 1 is neither null nor an address a registered object would have, so it cannot be
// mistaken for an end of run or a key.
const void* const kFmodTombstone = reinterpret_cast<const void*>(1);

// Allocated addresses share their low zero bits, so the bits are stirred before masking; otherwise
// neighbours would crowd into few slots. The mask works as a remainder only because capacity is a
// power of two.
unsigned int FmodSlotOf(const void* key, unsigned int capacity) {
    unsigned long long h = reinterpret_cast<unsigned long long>(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<unsigned int>(h) & (capacity - 1);
}

// Moves the live keys into a new zeroed array. The caller holds the table's lock and passes a
// capacity above the live count, or the probe below would find no free slot. On failure the old
// table stays as it was.
bool FmodRehash(unsigned int capacity) {
    auto* fresh = static_cast<FmodLiveTable::Slot*>(
        fmod_standin::Alloc(sizeof(FmodLiveTable::Slot) * static_cast<unsigned long long>(capacity), "live table"));
    if (!fresh) return false;
    memset(fresh, 0, sizeof(FmodLiveTable::Slot) * capacity);
    for (unsigned int i = 0; i < g_fmodLive.capacity; ++i) {
        const FmodLiveTable::Slot& s = g_fmodLive.slots[i];
        if (!s.key || s.key == kFmodTombstone) continue;
        unsigned int k = FmodSlotOf(s.key, capacity);
        while (fresh[k].key) k = (k + 1) & (capacity - 1);
        fresh[k] = s;
    }
    // The first call frees a null pointer, which Free ignores.
    fmod_standin::Free(g_fmodLive.slots, "live table");
    g_fmodLive.slots = fresh;
    g_fmodLive.capacity = capacity;
    // No tombstone was copied, so the used slots are exactly the live ones.
    g_fmodLive.used = g_fmodLive.live;
    return true;
}

FMOD_STANDIN_DRIVER g_fmodDrivers[16] = {{"Stand-in output", {}, 48000}};
int g_fmodNumDrivers = 1;
// 0 lets the mixer run on its own thread; any other value is the number of frames one Mixer::Step
// mixes.
unsigned int g_fmodClockStep = 0;
bool g_fmodAudioDevice = true;
int g_fmodSoftwareChannels = 64;
bool g_fmodOutputFails = false;

}  // namespace

// The texts are literals, so the caller must not free them. A code without a case gets the last
// line's text.
const char* FMOD_ErrorString(FMOD_RESULT result) {
    switch (result) {
        case FMOD_OK:
            return "No errors.";
        case FMOD_ERR_FORMAT:
            return "Unsupported file or audio format.";
        case FMOD_ERR_HEADER_MISMATCH:
            return "The header version does not match the library.";
        case FMOD_ERR_INITIALIZED:
            return "Called after the system was initialized.";
        case FMOD_ERR_INVALID_HANDLE:
            return "An invalid object handle was used.";
        case FMOD_ERR_INVALID_PARAM:
            return "An invalid parameter was passed to this function.";
        case FMOD_ERR_NOTREADY:
            return "The object is not ready.";
        case FMOD_ERR_UNINITIALIZED:
            return "The system is not initialized.";
        case FMOD_ERR_EVENT_NOTFOUND:
            return "The requested event, parameter, bus or vca could not be found.";
        case FMOD_ERR_MEMORY:
            return "Not enough memory or resources.";
        case FMOD_ERR_INVALID_VECTOR:
            return "An invalid vector was passed to this function.";
        case FMOD_ERR_FILE_BAD:
            return "Error loading file.";
        case FMOD_ERR_FILE_EOF:
            return "End of file unexpectedly reached while trying to read essential data.";
        case FMOD_ERR_FILE_COULDNOTSEEK:
            return "Couldn't perform seek operation.";
        case FMOD_ERR_EVENT_ALREADY_LOADED:
            return "This bank has already been loaded.";
        case FMOD_ERR_STUDIO_NOT_LOADED:
            return "The event has no channel group while it is not playing.";
        case FMOD_ERR_OUTPUT_INIT:
            return "Error initializing output device.";
        case FMOD_ERR_FILE_NOTFOUND:
            return "File not found.";
    }
    return "Unknown error.";
}

FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOC_CALLBACK useralloc,
                                   FMOD_MEMORY_REALLOC_CALLBACK, FMOD_MEMORY_FREE_CALLBACK userfree, FMOD_MEMORY_TYPE) {
    // Fixed pools are not supported, and the callbacks must come both or neither. Two nulls bring
    // the defaults back.
    if (poolmem || poollen != 0) return FMOD_ERR_INVALID_PARAM;
    if ((useralloc == nullptr) != (userfree == nullptr)) return FMOD_ERR_INVALID_PARAM;
    tavik::FutexLock lock(g_fmodMemory.lock);
    // Tested under the lock that SystemCreated takes, so a system cannot be counted between this
    // test and the exchange.
    if (g_fmodMemory.systems > 0) return FMOD_ERR_INITIALIZED;
    g_fmodMemory.alloc = useralloc ? useralloc : &FmodStandInDefaultAlloc;
    g_fmodMemory.free = userfree ? userfree : &FmodStandInDefaultFree;
    return FMOD_OK;
}

void FMOD_StandIn_SetDrivers(const FMOD_STANDIN_DRIVER* drivers, int count) {
    // Null or a negative count restores the single default driver. A count of 0 with a valid
    // pointer is different: it leaves no drivers at all.
    if (!drivers || count < 0) {
        g_fmodDrivers[0] = FMOD_STANDIN_DRIVER{"Stand-in output", {}, 48000};
        g_fmodNumDrivers = 1;
        return;
    }
    if (count > 16) count = 16;
    for (int i = 0; i < count; ++i) {
        g_fmodDrivers[i] = drivers[i];
        // A name that fills its array would have no end, so the last byte is forced to zero.
        g_fmodDrivers[i].name[sizeof(g_fmodDrivers[i].name) - 1] = 0;
    }
    g_fmodNumDrivers = count;
}

void FMOD_StandIn_SetClockStep(unsigned int frames) { g_fmodClockStep = frames; }
void FMOD_StandIn_SetAudioDevice(bool allowed) { g_fmodAudioDevice = allowed; }
void FMOD_StandIn_SetSoftwareChannels(int channels) { g_fmodSoftwareChannels = channels > 0 ? channels : 64; }
void FMOD_StandIn_SetOutputFailure(bool fail) { g_fmodOutputFails = fail; }

namespace fmod_standin {

void* Alloc(unsigned long long size, const char* source) {
    // The callbacks take a 32-bit size. Larger requests are refused rather than cut down to a
    // small block that the caller would overrun.
    if (size == 0 || size > 0xFFFFFFF0ull) return nullptr;
    return g_fmodMemory.alloc(static_cast<unsigned int>(size), FMOD_MEMORY_ALL, source);
}

void Free(void* p, const char* source) {
    if (p) g_fmodMemory.free(p, FMOD_MEMORY_ALL, source);
}

char* CopyText(const char* text, unsigned int n) {
    // The addition is done in 64 bits: for n = 0xFFFFFFFF it gives 4294967296, which Alloc
    // refuses, instead of wrapping to 0.
    char* out = static_cast<char*>(Alloc(static_cast<unsigned long long>(n) + 1, "text"));
    if (!out) return nullptr;
    // With n 0, text may be null and the result is an empty string.
    if (n) memcpy(out, text, n);
    out[n] = 0;
    return out;
}

bool Register(const void* object, Kind kind) {
    if (!object) return false;
    tavik::FutexLock lock(g_fmodLive.lock);
    // Keeps at least half the slots empty, so probes end. At capacity 64 the 32nd key still fits;
    // the next finds used at 32, and 33 * 2 exceeds 64. With 32 live the new size is 256, with 5
    // live it stays 64 and only loses tombstones. A capacity of 0 also lands here.
    if ((g_fmodLive.used + 1) * 2 > g_fmodLive.capacity) {
        // Rehashing drops the tombstones; the live keys then fill at most a quarter.
        unsigned int capacity = 64;
        while ((g_fmodLive.live + 1) * 4 > capacity) capacity *= 2;
        if (!FmodRehash(capacity)) return false;
    }
    unsigned int k = FmodSlotOf(object, g_fmodLive.capacity);
    while (g_fmodLive.slots[k].key && g_fmodLive.slots[k].key != kFmodTombstone) {
        // Registering an address again only changes its kind; the counts stay.
        if (g_fmodLive.slots[k].key == object) {
            g_fmodLive.slots[k].kind = kind;
            return true;
        }
        k = (k + 1) & (g_fmodLive.capacity - 1);
    }
    // A reused tombstone is already in the used count; only a fresh slot adds to it.
    if (!g_fmodLive.slots[k].key) ++g_fmodLive.used;
    g_fmodLive.slots[k] = {object, kind};
    ++g_fmodLive.live;
    return true;
}

void Unregister(const void* object) {
    tavik::FutexLock lock(g_fmodLive.lock);
    if (!object || !g_fmodLive.capacity) return;
    unsigned int k = FmodSlotOf(object, g_fmodLive.capacity);
    while (g_fmodLive.slots[k].key) {
        if (g_fmodLive.slots[k].key == object) {
            // Clearing the key to null instead would cut the run, and IsLive would miss the keys
            // placed after this one.
            g_fmodLive.slots[k].key = kFmodTombstone;
            --g_fmodLive.live;
            break;
        }
        k = (k + 1) & (g_fmodLive.capacity - 1);
    }
    // An empty table is given back, so memory callbacks may change between systems.
    if (g_fmodLive.live == 0) {
        Free(g_fmodLive.slots, "live table");
        g_fmodLive.slots = nullptr;
        g_fmodLive.capacity = g_fmodLive.used = 0;
    }
}

// Compares addresses and does not read the object, so it can be asked about a released pointer. An
// address registered under another kind answers false.
bool IsLive(const void* object, Kind kind) {
    if (!object) return false;
    tavik::FutexLock lock(g_fmodLive.lock);
    // The mask needs a real capacity; before the first Register and after the last Unregister
    // there is no table.
    if (!g_fmodLive.capacity) return false;
    unsigned int k = FmodSlotOf(object, g_fmodLive.capacity);
    while (g_fmodLive.slots[k].key) {
        if (g_fmodLive.slots[k].key == object) return g_fmodLive.slots[k].kind == kind;
        k = (k + 1) & (g_fmodLive.capacity - 1);
    }
    return false;
}

void SystemCreated() {
    tavik::FutexLock lock(g_fmodMemory.lock);
    ++g_fmodMemory.systems;
}
void SystemReleased() {
    tavik::FutexLock lock(g_fmodMemory.lock);
    --g_fmodMemory.systems;
}

int NumDrivers() { return g_fmodNumDrivers; }
// The index is not checked here; callers compare it with NumDrivers first.
const FMOD_STANDIN_DRIVER& Driver(int index) { return g_fmodDrivers[index]; }
unsigned int ClockStep() { return g_fmodClockStep; }
bool AudioDeviceAllowed() { return g_fmodAudioDevice; }
int DefaultSoftwareChannels() { return g_fmodSoftwareChannels; }
bool OutputFails() { return g_fmodOutputFails; }

bool SameGuid(const FMOD_GUID& a, const FMOD_GUID& b) { return memcmp(&a, &b, sizeof(FMOD_GUID)) == 0; }

bool Finite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

namespace {
constexpr float kFmodAxisTolerance = 1e-3f;
float FmodDot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Accepts lengths within 0.001 of 1: 1.0005 passes, 1.002 does not, and neither does a zero
// vector.
bool FmodUnitAxis(const FMOD_VECTOR& v) { return std::fabs(std::sqrt(FmodDot(v, v)) - 1.0f) <= kFmodAxisTolerance; }
}  // namespace

FMOD_RESULT CheckAttributes(const FMOD_3D_ATTRIBUTES& a) {
    // Non-finite values are sorted out first because a NaN dot product would slip past the
    // greater-than test below.
    if (!Finite(a.position) || !Finite(a.velocity) || !Finite(a.forward) || !Finite(a.up))
        return FMOD_ERR_INVALID_VECTOR;
    if (!FmodUnitAxis(a.forward) || !FmodUnitAxis(a.up) || std::fabs(FmodDot(a.forward, a.up)) > kFmodAxisTolerance)
        return FMOD_ERR_INVALID_VECTOR;
    return FMOD_OK;
}

}  // namespace fmod_standin

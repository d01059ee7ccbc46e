// The stand-in's adapters and displays, read from one replaceable machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_gl.h"

namespace d3d11shim {
namespace {

using d3d11shim::ObjectType;

// Journals keep the recent calls, in storage taken once: a game run presents
// for hours at a steady memory use.
constexpr std::size_t kThreadJournal = 1 << 12;
// Present drops the oldest half of a chain's list on reaching this size, so PresentIntervals
// returns at most 4096 values.
constexpr std::size_t kIntervalLimit = 1 << 12;

// One thread's recent calls: a call's name (a literal, never copied) and its
// place among every thread's calls. Its own thread takes the lock on each
// call, a reader now and then: the per-call path waits on no other caller.
struct ThreadJournal {
    struct Entry {
        // Call stores the pointer as it came, so the text has to stay alive for as long as the
        // journal can be read.
        const char* name;
        // Drawn from the one counter in State, so sorting entries of several rings by it restores
        // the sequence across threads.
        std::uint64_t order;
    };
    // Where both locks are held, the state's lock is taken first and this one second, as in
    // Journal and ClearJournal. Call lets go of this one before it asks for the state's, so the
    // two cannot deadlock.
    std::mutex lock;
    // Keeps growing past the ring's size, and call n sits at entries[n % kThreadJournal]. After
    // 5000 calls the ring holds calls 904 to 4999.
    std::uint64_t written = 0;  // since the last clear
    bool taken = false;         // a living thread writes here (under the state's lock)
    Entry entries[kThreadJournal];
};

// What all threads share. The lock guards the plain fields, while the two atomics let a call with
// nothing armed get by without it once its thread has a journal.
struct State {
    std::mutex lock;
    Machine machine = DefaultMachine();
    bool defaultMachine = true;      // no SetMachine yet
    // GetMachine uses these only while the default machine stands. ResetMachine leaves them alone,
    // so they apply again after a reset; an empty list keeps the default display.
    std::vector<Display> screen;     // SetScreenDisplays'
    std::vector<std::pair<std::string, HRESULT>> failures;
    std::vector<std::pair<std::string, std::function<void()>>> actions;
    // failures plus actions: a call looks for its own only while some wait.
    std::atomic<std::size_t> armed{0};
    // ClearJournal does not restart it, since the merge needs only relative order.
    std::atomic<std::uint64_t> order{0};
    // Never freed: a thread's calls outlive it, and a new thread takes over
    // the journal of one that ended.
    std::vector<ThreadJournal*> journals;
};

State& GetState() {
    static State* state = new State;  // outlives objects released at exit
    return *state;
}

// The machine's UTF-8 text as the kit's UTF-16; bad bytes become U+FFFD.
void CopyWide(WCHAR* out, std::size_t capacity, const std::string& text) {
    std::size_t o = 0;
    // Stops while one unit is still free for the terminator, so capacity must be at least 1 and
    // longer text is cut.
    for (std::size_t i = 0; i < text.size() && o + 1 < capacity;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte announces. A stray continuation byte or
        // an impossible lead gives -1, which skips the inner loop and writes one U+FFFD.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // The mask keeps the lead byte's payload bits. For 0xC3 0xA9, 0xC3 & 0x1F is 3, and the
        // loop then makes (3 << 6) | 0x29 = 0xE9.
        char32_t c = extra <= 0 ? (extra == 0 ? b : 0xFFFD) : b & (0x3F >> extra);
        std::size_t n = 1;
        for (int k = 1; k <= extra; ++k, ++n) {
            // Here n counts only the bytes that belonged to the sequence, so decoding resumes at
            // the byte that broke it and does not swallow a good character.
            if (i + n >= text.size() || (static_cast<unsigned char>(text[i + n]) & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + n]) & 0x3F);
        }
        i += n;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // A surrogate pair is written whole or not at all, and the terminator needs a place
            // after it.
            if (o + 2 >= capacity) break;
            // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits give 0xD83D, the
            // lower ten 0xDE00.
            out[o++] = WCHAR(0xD800 + ((c - 0x10000) >> 10));
            out[o++] = WCHAR(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[o++] = WCHAR(c > 0xFFFF ? 0xFFFD : c);
        }
    }
    out[o] = 0;
}

// Cuts text that does not fit and always terminates it. Capacity must be at least 1, because
// capacity - 1 would wrap at zero.
void CopyText(char* out, std::size_t capacity, const std::string& text) {
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// A display's monitor handle: its global index + 1, never null.
HMONITOR MonitorHandle(int globalIndex) { return reinterpret_cast<HMONITOR>(std::uintptr_t(globalIndex) + 1); }

class OutputImpl final : public IDXGIOutput {
public:
    OutputImpl(const Display& d, int global) : IDXGIOutput(ObjectType::Output), display(d), globalIndex(global) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIOutput, nullptr};
        return ids;
    }
    Display display;
    // Counted across all adapters in the order MonitorFromWindow counts, so a window's monitor
    // handle compares equal to the one in this output's description.
    int globalIndex;
};

// The public adapter methods cast themselves to this class to reach the record, so an adapter
// object has to be one of these.
class AdapterImpl final : public IDXGIAdapter3 {
public:
    AdapterImpl(const Adapter& a, int i) : IDXGIAdapter3(ObjectType::Adapter), adapter(a), index(i) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIAdapter, IID_IDXGIAdapter1, nullptr};
        static const REFIID ids14[] = {IID_IUnknown, IID_IDXGIAdapter, IID_IDXGIAdapter1, IID_IDXGIAdapter3, nullptr};
        // QueryInterface walks the chosen list, so without dxgi14 a request for IDXGIAdapter3
        // finds no match in it, although the object does derive from that class.
        return adapter.features.dxgi14 ? ids14 : ids;
    }
    Adapter adapter;  // as it was when enumerated
    int index;        // in the machine
};

class FactoryImpl final : public IDXGIFactory1 {
public:
    explicit FactoryImpl(Machine m) : IDXGIFactory1(ObjectType::Factory), machine(std::move(m)) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIFactory1, nullptr};
        return ids;
    }
    Machine machine;  // as it was when the factory was made
};

}  // namespace

Machine DefaultMachine() {
    Machine m;
    Adapter a{"Stand-in GPU", 0x1414, 0x008c, {1, 0}, 2048ull << 20, D3D_FEATURE_LEVEL_11_1, {}};
    a.displays.push_back({"\\\\.\\DISPLAY1", "Stand-in display", {0, 0, 1920, 1080}, true});
    m.adapters.push_back(a);
    return m;
}

// From here on GetMachine returns this record as given, without the screen's displays or the
// driver's name. Factories and adapters that already exist keep their own copies.
void SetMachine(const Machine& machine) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.machine = machine;
    s.defaultMachine = false;
}

void ResetMachine() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.machine = DefaultMachine();
    s.defaultMachine = true;
}

void SetScreenDisplays(const std::vector<Display>& displays) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.screen = displays;
}

// Builds a fresh copy on each call. A machine that was set is returned as it is; the default one
// first takes the screen's displays and then, with the GL back end, the renderer's name and
// software flag.
Machine GetMachine() {
    State& s = GetState();
    Machine m;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        m = s.machine;
        if (!s.defaultMachine) return m;
        if (!s.screen.empty() && !m.adapters.empty()) {
            m.adapters[0].displays = s.screen;
            // The replaced list may be shorter or ordered differently, so the window is placed on
            // its first display.
            m.windowDisplay = 0;
        }
    }
    // Outside the lock: the driver starts on the first call.
    std::string renderer;
    bool software = false;
    // The back end is tested before GlRenderer, so that any other back end never asks the GL
    // driver.
    if (!m.adapters.empty() && GetBackEnd() == BackEnd::GL && detail::GlRenderer(&renderer, &software)) {
        m.adapters[0].description = renderer;
        m.adapters[0].software = software;
    }
    return m;
}

// Each entry serves one call and is then gone; several for the same name are used in the order
// they were added. Callers here stop on any nonzero result, so S_FALSE ends the call too, while
// S_OK uses up the entry and lets the call go on.
void FailNext(const char* call, HRESULT hr) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.failures.emplace_back(call, hr);
    ++s.armed;
}

// The action runs on the thread that makes the call, before the call is journalled and before its
// failure is looked up, so an action may itself use FailNext on that same call.
void BeforeNext(const char* call, std::function<void()> action) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.actions.emplace_back(call, std::move(action));
    ++s.armed;
}

// Copies what each ring still holds, merges by order and returns the names, oldest first. Calls
// made meanwhile on other threads may or may not be included.
std::vector<std::string> Journal() {
    State& s = GetState();
    std::vector<ThreadJournal::Entry> all;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        for (ThreadJournal* j : s.journals) {
            std::lock_guard<std::mutex> hold(j->lock);
            const std::uint64_t kept = std::min<std::uint64_t>(j->written, kThreadJournal);
            for (std::uint64_t n = j->written - kept; n < j->written; ++n) all.push_back(j->entries[n % kThreadJournal]);
        }
    }
    // Each ring is in order by itself, but the rings were read one after another, so the threads'
    // calls interleave only after this sort.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    // The most recent calls of all threads are each in their own thread's ring.
    const std::size_t first = all.size() > kThreadJournal ? all.size() - kThreadJournal : 0;
    std::vector<std::string> names;
    names.reserve(all.size() - first);
    for (std::size_t i = first; i < all.size(); ++i) names.emplace_back(all[i].name);
    return names;
}

// Also drops the failures and actions still waiting, so nothing armed earlier reaches a later
// call.
void ClearJournal() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    for (ThreadJournal* j : s.journals) {
        std::lock_guard<std::mutex> hold(j->lock);
        // Resetting the count is enough: old entries fall outside the range Journal reads and are
        // overwritten in turn.
        j->written = 0;
    }
    s.failures.clear();
    s.actions.clear();
    s.armed = 0;
}

namespace {
// The calling thread's journal, taken on its first call and handed back
// when it ends.
struct JournalSlot {
    ThreadJournal* journal = nullptr;
    ~JournalSlot() {
        if (!journal) return;
        State& s = GetState();
        std::lock_guard<std::mutex> lock(s.lock);
        // Only the claim is given up. The ended thread's calls stay readable until the next owner
        // of the ring writes over them.
        journal->taken = false;
    }
};
thread_local JournalSlot t_journal;

ThreadJournal& ThisThreadJournal(State& s) {
    // The pointer belongs to this thread alone, so every call after the first gets by without the
    // state's lock.
    if (t_journal.journal) return *t_journal.journal;
    std::lock_guard<std::mutex> lock(s.lock);
    // Reusing a free ring before making one keeps the number of rings at the most threads that
    // ever held one at once, not at the number of threads ever started.
    for (ThreadJournal* j : s.journals) {
        if (!j->taken) {
            j->taken = true;
            return *(t_journal.journal = j);
        }
    }
    auto* j = new ThreadJournal;
    j->taken = true;
    s.journals.push_back(j);
    return *(t_journal.journal = j);
}
}  // namespace

namespace detail {
// The entry step of the journalled methods: runs a waiting action, records the name, then returns
// a waiting failure or S_OK. Since recording comes before the failure, a call made to fail still
// shows in the journal.
HRESULT Call(const char* name) {
    State& s = GetState();
    if (s.armed != 0) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            for (auto it = s.actions.begin(); it != s.actions.end(); ++it) {
                if (it->first == name) {
                    action = std::move(it->second);
                    // Removed before it runs, so an action that makes the same call does not start
                    // itself again.
                    s.actions.erase(it);
                    --s.armed;
                    break;
                }
            }
        }
        if (action) action();  // may replace the machine: outside the lock
    }
    {
        ThreadJournal& j = ThisThreadJournal(s);
        // The order number is drawn under this lock, together with the slot it goes into, so
        // Journal never sees a half-written entry.
        std::lock_guard<std::mutex> hold(j.lock);
        j.entries[j.written % kThreadJournal] = {name, s.order++};
        ++j.written;
    }
    // Read again rather than remembered, because the action above may have armed a failure.
    if (s.armed == 0) return S_OK;
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
        if (it->first == name) {
            const HRESULT hr = it->second;
            s.failures.erase(it);
            --s.armed;
            return hr;
        }
    }
    return S_OK;
}

}  // namespace detail

}  // namespace d3d11shim

using d3d11shim::detail::Call;

const char IID_IUnknown[] = "IUnknown";
const char IID_IDXGIFactory1[] = "IDXGIFactory1";
const char IID_IDXGIAdapter[] = "IDXGIAdapter";
const char IID_IDXGIAdapter1[] = "IDXGIAdapter1";
const char IID_IDXGIOutput[] = "IDXGIOutput";
const char IID_IDXGIAdapter3[] = "IDXGIAdapter3";
const char IID_IDXGIDevice[] = "IDXGIDevice";

const REFIID* IUnknown::Interfaces() const {
    static const REFIID ids[] = {IID_IUnknown, nullptr};
    return ids;
}

// Each listed id gets the same pointer, so all interfaces in an object's list must share one
// address. Ids are text and are compared by content. On failure the caller's pointer is left null.
HRESULT IUnknown::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const REFIID* id = Interfaces(); *id; ++id) {
        if (std::strcmp(*id, iid ? iid : "") == 0) {
            AddRef();
            *object = this;
            return S_OK;
        }
    }
    // The result goes out without AddRef, so an override of TearOff must return an object that
    // already carries the caller's reference.
    if (IUnknown* other = TearOff(iid ? iid : "")) {
        *object = other;
        return S_OK;
    }
    return E_NOINTERFACE;
}

IUnknown* IUnknown::TearOff(REFIID) { return nullptr; }

HRESULT CreateDXGIFactory1(REFIID iid, void** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (HRESULT hr = Call("CreateDXGIFactory1")) return hr;
    auto* f = new (std::nothrow) d3d11shim::FactoryImpl(d3d11shim::GetMachine());
    if (!f) return E_OUTOFMEMORY;
    const HRESULT hr = f->QueryInterface(iid, factory);
    // Drops the creating reference. After a successful query the caller's reference remains; after
    // a failed one this frees the factory.
    f->Release();
    return hr;
}

// The out pointer is cleared before Call, so a forced failure leaves null too. The caller owns the
// adapter it receives.
HRESULT IDXGIFactory1::EnumAdapters1(UINT adapter, IDXGIAdapter1** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (HRESULT hr = Call("EnumAdapters1")) return hr;
    // Reads the factory's own copy, so indices stay steady through an enumeration even if the
    // machine is replaced; a new factory is needed to see the new adapters.
    const auto& m = static_cast<d3d11shim::FactoryImpl*>(this)->machine;
    if (adapter >= m.adapters.size()) return DXGI_ERROR_NOT_FOUND;
    *out = new (std::nothrow) d3d11shim::AdapterImpl(m.adapters[adapter], int(adapter));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT IDXGIAdapter3::QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                            DXGI_QUERY_VIDEO_MEMORY_INFO* info) {
    // Bad arguments return before Call and so leave no journal entry.
    if (!info || nodeIndex != 0 || group > DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL) return E_INVALIDARG;
    if (HRESULT hr = Call("QueryVideoMemoryInfo")) return hr;
    const auto& a = static_cast<const d3d11shim::AdapterImpl*>(this)->adapter;
    *info = {};
    if (group == DXGI_MEMORY_SEGMENT_GROUP_LOCAL) {
        // Dividing first keeps the product within range. With 2048 MiB the budget is 1792 MiB and
        // 1024 MiB can be reserved; the non-local group succeeds with zeros.
        info->Budget = a.videoMemory / 8 * 7;
        info->AvailableForReservation = a.videoMemory / 2;
    }
    return S_OK;
}

namespace d3d11shim::detail {

// The dynamic_cast turns away null and any object that is not one of these adapters. Either out
// pointer may be null if the caller does not need that part.
bool AdapterRecord(const IUnknown* adapter, Adapter* record, int* index) {
    const auto* impl = dynamic_cast<const AdapterImpl*>(adapter);
    if (!impl) return false;
    if (record) *record = impl->adapter;
    if (index) *index = impl->index;
    return true;
}

// Makes an adapter from the current machine without a journal entry. Returns null for an index out
// of range or when memory runs out; otherwise the caller owns the reference.
IDXGIAdapter1* NewAdapter(int index) {
    const Machine m = GetMachine();
    if (index < 0 || std::size_t(index) >= m.adapters.size()) return nullptr;
    return new (std::nothrow) AdapterImpl(m.adapters[std::size_t(index)], index);
}

}  // namespace d3d11shim::detail

HRESULT IDXGIAdapter1::GetDesc1(DXGI_ADAPTER_DESC1* desc) const {
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = Call("GetDesc1")) return hr;
    const auto& a = static_cast<const d3d11shim::AdapterImpl*>(this)->adapter;
    *desc = {};
    d3d11shim::CopyWide(desc->Description, 128, a.description);
    desc->VendorId = a.vendorId;
    desc->DeviceId = a.deviceId;
    desc->SubSysId = a.subSysId;
    desc->Revision = a.revision;
    desc->DedicatedVideoMemory = a.videoMemory;
    desc->DedicatedSystemMemory = a.systemMemory;
    desc->SharedSystemMemory = a.sharedMemory;
    desc->AdapterLuid = a.luid;
    desc->Flags = a.software ? DXGI_ADAPTER_FLAG_SOFTWARE : 0u;
    return S_OK;
}

// Unlike EnumAdapters1, this looks at the machine as it is now, so an existing adapter sees
// displays added or removed since. The adapter is found again by its LUID; if that is gone, the
// answer is DXGI_ERROR_NOT_FOUND.
HRESULT IDXGIAdapter::EnumOutputs(UINT output, IDXGIOutput** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (HRESULT hr = Call("EnumOutputs")) return hr;
    const LUID luid = static_cast<d3d11shim::AdapterImpl*>(this)->adapter.luid;
    // The current machine's displays of this adapter.
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    int first = 0;
    for (const auto& a : m.adapters) {
        if (a.luid.LowPart == luid.LowPart && a.luid.HighPart == luid.HighPart) {
            if (output >= a.displays.size()) break;
            *out = new (std::nothrow) d3d11shim::OutputImpl(a.displays[output], first + int(output));
            return *out ? S_OK : E_OUTOFMEMORY;
        }
        // Sums the displays of the adapters passed over. With two displays on the first adapter,
        // output 0 of the second gets global index 2 and monitor handle 3.
        first += int(a.displays.size());
    }
    return DXGI_ERROR_NOT_FOUND;
}

HRESULT IDXGIOutput::GetDesc(DXGI_OUTPUT_DESC* desc) const {
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = Call("GetDesc")) return hr;
    const auto* self = static_cast<const d3d11shim::OutputImpl*>(this);
    *desc = {};
    d3d11shim::CopyWide(desc->DeviceName, 32, self->display.name);
    desc->DesktopCoordinates = self->display.desktop;
    desc->AttachedToDesktop = self->display.attached ? 1 : 0;
    desc->Monitor = d3d11shim::MonitorHandle(self->globalIndex);
    return S_OK;
}

// The window itself is not looked at: the machine's windowDisplay says where it is. An index
// outside the displays means it is on none, and then the flags decide.
HMONITOR MonitorFromWindow(void*, UINT flags) {
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    int total = 0, primary = -1;
    for (const auto& a : m.adapters) {
        for (const auto& d : a.displays) {
            if (d.primary && primary < 0) primary = total;
            ++total;
        }
    }
    if (m.windowDisplay >= 0 && m.windowDisplay < total) return d3d11shim::MonitorHandle(m.windowDisplay);
    if (flags == MONITOR_DEFAULTTONULL || total == 0) return nullptr;
    // Every flag other than MONITOR_DEFAULTTONULL falls back to the first primary display, or to
    // display 0 when none is marked primary.
    return d3d11shim::MonitorHandle(primary >= 0 ? primary : 0);
}

// Serves two questions, as the Windows call does. A null device lists the displays by global
// index; a display's name with index 0 describes its monitor. Returning 0 ends the caller's loop.
BOOL EnumDisplayDevicesA(const char* device, UINT index, DISPLAY_DEVICEA* out, UINT) {
    if (!out) return 0;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    // These point into the local copy of the machine, which has to outlive them.
    std::vector<const d3d11shim::Display*> all;
    for (const auto& a : m.adapters)
        for (const auto& d : a.displays) all.push_back(&d);
    const d3d11shim::Display* found = nullptr;
    if (!device) {
        if (index < all.size()) found = all[index];
    } else if (index == 0) {  // one monitor per display device
        for (const auto* d : all)
            if (d->name == device) found = d;
    }
    if (!found) return 0;
    // Saved because clearing the structure would also wipe the size the caller filled in.
    const UINT cb = out->cb;
    *out = {};
    out->cb = cb;
    d3d11shim::CopyText(out->DeviceName, sizeof(out->DeviceName), device ? found->name + "\\Monitor0" : found->name);
    d3d11shim::CopyText(out->DeviceString, sizeof(out->DeviceString), device ? found->monitor : "Stand-in adapter");
    out->StateFlags =
        DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (found->primary && !device ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    return 1;
}

// Returns literals, so the caller frees nothing; a code without a case gets one shared text.
const char* HResultText(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case E_OUTOFMEMORY:
            return "E_OUTOFMEMORY";
        case E_INVALIDARG:
            return "E_INVALIDARG";
        case E_NOINTERFACE:
            return "E_NOINTERFACE";
        case E_POINTER:
            return "E_POINTER";
        case E_FAIL:
            return "E_FAIL";
        case DXGI_ERROR_INVALID_CALL:
            return "DXGI_ERROR_INVALID_CALL";
        case DXGI_ERROR_UNSUPPORTED:
            return "DXGI_ERROR_UNSUPPORTED";
        case DXGI_ERROR_NOT_FOUND:
            return "DXGI_ERROR_NOT_FOUND";
        case DXGI_ERROR_DEVICE_REMOVED:
            return "DXGI_ERROR_DEVICE_REMOVED";
        case DXGI_ERROR_DEVICE_HUNG:
            return "DXGI_ERROR_DEVICE_HUNG";
        case DXGI_ERROR_DEVICE_RESET:
            return "DXGI_ERROR_DEVICE_RESET";
        case DXGI_ERROR_DRIVER_INTERNAL_ERROR:
            return "DXGI_ERROR_DRIVER_INTERNAL_ERROR";
        case DXGI_ERROR_WAS_STILL_DRAWING:
            return "DXGI_ERROR_WAS_STILL_DRAWING";
        default:
            return "unknown HRESULT";
    }
}

// ---------------------------------------------------------------------------
// The swap chain.

namespace d3d11shim {
namespace {

class SwapChainImpl final : public IDXGISwapChain {
public:
    SwapChainImpl() : IDXGISwapChain(ObjectType::SwapChain) {}
    // Releases the device without a null check, so NewSwapChain has to set it before anything can
    // release the chain.
    ~SwapChainImpl() override {
        if (buffer) buffer->Release();
        device->Release();
    }
    DXGI_SWAP_CHAIN_DESC desc{};
    ID3D11Device* device = nullptr;
    ID3D11Texture2D* buffer = nullptr;
    std::atomic<UINT> presents{0};
    std::atomic<bool> fullscreen{false};
    std::mutex lock;  // guards intervals
    std::vector<UINT> intervals;
    // The display's vertical blanks fall on this grid.
    std::chrono::steady_clock::time_point firstBlank = std::chrono::steady_clock::now();
};

// The stand-in's display refreshes at 60 Hz. A present with a sync interval
// of n returns at the n-th vertical blank from now, as the kit's does, so a
// game with vsync on draws no more frames than the display shows.
constexpr std::chrono::nanoseconds kRefreshPeriod{1'000'000'000 / 60};
// Rounds the elapsed time down to whole periods and sleeps to a point on the grid, so time spent
// drawing counts towards the wait. At 40 ms with an interval of 1, 40 / 16.67 gives 2, and the
// wait ends at blank 3, about 50 ms.
void WaitForBlanks(const SwapChainImpl& self, UINT syncInterval) {
    const auto since = std::chrono::steady_clock::now() - self.firstBlank;
    std::this_thread::sleep_until(self.firstBlank + (since / kRefreshPeriod + syncInterval) * kRefreshPeriod);
}

}  // namespace

namespace detail {
HRESULT NewSwapChain(const DXGI_SWAP_CHAIN_DESC& desc, ID3D11Device* device, IDXGISwapChain** swapChain) {
    auto* sc = new (std::nothrow) SwapChainImpl();
    if (!sc) return E_OUTOFMEMORY;
    sc->desc = desc;
    sc->intervals.reserve(kIntervalLimit);
    sc->fullscreen = !desc.Windowed;
    // The chain holds its own reference to the device. Both steps come before the buffer is made,
    // because the failure path below runs the destructor, which gives that reference back.
    sc->device = device;
    device->AddRef();
    const HRESULT hr = NewSwapChainBuffer(sc->desc, &sc->buffer);
    if (FAILED(hr)) {
        sc->Release();
        return hr;
    }
    *swapChain = sc;
    return S_OK;
}
}  // namespace detail

UINT PresentCount(const IDXGISwapChain* swapChain) {
    return swapChain ? static_cast<const SwapChainImpl*>(swapChain)->presents.load() : 0;
}

// Returns a copy taken under the lock, oldest first, so it stays valid while another thread
// presents. Null gives an empty list.
std::vector<UINT> PresentIntervals(const IDXGISwapChain* swapChain) {
    if (!swapChain) return {};
    auto* self = const_cast<SwapChainImpl*>(static_cast<const SwapChainImpl*>(swapChain));
    std::lock_guard<std::mutex> lock(self->lock);
    return self->intervals;
}

// Clears the flag without a journal entry, as when the display is taken away from outside;
// GetFullscreenState then reports windowed.
void LoseFullscreen(IDXGISwapChain* swapChain) {
    if (swapChain) static_cast<SwapChainImpl*>(swapChain)->fullscreen = false;
}

}  // namespace d3d11shim

using d3d11shim::SwapChainImpl;

// Checks first, then records, runs the queued commands, shows the buffer and waits last. A present
// that is refused is in the journal but not in the count or the intervals.
HRESULT IDXGISwapChain::Present(UINT syncInterval, UINT) {
    auto* self = static_cast<SwapChainImpl*>(this);
    if (HRESULT hr = Call("Present")) return hr;
    if (syncInterval > 4) return DXGI_ERROR_INVALID_CALL;
    // A reset is passed on as such, while any other reason, a hang for example, is reported as
    // DXGI_ERROR_DEVICE_REMOVED.
    const HRESULT removed = self->device->GetDeviceRemovedReason();
    if (removed != S_OK)
        return removed == DXGI_ERROR_DEVICE_RESET ? DXGI_ERROR_DEVICE_RESET : DXGI_ERROR_DEVICE_REMOVED;
    {
        std::lock_guard<std::mutex> lock(self->lock);
        // Dropping 2048 at once means the remaining values are moved once in 2048 presents, not on
        // each one.
        if (self->intervals.size() >= d3d11shim::kIntervalLimit)
            self->intervals.erase(self->intervals.begin(), self->intervals.begin() + d3d11shim::kIntervalLimit / 2);
        self->intervals.push_back(syncInterval);
    }
    ++self->presents;
    // The frame's commands run, as one job, before it shows.
    d3d11shim::detail::DrainAll();
    d3d11shim::detail::CountFlush(self->device);
    if (d3d11shim::detail::GlDevice* gl = d3d11shim::detail::GlOf(self->device)) d3d11shim::detail::GlPresented(*gl);
    d3d11shim::detail::ShowFrame(self->buffer, self->desc.OutputWindow,
                                 d3d11shim::DeviceBackEnd(self->device) == d3d11shim::BackEnd::GL);
    // The lock was let go long before this, so PresentIntervals does not have to sit out the
    // sleep.
    if (syncInterval > 0) d3d11shim::WaitForBlanks(*self, syncInterval);
    return S_OK;
}

HRESULT IDXGISwapChain::ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT) {
    auto* self = static_cast<SwapChainImpl*>(this);
    if (HRESULT hr = Call("ResizeBuffers")) return hr;
    if (self->device->GetDeviceRemovedReason() != S_OK) return DXGI_ERROR_DEVICE_REMOVED;
    // Changes go into a copy, so a refused or failed resize leaves the chain's description as it
    // was.
    DXGI_SWAP_CHAIN_DESC d = self->desc;
    // Zero and DXGI_FORMAT_UNKNOWN mean keep: (0, 1280, 720, DXGI_FORMAT_UNKNOWN) changes only the
    // size.
    if (bufferCount) d.BufferCount = bufferCount;
    if (width) d.BufferDesc.Width = width;
    if (height) d.BufferDesc.Height = height;
    if (format != DXGI_FORMAT_UNKNOWN) d.BufferDesc.Format = format;
    if (d.BufferCount > DXGI_MAX_SWAP_CHAIN_BUFFERS || (d3d11shim::detail::IsFlip(d.SwapEffect) && d.BufferCount < 2) ||
        !d3d11shim::detail::IsSwapChainFormat(d.BufferDesc.Format))
        return E_INVALIDARG;
    // The kit refuses while the application still references a buffer:
    // through a view, a binding or the buffer itself (batched commands
    // hold theirs until they run).
    d3d11shim::detail::DrainAll();
    // One reference is the chain's own; anything above that belongs to someone else.
    if (self->buffer->m_refs.load() > 1) return DXGI_ERROR_INVALID_CALL;
    ID3D11Texture2D* fresh = nullptr;
    // The new buffer is made before the old one is released, so a failure here leaves the chain
    // usable with its old buffer.
    const HRESULT hr = d3d11shim::detail::NewSwapChainBuffer(d, &fresh);
    if (FAILED(hr)) return hr;
    self->buffer->Release();
    self->buffer = fresh;
    self->desc = d;
    return S_OK;
}

// There is one texture behind the chain, so each accepted index returns the same one. Indices
// above 0 are accepted only for the sequential effect and below BufferCount.
HRESULT IDXGISwapChain::GetBuffer(UINT buffer, const void* riid, void** surface) {
    auto* self = static_cast<SwapChainImpl*>(this);
    if (!surface) return E_INVALIDARG;
    *surface = nullptr;
    if (buffer != 0 && !(self->desc.SwapEffect == DXGI_SWAP_EFFECT_SEQUENTIAL && buffer < self->desc.BufferCount))
        return DXGI_ERROR_INVALID_CALL;
    if (!riid || std::strcmp(static_cast<const char*>(riid), IID_ID3D11Texture2D) != 0) return E_NOINTERFACE;
    // The caller must release this reference, or ResizeBuffers will refuse.
    self->buffer->AddRef();
    *surface = self->buffer;
    return S_OK;
}

HRESULT IDXGISwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc) const {
    if (!desc) return E_INVALIDARG;
    *desc = static_cast<const SwapChainImpl*>(this)->desc;
    return S_OK;
}

// Either pointer may be null. The target is reported as null even in fullscreen, since the chain
// does not keep the output given to SetFullscreenState.
HRESULT IDXGISwapChain::GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) {
    if (target) *target = nullptr;
    if (fullscreen) *fullscreen = static_cast<SwapChainImpl*>(this)->fullscreen;
    return S_OK;
}

HRESULT IDXGISwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput*) {
    if (HRESULT hr = Call("SetFullscreenState")) return hr;
    static_cast<SwapChainImpl*>(this)->fullscreen = fullscreen != 0;
    return S_OK;
}

// The reference comes from the device's own QueryInterface, so the caller has to release it.
HRESULT IDXGISwapChain::GetDevice(REFIID iid, void** device) {
    if (!device) return E_INVALIDARG;
    *device = nullptr;
    return static_cast<SwapChainImpl*>(this)->device->QueryInterface(iid, device);
}

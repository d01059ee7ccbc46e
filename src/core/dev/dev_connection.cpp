/*
 * Keeps one console command queue for all holders, and takes refresh requests from devtool
 * websockets. The queue is created by the first InitDevConnection and destroyed by the last
 * ReleaseDevConnection, with s_holders as both count and lock. A request arrives as a whole
 * message in DevtoolMessage; RefreshFiles checks it, stores the list of names and raises
 * m_interrupt. The workers then each call PerformFrameDebugOperation, where worker 0 waits for the
 * others, frees the list and lowers m_interrupt for the next request.
 */
#include "tavik/core/dev/dev_connection.h"

#include <rapidjson/document.h>

#include <cstring>
#include <new>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/fifo_mpmc.h"

namespace tavik {

// Null while nobody holds the connection, so a reader has to test it.
constinit std::atomic<ConsoleCommandQueue*> g_consoleCommands{nullptr};

namespace {

// 0: none, -1: being created or destroyed, n > 0: n holders.
constinit Atomic s_holders{0};

constexpr u32 kConnectionMemory = 32 * 1024;

// The queue's own static scope.
struct ConnectionMemory {
    alignas(16) u8 memory[kConnectionMemory];
    // The order of the members matters: the allocator needs the memory and the scope needs the
    // allocator. Destruction runs the other way, so the scope ends while its memory is still
    // there.
    StackAlloc alloc{memory, kConnectionMemory};
    Scope scope{alloc, "DevConnection"};
};
// Raw bytes, so nothing is constructed at program start or destroyed at exit; the holder count
// alone decides when the object lives.
alignas(ConnectionMemory) u8 s_connectionStorage[sizeof(ConnectionMemory)];
ConnectionMemory* s_connection = nullptr;

// Runs only while s_holders is -1, which keeps other holders out. The queue pointer is published
// last, when the queue is complete.
void CreateConnection() {
    s_connection = new (s_connectionStorage) ConnectionMemory();
    tqAssertMsg(g_consoleCommands.load() == nullptr, "g_consoleCommands == 0");
    g_consoleCommands = s_connection->scope.New<ConsoleCommandQueue>(s_connection->scope, kConsoleCommandCapacity);
}

void DestroyConnection() {
    tqAssertMsg(g_consoleCommands.load() != nullptr, "g_consoleCommands != 0");
    // Cleared before the memory goes, so a later load finds null and not a dead queue.
    g_consoleCommands = nullptr;
    s_connection->~ConnectionMemory();
    s_connection = nullptr;
}

}  // namespace

// Takes one hold, creating the queue if there is none. With two threads at 0, one swaps in -1,
// creates and stores 1; the other waits out the -1 and then swaps 1 for 2. On return the queue
// exists.
void InitDevConnection() {
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const int holders = s_holders;
        // SetIfEqual takes the new value first and the expected one second. A lost race fails the
        // swap, and the loop reads the count again.
        if (holders == 0 && s_holders.SetIfEqual(-1, 0)) {
            CreateConnection();
            // Stored only after the creation, since a count of 1 lets others join at once.
            s_holders = 1;
            return;
        }
        if (holders >= 1 && s_holders.SetIfEqual(holders + 1, holders)) return;
        wait.Wait(150);
    }
}

// Gives back one hold. The last holder goes from 1 to -1, not straight to 0, so that an
// InitDevConnection running at the same time waits until the old queue is gone before it builds in
// the same storage.
void ReleaseDevConnection() {
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const int holders = s_holders;
        // Releasing more than was taken: leave the count alone.
        if (holders == 0 && !tqVerifyMsg(false, "count > 0")) return;
        if (holders > 1 && s_holders.SetIfEqual(holders - 1, holders)) return;
        if (holders == 1 && s_holders.SetIfEqual(-1, 1)) {
            DestroyConnection();
            s_holders = 0;
            return;
        }
        // Another holder is creating or destroying the queue.
        wait.Wait(150);
    }
}

// False when there is no queue or nothing in it. The pointer is loaded once, so the test and the
// call see the same queue.
bool PopConsoleCommand(rde::basic_string<char>& command) {
    ConsoleCommandQueue* queue = g_consoleCommands;
    return queue && queue->TryPop(command);
}

namespace {

constexpr const char* kChannel = "DevConnection";

// Deeper than a refresh request needs.
constexpr u32 kMaxNesting = 32;

// A devtool connection's record: the host's callbacks, then its owner.
struct DevtoolRecord {
    // Must stay the first member: the host hands back a pointer to it, which DevtoolMessage casts
    // to the whole record and DevtoolClosed frees as the start of the block.
    WebsocketUserFunctions functions;
    DevConnectionImpl* owner;
};

void DevtoolConnected(WebbyConnection* connection, WebsocketUserFunctions*, WebsocketHost*) {
    // "ok" and its zero as one text message: a non-final text frame, then an
    // empty final continuation.
    static constexpr char kGreeting[3] = {'o', 'k', 0};
    if (!WriteWebsocketMessage(connection, WEBBY_WS_OP_TEXT_FRAME, kGreeting, sizeof(kGreeting)))
        WebbyCloseLater(connection);
}

// Ends what DevtoolConnect began: the message buffer, if a frame ever made one, then the record
// itself.
void DevtoolClosed(WebbyConnection*, WebsocketUserFunctions* record, WebsocketHost*) {
    if (!record) return;
    if (record->buffer) AlignedFree(record->buffer);
    AlignedFree(record);
}

// The result goes back through AssembleMessageFrame, where 0 means success and 1 a refused
// message.
int DevtoolMessage(const char* text, u32 length, bool isText, WebsocketUserFunctions* record, WebsocketHost*) {
    DevConnectionImpl* owner = reinterpret_cast<DevtoolRecord*>(record)->owner;
    return owner->RefreshFiles(text, length, isText) ? 0 : 1;
}

WebsocketUserFunctions* DevtoolConnect(WebbyConnection*, WebsocketHost*, void* userData, const WebsocketHandlerType*) {
    // The block comes uncleared, so it is assigned empty first; AssembleMessageFrame relies on
    // starting with no buffer and length 0.
    auto* record = static_cast<DevtoolRecord*>(
        AlignedMalloc(sizeof(DevtoolRecord), alignof(DevtoolRecord), memory_tags::kGlobalHeap));
    *record = {};
    record->functions.connected = &DevtoolConnected;
    record->functions.frame = &AssembleMessageFrame;
    record->functions.closed = &DevtoolClosed;
    record->functions.message = &DevtoolMessage;
    record->owner = static_cast<DevConnectionImpl*>(userData);
    return &record->functions;
}

}  // namespace

// The handler carries this, and each record copies it as owner, so the object must stay at its
// address as long as the handler or a connection uses it.
DevConnectionImpl::DevConnectionImpl() : m_handler{&DevtoolConnect, kHandlerName, this} { InitDevConnection(); }

DevConnectionImpl::~DevConnectionImpl() {
    DropRefreshFiles();
    ReleaseDevConnection();
}

// Frees the block without running destructors, so AssetName must remain a type that needs none.
void DevConnectionImpl::DropRefreshFiles() {
    if (m_refreshFiles) AlignedFree(m_refreshFiles);
    m_refreshFiles = nullptr;
    m_refreshFileCount = 0;
}

// Checks the whole message and builds the new list on the side. A refusal at any point returns
// false with the stored list and m_interrupt as they were.
bool DevConnectionImpl::RefreshFiles(const char* text, u32 length, bool isText) {
    if (!isText || !text) {
        tqLogWarn(kChannel, "Refused a devtool message: not text");
        return false;
    }
    // The workers may be reading the pending one's list.
    if (int(m_interrupt) != 0) {
        tqLogWarn(kChannel, "Refused a devtool message: a refresh is still pending");
        return false;
    }
    if (length > kMaxRefreshText) {
        tqLogWarn(kChannel, "Refused a devtool message: longer than %u bytes", kMaxRefreshText);
        return false;
    }
    // A zero inside would end the text early.
    if (memchr(text, 0, length)) {
        tqLogWarn(kChannel, "Refused a devtool message: a zero byte");
        return false;
    }
    // A request's values fit in a small pool on the stack; larger ones go on
    // to the heap.
    alignas(8) char valueMemory[4096];
    // Declared before the document, which uses it until its own end.
    rapidjson::MemoryPoolAllocator<> values(valueMemory, sizeof(valueMemory));
    rapidjson::Document doc(&values);
    if (const JsonParseResult parsed = ParseJson(doc, text, length, {kMaxWebsocketMessage, kMaxNesting}); !parsed) {
        tqLogWarn(kChannel, "Refused a devtool message: %s (byte %llu)", parsed.error,
                  static_cast<unsigned long long>(parsed.offset));
        return false;
    }
    if (!doc.IsObject()) {
        tqLogWarn(kChannel, "Refused a devtool message: not a JSON object");
        return false;
    }
    const auto type = doc.FindMember("type");
    static constexpr char kRefresh[] = "refresh";
    // The length is compared first, so a longer string with a zero after "refresh" does not pass.
    // The memcmp then covers 8 bytes, the 7 letters and the zero that RapidJSON keeps after a
    // string.
    if (type == doc.MemberEnd() || !type->value.IsString() || type->value.GetStringLength() != sizeof(kRefresh) - 1 ||
        memcmp(type->value.GetString(), kRefresh, sizeof(kRefresh)) != 0) {
        tqLogWarn(kChannel, "Refused a devtool message: \"type\" is not \"refresh\"");
        return false;
    }
    const auto files = doc.FindMember("files");
    if (files == doc.MemberEnd() || !files->value.IsArray()) {
        tqLogWarn(kChannel, "Refused a devtool message: no \"files\" array");
        return false;
    }
    // An empty array is accepted: the list is null with count 0, and the interrupt is raised all
    // the same.
    const u32 count = files->value.Size();
    if (count > kMaxRefreshFiles) {
        tqLogWarn(kChannel, "Refused a devtool message: more than %u files", kMaxRefreshFiles);
        return false;
    }
    auto* names =
        count ? static_cast<AssetName*>(AlignedMalloc(u64(count) * sizeof(AssetName), 8, memory_tags::kEngineCore))
              : nullptr;
    for (u32 i = 0; i < count; ++i) {
        const rapidjson::Value& entry = files->value[i];
        const rapidjson::Value* name = nullptr;
        const rapidjson::Value* hash = nullptr;
        // An entry that is no object leaves both pointers null and is refused below like one with
        // missing members.
        if (entry.IsObject()) {
            const auto n = entry.FindMember("name");
            const auto h = entry.FindMember("hash");
            if (n != entry.MemberEnd()) name = &n->value;
            if (h != entry.MemberEnd()) hash = &h->value;
        }
        const char* refused = nullptr;
        // The type tests come first because GetString and GetUint in the next branch may only be
        // called on values of their type.
        if (!name || !hash || !hash->IsUint() || !name->IsString())
            refused = "needs a \"name\" and a 32-bit \"hash\"";
        // A name with its own zero inside is hashed up to that zero, as it is kept.
        else if (Fnv32a(name->GetString()) != hash->GetUint())
            refused = "has a \"hash\" that is not its name's";
        if (refused) {
            tqLogWarn(kChannel, "Refused a devtool message: file %u %s", i, refused);
            if (names) AlignedFree(names);
            return false;
        }
        // Built in place, as the block is raw memory. The document's strings end with this
        // function, so the entry gets the pointer from InternName instead.
        new (&names[i]) AssetName(hash->GetUint(), InternName(name->GetString()));
    }
    DropRefreshFiles();
    // List and count are set before the interrupt is raised, since workers may read them from then
    // on.
    m_refreshFiles = names;
    m_refreshFileCount = count;
    // Only this thread raises it, and it was idle above.
    m_interrupt = 1;
    return true;
}

// Each worker calls this once per request, after its last use of the list. The count starts at 1,
// so a pool of 4 brings it to 5, the poolSize + 1 that worker 0 waits for. The other workers
// return as soon as they have counted.
void DevConnectionImpl::PerformFrameDebugOperation(internal::ThreadId& worker) {
    tqAssertMsg(int(m_interrupt) != 0, "m_interrupt != 0");
    ++m_interrupt;
    if (worker.index != 0) return;
    {
        tqPROFILE_ZONE("Yield");
        BusyWait<0> wait(&worker);
        while (int(m_interrupt) != worker.poolSize + 1) wait.Wait(150);
    }
    // Freed before the count drops to 0: from 0 on RefreshFiles may store a new list, which must
    // not be the one freed here.
    DropRefreshFiles();
    m_interrupt = 0;
}

}  // namespace tavik

/*
 * Logs in to the Tarvel library with a Steam ticket, then downloads the player's inventory and
 * writes item RAM back. Initialize obtains the ticket, creates m_client, waits until it is ready
 * and logged in, and starts the first inventory fetch; GetAllItems later turns the library's lists
 * into m_items and m_itemDefinitions, which the getters read. Calls that use m_client run under
 * g_tarvelLock. Without a loaded library Initialize fails, while GetAllItems sees empty lists.
 */
#include "tavik/platform/tarvel.h"

#include "core/os/os_thread.h"
#include "core/os/os_timer.h"
#include "platform/tarvel/steam_auth_ticket.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/sysinfo.h"
#include "tavik/web/session_logger.h"

namespace tavik {

Tarvel* s_TarvelApi = nullptr;

namespace {

const char* s_tarvelGameKey = nullptr;

constexpr s64 kSteamAnswerWait = 15;
constexpr s64 kClientWait = 30;
constexpr s64 kInventoryErrorRun = 10;
constexpr u32 kTarvelTextBuffer = 1024;

// Whole seconds of the process clock, which a test may hold. Only
// differences are used, so a change of the wall clock cannot cut a wait short.
s64 TarvelSeconds() { return s64(os::ReadProcessClock() / 10000000ull); }

// More than n seconds since start.
bool TarvelWaited(s64 start, s64 n) { return TarvelSeconds() > start + n; }

// Polls until poll() is true: 1 ms sleeps around the time check, "..." every
// 1000 polls (about every 2 s). False once more than 30 s passed since start.
template <class Poll>
bool TarvelWaitFor(s64 start, Poll poll) {
    for (u32 i = 0;; ++i) {
        // Polling comes before the time check, so an answer that is already there counts even if
        // start is long past.
        if (poll()) return true;
        os::SleepAlertable(1);
        if (TarvelWaited(start, kClientWait)) return false;
        os::SleepAlertable(1);
        if (i % 1000 == 0) {
            tqLogInfo("Tarvel", "...");
            FlushLogFile();
        }
    }
}

// A missing library behaves as the library does for a null client.
const TarvelApiFunctions* TarvelTable() { return TarvelApiAvailable() ? g_tarvelApi : nullptr; }

// One list of the download: counts -1 (busy) and -2 (failed) pass through.
template <class Record, class Fetch>
s32 TarvelFetchList(rde::vector<Record>& records, s32 asked, Fetch fetch) {
    // The list may change between the counting call and this one. With 5 asked, an answer of 7 is
    // cut to 5 and an answer of 3 stays 3; records past the returned count keep their empty value,
    // so callers must loop to the count and not to the vector's size.
    records.resize(u32(asked), Record{});
    const s32 returned = fetch(records.data(), asked);
    return returned < asked ? returned : asked;
}

u32 TarvelMapBuckets(s32 count) {
    // Doubles from 64 until the count fits: 64 records give 64 buckets, 65 give 128. A negative or
    // zero count stays at 64.
    u32 buckets = 64;
    while (s64(buckets) < s64(count)) buckets *= 2;
    return buckets;
}

}  // namespace

// Only the pointer is kept, so the string must outlive its use. Null brings back kTarvelGameKey.
void SetTarvelGameKey(const char* key) { s_tarvelGameKey = key; }
const char* TarvelGameKey() { return s_tarvelGameKey ? s_tarvelGameKey : kTarvelGameKey; }

rde::string ItemInstanceId::ToString() const {
    const TarvelApiFunctions* api = TarvelTable();
    if (!api) return Base64Encode(bytes, sizeof bytes);
    char text[128];
    const s32 value = api->EncodeBase64(text, sizeof text, bytes, sizeof bytes);
    tqAssertMsg(value == 0, "value == 0");
    if (value != 0) return rde::string();
    return rde::string(text);
}

void* TarvelAllocCallback(u32 size, u32 alignment) {
    // A zero alignment becomes 8. The block comes from AlignedMalloc, so it has to go back through
    // TarvelFreeCallback and not through plain free.
    return AlignedMalloc(size, alignment ? alignment : 8, TarvelApiMemoryTag());
}
void TarvelFreeCallback(void* p) { AlignedFree(p); }
void TarvelLogCallback(s32 code, const char* message) {
    tqLogInfo("TarvelApi", "%d - %s", code, message ? message : "");
}

Tarvel::Tarvel() {
    tqAssertMsg(s_TarvelApi == nullptr, "s_TarvelApi == nullptr");
    s_TarvelApi = this;
}

Tarvel::~Tarvel() {
    // The ticket goes first and outside the lock; its destructor talks to Steam and needs nothing
    // from the client.
    if (SteamAuthTicket* ticket = m_ticket.Get()) {
        m_ticket = nullptr;
        delete ticket;
    }
    {
        FutexLock lock(g_tarvelLock);
        if (m_client) {
            // The client has to be shut down while the library's table is still bound; once it is
            // unbound, the pointer is just dropped.
            if (const TarvelApiFunctions* api = TarvelTable()) api->Shutdown(m_client);
            m_client = nullptr;
        }
        tqAssertMsg(s_TarvelApi == this, "s_TarvelApi == this");
        if (s_TarvelApi == this) s_TarvelApi = nullptr;
    }
}

bool Tarvel::WaitForSteamTicket() {
    SteamAuthTicket& ticket = *m_ticket;
    s64 start = TarvelSeconds();
    for (;;) {
        // Steam's answer is delivered inside this call, on this thread. Without it m_ready would
        // stay false and each round would run into the time limit.
        SteamAPI_RunCallbacks();
        // Failure is tested before readiness, so a ticket with both flags set is refused. A ticket
        // without bytes is refused as well, since the login would have nothing to present.
        if (ticket.m_failed || ticket.m_length == 0 || ticket.m_data.empty()) return false;
        if (ticket.m_ready) return true;
        os::SleepAlertable(1);
        // The comparison is strict on whole seconds: with start at 100, the loop goes on at 115
        // and shows the box at 116. Retry opens a new window for the same ticket; it does not
        // request another one.
        if (!TarvelWaited(start, kSteamAnswerWait)) continue;
        if (!MessageBoxRetryCancel("Cannot connect to Steam. Retry?", "Steam authentication")) return false;
        start = TarvelSeconds();
    }
}

bool Tarvel::Initialize() {
    // Held to the end, including the waits and the message box, so GetAllItems and SetItemRam on
    // other threads block until the login is decided.
    FutexLock lock(g_tarvelLock);
    // The ticket is asked for once; a failed one fails every later attempt.
    if (!m_ticket) m_ticket = new SteamAuthTicket();
    if (!WaitForSteamTicket()) return false;

    const TarvelApiFunctions* api = TarvelTable();
    // An earlier attempt may have timed out after creating its client, which stays in m_client on
    // those returns. It is closed here so that two clients never exist at once.
    if (m_client) {
        if (api) api->Shutdown(m_client);
        m_client = nullptr;
    }
    const SteamAuthTicket& ticket = *m_ticket;
    m_client = api ? api->Initialize_Steam(0, kSteamApplicationId, ticket.m_length, ticket.m_data.data()) : nullptr;
    // This also covers a missing library: past this point m_client is set, so api cannot be null
    // in the polls below.
    if (!m_client) {
        tqLogInfo("Tarvel", "Failed to initialized Tarvel!");
        return false;
    }
    tqLogInfo("Tarvel", "Initialized");
    FlushLogFile();

    s32 protocol = 0;
    if (!TarvelWaitFor(TarvelSeconds(), [&] { return api->Ready(m_client, &protocol) != 0; })) return false;
    tqLogInfo("Tarvel", "Tarvel ready");

    const s64 loginStart = TarvelSeconds();
    tqLogInfo("Tarvel", "Logging in");
    s32 loggedIn = 0;
    const bool answered = TarvelWaitFor(loginStart, [&] {
        api->Poll(m_client);
        loggedIn = api->IsLoggedIn(m_client);
        // Zero means still pending, so both success and refusal end the wait; a negative value is
        // sorted out after it.
        return loggedIn != 0;
    });
    if (!answered) return false;
    tqLogInfo("Tarvel", "Tarvel logged in");
    if (loggedIn < 0) return false;

    if (const char* user = api->GetCurrentUser(m_client)) {
        m_userId = user;
        tqLogInfo("Tarvel", "Initialized Tarvel, user id %s", m_userId.c_str());
    } else {
        tqLogInfo("Tarvel", "Initialized Tarvel, no user!");
    }
    FlushLogFile();
    if (const char* persona = api->GetCurrentPersonaName(m_client)) m_personaName = persona;

    rde::string uid("Tarvel:");
    uid.append(m_userId.c_str());
    SessionLogger::SetParameter("uid", uid.c_str());

    // Starts the library's inventory fetch; the answer is read later.
    api->GetAllItems(m_client, 0, nullptr, 0, TarvelGameKey());
    return true;
}

void Tarvel::OnInventoryError(bool* giveUp) {
    // Zero marks that no error run is open. The first failure only opens one: opened at 100, a
    // failure at 110 is ignored and one at 111 gives up and closes the run. giveUp is only ever
    // set to true, so the caller must clear it beforehand.
    if (m_errorSince == 0) {
        m_errorSince = TarvelSeconds();
        tqLogInfo("Tarvel", "Error fetching inventory");
        return;
    }
    if (!TarvelWaited(m_errorSince, kInventoryErrorRun)) return;
    tqLogInfo("Tarvel", "Continued errors fetching inventory");
    if (giveUp) *giveUp = true;
    m_errorSince = 0;
}

bool Tarvel::GetAllItems(bool refresh, bool* giveUp) {
    tqPROFILE_ZONE("Tarvel_GetAllItems");
    Futex* held = nullptr;
    {
        tqPROFILE_ZONE("Tarvel_GetAllItems_Lock");
        g_tarvelLock.Lock();
        held = &g_tarvelLock;
    }
    // Unlocks on each of the returns below. The guard is separate from the Lock call so that the
    // inner profile zone measures only the wait for the lock.
    struct Unlock {
        Futex* lock;
        ~Unlock() { lock->Unlock(); }
    } unlock{held};

    // An empty inventory does not count as cached, so it is asked for again on each call. A cached
    // answer also ends any open error run.
    if (!m_items.empty() && !refresh) {
        m_errorSince = 0;
        return true;
    }
    const TarvelApiFunctions* api = TarvelTable();
    TarvelApiHandle client = m_client;
    // Without a library every list is empty, as for a null client.
    auto countOf = [&](s32 result) {
        // Only -2 feeds the error run. With -1 the library is still busy: this call returns false
        // and the caller is expected to ask again.
        if (result == -2) OnInventoryError(giveUp);
        return result >= 0;
    };
    s32 g = 0, d = 0, m = 0;
    {
        tqPROFILE_ZONE("TarvelApi_GetAllItems");
        g = api ? api->GetAllItems(client, refresh ? 1 : 0, nullptr, 0, TarvelGameKey()) : 0;
    }
    if (!countOf(g)) return false;
    {
        tqPROFILE_ZONE("TarvelApi_GetAllItemDefinitions");
        d = api ? api->GetAllItemDefinitions(client, nullptr, 0, TarvelGameKey()) : 0;
    }
    if (!countOf(d)) return false;
    {
        tqPROFILE_ZONE("TarvelApi_GetAllItemRam");
        m = api ? api->GetAllItemRam(client, nullptr, 0, TarvelGameKey()) : 0;
    }
    if (!countOf(m)) return false;

    rde::vector<TarvelApiItem> items;
    rde::vector<TarvelItemDefinition> definitions;
    rde::vector<TarvelApiTextPair> rams;
    // Passes 0 for refresh even when the counting call passed 1, so this reads the list just
    // counted and does not request a new one.
    const s32 numItems = TarvelFetchList(items, g, [&](TarvelApiItem* out, s32 n) {
        return api ? api->GetAllItems(client, 0, out, n, TarvelGameKey()) : 0;
    });
    const s32 numDefinitions = TarvelFetchList(definitions, d, [&](TarvelItemDefinition* out, s32 n) {
        return api ? api->GetAllItemDefinitions(client, out, n, TarvelGameKey()) : 0;
    });
    const s32 numRams = TarvelFetchList(rams, m, [&](TarvelApiTextPair* out, s32 n) {
        return api ? api->GetAllItemRam(client, out, n, TarvelGameKey()) : 0;
    });
    // Nothing in m_items or m_itemDefinitions has changed yet, so a failure here keeps the
    // previous inventory whole. Several failed lists still count as one error.
    if (numItems < 0 || numDefinitions < 0 || numRams < 0) {
        if (numItems == -2 || numDefinitions == -2 || numRams == -2) OnInventoryError(giveUp);
        return false;
    }

    // Keys are copied, but the values are the library's own text pointers; they are decoded below
    // before the lock is released.
    rde::hash_map<rde::string, const char*> ramById;
    ramById.reserve(TarvelMapBuckets(numRams));
    for (s32 i = 0; i < numRams; ++i) {
        if (!rams[i].first) continue;
        ramById.insert(rde::string(rams[i].first), rams[i].second ? rams[i].second : "");  // the first text wins
    }
    // Definitions are added and never cleared, so one missing from a later download can still be
    // looked up.
    for (s32 i = 0; i < numDefinitions; ++i)
        m_itemDefinitions.insert(definitions[i].id, rde::string(definitions[i].metadata ? definitions[i].metadata : ""));

    {
        tqPROFILE_ZONE("Decode");
        m_items.resize(u32(numItems));
        for (s32 i = 0; i < numItems; ++i) {
            const TarvelApiItem& from = items[i];
            InventoryItem& item = m_items[i];
            // Slots are reused across downloads. Resetting the id keeps an item whose text fails
            // to decode from carrying the id of the item that was here before.
            item.id = ItemInstanceId{};
            u8 id[32] = {};
            // The decoder answers 0 on success: the size comes from asking first.
            const s32 size = from.id && api ? api->DecodeBase64(nullptr, 0, from.id, 0) : -1;
            // The size must be exactly 32 before anything is written, and decoding goes to a local
            // array so a failed decode leaves no partial id in the item. Such an item stays in the
            // list.
            if (size == s32(sizeof id) && api->DecodeBase64(id, sizeof id, from.id, 0) == 0) {
                for (u32 k = 0; k < sizeof id; ++k) item.id.bytes[k] = id[k];
            } else {
                tqLogWarn("Tarvel", "Item %d: its id text is not a 32-byte id", i);
            }
            item.counter = from.counter;
            item.itemId = from.itemId;
            item.seed = from.seed;
            item.season = from.season;
            item.type = from.type;
            item.ram.clear();
            // RAM is matched by the id's text, not its decoded bytes, so an item whose id failed
            // to decode can still receive it.
            const auto found = from.id ? ramById.find(rde::string(from.id)) : ramById.end();
            if (found == ramById.end() || !api) continue;
            const char* text = found->second;
            // Unlike DecodeBase64, this decoder reports success as the number of bytes, so the
            // real decode is compared with the length and not with 0. Empty text leaves the RAM
            // empty.
            const s32 length = api->DecodeBase16(nullptr, 0, text, 0);
            if (length < 1) continue;
            item.ram.resize(u32(length), u8(0));
            // The size query counts digits without reading them.
            if (api->DecodeBase16(item.ram.data(), length, text, 0) != length) {
                tqLogWarn("Tarvel", "Item %d: its RAM text is not hexadecimal", i);
                item.ram.clear();
            }
        }
    }
    tqLogInfo("Tarvel", "Inventory downloaded");
    return true;
}

ArrayView<const Tarvel::InventoryItem> Tarvel::GetItems() const {
    // The view points into m_items and copies nothing; a later GetAllItems that downloads may
    // resize that storage, so it must not be kept across one.
    return ArrayView<const InventoryItem>(m_items.data(), u32(m_items.size()));
}

const char* Tarvel::GetItemDefinition(u64 definitionId) const {
    const auto found = m_itemDefinitions.find(definitionId);
    // Null means an unknown id. The text belongs to the map, so callers must not free it.
    return found == m_itemDefinitions.end() ? nullptr : found->second.c_str();
}

bool Tarvel::SetItemRam(ArrayView<const ItemUpdate> updates) {
    const TarvelApiFunctions* api = TarvelTable();
    const u32 count = updates.Size();
    // The texts live until the call returns; reserved so none moves.
    rde::vector<rde::string> texts;
    texts.reserve(count * 2);
    rde::vector<TarvelApiTextPair> records;
    records.reserve(count);
    char buffer[kTarvelTextBuffer];
    for (const ItemUpdate& update : updates) {
        // Clearing the buffer first makes the text empty when the encoder is skipped, instead of
        // repeating the previous item's text.
        buffer[0] = 0;
        if (api) api->EncodeBase64(buffer, sizeof buffer, update.id.bytes, sizeof update.id.bytes);
        texts.push_back(rde::string(buffer));
        buffer[0] = 0;
        if (api && !update.ram.empty()) api->EncodeBase16(buffer, sizeof buffer, update.ram.data(), s32(update.ram.size()));
        texts.push_back(rde::string(buffer));
    }
    // Each update owns two neighbouring texts, id then RAM: update 3 uses texts 6 and 7.
    for (u32 i = 0; i < count; ++i) records.push_back({texts[i * 2].c_str(), texts[i * 2 + 1].c_str()});
    s32 result = 0;
    {
        FutexLock lock(g_tarvelLock);
        if (api) result = api->SetItemRam(m_client, records.data(), s32(count), TarvelGameKey());
    }
    // A partly accepted batch counts as failure. Without a library the result stays 0, so only an
    // empty batch succeeds.
    return result == s32(count);
}

}  // namespace tavik

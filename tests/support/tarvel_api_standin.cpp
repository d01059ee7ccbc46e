// Stands in for the platform client library in tests: the real table layout
// and entry point, ConfigureGlobal with its checks, a client whose answers a
// test sets through TarvelStandin_Control (support/tarvel_standin_control.h),
// leaderboard completions that run only in Poll, uploads and RAM records kept
// and answered back when a test sets no list of its own, and the library's
// own codecs.
// Variants: TAVIK_STANDIN_NO_ENTRY leaves the entry point out;
// TAVIK_STANDIN_VERSION changes the version it reports.
// Loading and unloading are appended to the file named by TAVIK_TARVEL_TRACE.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "support/tarvel_standin_control.h"
#include "tarvel-api/codec/codec_exports.h"
#include "tavik/platform/tarvel_api.h"

#ifndef TAVIK_STANDIN_VERSION
#define TAVIK_STANDIN_VERSION 1
#endif

using namespace tavik;

// Keeps the symbol visible to the dynamic loader even when the build hides symbols by default.
#define tqSTANDIN_EXPORT __attribute__((visibility("default")))

namespace {

// Holds the game's functions only once s_configured is true; until then it is all null.
TarvelApiCallbacks s_callbacks{};
bool s_configured = false;
// One control block for the whole library: its counters add up over all clients, while those in
// StandinClient start again with each client.
TarvelStandinControl s_control;

// Written by TarvelApi_Initialize_Steam and compared by Client, so a handle to something else is
// answered like a null one.
constexpr u32 kClientMagic = 0x5441524Bu;
// When these run out, a new board name gets a null handle, a data request returns 0 and the worst
// kept upload is dropped.
constexpr int kBoardRoom = 16;
constexpr int kCompletionRoom = 64;
constexpr int kKeptRoom = 16;

// An uploaded score with its first tag.
struct StandinKept {
    s32 score;
    char tagKey[32];
    char tagValue[64];
};

// The address of a board inside its client is the handle the game gets, so boards must not move
// while the client lives.
struct StandinBoard {
    char name[128];
    s32 pollsAtFind;
    // The uploads, best (lowest) first; the worst goes when full.
    StandinKept kept[kKeptRoom];
    int numKept;
};

struct StandinCompletion {
    TarvelApiLeaderboard board;
    TarvelApiLeaderboardCallback callback;
    void* user;
};

// Comes zeroed from calloc and goes back through free with no constructor or destructor run, so
// its members must stay plain data for which zero is a valid start.
struct StandinClient {
    u32 magic;
    s32 readyCalls;
    s32 loggedInCalls;
    s32 polls;
    StandinBoard boards[kBoardRoom];
    int numBoards;
    StandinCompletion completions[kCompletionRoom];
    int numCompletions;
};

StandinClient* Client(TarvelApiHandle handle) {
    auto* client = static_cast<StandinClient*>(handle);
    return client && client->magic == kClientMagic ? client : nullptr;
}

// Compares addresses without reading through the handle, so an unknown board, or one of another
// client, gives null.
StandinBoard* Board(StandinClient* client, TarvelApiLeaderboard board) {
    for (int i = 0; i < client->numBoards; ++i)
        if (&client->boards[i] == board) return &client->boards[i];
    return nullptr;
}

// 1 resolved, 0 not yet, -1 failed for good.
int BoardResolved(const StandinClient* client, const StandinBoard* board) {
    // A negative setting means the board never resolves. With 3, a board found after 2 polls
    // resolves once the client has counted 5; with 0 it is resolved at once.
    if (s_control.boardResolvePolls < 0) return -1;
    return client->polls - board->pollsAtFind >= s_control.boardResolvePolls ? 1 : 0;
}

// Null text becomes an empty string. Text that is too long is cut but still terminated, so a
// 32-byte field keeps 31 characters.
void CopyText(char* out, size_t capacity, const char* text) { snprintf(out, capacity, "%s", text ? text : ""); }

// Insertion into a sorted list, where an equal score goes behind the older one: adding 20 to 10,
// 20, 30 stops at index 2, moves 30 up and gives 10, 20, 20, 30.
void Keep(StandinBoard& board, s32 score, const TarvelApiTextPair* tag) {
    int at = board.numKept;
    while (at > 0 && board.kept[at - 1].score > score) --at;
    // The list is full and the new score beats none of those kept, so it is dropped.
    if (at == kKeptRoom) return;
    // The slot the shift ends in: the first free one, or index 15 when full, where the worst score
    // is overwritten.
    const int last = board.numKept < kKeptRoom ? board.numKept : kKeptRoom - 1;
    for (int i = last; i > at; --i) board.kept[i] = board.kept[i - 1];
    board.kept[at].score = score;
    CopyText(board.kept[at].tagKey, sizeof board.kept[at].tagKey, tag ? tag->first : nullptr);
    CopyText(board.kept[at].tagValue, sizeof board.kept[at].tagValue, tag ? tag->second : nullptr);
    if (board.numKept < kKeptRoom) ++board.numKept;
}

// A board's rows when the test set none: its kept uploads, ranked, all the
// current user's; none yet is an empty list.
const TarvelLeaderboardEntry* KeptRows(const StandinBoard* board, TarvelLeaderboardEntry* rows, TarvelApiTextPair* tags,
                                       int& count) {
    count = 0;
    // Null tells Poll that the request failed. A known board without uploads returns rows with a
    // count of 0 instead, which is a successful empty list.
    if (!board) return nullptr;
    for (int i = 0; i < board->numKept; ++i) {
        const StandinKept& kept = board->kept[i];
        // Rows and tags only point at the kept texts and scores and at the caller's tags array, so
        // all of these must outlive the use of the rows.
        tags[i] = {kept.tagKey, kept.tagValue};
        rows[i] = {s_control.persona, s_control.user, nullptr, &kept.score, 1, i + 1, &tags[i], 1, 0};
    }
    count = board->numKept;
    return rows;
}

// Ready, IsLoggedIn and Poll call this before they read the settings, so a test's hook can still
// change the answer of the very call that ran it.
void OnPoll() {
    if (s_control.onPoll) s_control.onPoll();
}

// The return value is the full total, whatever was copied: a list of 5 with capacity 3 copies 3
// and returns 5, and a null out just asks for the size. A negative answer is returned as an error
// with out untouched.
template <class T>
s32 AnswerList(s32 answer, const T* list, s32 total, T* out, s32 capacity) {
    if (answer < 0) return answer;
    if (out && capacity > 0)
        for (s32 i = 0; i < total && i < capacity; ++i) out[i] = list[i];
    return total;
}

// Opens the file anew for each line and appends, so several loads add to one trace. Without the
// variable, or when the file can't be opened or written, nothing is reported.
void Trace(const char* text) {
    const char* path = getenv("TAVIK_TARVEL_TRACE");
    if (!path || !path[0]) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, strlen(text)) < 0) {
    }
    close(fd);
}

// Runs when the dynamic loader brings the library in, before any entry point can be called.
__attribute__((constructor)) void OnLoad() { Trace("load\n"); }
__attribute__((destructor)) void OnUnload() {
    // The game's log callback must still work while the library goes.
    if (s_configured && s_callbacks.log) s_callbacks.log(0, "TarvelApi unloading");
    Trace("unload\n");
}

}  // namespace

extern "C" {

tqSTANDIN_EXPORT void TarvelApi_ConfigureGlobal(const TarvelApiCallbacks* callbacks) {
    // After the first configuration its log function gets the complaints, not the one passed now.
    // A null pointer before that has no log to go to and is silent.
    void (*log)(s32, const char*) = s_configured ? s_callbacks.log : (callbacks ? callbacks->log : nullptr);
    if (!callbacks) {
        if (log) log(0, "Called ConfigureGlobal with a null pointer!");
        return;
    }
    if (s_configured) {
        if (log) log(0, "Called ConfigureGlobal more than once!");
        return;
    }
    // The struct is copied, so the caller's may go away, but the log function must stay callable
    // until OnUnload has run.
    s_callbacks = *callbacks;
    s_configured = true;
}

// This way in gives no client; only TarvelApi_Initialize_Steam does.
tqSTANDIN_EXPORT TarvelApiHandle TarvelApi_Initialize(u32, const char*) { return nullptr; }

tqSTANDIN_EXPORT TarvelApiHandle TarvelApi_Initialize_Steam(u32, u64, u32 ticketLength, const void* ticket) {
    ++s_control.initializeCalls;
    s_control.lastTicketLength = ticketLength;
    // The sum depends on byte order, so a test can tell a garbled ticket from the right one: bytes
    // 1, 2 give 1 * 31 + 2 = 33, while 2, 1 give 63. It is recorded even when clientFails makes
    // the call return null.
    u32 sum = 0;
    if (ticket)
        for (u32 i = 0; i < ticketLength; ++i) sum = sum * 31 + static_cast<const u8*>(ticket)[i];
    s_control.lastTicketSum = sum;
    if (s_control.clientFails) return nullptr;
    auto* client = static_cast<StandinClient*>(calloc(1, sizeof(StandinClient)));
    if (!client) return nullptr;
    client->magic = kClientMagic;
    ++s_control.liveClients;
    return client;
}

// Ends the client's board handles too, as they point into it, and drops queued completions without
// calling them. A null handle is ignored and not counted.
tqSTANDIN_EXPORT void TarvelApi_Shutdown(TarvelApiHandle handle) {
    StandinClient* client = Client(handle);
    if (!client) return;
    ++s_control.shutdownCalls;
    --s_control.liveClients;
    client->magic = 0;
    free(client);
}

tqSTANDIN_EXPORT s32 TarvelApi_Ready(TarvelApiHandle handle, s32* state) {
    StandinClient* client = Client(handle);
    if (!client) return 0;
    OnPoll();
    ++s_control.readyCalls;
    // Counts from zero before the increment: with readyAfterPolls at 2, two calls return 0 and the
    // third returns 1. A negative setting never gets ready, and state is written only on success.
    const s32 call = client->readyCalls++;
    if (s_control.readyAfterPolls < 0 || call < s_control.readyAfterPolls) return 0;
    if (state) *state = 1;
    return 1;
}

tqSTANDIN_EXPORT s32 TarvelApi_IsLoggedIn(TarvelApiHandle handle) {
    StandinClient* client = Client(handle);
    if (!client) return 0;
    OnPoll();
    ++s_control.loggedInCalls;
    const s32 call = client->loggedInCalls++;
    if (s_control.loggedInAfterPolls < 0 || call < s_control.loggedInAfterPolls) return 0;
    // Passed on as the test set it, so reaching the call count need not mean a successful login.
    return s_control.loginResult;
}

tqSTANDIN_EXPORT const char* TarvelApi_GetRootDirectory(TarvelApiHandle) { return nullptr; }
tqSTANDIN_EXPORT s32 TarvelApi_Authorize(TarvelApiHandle) { return 0; }

tqSTANDIN_EXPORT s32 TarvelApi_Poll(TarvelApiHandle handle) {
    StandinClient* client = Client(handle);
    if (!client) return 0;
    OnPoll();
    ++s_control.pollCalls;
    ++client->polls;
    // Taken out first: a completion may queue the next request.
    StandinCompletion batch[kCompletionRoom];
    const int count = client->numCompletions;
    for (int i = 0; i < count; ++i) batch[i] = client->completions[i];
    // Emptied before the callbacks run, so a request made inside one starts at slot 0 and
    // completes in the next Poll, not in this loop.
    client->numCompletions = 0;
    for (int i = 0; i < count; ++i) {
        const TarvelLeaderboardEntry* entries = s_control.entries;
        s32 rows = s_control.numEntries;
        TarvelLeaderboardEntry kept[kKeptRoom];
        TarvelApiTextPair tags[kKeptRoom];
        // Kept uploads answer only when the test set neither a list nor a count. A count without a
        // list leaves entries null, which is delivered as a failure.
        if (!s_control.entries && !s_control.numEntries) {
            int n = 0;
            entries = KeptRows(Board(client, batch[i].board), kept, tags, n);
            rows = n;
        }
        const bool failed = s_control.boardRequestsFail || !entries;
        // The rows may lie in this loop pass's local arrays, so a callback must copy what it wants
        // to keep.
        batch[i].callback(batch[i].board, failed ? nullptr : entries, failed ? 0 : rows, batch[i].user);
    }
    // Counts the completions run here, not those queued meanwhile by their callbacks.
    return count;
}

tqSTANDIN_EXPORT const char* TarvelApi_GetCurrentUser(TarvelApiHandle handle) {
    return Client(handle) ? s_control.user : nullptr;
}
tqSTANDIN_EXPORT const char* TarvelApi_GetCurrentPersonaName(TarvelApiHandle handle) {
    return Client(handle) ? s_control.persona : nullptr;
}
// The item ids of the set items of type 5.
tqSTANDIN_EXPORT s32 TarvelApi_GetLicenses(TarvelApiHandle handle, s64* ids, s32 capacity) {
    if (!Client(handle)) return 0;
    if (s_control.itemsAnswer < 0) return s_control.itemsAnswer;
    s32 count = 0;
    for (s32 i = 0; i < s_control.numItems; ++i) {
        if (s_control.items[i].type != 5) continue;
        if (ids && count < capacity) ids[count] = static_cast<s64>(s_control.items[i].itemId);
        // Counted past the capacity too, so the result is the number of matching items and not of
        // ids written.
        ++count;
    }
    return count;
}

tqSTANDIN_EXPORT s32 TarvelApi_GetAllItems(TarvelApiHandle handle, s32 refresh, TarvelApiItem* out, s32 capacity,
                                           const char* key) {
    if (!Client(handle)) return 0;
    ++s_control.getAllItemsCalls;
    s_control.lastRefresh = refresh;
    CopyText(s_control.lastKey, sizeof s_control.lastKey, key);
    return AnswerList(s_control.itemsAnswer, s_control.items, s_control.numItems, out, capacity);
}

tqSTANDIN_EXPORT s32 TarvelApi_GetAllItemDefinitions(TarvelApiHandle handle, TarvelItemDefinition* out, s32 capacity,
                                                     const char* key) {
    if (!Client(handle)) return 0;
    ++s_control.listCalls;
    CopyText(s_control.lastKey, sizeof s_control.lastKey, key);
    return AnswerList(s_control.definitionsAnswer, s_control.definitions, s_control.numDefinitions, out, capacity);
}

tqSTANDIN_EXPORT s32 TarvelApi_GetAllItemRam(TarvelApiHandle handle, TarvelApiTextPair* out, s32 capacity,
                                             const char* key) {
    if (!Client(handle)) return 0;
    ++s_control.listCalls;
    CopyText(s_control.lastKey, sizeof s_control.lastKey, key);
    // A set list or a negative answer takes precedence over the stored records.
    if (s_control.ram || s_control.ramAnswer < 0)
        return AnswerList(s_control.ramAnswer, s_control.ram, s_control.numRam, out, capacity);
    // Without a set list: what SetItemRam stored.
    TarvelApiTextPair stored[TarvelStandinControl::kStoredRamRoom];
    for (s32 i = 0; i < s_control.numStoredRam; ++i)
        stored[i] = {s_control.storedRam[i].id, s_control.storedRam[i].ram};
    // Only the pairs are copied out; their texts stay in s_control, so a later SetItemRam for the
    // same id changes what the caller sees.
    return AnswerList(0, stored, s_control.numStoredRam, out, capacity);
}

tqSTANDIN_EXPORT s32 TarvelApi_SetItemRam(TarvelApiHandle handle, const TarvelApiTextPair* records, s32 count,
                                          const char* key) {
    if (!Client(handle)) return 0;
    ++s_control.setRamCalls;
    s_control.setRamCount = count;
    CopyText(s_control.lastKey, sizeof s_control.lastKey, key);
    if (records && count > 0) {
        CopyText(s_control.setRamId, sizeof s_control.setRamId, records[0].first);
        CopyText(s_control.setRamText, sizeof s_control.setRamText, records[0].second);
    }
    // The call and its first record are noted above even when it is set to fail, but nothing is
    // stored.
    if (s_control.setRamFails) return -1;
    // Stored: a record replaces the one of its id.
    for (s32 i = 0; records && i < count; ++i) {
        const char* id = records[i].first ? records[i].first : "";
        s32 at = 0;
        while (at < s_control.numStoredRam && strcmp(s_control.storedRam[at].id, id) != 0) ++at;
        // Only a new id can get here, so a full table still accepts replacements. Records of this
        // call stored before the room ran out stay stored.
        if (at == TarvelStandinControl::kStoredRamRoom) return -1;
        if (at == s_control.numStoredRam) ++s_control.numStoredRam;
        CopyText(s_control.storedRam[at].id, sizeof s_control.storedRam[at].id, id);
        CopyText(s_control.storedRam[at].ram, sizeof s_control.storedRam[at].ram, records[i].second);
    }
    return count;
}

tqSTANDIN_EXPORT TarvelApiLeaderboard TarvelApi_FindLeaderboard(TarvelApiHandle handle, const char* name) {
    StandinClient* client = Client(handle);
    if (!client || !name) return nullptr;
    ++s_control.findCalls;
    CopyText(s_control.lastFind, sizeof s_control.lastFind, name);
    // Finding a known name again returns the same handle and leaves pollsAtFind alone, so the wait
    // to resolve does not restart.
    for (int i = 0; i < client->numBoards; ++i)
        if (strcmp(client->boards[i].name, name) == 0) return &client->boards[i];
    if (client->numBoards == kBoardRoom) return nullptr;
    StandinBoard& board = client->boards[client->numBoards++];
    CopyText(board.name, sizeof board.name, name);
    board.pollsAtFind = client->polls;
    return &board;
}

tqSTANDIN_EXPORT s32 TarvelApi_GetLeaderboardData(TarvelApiHandle handle, TarvelApiLeaderboard board, s32, s32,
                                                  TarvelApiLeaderboardCallback callback, void* user) {
    StandinClient* client = Client(handle);
    StandinBoard* record = client ? Board(client, board) : nullptr;
    if (!record) return 0;
    ++s_control.dataRequests;
    const int resolved = BoardResolved(client, record);
    if (resolved < 0) return 1;  // failed for good: no completion ever
    // Returns 0 when nothing was queued, so the caller can ask again after more polls. The request
    // was already counted in dataRequests.
    if (resolved == 0 || !callback || client->numCompletions == kCompletionRoom) return 0;
    client->completions[client->numCompletions++] = {board, callback, user};
    ++s_control.completionsQueued;
    return 1;
}

tqSTANDIN_EXPORT s32 TarvelApi_UploadLeaderboardData(TarvelApiHandle handle, TarvelApiLeaderboard board,
                                                     const s32* scores, s32 scoreCount, const TarvelApiTextPair* tags,
                                                     s32 tagCount) {
    StandinClient* client = Client(handle);
    StandinBoard* record = client ? Board(client, board) : nullptr;
    if (!record) return 0;
    const int resolved = BoardResolved(client, record);
    // Checked before the wait, so a board that failed for good, or a call without scores, gets 255
    // and not the 0 that means not yet.
    if (resolved < 0 || !scores || scoreCount < 1) return 255;
    if (resolved == 0) return 0;
    ++s_control.uploads;
    s_control.lastScore = scores[0];
    if (tags && tagCount > 0) {
        CopyText(s_control.lastTag[0], sizeof s_control.lastTag[0], tags[0].first);
        CopyText(s_control.lastTag[1], sizeof s_control.lastTag[1], tags[0].second);
    }
    // Only the first score and first tag are kept. Poll shows them as rows when the test has set
    // no list of its own.
    Keep(*record, scores[0], tags && tagCount > 0 ? &tags[0] : nullptr);
    return 1;
}

tqTARVEL_CODEC_EXPORTS(tqSTANDIN_EXPORT)

tqSTANDIN_EXPORT TarvelStandinControl* TarvelStandin_Control() { return &s_control; }

#ifndef TAVIK_STANDIN_NO_ENTRY
tqSTANDIN_EXPORT const TarvelApiFunctions* TarvelApi_LoadFunctions(u32* version) {
    // The slot list fills the table in its own order, so each function it names must be defined in
    // this library. Being static, the table stays valid until the library is unloaded.
    static const TarvelApiFunctions table = {
#define tqSTANDIN_SLOT(slot, member, name, result, params) &name,
        tqTARVEL_API_SLOTS(tqSTANDIN_SLOT)
#undef tqSTANDIN_SLOT
    };
    if (version) *version = TAVIK_STANDIN_VERSION;
    return &table;
}
#endif

}  // extern "C"

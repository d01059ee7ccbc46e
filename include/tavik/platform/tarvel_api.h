#pragma once
// The platform client library's table of functions, shared by the library
// (app/tarvel-api/) and the game. The game calls every operation through a
// fixed slot of this table, so the slot order below is the contract between
// the two: append nothing in the middle, reorder nothing.
//
// The records and the table read as C too (fixed-width types, C linkage);
// the layout checks and the named constants are C++ only.
#ifdef __cplusplus
#include <cstddef>
#include <cstdint>

#include "tavik/core/types.h"

namespace tavik {
extern "C" {
#else
#include <stddef.h>
#include <stdint.h>
#endif

typedef void* TarvelApiHandle;
typedef void* TarvelApiLeaderboard;

// Handed to TarvelApi_ConfigureGlobal once; the library allocates and logs
// through these for its whole life.
typedef struct TarvelApiCallbacks {
    void* (*allocate)(uint32_t size, uint32_t alignment);
    void (*free)(void* p);
    void (*log)(int32_t code, const char* text);
} TarvelApiCallbacks;

// One item of the library's inventory cache.
typedef struct TarvelApiItem {
    const char* id;       // Base64 of the 32-byte item instance id
    const char* payload;  // the item's rom text (the game does not keep it)
    uint64_t counter;
    uint64_t itemId;  // the item definition's id
    uint64_t seed;
    int32_t season;
    int32_t type;
} TarvelApiItem;

typedef struct TarvelItemDefinition {
    uint64_t id;
    const char* metadata;
} TarvelItemDefinition;

// Two texts: an item's (Base64 id, hexadecimal RAM) record, or a tag's
// (key, value).
typedef struct TarvelApiTextPair {
    const char* first;
    const char* second;
} TarvelApiTextPair;

// One row of a leaderboard as the library delivers it.
typedef struct TarvelLeaderboardEntry {
    const char* nickname;
    const char* address;
    const char* extra;  // not read by the game
    const int32_t* scores;
    int32_t scoreCount;
    int32_t rank;
    const TarvelApiTextPair* tags;
    int32_t tagCount;
    int32_t padding;
} TarvelLeaderboardEntry;

// entries is null when the request failed.
typedef void (*TarvelApiLeaderboardCallback)(TarvelApiLeaderboard board, const TarvelLeaderboardEntry* entries,
                                             int32_t count, void* user);

// X(slot, member, export name, result, parameters)
#define tqTARVEL_API_SLOTS(X)                                                                                     \
    X(0, ConfigureGlobal, TarvelApi_ConfigureGlobal, void, (const TarvelApiCallbacks* callbacks))                 \
    X(1, Initialize, TarvelApi_Initialize, TarvelApiHandle, (uint32_t flags, const char* appId))                  \
    X(2, Initialize_Steam, TarvelApi_Initialize_Steam, TarvelApiHandle,                                           \
      (uint32_t flags, uint64_t appId, uint32_t ticketLength, const void* ticket))                                \
    X(3, Shutdown, TarvelApi_Shutdown, void, (TarvelApiHandle handle))                                            \
    X(4, Ready, TarvelApi_Ready, int32_t, (TarvelApiHandle handle, int32_t * state))                              \
    X(5, IsLoggedIn, TarvelApi_IsLoggedIn, int32_t, (TarvelApiHandle handle))                                     \
    X(6, GetRootDirectory, TarvelApi_GetRootDirectory, const char*, (TarvelApiHandle handle))                     \
    X(7, Authorize, TarvelApi_Authorize, int32_t, (TarvelApiHandle handle))                                       \
    X(8, Poll, TarvelApi_Poll, int32_t, (TarvelApiHandle handle))                                                 \
    X(9, GetCurrentUser, TarvelApi_GetCurrentUser, const char*, (TarvelApiHandle handle))                         \
    X(10, GetCurrentPersonaName, TarvelApi_GetCurrentPersonaName, const char*, (TarvelApiHandle handle))          \
    X(11, GetLicenses, TarvelApi_GetLicenses, int32_t, (TarvelApiHandle handle, int64_t * ids, int32_t capacity)) \
    X(12, GetAllItems, TarvelApi_GetAllItems, int32_t,                                                            \
      (TarvelApiHandle handle, int32_t refresh, TarvelApiItem * out, int32_t capacity, const char* key))          \
    X(13, GetAllItemDefinitions, TarvelApi_GetAllItemDefinitions, int32_t,                                        \
      (TarvelApiHandle handle, TarvelItemDefinition * out, int32_t capacity, const char* key))                    \
    X(14, GetAllItemRam, TarvelApi_GetAllItemRam, int32_t,                                                        \
      (TarvelApiHandle handle, TarvelApiTextPair * out, int32_t capacity, const char* key))                       \
    X(15, SetItemRam, TarvelApi_SetItemRam, int32_t,                                                              \
      (TarvelApiHandle handle, const TarvelApiTextPair* items, int32_t count, const char* key))                   \
    X(16, FindLeaderboard, TarvelApi_FindLeaderboard, TarvelApiLeaderboard,                                       \
      (TarvelApiHandle handle, const char* name))                                                                 \
    X(17, GetLeaderboardData, TarvelApi_GetLeaderboardData, int32_t,                                              \
      (TarvelApiHandle handle, TarvelApiLeaderboard board, int32_t begin, int32_t end,                            \
       TarvelApiLeaderboardCallback callback, void* user))                                                        \
    X(18, UploadLeaderboardData, TarvelApi_UploadLeaderboardData, int32_t,                                        \
      (TarvelApiHandle handle, TarvelApiLeaderboard board, const int32_t* scores, int32_t scoreCount,             \
       const TarvelApiTextPair* tags, int32_t tagCount))                                                          \
    X(19, DecodeBase16, TarvelApi_DecodeBase16, int32_t,                                                          \
      (void* out, int32_t capacity, const char* text, int32_t length))                                            \
    X(20, EncodeBase16, TarvelApi_EncodeBase16, int32_t,                                                          \
      (char* out, int32_t capacity, const void* bytes, int32_t count))                                            \
    X(21, DecodeBase64, TarvelApi_DecodeBase64, int32_t,                                                          \
      (void* out, int32_t capacity, const char* text, int32_t length))                                            \
    X(22, EncodeBase64, TarvelApi_EncodeBase64, int32_t,                                                          \
      (char* out, int32_t capacity, const void* bytes, int32_t count))

typedef struct TarvelApiFunctions {
#define tqTARVEL_API_MEMBER(slot, member, name, result, params) result(*member) params;
    tqTARVEL_API_SLOTS(tqTARVEL_API_MEMBER)
#undef tqTARVEL_API_MEMBER
} TarvelApiFunctions;

// The library's only export looked up by name: writes the interface version
// into *version when given and returns the library's table.
typedef const TarvelApiFunctions* (*TarvelApiLoadFunctions)(uint32_t* version);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(TarvelApiCallbacks) == 24);
static_assert(offsetof(TarvelApiCallbacks, allocate) == 0 && offsetof(TarvelApiCallbacks, free) == 8 &&
              offsetof(TarvelApiCallbacks, log) == 16);
static_assert(sizeof(TarvelApiItem) == 48);
static_assert(offsetof(TarvelApiItem, id) == 0 && offsetof(TarvelApiItem, payload) == 8 &&
              offsetof(TarvelApiItem, counter) == 16 && offsetof(TarvelApiItem, itemId) == 24 &&
              offsetof(TarvelApiItem, seed) == 32 && offsetof(TarvelApiItem, season) == 40 &&
              offsetof(TarvelApiItem, type) == 44);
static_assert(sizeof(TarvelItemDefinition) == 16);
static_assert(offsetof(TarvelItemDefinition, id) == 0 && offsetof(TarvelItemDefinition, metadata) == 8);
static_assert(sizeof(TarvelApiTextPair) == 16);
static_assert(offsetof(TarvelApiTextPair, first) == 0 && offsetof(TarvelApiTextPair, second) == 8);
static_assert(sizeof(TarvelLeaderboardEntry) == 56);
static_assert(offsetof(TarvelLeaderboardEntry, nickname) == 0 && offsetof(TarvelLeaderboardEntry, address) == 8 &&
              offsetof(TarvelLeaderboardEntry, extra) == 16 && offsetof(TarvelLeaderboardEntry, scores) == 24 &&
              offsetof(TarvelLeaderboardEntry, scoreCount) == 32 && offsetof(TarvelLeaderboardEntry, rank) == 36 &&
              offsetof(TarvelLeaderboardEntry, tags) == 40 && offsetof(TarvelLeaderboardEntry, tagCount) == 48 &&
              offsetof(TarvelLeaderboardEntry, padding) == 52);

constexpr uint32_t kTarvelApiSlotCount = 23;
// The interface version the game binds to; the entry point writes it.
constexpr uint32_t kTarvelApiVersion = 1;
inline constexpr const char* kTarvelApiEntryPoint = "TarvelApi_LoadFunctions";

static_assert(sizeof(TarvelApiFunctions) == kTarvelApiSlotCount * sizeof(void*));
#define tqTARVEL_API_CHECK_SLOT(slot, member, name, result, params) \
    static_assert(offsetof(TarvelApiFunctions, member) == (slot) * sizeof(void*));
tqTARVEL_API_SLOTS(tqTARVEL_API_CHECK_SLOT)
#undef tqTARVEL_API_CHECK_SLOT

}  // namespace tavik
#endif

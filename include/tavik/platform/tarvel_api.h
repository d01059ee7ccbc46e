#pragma once
// The platform client library's table of functions, shared by the library
// (app/tarvel-api/) and the game. The game calls every operation through a
// fixed slot of this table, so the slot order below is the contract between
// the two: append nothing in the middle, reorder nothing.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik {

using TarvelApiHandle = void*;
using TarvelApiLeaderboard = void*;

// Handed to TarvelApi_ConfigureGlobal once; the library allocates and logs
// through these for its whole life.
struct TarvelApiCallbacks {
    void* (*allocate)(u32 size, u32 alignment);
    void (*free)(void* p);
    void (*log)(s32 code, const char* text);
};
static_assert(sizeof(TarvelApiCallbacks) == 24);
static_assert(offsetof(TarvelApiCallbacks, allocate) == 0 && offsetof(TarvelApiCallbacks, free) == 8 &&
              offsetof(TarvelApiCallbacks, log) == 16);

// One item of the library's inventory cache.
struct TarvelApiItem {
    const char* id;       // Base64 of the 32-byte item instance id
    const char* payload;  // the item's rom text (the game does not keep it)
    u64 counter;
    u64 itemId;  // the item definition's id
    u64 seed;
    s32 season;
    s32 type;
};
static_assert(sizeof(TarvelApiItem) == 48);
static_assert(offsetof(TarvelApiItem, id) == 0 && offsetof(TarvelApiItem, payload) == 8 &&
              offsetof(TarvelApiItem, counter) == 16 && offsetof(TarvelApiItem, itemId) == 24 &&
              offsetof(TarvelApiItem, seed) == 32 && offsetof(TarvelApiItem, season) == 40 &&
              offsetof(TarvelApiItem, type) == 44);

struct TarvelItemDefinition {
    u64 id;
    const char* metadata;
};
static_assert(sizeof(TarvelItemDefinition) == 16);
static_assert(offsetof(TarvelItemDefinition, id) == 0 && offsetof(TarvelItemDefinition, metadata) == 8);

// Two texts: an item's (Base64 id, hexadecimal RAM) record, or a tag's
// (key, value).
struct TarvelApiTextPair {
    const char* first;
    const char* second;
};
static_assert(sizeof(TarvelApiTextPair) == 16);
static_assert(offsetof(TarvelApiTextPair, first) == 0 && offsetof(TarvelApiTextPair, second) == 8);

// One row of a leaderboard as the library delivers it.
struct TarvelLeaderboardEntry {
    const char* nickname;
    const char* address;
    const char* extra;  // not read by the game
    const s32* scores;
    s32 scoreCount;
    s32 rank;
    const TarvelApiTextPair* tags;
    s32 tagCount;
    s32 padding;
};
static_assert(sizeof(TarvelLeaderboardEntry) == 56);
static_assert(offsetof(TarvelLeaderboardEntry, nickname) == 0 && offsetof(TarvelLeaderboardEntry, address) == 8 &&
              offsetof(TarvelLeaderboardEntry, extra) == 16 && offsetof(TarvelLeaderboardEntry, scores) == 24 &&
              offsetof(TarvelLeaderboardEntry, scoreCount) == 32 && offsetof(TarvelLeaderboardEntry, rank) == 36 &&
              offsetof(TarvelLeaderboardEntry, tags) == 40 && offsetof(TarvelLeaderboardEntry, tagCount) == 48 &&
              offsetof(TarvelLeaderboardEntry, padding) == 52);

// entries is null when the request failed.
using TarvelApiLeaderboardCallback = void (*)(TarvelApiLeaderboard board, const TarvelLeaderboardEntry* entries,
                                              s32 count, void* user);

// X(slot, member, export name, result, parameters)
#define tqTARVEL_API_SLOTS(X)                                                                                         \
    X(0, ConfigureGlobal, TarvelApi_ConfigureGlobal, void, (const TarvelApiCallbacks* callbacks))                     \
    X(1, Initialize, TarvelApi_Initialize, TarvelApiHandle, (u32 flags, const char* appId))                           \
    X(2, Initialize_Steam, TarvelApi_Initialize_Steam, TarvelApiHandle,                                               \
      (u32 flags, u64 appId, u32 ticketLength, const void* ticket))                                                   \
    X(3, Shutdown, TarvelApi_Shutdown, void, (TarvelApiHandle handle))                                                \
    X(4, Ready, TarvelApi_Ready, s32, (TarvelApiHandle handle, s32 * state))                                          \
    X(5, IsLoggedIn, TarvelApi_IsLoggedIn, s32, (TarvelApiHandle handle))                                             \
    X(6, GetRootDirectory, TarvelApi_GetRootDirectory, const char*, (TarvelApiHandle handle))                         \
    X(7, Authorize, TarvelApi_Authorize, s32, (TarvelApiHandle handle))                                               \
    X(8, Poll, TarvelApi_Poll, s32, (TarvelApiHandle handle))                                                         \
    X(9, GetCurrentUser, TarvelApi_GetCurrentUser, const char*, (TarvelApiHandle handle))                             \
    X(10, GetCurrentPersonaName, TarvelApi_GetCurrentPersonaName, const char*, (TarvelApiHandle handle))              \
    X(11, GetLicenses, TarvelApi_GetLicenses, s32, (TarvelApiHandle handle, s64 * ids, s32 capacity))                 \
    X(12, GetAllItems, TarvelApi_GetAllItems, s32,                                                                    \
      (TarvelApiHandle handle, s32 refresh, TarvelApiItem * out, s32 capacity, const char* key))                      \
    X(13, GetAllItemDefinitions, TarvelApi_GetAllItemDefinitions, s32,                                                \
      (TarvelApiHandle handle, TarvelItemDefinition * out, s32 capacity, const char* key))                            \
    X(14, GetAllItemRam, TarvelApi_GetAllItemRam, s32,                                                                \
      (TarvelApiHandle handle, TarvelApiTextPair * out, s32 capacity, const char* key))                               \
    X(15, SetItemRam, TarvelApi_SetItemRam, s32,                                                                      \
      (TarvelApiHandle handle, const TarvelApiTextPair* items, s32 count, const char* key))                           \
    X(16, FindLeaderboard, TarvelApi_FindLeaderboard, TarvelApiLeaderboard,                                           \
      (TarvelApiHandle handle, const char* name))                                                                     \
    X(17, GetLeaderboardData, TarvelApi_GetLeaderboardData, s32,                                                      \
      (TarvelApiHandle handle, TarvelApiLeaderboard board, s32 begin, s32 end, TarvelApiLeaderboardCallback callback, \
       void* user))                                                                                                   \
    X(18, UploadLeaderboardData, TarvelApi_UploadLeaderboardData, s32,                                                \
      (TarvelApiHandle handle, TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,                         \
       const TarvelApiTextPair* tags, s32 tagCount))                                                                  \
    X(19, DecodeBase16, TarvelApi_DecodeBase16, s32, (void* out, s32 capacity, const char* text, s32 length))         \
    X(20, EncodeBase16, TarvelApi_EncodeBase16, s32, (char* out, s32 capacity, const void* bytes, s32 count))         \
    X(21, DecodeBase64, TarvelApi_DecodeBase64, s32, (void* out, s32 capacity, const char* text, s32 length))         \
    X(22, EncodeBase64, TarvelApi_EncodeBase64, s32, (char* out, s32 capacity, const void* bytes, s32 count))

constexpr u32 kTarvelApiSlotCount = 23;
// The interface version the game binds to; the entry point writes it.
constexpr u32 kTarvelApiVersion = 1;

struct TarvelApiFunctions {
#define tqTARVEL_API_MEMBER(slot, member, name, result, params) result(*member) params;
    tqTARVEL_API_SLOTS(tqTARVEL_API_MEMBER)
#undef tqTARVEL_API_MEMBER
};
static_assert(sizeof(TarvelApiFunctions) == kTarvelApiSlotCount * sizeof(void*));
#define tqTARVEL_API_CHECK_SLOT(slot, member, name, result, params) \
    static_assert(offsetof(TarvelApiFunctions, member) == (slot) * sizeof(void*));
tqTARVEL_API_SLOTS(tqTARVEL_API_CHECK_SLOT)
#undef tqTARVEL_API_CHECK_SLOT

    // The library's only export looked up by name: writes the interface version
    // into *version when given and returns the library's table.
    using TarvelApiLoadFunctions = const TarvelApiFunctions * (*)(u32 * version);
inline constexpr const char* kTarvelApiEntryPoint = "TarvelApi_LoadFunctions";

}  // namespace tavik

// The library's exports: thin entries that find the API object behind a
// handle and copy its cached records out. They hold no state of their own
// besides the global configuration.
#include "tarvel-api/api/tarvel_api_embed.h"
#include "tarvel-api/api/tarvel_api_link.h"
#include "tarvel-api/api/tarvel_global_config.h"
#include "tarvel-api/codec/codec_exports.h"
#include "tavik/core/heap_object.h"

using namespace tavik;

#define tqTARVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The object behind a handle; null for a null handle and for one whose
// shutdown a callback asked for, which ends when its Poll returns.
TarvelApiImpl* Live(TarvelApiHandle handle) {
    auto* impl = static_cast<TarvelApiImpl*>(handle);
    return impl && !impl->Closing() ? impl : nullptr;
}

// A half-built object goes again when it cannot start.
TarvelApiHandle Started(TarvelApiImpl* impl) {
    if (impl->Initialize()) return impl;
    HeapDelete(impl);
    return nullptr;
}

// 0 when current, else -2 when the fetch failed and -1 when it is still on
// its way.
s32 FetchInventory(TarvelApiImpl* impl, bool refresh) {
    bool failed = false;
    if (impl->FetchInventory(refresh, &failed)) return 0;
    return failed ? -2 : -1;
}

s32 FetchMetadata(TarvelApiImpl* impl) {
    bool failed = false;
    if (impl->FetchInventoryMetadata(&failed)) return 0;
    return failed ? -2 : -1;
}

// Copies the first min(capacity, count) records; the count in any case.
template <class From, class To, class Convert>
s32 CopyOut(const rde::vector<From>& from, To* out, s32 capacity, Convert convert) {
    const s32 count = static_cast<s32>(from.size());
    if (out)
        for (s32 i = 0; i < count && i < capacity; ++i) out[i] = convert(from[i]);
    return count;
}

}  // namespace

tqTARVEL_EXPORT void TarvelApi_ConfigureGlobal(const TarvelApiCallbacks* callbacks) {
    GetTarvelGlobalConfig().Configure(callbacks);
}

tqTARVEL_EXPORT TarvelApiHandle TarvelApi_Initialize(u32 flags, const char* appId) {
    return Started(HeapNew<TarvelApiLink>(flags, appId, GetTarvelGlobalConfig().Stored()));
}

tqTARVEL_EXPORT TarvelApiHandle TarvelApi_Initialize_Steam(u32 flags, u64 appId, u32 ticketLength, const void* ticket) {
    return Started(
        HeapNew<TarvelApiEmbed>(flags, appId, ticket ? ticketLength : 0, ticket, GetTarvelGlobalConfig().Stored()));
}

// Inside a callback the object cannot go yet: the batch stops, and the Poll
// that ran it ends the object once it returns.
tqTARVEL_EXPORT void TarvelApi_Shutdown(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return;
    if (impl->Polling())
        impl->RequestClose();
    else
        HeapDelete(impl);
}

tqTARVEL_EXPORT s32 TarvelApi_Ready(TarvelApiHandle handle, s32* state) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl || !impl->IsReady()) return 0;
    if (state) *state = impl->State();
    return 1;
}

tqTARVEL_EXPORT s32 TarvelApi_IsLoggedIn(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    return impl ? impl->IsLoggedIn() : 0;
}

tqTARVEL_EXPORT const char* TarvelApi_GetRootDirectory(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    return impl ? impl->GetRootDirectory() : nullptr;
}

tqTARVEL_EXPORT s32 TarvelApi_Authorize(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    return impl ? impl->Authorize() : 0;
}

tqTARVEL_EXPORT s32 TarvelApi_Poll(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    const s32 ran = impl->Poll();
    if (impl->Closing() && !impl->Polling()) HeapDelete(impl);
    return ran;
}

tqTARVEL_EXPORT const char* TarvelApi_GetCurrentUser(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return nullptr;
    if (const char* known = impl->GetKnownUser()) return known;
    if (FetchInventory(impl, false) != 0) return nullptr;
    return impl->GetInventory().address.Text().c_str();
}

tqTARVEL_EXPORT const char* TarvelApi_GetCurrentPersonaName(TarvelApiHandle handle) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return nullptr;
    if (const char* known = impl->GetKnownUser()) return known;
    if (FetchInventory(impl, false) != 0) return nullptr;
    return impl->GetInventory().personaName.c_str();
}

tqTARVEL_EXPORT s32 TarvelApi_GetLicenses(TarvelApiHandle handle, s64* ids, s32 capacity) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    if (const s32 fetched = FetchInventory(impl, false)) return fetched;
    s32 count = 0;
    for (const auto& item : impl->GetInventory().items) {
        if (item.type != 5) continue;
        if (ids && count < capacity) ids[count] = item.itemId;
        ++count;
    }
    return count;
}

tqTARVEL_EXPORT s32 TarvelApi_GetAllItems(TarvelApiHandle handle, s32 refresh, TarvelApiItem* out, s32 capacity,
                                          const char*) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    if (const s32 fetched = FetchInventory(impl, refresh != 0)) return fetched;
    using Item = TarvelApiImpl::Inventory::ItemInstance;
    return CopyOut(impl->GetInventory().items, out, capacity, [](const Item& item) {
        return TarvelApiItem{item.id.c_str(),
                             item.rom.c_str(),
                             static_cast<u64>(item.counter),
                             static_cast<u64>(item.itemId),
                             static_cast<u64>(item.seed),
                             item.season,
                             item.type};
    });
}

tqTARVEL_EXPORT s32 TarvelApi_GetAllItemDefinitions(TarvelApiHandle handle, TarvelItemDefinition* out, s32 capacity,
                                                    const char*) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    if (const s32 fetched = FetchMetadata(impl)) return fetched;
    using Def = TarvelApiImpl::InventoryMeta::ItemDef;
    return CopyOut(impl->GetInventoryMeta().definitions, out, capacity, [](const Def& def) {
        return TarvelItemDefinition{static_cast<u64>(def.id), def.metadata.c_str()};
    });
}

tqTARVEL_EXPORT s32 TarvelApi_GetAllItemRam(TarvelApiHandle handle, TarvelApiTextPair* out, s32 capacity, const char*) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    if (const s32 fetched = FetchMetadata(impl)) return fetched;
    using Ram = TarvelApiImpl::InventoryMeta::ItemInstance;
    return CopyOut(impl->GetInventoryMeta().ram, out, capacity, [](const Ram& ram) {
        return TarvelApiTextPair{ram.id.c_str(), ram.ram.c_str()};
    });
}

tqTARVEL_EXPORT s32 TarvelApi_SetItemRam(TarvelApiHandle handle, const TarvelApiTextPair* items, s32 count,
                                         const char* symbol) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    return impl->SetItemRam(items, count, symbol) ? count : -1;
}

tqTARVEL_EXPORT TarvelApiLeaderboard TarvelApi_FindLeaderboard(TarvelApiHandle handle, const char* name) {
    TarvelApiImpl* impl = Live(handle);
    return impl ? impl->FindLeaderboard(name) : nullptr;
}

// A refused board answers 1 too: the game then stops asking.
tqTARVEL_EXPORT s32 TarvelApi_GetLeaderboardData(TarvelApiHandle handle, TarvelApiLeaderboard board, s32 begin, s32 end,
                                                 TarvelApiLeaderboardCallback callback, void* user) {
    TarvelApiImpl* impl = Live(handle);
    if (!impl) return 0;
    return impl->GetLeaderboardData(board, begin, end, callback, user) != 0 ? 1 : 0;
}

tqTARVEL_EXPORT s32 TarvelApi_UploadLeaderboardData(TarvelApiHandle handle, TarvelApiLeaderboard board,
                                                    const s32* scores, s32 scoreCount, const TarvelApiTextPair* tags,
                                                    s32 tagCount) {
    TarvelApiImpl* impl = Live(handle);
    return impl ? impl->UploadLeaderboardData(board, scores, scoreCount, tags, tagCount) : 0;
}

tqTARVEL_CODEC_EXPORTS(tqTARVEL_EXPORT)

namespace {

// The table ends in a null entry past the 23 slots the game binds.
struct TarvelFunctionTable {
    TarvelApiFunctions slots;
    void (*end)();
};
static_assert(sizeof(TarvelFunctionTable) == (kTarvelApiSlotCount + 1) * sizeof(void*));

constinit const TarvelFunctionTable g_functionTable = {
    {
#define tqTARVEL_TABLE_SLOT(slot, member, name, result, params) &name,
        tqTARVEL_API_SLOTS(tqTARVEL_TABLE_SLOT)
#undef tqTARVEL_TABLE_SLOT
    },
    nullptr,
};

}  // namespace

tqTARVEL_EXPORT const TarvelApiFunctions* TarvelApi_LoadFunctions(u32* version) {
    if (version) *version = kTarvelApiVersion;
    return &g_functionTable.slots;
}

#pragma once
// The game's binding to the platform client library. The library is loaded
// from the program's own folder before main and released at exit; every
// caller tests TarvelApiAvailable() before calling a slot of g_tarvelApi.
// Bound and unbound on the main thread only; the table is immutable between.
#include "tavik/core/array.h"
#include "tavik/core/heap.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/futex.h"
#include "tavik/platform/tarvel_api.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"

namespace tavik {

inline constexpr const char* kTarvelApiFileName = "libTarvelApi.so";

// The library's table; null while the platform is unavailable (no library,
// no entry point, or an interface version other than ours).
extern const TarvelApiFunctions* g_tarvelApi;
// Written by the entry point; 0 when it never ran.
extern u32 g_tarvelApiVersion;
// Taken by the platform glue around its login, shutdown and inventory work.
extern constinit Futex g_tarvelLock;

bool TarvelApiAvailable();
MemoryTag TarvelApiMemoryTag();

// The callbacks handed to TarvelApi_ConfigureGlobal: the library's memory on
// the engine heap under the "TarvelApi" tag (alignment 0 taken as 8), its
// log lines as "%d - %s" on channel "TarvelApi".
void* TarvelAllocCallback(u32 size, u32 alignment);
void TarvelFreeCallback(void* p);
void TarvelLogCallback(s32 code, const char* message);

// Run once before main and once at exit by the platform glue unit.
void BindTarvelApi();
void UnbindTarvelApi();

// The binding steps on caller-given state, so a test can bind a library of
// its own without touching the process's binding.
struct TarvelApiBinding {
    void* module = nullptr;
    const TarvelApiFunctions* api = nullptr;
    u32 version = 0;
};
// Loads the library at path into an empty binding. The table is kept only
// when the entry point exists and reports our version; a library loaded
// without a usable table stays loaded until ReleaseTarvelApi.
void LoadTarvelApi(const char* path, TarvelApiBinding& binding);
// Releases the library when one is loaded and clears the binding.
void ReleaseTarvelApi(TarvelApiBinding& binding);

// The Steam application id the game starts Steam and the platform login with.
inline constexpr u64 kSteamApplicationId = 770030;
// The game's key text passed with every item call: a setting whose
// built-in value is kTarvelGameKey. Set before the login, on the main
// thread; the text must outlive the glue. Null restores the built-in value.
inline constexpr const char* kTarvelGameKey = "QOVA";
void SetTarvelGameKey(const char* key);
const char* TarvelGameKey();

// 32 bytes identifying one item instance on the platform; its text form is
// the standard Base64 of the bytes (44 characters).
struct ItemInstanceId {
    u8 bytes[32] = {};

    bool IsNone() const {
        for (u8 b : bytes)
            if (b) return false;
        return true;
    }
    friend bool operator==(const ItemInstanceId& a, const ItemInstanceId& b) {
        for (u32 i = 0; i < sizeof a.bytes; ++i)
            if (a.bytes[i] != b.bytes[i]) return false;
        return true;
    }
    // The Base64 text; through the platform library when bound.
    rde::string ToString() const;
};
static_assert(sizeof(ItemInstanceId) == 32);

class SteamAuthTicket;

// The game's side of the platform: one instance while the program runs,
// registered as s_TarvelApi; a null s_TarvelApi means no platform.
class Tarvel {
public:
    // One downloaded item.
    struct InventoryItem {
        ItemInstanceId id;
        u64 counter = 0;
        u64 itemId = 0;  // the item definition's id
        u64 seed = 0;
        s32 season = 0;
        s32 type = 0;
        rde::vector<u8> ram;  // empty when the item has no RAM text
    };
    // One item's RAM to write back.
    struct ItemUpdate {
        ItemInstanceId id;
        rde::vector<u8> ram;
    };

    Tarvel();
    ~Tarvel();
    Tarvel(const Tarvel&) = delete;
    Tarvel& operator=(const Tarvel&) = delete;

    // The login: a Steam auth ticket, the client, its readiness and login.
    // Blocks the main thread (waits of up to 15 s per Steam wait, 30 s each
    // for readiness and login). True when logged in.
    bool Initialize();
    // Downloads the inventory when there is none yet or refresh is set.
    // True when GetItems is up to date; *giveUp is set once errors have
    // run for more than 10 s.
    bool GetAllItems(bool refresh, bool* giveUp);
    // The last download; read on the inventory's thread after GetAllItems.
    ArrayView<const InventoryItem> GetItems() const;
    // The metadata text of a definition seen so far, or null.
    const char* GetItemDefinition(u64 definitionId) const;
    // Writes the items' RAM; true when the platform took every record.
    bool SetItemRam(ArrayView<const ItemUpdate> updates);

    // The logged-in user's display name; empty before a login.
    const char* GetPersonaName() const { return m_personaName.c_str(); }

    TarvelApiHandle m_client = nullptr;
    rde::string m_userId;
    rde::string m_personaName;
    rde::vector<InventoryItem> m_items;
    rde::hash_map<u64, rde::string> m_itemDefinitions;
    Owner<SteamAuthTicket> m_ticket;
    s64 m_errorSince = 0;

private:
    void OnInventoryError(bool* giveUp);
    bool WaitForSteamTicket();
};
extern Tarvel* s_TarvelApi;

}  // namespace tavik

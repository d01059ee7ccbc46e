#pragma once
// The game's binding to the platform client library. The library is loaded
// from the program's own folder before main and released at exit; every
// caller tests TarvelApiAvailable() before calling a slot of g_tarvelApi.
// Bound and unbound on the main thread only; the table is immutable between.
#include "tavik/core/heap.h"
#include "tavik/core/thread/futex.h"
#include "tavik/platform/tarvel_api.h"
#include "tavik/rde/basic_string.h"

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

// The game's side of the platform: one instance while the program runs,
// registered as s_TarvelApi; a null s_TarvelApi means no platform.
class Tarvel {
public:
    Tarvel();
    ~Tarvel();
    Tarvel(const Tarvel&) = delete;
    Tarvel& operator=(const Tarvel&) = delete;

    // The logged-in user's display name; empty before a login.
    const char* GetPersonaName() const { return m_personaName.c_str(); }

    TarvelApiHandle m_client = nullptr;
    rde::string m_userId;
    rde::string m_personaName;
};
extern Tarvel* s_TarvelApi;

}  // namespace tavik

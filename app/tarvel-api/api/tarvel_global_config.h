#pragma once
// The caller's callbacks, copied once for the library's whole life. One
// process-wide instance serves the exports; tests use fresh ones.
#include "tavik/platform/tarvel_api.h"

namespace tavik {

class TarvelGlobalConfig {
public:
    constexpr TarvelGlobalConfig() = default;

    // Copies the first record given; a null record or a later one changes
    // nothing and is reported through the stored log, else the new one's.
    void Configure(const TarvelApiCallbacks* config);
    // Null until a record was stored.
    const TarvelApiCallbacks* Stored() const { return m_stored ? &m_config : nullptr; }

private:
    TarvelApiCallbacks m_config{};
    bool m_stored = false;
};

TarvelGlobalConfig& GetTarvelGlobalConfig();

}  // namespace tavik

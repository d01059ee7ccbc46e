#include "tavik/platform/tarvel.h"

#include "tavik/core/assert.h"

namespace tavik {

Tarvel* s_TarvelApi = nullptr;

Tarvel::Tarvel() {
    tqAssertMsg(s_TarvelApi == nullptr, "s_TarvelApi == nullptr");
    s_TarvelApi = this;
}

Tarvel::~Tarvel() {
    if (m_client) {
        FutexLock lock(g_tarvelLock);
        if (TarvelApiAvailable()) g_tarvelApi->Shutdown(m_client);
        m_client = nullptr;
    }
    tqAssertMsg(s_TarvelApi == this, "s_TarvelApi == this");
    if (s_TarvelApi == this) s_TarvelApi = nullptr;
}

}  // namespace tavik

/*
 * Keeps a copy of the first callback record in one process-wide object, so the caller's own record
 * need not outlive Configure.
 */
#include "tarvel-api/api/tarvel_global_config.h"

#include "tarvel-api/tarvel_texts.h"

namespace tavik {

namespace {
// Initialised at compile time, so static initialisers elsewhere can already use it.
constinit TarvelGlobalConfig g_tarvelGlobalConfig;
}  // namespace

void TarvelGlobalConfig::Configure(const TarvelApiCallbacks* config) {
    const auto log = m_stored ? m_config.log : nullptr;
    if (!config) {
        if (log) log(0, kConfigureNullText);
        return;
    }
    if (m_stored) {
        const auto report = log ? log : config->log;
        if (report) report(0, kConfigureTwiceText);
        return;
    }
    m_config = *config;
    m_stored = true;
}

TarvelGlobalConfig& GetTarvelGlobalConfig() { return g_tarvelGlobalConfig; }

}  // namespace tavik

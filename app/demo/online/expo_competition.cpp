#include "online/expo_competition.h"

#include <cstring>

#include "tavik/core/log.h"
#include "tavik/core/service_life.h"

namespace tavik {

ExpoCompetitionConfig ExpoCompetitionConfig::FromMode(const char* mode) {
    ExpoCompetitionConfig c;
    if (!mode) mode = "";
    if (!strcmp(mode, "local") || !strcmp(mode, "1")) {
        c.flags[0] = c.flags[3] = c.flags[4] = c.flags[5] = true;
    } else if (!strcmp(mode, "tarvel")) {
        c.flags[2] = c.flags[6] = true;
        c.eventName = "steam2021";
    } else {
        c.server = mode;
        c.flags[1] = true;
        c.flags[3] = c.flags[4] = c.flags[5] = false;
    }
    return c;
}

ExpoCompetitionImpl::ExpoCompetitionImpl(const ExpoCompetitionConfig& config, JobPool& pool)
    : m_config(config), m_pool(&pool) {
    internal::ReportServiceLife("ExpoCompetition", this, true);
}

ExpoCompetitionImpl::~ExpoCompetitionImpl() { internal::ReportServiceLife("ExpoCompetition", this, false); }

// Requests to the competition server are queued on the pool as the
// competition's rounds need them.
void ExpoCompetitionImpl::Update(float) {}

// No competitor registers with this client yet, so no vehicle qualifies.
void ExpoCompetitionImpl::ReportReplay(const char*, const void*, u32, u16 vehicle) {
    tqLogWarn("ExpoCompetition", "GameVehicleId %d is not registered prior to ReportReplay", int(vehicle));
}

void ExpoCompetitionImpl::BeginEntry(const GameSceneConfig& config) {
    FutexLock lock(m_lock);
    m_hudLeaderboardTimer = 0.0;
    m_sceneConfig = config;
}

bool ExpoCompetitionImpl::EnterPlayerDetails(const GameSceneConfig& config, bool& cancelled, double) {
    FutexLock lock(m_lock);
    cancelled = false;
    if (m_config.server.empty()) m_serverResponded = true;
    m_sceneConfig = config;
    // No competitor form is shown: the entry counts as confirmed.
    m_confirmed = true;
    return m_serverResponded;
}

void ExpoCompetitionImpl::ClearPlayerDetails() {
    FutexLock lock(m_lock);
    m_sceneConfig = GameSceneConfig();
    m_serverResponded = false;
    m_confirmed = false;
}

}  // namespace tavik

/*
 * Runs a competition's entries and results: it gathers the competitor's details, sends out lap
 * times, race results and replays, and fetches player records and leaderboards. The configuration
 * decides whether a web server, the platform's leaderboards or local files take part. m_lock
 * guards the shared state, which both the calls and the request completions change. Fetches are
 * asynchronous, so callers ask again until a result is there. Update has to be called regularly,
 * since it runs down the timers, polls the requests and retries uploads that failed.
 */
#include "online/expo_competition.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <imgui.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap_object.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/core/sysinfo.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/platform/steam.h"
#include "tavik/platform/tarvel.h"
#include "tavik/platform/tarvel_api.h"

namespace tavik {

namespace {

// The record of one player-information request.
struct PlayerInfoRequest {
    ExpoCompetitionImpl* service;
    // A copy, since the caller's text need not last until the reply arrives.
    rde::string pin;
    u16 vehicle;
};

// The platform client, or null without a platform.
TarvelApiHandle ExpoPlatformClient() {
    if (!TarvelApiAvailable() || !s_TarvelApi) return nullptr;
    return s_TarvelApi->m_client;
}

// The format must take exactly two strings; a result over 511 characters is cut.
rde::string FormatText(const char* format, const char* a, const char* b) {
    char text[512];
    snprintf(text, sizeof(text), format, a, b);
    return rde::string(text);
}

}  // namespace

// The record of one platform download: the completion runs inside the
// platform's poll, so it finds the service (null once it went away) here.
struct ExpoPlatformDownload {
    ExpoCompetitionImpl* service;
    // Points at a request the service owns, so it may be used only while service is not null.
    ExpoCompetitionImpl::LeaderboardRequest* request;
};

ExpoCompetitionConfig ExpoCompetitionConfig::FromMode(const char* mode) {
    ExpoCompetitionConfig c;
    // Null is treated as empty text and ends in the last branch with an empty server, which the
    // rest of the class takes as having no server.
    if (!mode) mode = "";
    if (!strcmp(mode, "local") || !strcmp(mode, "1")) {
        c.flags[0] = c.flags[3] = c.flags[4] = c.flags[5] = true;
    } else if (!strcmp(mode, "tarvel")) {
        c.flags[2] = c.flags[6] = true;
        c.eventName = "steam2021";
    } else {
        // Text that matches no known mode is itself the server's base URL; request paths such as
        // "/submit" are appended to it directly.
        c.server = mode;
        c.flags[1] = true;
        c.flags[3] = c.flags[4] = c.flags[5] = false;
    }
    return c;
}

ExpoCompetitionImpl::ExpoCompetitionImpl(const ExpoCompetitionConfig& config, JobPool& pool)
    : m_config(config), m_pool(&pool), m_requests(pool) {
    internal::ReportServiceLife("ExpoCompetition", this, true);
}

ExpoCompetitionImpl::~ExpoCompetitionImpl() {
    // A download may still complete after this. With service null, its completion touches nothing
    // here and just frees its own record.
    for (ExpoPlatformDownload* d : m_platformDownloads) d->service = nullptr;
    internal::ReportServiceLife("ExpoCompetition", this, false);
}

ExpoCompetitionImpl::LeaderboardTable::~LeaderboardTable() {
    // The table owns its requests through pointers, so a request keeps its address while the table
    // grows and a pending completion can hold on to it.
    for (auto it = begin(); it != end(); ++it) HeapDelete(it->second);
}

void ExpoCompetitionImpl::Update(float elapsed) {
    FutexLock lock(m_lock);
    // Timers may run on below zero; the readers only test whether they are above it.
    m_hudLeaderboard.timer -= elapsed;
    for (auto it = m_leaderboards.begin(); it != m_leaderboards.end(); ++it) it->second->timer -= elapsed;
    m_requests.Poll();
    // Newest first, one a frame.
    if (!m_pendingUploads.empty()) {
        const PendingUpload& last = m_pendingUploads.back();
        // A failed upload stays at the back and is tried again on the next update, with older ones
        // waiting behind it.
        if (TryUpload(last.board.c_str(), last.scores, last.count)) m_pendingUploads.pop_back();
    }
    // The lookup can come back null, so it is repeated here until it yields a board.
    if (m_config.UseLeaderboards() && !m_sceneLeaderboard) m_sceneLeaderboard = FindSceneLeaderboard(m_sceneConfig);
}

void ExpoCompetitionImpl::BeginEntry(const GameSceneConfig& config) {
    FutexLock lock(m_lock);
    m_hudLeaderboard.timer = 0.0f;
    // Must be stored before the lookup below: FindSceneLeaderboard takes the scene from its
    // argument but the mode from m_sceneConfig, through ModeText.
    m_sceneConfig = config;
    m_sceneLeaderboard = m_config.UseLeaderboards() ? FindSceneLeaderboard(config) : nullptr;
}

void ExpoCompetitionImpl::ClearPlayerDetails() {
    FutexLock lock(m_lock);
    ResetEntry();
}

// Takes no lock itself, as both callers already hold m_lock. Registered players and queued uploads
// are kept.
void ExpoCompetitionImpl::ResetEntry() {
    m_sceneConfig = GameSceneConfig();
    // 0.0 means no status request was sent yet, so the next EnterPlayerDetails sends one at once.
    m_lastStatusRequest = 0.0;
    m_serverResponded = false;
    m_confirmed = false;
    m_reviewing = false;
    m_gamerName[0] = m_email[0] = m_phone[0] = m_playerId[0] = 0;
}

// --- results -------------------------------------------------------------

namespace {

using ExpoJson = rapidjson::Writer<rapidjson::StringBuffer>;

// The fraction is in whole hundredths of a second.
struct LapSplit {
    int minutes, seconds, fraction;
};

// Each part is cut, not rounded: 75.256 s gives 1 minute, 15 seconds and fraction 25. Negative and
// NaN times give all zeros.
LapSplit SplitLap(double time) {
    const double t = time > 0.0 ? time : 0.0;
    LapSplit s;
    s.minutes = int(t * (1.0 / 60.0));
    s.seconds = int(t - 60.0 * s.minutes);
    s.fraction = int((t - 60.0 * s.minutes - s.seconds) * 100.0);
    return s;
}

// An empty value leaves the key out altogether, so the receiver sees a missing key, not an empty
// string.
void OptionalText(ExpoJson& json, const char* key, const char* value) {
    if (!value || !*value) return;
    json.Key(key);
    json.String(value);
}

// A typed name or a scene must not leave the results folder.
rde::string FileNamePart(const char* text) {
    // Text is cut at 511 characters, and both kinds of slash become underscores: "a/b" turns into
    // "a_b".
    char part[512];
    snprintf(part, sizeof(part), "%s", text ? text : "");
    for (char* c = part; *c; ++c)
        if (*c == '/' || *c == '\\') *c = '_';
    return rde::string(part);
}

}  // namespace

s32 ExpoScore(double seconds) {
    // In single precision, as lap times are kept: a 75.256 s lap is 75256,
    // not the 75255 its float's exact value gives.
    const float cap = float(ExpoCompetitionImpl::kMaxScore);
    float ms = float(seconds) * 1000.0f;
    // Written as a negated test so that NaN, which fails every comparison, also ends at the cap.
    // The clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined.
    if (!(ms < cap)) ms = cap;
    if (ms < -cap) ms = -cap;
    return s32(ms);
}

// These words are part of the leaderboard names and of the "mode" field sent to the server, so
// changing one addresses a different board.
const char* ExpoCompetitionImpl::ModeText() const {
    const GameRules mode = m_sceneConfig.raceRules.winCondition;
    if (mode == GameRules::TimeTrial) return "time";
    if (mode == GameRules::FreeForAll) return "ffa";
    if (mode == GameRules::TeamRace || mode == GameRules::TeamSectorsCaptured) return "team";
    return "solo";
}

void* ExpoCompetitionImpl::FindSceneLeaderboard(const GameSceneConfig& config) {
    TarvelApiHandle client = ExpoPlatformClient();
    if (!client) return nullptr;
    // With event "steam2021", scene "x" and a time trial the name is "steam2021_x_time".
    char name[512];
    snprintf(name, sizeof(name), "%s_%s_%s", m_config.eventName.c_str(), config.scene.c_str(), ModeText());
    return g_tarvelApi->FindLeaderboard(client, name);
}

// False covers a missing platform, an unknown board and a refused upload alike; Update then keeps
// the entry and tries again.
bool ExpoCompetitionImpl::TryUpload(const char* board, const s32* scores, s32 count) {
    TarvelApiHandle client = ExpoPlatformClient();
    if (!client) return false;
    TarvelApiLeaderboard handle = g_tarvelApi->FindLeaderboard(client, board);
    if (!handle) return false;
    return g_tarvelApi->UploadLeaderboardData(client, handle, scores, count, nullptr, 0) != 0;
}

void ExpoCompetitionImpl::UploadScores(const s32* scores, s32 count) {
    TarvelApiHandle client = ExpoPlatformClient();
    if (client && m_sceneLeaderboard &&
        g_tarvelApi->UploadLeaderboardData(client, m_sceneLeaderboard, scores, count, nullptr, 0))
        return;
    // The board's name is stored as text, because the scene may have changed by the time the
    // upload is retried.
    PendingUpload upload;
    char name[512];
    snprintf(name, sizeof(name), "%s_%s_%s", m_config.eventName.c_str(), m_sceneConfig.scene.c_str(), ModeText());
    upload.board = name;
    // A queued upload has room for two scores: a lap sends one, a race result sends place and
    // time.
    upload.count = count < 2 ? count : 2;
    for (s32 i = 0; i < upload.count; ++i) upload.scores[i] = scores[i];
    m_pendingUploads.push_back(upload);
}

void ExpoCompetitionImpl::LogReply(ReallocBuffer* response, s32, u32, void*) {
    // The response can be null, as when a request is cancelled, so it is tested before its size.
    if (response && response->Size()) tqLogInfo("Expo", "%s", response->Text());
}

void ExpoCompetitionImpl::Send(const char* path, const rde::string& body) {
    rde::string url(m_config.server);
    url.append(path);
    m_requests.Post(body.c_str(), u32(body.length()), url.c_str(), &LogReply, nullptr);
}

void ExpoCompetitionImpl::SubmitLapTime(float time, u16 vehicle) {
    FutexLock lock(m_lock);
    const RaceRules& rules = m_sceneConfig.raceRules;
    // SubmitRaceResult makes the opposite test on the win condition, so a given set of rules
    // reports either laps or race results, not both.
    if (!rules.isCompetition || rules.winCondition != GameRules::TimeTrial) return;
    if (m_config.UseLeaderboards() && !m_sceneLeaderboard) m_sceneLeaderboard = FindSceneLeaderboard(m_sceneConfig);
    const ExpoPlayerInfo* player = PlayerEntry(vehicle);
    // A failed lookup leaves an entry marked invalid, which counts here as no player.
    if (player && !player->valid) player = nullptr;
    const char* scene = m_sceneConfig.scene.c_str();
    const LapSplit split = SplitLap(time);
    tqLogInfo("Expo", "Lap: %s, %s, %s, %s, %f, %02d:%02d:%02d", scene, m_email, m_gamerName, m_phone, double(time),
              split.minutes, split.seconds, split.fraction);
    if (m_config.UseLeaderboards()) {
        // The board receives thousandths while the JSON has the split time: 75.256 s is 75256
        // here, and 1, 15 and 25 there.
        const s32 score = ExpoScore(time);
        UploadScores(&score, 1);
    }
    rapidjson::StringBuffer buffer;
    ExpoJson json(buffer);
    json.StartObject();
    json.Key("scene");
    json.String(scene);
    json.Key("minutes");
    json.Int(split.minutes);
    json.Key("seconds");
    json.Int(split.seconds);
    json.Key("fraction");
    json.Int(split.fraction);
    if (player) OptionalText(json, "pin", player->pin.c_str());
    // The name typed or taken from Steam goes before the one looked up by PIN; if neither exists
    // the key is left out.
    OptionalText(json, "name", m_gamerName[0] ? m_gamerName : player ? player->name.c_str() : "");
    OptionalText(json, "email", m_email);
    OptionalText(json, "phone", m_phone);
    OptionalText(json, "drmId", m_playerId);
    json.EndObject();
    rde::string body(buffer.GetString());
    if (m_config.WriteResultFiles()) {
        char folder[kUserFolderMax];
        GetUserFolder(folder);
        char path[1024];
        // No separator is added, so the user folder's path must already end with one.
        snprintf(path, sizeof(path), "%sexpo_results/", folder);
        const bool made = os::CreateFolders(path);
        // Scene "x", 75.256 s and name "abc" give "x__01_15_25__abc.json". The same scene, split
        // time and name lead to the same path again.
        snprintf(path, sizeof(path), "%sexpo_results/%s__%02d_%02d_%02d__%s.json", folder,
                 FileNamePart(scene).c_str(), split.minutes, split.seconds, split.fraction,
                 FileNamePart(m_gamerName).c_str());
        rde::string content(body);
        content.append("\n");
        s32 error = 0;
        // A file that can't be written is only logged; the lap still goes to the server below.
        if (!made || !os::WriteFileReplacing(path, content.c_str(), content.length(), &error))
            tqLogError("Expo", "Can't write expo results to .json file!!!");
    }
    if (!m_config.server.empty()) Send("/submit", body);
}

void ExpoCompetitionImpl::SubmitRaceResult(u16, s32 team, ArrayView<const ExpoWinnerData> winners) {
    FutexLock lock(m_lock);
    const RaceRules& rules = m_sceneConfig.raceRules;
    if (!rules.isCompetition || rules.winCondition == GameRules::TimeTrial) return;
    const bool teams =
        rules.winCondition == GameRules::TeamRace || rules.winCondition == GameRules::TeamSectorsCaptured;
    rapidjson::StringBuffer buffer;
    ExpoJson json(buffer);
    json.StartObject();
    json.Key("scene");
    json.String(m_sceneConfig.scene.c_str());
    json.Key("mode");
    json.String(ModeText());
    json.Key("players");
    json.StartObject();
    // Starting values that a real result is expected to beat; with no winners, place 9000 is what
    // reaches the leaderboard.
    s32 bestPlace = 9000;
    double bestTime = 9000.0;
    bool anyPlayer = false;
    for (u32 i = 0; i < winners.Size(); ++i) {
        const ExpoWinnerData& w = winners[i];
        if (w.raceTime < bestTime) bestTime = w.raceTime;
        // In team modes the place is the team's: 1 for members of the winning team, 2 for everyone
        // else.
        const s32 place = teams ? (w.team == team ? 1 : 2) : w.racePosition;
        if (place < bestPlace) bestPlace = place;
        const ExpoPlayerInfo* player = PlayerEntry(w.vehicle);
        // Skipped only for the JSON: best place and time above already count this winner, so
        // unregistered players still affect the leaderboard scores.
        if (!player || !player->valid) continue;
        anyPlayer = true;
        json.Key(player->pin.c_str());
        json.Int(place);
        tqLogInfo("Expo", teams ? "Player: %s, %s -- Place: %d" : "Winner: %s, %s -- Place: %d", player->pin.c_str(),
                  player->name.c_str(), int(place));
    }
    json.EndObject();
    json.EndObject();
    if (m_config.UseLeaderboards()) {
        // The order matters to the board: place first, then time in thousandths.
        const s32 scores[2] = {bestPlace, ExpoScore(bestTime)};
        UploadScores(scores, 2);
    } else if (!anyPlayer) {
        // Without leaderboards and without a registered player there is nobody to name, so nothing
        // is sent.
        tqLogInfo("Expo", "No winners");
        return;
    }
    if (!m_config.server.empty()) Send("/submit_win", rde::string(buffer.GetString()));
}

void ExpoCompetitionImpl::ReportReplay(const char* fileName, const void* bytes, u32 length, u16 vehicle) {
    FutexLock lock(m_lock);
    if (m_config.server.empty() || !m_sceneConfig.raceRules.isCompetition) return;
    const ExpoPlayerInfo* player = PlayerEntry(vehicle);
    // An unregistered vehicle stops the report only when player information is required; otherwise
    // the replay goes out without a PIN.
    if (!player && m_config.RequirePlayerInfo()) {
        tqLogError("Expo", "GameVehicleId %d is not registered prior to ReportReplay", int(vehicle));
        return;
    }
    // The replay is binary and JSON strings are text, hence Base64. Null bytes count as empty
    // whatever the length says.
    const rde::string data = Base64Encode(bytes, bytes ? length : 0);
    rapidjson::StringBuffer buffer;
    ExpoJson json(buffer);
    json.StartObject();
    json.Key("filename");
    json.String(fileName ? fileName : "");
    OptionalText(json, "drmId", m_playerId);
    if (player) {
        json.Key("pin");
        json.String(player->pin.c_str());
    }
    json.Key("data");
    json.String(data.c_str());
    json.EndObject();
    rde::string url(m_config.server);
    url.append("/submit_replay");
    // No completion is given, so the server's reply is not looked at.
    m_requests.Post(buffer.GetString(), u32(buffer.GetSize()), url.c_str(), nullptr, nullptr);
}

// --- player information --------------------------------------------------

ExpoPlayerInfo* ExpoCompetitionImpl::PlayerEntry(u16 vehicle) {
    // The result points into m_players and can go stale as soon as an entry is added or erased.
    for (auto& p : m_players)
        if (p.first == vehicle) return &p.second;
    return nullptr;
}

const ExpoPlayerInfo* ExpoCompetitionImpl::FindPlayerInfo(u16 vehicle) const {
    // The caller must hold the lock for as long as it uses the returned pointer, so it is checked
    // here and not taken.
    tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
    for (const auto& p : m_players)
        if (p.first == vehicle) return &p.second;
    return nullptr;
}

void ExpoCompetitionImpl::StorePlayerInfo(u16 vehicle, const ExpoPlayerInfo& info) {
    // Overwriting an existing entry keeps one entry per vehicle, which RequestPlayerInfo relies on
    // when it stops after the first match.
    if (ExpoPlayerInfo* existing = PlayerEntry(vehicle)) {
        *existing = info;
        return;
    }
    m_players.push_back(rde::pair<u16, ExpoPlayerInfo>(vehicle, info));
}

void ExpoCompetitionImpl::RequestPlayerInfo(const char* pin, u16 vehicle) {
    FutexLock lock(m_lock);
    // The old entry goes at once, so the vehicle counts as unregistered until the reply arrives
    // and no result is credited to the previous player.
    for (u32 i = 0; i < m_players.size(); ++i) {
        if (m_players[i].first != vehicle) continue;
        m_players.erase(m_players.begin() + i);
        break;
    }
    if (!pin) pin = "";
    // The PIN is typed by the player: encoded, it stays one query value.
    const rde::string escaped = CurlHandle().Escape(pin);
    rde::string url(m_config.server);
    url.append("/player_info?pin=");
    url.append(escaped.c_str());
    // Ownership of the record passes to OnPlayerInfo, which deletes it both on a reply and on
    // cancellation.
    m_requests.Get(url.c_str(), &OnPlayerInfo, HeapNew<PlayerInfoRequest>(this, rde::string(pin), vehicle));
}

void ExpoCompetitionImpl::OnPlayerInfo(ReallocBuffer* response, s32 result, u32, void* user) {
    auto* request = static_cast<PlayerInfoRequest*>(user);
    if (!request) return;
    if (!response) {  // cancelled by the service's end
        HeapDelete(request);
        return;
    }
    // A failed lookup is stored too, with valid left unset, so it can be told from a lookup still
    // under way, which has no entry.
    ExpoPlayerInfo info;
    rde::string name;
    if (response && result == 0 && response->Size() &&
        ParseExpoPlayerInfo(response->Text(), response->Size(), request->pin.c_str(), name)) {
        info.valid = true;
        info.vehicle = request->vehicle;
        info.pin = request->pin;
        info.name = name;
    }
    request->service->StorePlayerInfo(request->vehicle, info);
    HeapDelete(request);
}

// --- leaderboards --------------------------------------------------------

bool ExpoCompetitionImpl::GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char* scene, s32 limit) {
    FutexLock lock(m_lock);
    if (!scene) scene = "";
    auto it = m_leaderboards.find(rde::string(scene));
    LeaderboardRequest* request = nullptr;
    if (it == m_leaderboards.end()) {
        // Each scene gets its own request, made on first use and kept, so its timer and pending
        // state do not disturb other scenes or the HUD's.
        request = HeapNew<LeaderboardRequest>();
        m_leaderboards.insert(rde::string(scene), request);
    } else {
        request = it->second;
    }
    return _GetLeaderboard(*request, out, scene, limit);
}

bool ExpoCompetitionImpl::_GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char* scene, s32 limit) {
    // A null scene means the current one, and that only during a competition. The lock is checked
    // before m_sceneConfig is read.
    if (!scene) {
        tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
        if (!m_sceneConfig.raceRules.isCompetition) return false;
        scene = m_sceneConfig.scene.c_str();
    }
    return _GetLeaderboard(m_hudLeaderboard, out, scene, limit);
}

bool ExpoCompetitionImpl::_GetLeaderboard(LeaderboardRequest& request, rde::vector<ExpoLeaderboardEntry>& out,
                                          const char* scene, s32 limit) {
    tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
    if (!scene) scene = "";
    // One request moves through three states. While pending, there is nothing to give; while the
    // timer runs, arrived entries can be collected; once it has run out, a new fetch starts. Only
    // the middle state can return true, and out is left alone otherwise.
    if (request.pending) return false;
    if (request.timer > 0.0f) {
        if (request.entries.empty()) return false;
        out = request.entries;
        // Entries are handed out once. Later calls return false until the hold time is over and
        // another fetch has completed, so the caller should keep its copy.
        request.entries.clear();
        return true;
    }
    if (!m_config.UseLeaderboards()) {
        char url[1024];
        snprintf(url, sizeof(url), "%s/index?view=json&limit=%d&scene=%s", m_config.server.c_str(), int(limit),
                 scene);
        m_requests.Get(url, &OnServerLeaderboard, &request);
    } else {
        TarvelApiHandle client = ExpoPlatformClient();
        if (!client) return false;
        // The time-trial board is read whatever the current mode, unlike FindSceneLeaderboard,
        // which follows ModeText.
        const rde::string name = FormatText("%s_%s_time", m_config.eventName.c_str(), scene);
        TarvelApiLeaderboard board = g_tarvelApi->FindLeaderboard(client, name.c_str());
        if (!board) return false;
        auto* download = HeapNew<ExpoPlatformDownload>(this, &request);
        // A refused call frees the record here; an accepted one leaves that to the completion.
        if (!g_tarvelApi->GetLeaderboardData(client, board, 0, limit, &OnPlatformLeaderboard, download)) {
            HeapDelete(download);
            return false;
        }
        // Listed so that the destructor can reach the record and detach it.
        m_platformDownloads.push_back(download);
    }
    // Set only once a fetch is under way: the early returns above leave the timer run out, so the
    // next call tries again at once.
    request.timer = kLeaderboardHoldSeconds;
    request.pending = true;
    return false;
}

void ExpoCompetitionImpl::OnServerLeaderboard(ReallocBuffer* response, s32 result, u32, void* user) {
    auto* request = static_cast<LeaderboardRequest*>(user);
    if (!request) return;
    // Cleared before the result is judged, so a failed fetch does not block the request; it is
    // repeated after the hold time.
    request->pending = false;
    if (response && result == 0 && response->Size()) ParseExpoLeaderboard(response->Text(), response->Size(), request->entries);
}

void ExpoCompetitionImpl::OnPlatformLeaderboard(void*, const TarvelLeaderboardEntry* entries, s32 count, void* user) {
    auto* download = static_cast<ExpoPlatformDownload*>(user);
    if (!download) return;
    if (ExpoCompetitionImpl* service = download->service) {
        // The platform's poll calls this outside the service's own locked calls, so the lock is
        // taken here.
        FutexLock lock(service->m_lock);
        LeaderboardRequest& request = *download->request;
        request.pending = false;
        if (entries) {
            request.entries.clear();
            for (s32 i = 0; i < count; ++i) {
                ExpoLeaderboardEntry entry;
                entry.name = entries[i].nickname ? entries[i].nickname : "";
                // Scores are thousandths of a second: 75256 becomes 75.256. An entry without
                // scores shows 0.
                entry.time = entries[i].scores && entries[i].scoreCount > 0 ? float(entries[i].scores[0]) * 0.001f : 0.0f;
                request.entries.push_back(entry);
            }
        }
        // Taken off the list before the record is deleted, or the destructor would later write
        // into freed memory.
        for (u32 i = 0; i < service->m_platformDownloads.size(); ++i) {
            if (service->m_platformDownloads[i] != download) continue;
            service->m_platformDownloads.erase(service->m_platformDownloads.begin() + i);
            break;
        }
    }
    HeapDelete(download);
}

// --- the competitor's entry: server check, Steam identity, form ----------

namespace {

// Also the popup's ImGui identifier: the open test, the opening and the modal must all use the
// same string.
constexpr const char* kFormTitle = "Competition Details";
constexpr int kLargeFont = 3;

// Copies text into a buffer of N bytes, cut on a UTF-8 character boundary.
template <size_t N>
void CopyCut(char (&out)[N], const char* text) {
    size_t n = text ? strlen(text) : 0;
    if (n > N - 1) {
        // If the cut falls inside a character, it moves back to that character's first byte. For a
        // 4-byte buffer and "abéc", n starts at 3, the second byte of "é", and drops to 2, leaving
        // "ab".
        n = N - 1;
        while (n > 0 && (u8(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n) memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

void ExpoCompetitionImpl::OnStatus(ReallocBuffer* response, s32 result, u32, void* user) {
    auto* self = static_cast<ExpoCompetitionImpl*>(user);
    // Only ever sets the flag: once a reply has begun with "ok", later failures do not clear it,
    // but ResetEntry does.
    if (self && response && result == 0 && !strncmp(response->Text(), "ok", 2)) self->m_serverResponded = true;
}

// With a form shown this only fills in the id and name and leaves confirming to the form; without
// one it confirms the entry itself.
void ExpoCompetitionImpl::TakeSteamIdentity(bool formShown) {
    if (!s_steamApi) {
        if (formShown) return;
        tqLogError("Expo", "Steam connection not present. Cannot retreive Player information!");
        // With no form there is no other way to finish the entry, so it is confirmed without an
        // identity.
        m_confirmed = true;
        return;
    }
    CopyCut(m_playerId, s_steamApi->m_userId.c_str());
    CopyCut(m_gamerName, s_steamApi->m_personaName.c_str());
    if (formShown) return;
    m_confirmed = true;
    tqLogInfo("Expo", "Scene Confirmed: %s", m_sceneConfig.scene.c_str());
    tqLogInfo("Expo", "Player Confirmed: %s, %s, %s", m_playerId, m_gamerName, m_phone);
}

// Called again and again while the entry is open; true means the competitor may start. The status
// request, the form and the confirmation each advance a little per call.
bool ExpoCompetitionImpl::EnterPlayerDetails(const GameSceneConfig& config, bool& cancelled, double now) {
    FutexLock lock(m_lock);
    cancelled = false;
    if (m_config.server.empty()) {
        // With no server there is nobody to wait for, so the entry counts as answered.
        m_serverResponded = true;
    } else if (m_lastStatusRequest == 0.0 || now - m_lastStatusRequest > kStatusInterval) {
        // The first call asks at once and later ones after more than kStatusInterval, whether or
        // not an answer has come.
        m_lastStatusRequest = now;
        rde::string url(m_config.server);
        url.append("/status");
        m_requests.Get(url.c_str(), &OnStatus, this);
    }
    m_sceneConfig = config;
    if (m_confirmed) {
        tqAssertMsg(!m_config.UserInputName() || strlen(m_gamerName) > 0,
                    "!m_config.userInputName || strlen(m_gamerName) > 0");
        tqAssertMsg(!m_config.UserInputEmail() || strlen(m_email) > 0,
                    "!m_config.userInputEmail || strlen(m_email) > 0");
    }
    const bool form = m_config.UserInputName() || m_config.UserInputEmail() || m_config.UserInputPhone();
    if (form) DrawPlayerForm(cancelled);
    if (!m_confirmed && m_config.UseSteamIdentity()) TakeSteamIdentity(form);
    // Without a form only the server's answer counts; with one, the confirmation is needed as
    // well.
    if (m_confirmed || !form) return m_serverResponded;
    return false;
}

void ExpoCompetitionImpl::DrawPlayerForm(bool& cancelled) {
    ImGuiLock lock(ImGuiLockMode::ShowsMinimalGui, true);
    if (!lock) return;
    // Goes back to editing if the name or email has become empty, so that an entry lacking either
    // can't be confirmed.
    if (m_reviewing && (!m_gamerName[0] || !m_email[0])) m_reviewing = false;
    if (!ImGui::IsPopupOpen(kFormTitle)) {
        ImGui::OpenPopup(kFormTitle);
        // Applies to the next window begun, so it has to stand before BeginPopupModal, and only on
        // the call that opens the popup.
        ImGui::SetNextWindowSize(ImVec2(850.0f, 230.0f));
    }
    // ImGui wants EndPopup only when this returned true, hence the plain return.
    if (!ImGui::BeginPopupModal(kFormTitle, nullptr, 0)) return;
    // The message replaces the fields, but the buttons below are still drawn, so the player can go
    // back while waiting.
    if (m_reviewing && !m_serverResponded) {
        ImGui::TextUnformatted("Competition server is not responding!");
    } else {
        ImGui::TextUnformatted("Competitor details");
        ImGui::TextWrapped("Please make sure your email is correct!");
        ImGui::TextWrapped("By clicking OK, you agree to the tournament T&C's");
        ImFont* large = ImGuiRenderer::GetFont(kLargeFont);
        // The font may be missing; push and pop hang on the same test so that they stay balanced.
        if (large) ImGui::PushFont(large);
        // Focus goes to the widget that follows, so this must stay directly before the email
        // field.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        const ImGuiInputTextFlags readOnly = m_reviewing ? ImGuiInputTextFlags_ReadOnly : 0;
        ImGui::InputText("Email", m_email, sizeof(m_email), readOnly | ImGuiInputTextFlags_CharsNoBlank);
        ImGui::InputText("Gamer Name", m_gamerName, sizeof(m_gamerName), readOnly);
        ImGui::InputText("Phone (optional)", m_phone, sizeof(m_phone), readOnly | ImGuiInputTextFlags_CharsDecimal);
        if (large) ImGui::PopFont();
    }
    // Key repeat is off and only one branch below runs per call, so holding Enter can't go from
    // editing through review to confirmation.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (!m_reviewing) {
        // OK appears only with a name and an email that contains character 0x40; the phone number
        // may stay empty.
        const bool complete = m_gamerName[0] && m_email[0] && strchr(m_email, 0x40);
        if (complete) {
            // The button stands left of the || so that it is drawn even when Enter was pressed;
            // the other way round it would vanish for that frame.
            if (ImGui::Button("OK") || enter) m_reviewing = true;
            ImGui::SameLine();
        }
        if (ImGui::Button("Cancel") || escape) {
            cancelled = true;
            // Clears what was typed and the server's answer too, so the next entry starts from
            // nothing.
            ResetEntry();
            ImGui::CloseCurrentPopup();
        }
    } else {
        if (ImGui::Button("Back / Edit") || escape) m_reviewing = false;
        ImGui::SameLine();
        // The server test comes last: the button is drawn regardless, but a press counts only once
        // the server has answered.
        if ((ImGui::Button("CONFIRM") || enter) && m_serverResponded) {
            tqLogInfo("Expo", "Scene Confirmed: %s", m_sceneConfig.scene.c_str());
            tqLogInfo("Expo", "Player Confirmed: %s, %s, %s", m_email, m_gamerName, m_phone);
            // EnterPlayerDetails reads this right after the form, so it can return true in the
            // same call.
            m_confirmed = true;
            m_reviewing = false;
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

}  // namespace tavik

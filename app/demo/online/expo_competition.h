#pragma once
// The event-competition client: created only when a competition mode is set
// (option comp), stepped once a frame by the main tasks on the Lua thread.
#include "config/game_scene_config.h"
#include "online/expo_competition_replies.h"
#include "tavik/core/array.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/pair.h"
#include "tavik/rde/vector.h"
#include "tavik/web/curl_api.h"

namespace tavik {

class JobPool;
struct ExpoPlatformDownload;
struct TarvelLeaderboardEntry;

// One driver's result as the competition client takes it.
struct ExpoWinnerData {
    u16 vehicle = 0;
    s32 team = 0;
    s32 racePosition = 0;
    double raceTime = 0.0;  // seconds
};

struct ExpoCompetitionConfig {
    static constexpr u32 kFlags = 7;

    // The configuration of a competition mode text: "local" or "1" (flags
    // 0, 3, 4, 5), "tarvel" (flags 2, 6, event "steam2021"), anything else
    // names the server (flag 1).
    static ExpoCompetitionConfig FromMode(const char* mode);

    rde::string server;             // = ""      // the competition server's address
    bool flags[kFlags] = {};        // = all off
    rde::string eventName{"expo"};  // = "expo"

    // Only the server set-up looks competitors up by PIN: its races ask for one.
    bool LooksUpPlayersByPin() const { return flags[1]; }

    bool WriteResultFiles() const { return flags[0]; }
    bool RequirePlayerInfo() const { return flags[1]; }
    bool UseSteamIdentity() const { return flags[2]; }
    bool UserInputName() const { return flags[3]; }
    bool UserInputEmail() const { return flags[4]; }
    bool UserInputPhone() const { return flags[5]; }
    bool UseLeaderboards() const { return flags[6]; }
};

// The competition server's answer for one vehicle's PIN.
struct ExpoPlayerInfo {
    bool valid = false;
    u16 vehicle = 0;
    rde::string pin;
    rde::string name;
};


class ExpoCompetition {
public:
    virtual ~ExpoCompetition() = default;
    // elapsed: seconds of the last frame.
    virtual void Update(float elapsed) = 0;
    virtual const ExpoCompetitionConfig& Config() const = 0;
    // A completed lap of a vehicle, seconds.
    virtual void SubmitLapTime(float /*time*/, u16 /*vehicle*/) {}
    // The race's result: its winner, the winning team and one entry per
    // player slot (unfilled entries zero). Least form: the client's upload
    // comes with the competition unit.
    virtual void SubmitRaceResult(u16 /*vehicle*/, s32 /*team*/, ArrayView<const ExpoWinnerData> /*winners*/) {}
    // A saved replay file's name and bytes (called from the save job's
    // thread); only a vehicle registered as a competitor is submitted.
    virtual void ReportReplay(const char* /*fileName*/, const void* /*bytes*/, u32 /*length*/, u16 /*vehicle*/) {}

    // A competition scene is chosen: the service starts its entry afresh
    // with config (under its lock).
    virtual void BeginEntry(const GameSceneConfig& /*config*/) {}
    // Registers config's competitors; true once the scene may load. Sets
    // cancelled when the player gave the entry up.
    virtual bool EnterPlayerDetails(const GameSceneConfig& /*config*/, bool& /*cancelled*/, double /*now*/) {
        return true;
    }
    // Drops a pending entry: its configuration and competitor fields.
    virtual void ClearPlayerDetails() {}
    // The best results of the scene, at most maxRows, into out; false while
    // they have not arrived.
    virtual bool GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& /*out*/, const char* /*scene*/,
                                s32 /*maxRows*/) {
        return false;
    }
    // The race HUD's board of scene (null: the entered scene's, while that
    // is a competition), at most limit rows; the caller holds m_lock. True
    // when a board was delivered into out.
    virtual bool _GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& /*out*/, const char* /*scene*/,
                                 s32 /*limit*/) {
        return false;
    }

    // Drops vehicle's stored answer and asks the server who holds pin.
    virtual void RequestPlayerInfo(const char* /*pin*/, u16 /*vehicle*/) {}
    // The stored answer for vehicle, null while none; the caller holds m_lock
    // and copies what it keeps.
    virtual const ExpoPlayerInfo* FindPlayerInfo(u16 /*vehicle*/) const { return nullptr; }

    // The service lock: every operation takes it; readers of the stored
    // answers and the HUD's board hold it around their calls.
    Futex m_lock;
};

class ExpoCompetitionImpl final : public ExpoCompetition {
public:
    // The configuration is copied; jobs run on pool.
    ExpoCompetitionImpl(const ExpoCompetitionConfig& config, JobPool& pool);
    ~ExpoCompetitionImpl() override;

    void Update(float elapsed) override;
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    // A lap of a competition time trial: logged, written to the result file,
    // uploaded and sent as the set-up asks.
    void SubmitLapTime(float time, u16 vehicle) override;
    // A competition race's finishers, by place (team races: the winning team 1).
    void SubmitRaceResult(u16 vehicle, s32 team, ArrayView<const ExpoWinnerData> winners) override;
    void ReportReplay(const char* fileName, const void* bytes, u32 length, u16 vehicle) override;
    void BeginEntry(const GameSceneConfig& config) override;
    // Without a competition server the entry goes on at once; a server's
    // answer comes with the competition's requests.
    bool EnterPlayerDetails(const GameSceneConfig& config, bool& cancelled, double now) override;
    void ClearPlayerDetails() override;
    // Takes the lock and runs _GetLeaderboard on the scene's own request.
    bool GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char* scene, s32 limit) override;
    bool _GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char* scene, s32 limit) override;
    void RequestPlayerInfo(const char* pin, u16 vehicle) override;
    const ExpoPlayerInfo* FindPlayerInfo(u16 vehicle) const override;

    // One board's downloads: each is kept 10 s and handed out once.
    struct LeaderboardRequest {
        bool pending = false;  // a download is in flight
        float timer = 0.0f;    // seconds until the next download may start
        rde::vector<ExpoLeaderboardEntry> entries;
    };
    static constexpr float kLeaderboardHoldSeconds = 10.0f;
    static constexpr double kStatusInterval = 3.0;  // seconds between server checks
    // Scores are milliseconds, cut here so that they stay an int32.
    static constexpr double kMaxScore = 2147483520.0;

    // A score the platform did not take yet, retried once a frame.
    struct PendingUpload {
        rde::string board;  // the upload board's name
        s32 scores[2] = {};
        s32 count = 0;
    };

    // The caller holds m_lock. Delivers a stored board and returns true, or
    // starts a download once the request's timer ran out.
    bool _GetLeaderboard(LeaderboardRequest& request, rde::vector<ExpoLeaderboardEntry>& out, const char* scene,
                         s32 limit);

    // The platform board scores of the current scene go to; null when none.
    void* FindSceneLeaderboard(const GameSceneConfig& config);
    // "time", "ffa", "team" or "solo", from the scene's rules.
    const char* ModeText() const;

    double m_lastStatusRequest = 0.0;
    bool m_serverResponded = false;
    bool m_confirmed = false;
    bool m_reviewing = false;
    char m_gamerName[24] = {};
    char m_email[256] = {};
    char m_phone[16] = {};
    char m_playerId[256] = {};
    GameSceneConfig m_sceneConfig;  // the entry's scene
    void* m_sceneLeaderboard = nullptr;
    rde::vector<PendingUpload> m_pendingUploads;
    LeaderboardRequest m_hudLeaderboard;
    // Menu boards by scene name; each request stays where it is while its
    // download runs.
    struct LeaderboardTable : rde::hash_map<rde::string, LeaderboardRequest*> {
        LeaderboardTable() = default;
        LeaderboardTable(const LeaderboardTable&) = delete;
        LeaderboardTable& operator=(const LeaderboardTable&) = delete;
        ~LeaderboardTable();
    };
    LeaderboardTable m_leaderboards;
    rde::vector<rde::pair<u16, ExpoPlayerInfo>> m_players;
    rde::vector<ExpoPlatformDownload*> m_platformDownloads;  // detached when the service goes

private:
    ExpoPlayerInfo* PlayerEntry(u16 vehicle);
    // Uploads now or keeps the scores for a retry.
    void UploadScores(const s32* scores, s32 count);
    // The competitor form, this frame, through the calling worker's GUI.
    void DrawPlayerForm(bool& cancelled);
    // ClearPlayerDetails under the lock the caller holds.
    void ResetEntry();
    void TakeSteamIdentity(bool formShown);
    static void OnStatus(ReallocBuffer* response, s32 result, u32 attempts, void* user);
    bool TryUpload(const char* board, const s32* scores, s32 count);
    void Send(const char* path, const rde::string& body);
    static void LogReply(ReallocBuffer* response, s32 result, u32 attempts, void* user);
    void StorePlayerInfo(u16 vehicle, const ExpoPlayerInfo& info);
    static void OnPlayerInfo(ReallocBuffer* response, s32 result, u32 attempts, void* user);
    static void OnServerLeaderboard(ReallocBuffer* response, s32 result, u32 attempts, void* user);
    static void OnPlatformLeaderboard(void* board, const TarvelLeaderboardEntry* entries, s32 count, void* user);

    ExpoCompetitionConfig m_config;
    JobPool* m_pool;

public:
    // Last, so it goes first: the callbacks of requests it cancels still
    // find every member above.
    CurlQueue m_requests;
};

// Seconds as a leaderboard score: milliseconds, capped at kMaxScore.
s32 ExpoScore(double seconds);

}  // namespace tavik

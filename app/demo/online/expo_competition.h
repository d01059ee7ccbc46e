#pragma once
// The event-competition client: created only when a competition mode is set
// (option comp), stepped once a frame by the main tasks on the Lua thread.
#include "config/game_scene_config.h"
#include "tavik/core/array.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JobPool;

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
};

// One competition result of a track: the player and the time in seconds.
struct ExpoLeaderboardEntry {
    rde::string name;
    float time = 0.0f;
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
};

class ExpoCompetitionImpl final : public ExpoCompetition {
public:
    // The configuration is copied; jobs run on pool.
    ExpoCompetitionImpl(const ExpoCompetitionConfig& config, JobPool& pool);
    ~ExpoCompetitionImpl() override;

    void Update(float elapsed) override;
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    void ReportReplay(const char* fileName, const void* bytes, u32 length, u16 vehicle) override;
    void BeginEntry(const GameSceneConfig& config) override;
    // Without a competition server the entry goes on at once; a server's
    // answer comes with the competition's requests.
    bool EnterPlayerDetails(const GameSceneConfig& config, bool& cancelled, double now) override;
    void ClearPlayerDetails() override;
    // Least form: the results arrive with the competition server's requests.
    bool GetLeaderboard(rde::vector<ExpoLeaderboardEntry>&, const char*, s32) override { return false; }

    Futex m_lock;
    GameSceneConfig m_sceneConfig;  // the entry's scene
    double m_hudLeaderboardTimer = 0.0;
    bool m_serverResponded = false;
    bool m_confirmed = false;

private:
    ExpoCompetitionConfig m_config;
    JobPool* m_pool;
};

}  // namespace tavik

#pragma once
// What a scene loads: the scene, the cars, the clients with their players,
// the race rules and, for a playback, the game record.
#include "config/race_rules.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class GameRecord;
struct VehiclePart;

// Compared and copied as bytes: no implicit padding.
struct GameClientPlayer {
    s32 localController = 0;  // = 0      // -1: a spectator slot no controller drives
    bool spectator = false;   // = false
    u8 padding[3] = {};
};
static_assert(sizeof(GameClientPlayer) == 8);

struct GameClientConfig {
    static constexpr u32 kMaxPlayers = 4;
    u64 clientId = 0;  // the id the server's transport knows the client by
    u32 numPlayers = 0;
    GameClientPlayer players[kMaxPlayers];
    u32 padding = 0;

    // numPlayers comes from peers and records: never more than the array holds.
    u32 PlayerCount() const { return numPlayers < kMaxPlayers ? numPlayers : kMaxPlayers; }
};

// The game record travels with moves only: a copy of a configuration starts
// without one, so no two configurations ever own the same record.
class GameRecordOwner {
public:
    GameRecordOwner() = default;
    GameRecordOwner(const GameRecordOwner&) {}
    GameRecordOwner(GameRecordOwner&& other) noexcept { m_owner = other.Release(); }
    // A copy keeps the record this side already owns.
    GameRecordOwner& operator=(const GameRecordOwner&) { return *this; }
    GameRecordOwner& operator=(GameRecordOwner&& other) noexcept {
        if (this != &other) m_owner = other.Release();
        return *this;
    }

    GameRecordOwner& operator=(GameRecord* record) {
        m_owner = record;
        return *this;
    }
    GameRecord* Get() const { return m_owner.Get(); }
    // Hands the record over; the owner is empty afterwards.
    GameRecord* Release() {
        GameRecord* record = m_owner.Get();
        m_owner = nullptr;
        return record;
    }
    explicit operator bool() const { return static_cast<bool>(m_owner); }

private:
    Owner<GameRecord> m_owner;
};

static_assert(sizeof(GameClientConfig) == 48);

struct GameSceneConfig {
    static constexpr u32 kMaxClients = 64;
    // resultsMode: how the results screens of the race show it.
    static constexpr u32 kPlainResults = 0;
    static constexpr u32 kCaptureResults = 1;

    GameSceneConfig() { clients[0].numPlayers = 1; }

    rde::string scene;                      // = ""     // scene to load
    rde::string cars = "all";               // = "all"  // cars offered
    rde::string filter;                     // = ""     // cars whose names hold it
    rde::string teamFilter1;                // = ""     // the two teams of the alternate-teams shuffle
    rde::string teamFilter2;                // = ""
    rde::string playerName;                 // = ""     // the first player's name; empty keeps the table's
    bool matchVehicleColours = false;       // = false  // the vehicles' colours decide which team colour is whose
    bool nameAiDriversByCar = false;        // = false  // AI drivers go by their cars' names
    bool alternateTeams = false;            // = false
    bool recordGame = false;                // = false  // the scene writes a game record
    u32 startActivity = 0;                  // = 0      // the activity id a lesson starts at; 0 for its first
    GameClientConfig clients[kMaxClients];  //          // all zero but the first client's one player
    u32 numClients = 1;                     // = 1
    VehiclePart* customVehicle = nullptr;   // = null   // the local player's assembled chassis
    GameRecordOwner gameRecord;             //          // moves with the configuration; a copy has none
    bool renderPlayback = false;            // = false  // the played-back race is rendered
    bool competitionEntry = false;          // = false  // the hub entered it for the event competition
    u32 resultsMode = kPlainResults;        // = 0
    RaceRules raceRules;

    // numClients, within the client array.
    u32 ClientCount() const { return numClients < kMaxClients ? numClients : kMaxClients; }
    // Players of every client, spectators included.
    u32 CountPlayers() const {
        u32 n = 0;
        for (u32 c = 0; c < ClientCount(); ++c) n += clients[c].PlayerCount();
        return n;
    }
    // Players that drive: every client's non-spectators.
    u32 CountActivePlayers() const {
        u32 n = 0;
        for (u32 c = 0; c < ClientCount(); ++c)
            for (u32 p = 0; p < clients[c].PlayerCount(); ++p) n += clients[c].players[p].spectator ? 0 : 1;
        return n;
    }
};

}  // namespace tavik

// Not script types: the records serve the replication image, the property
// grid and the generic readers. Counts above the arrays fail a read before
// any element is taken.
tqREFLECT(tavik::GameClientPlayer, "struct tavik::GameClientPlayer",
          tqFIELD(localController, ::tavik::bind::DataFormatIntRange(0, 3, 32)),
          tqFIELD(spectator, ::tavik::bind::DataFormatBit()),
          ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());
tqREFLECT(tavik::GameClientConfig, "struct tavik::GameClientConfig",
          tqFIELD(clientId, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(numPlayers, ::tavik::bind::DataFormatVarArrayHeader(32, 0, 3)),
          tqFIELD(players, ::tavik::bind::DataFormatVarArray(::tavik::bind::DataFormatSubObject())),
          ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());
tqREFLECT(tavik::GameSceneConfig, "struct tavik::GameSceneConfig", tqFIELD(scene, ::tavik::bind::DataFormatString()),
          tqFIELD(cars, ::tavik::bind::DataFormatString()),
          tqFIELD(raceRules, ::tavik::bind::DataFormatSubObject()),
          tqFIELD(numClients, ::tavik::bind::DataFormatVarArrayHeader(32, 0, 64)),
          tqFIELD(clients, ::tavik::bind::DataFormatVarArray(::tavik::bind::DataFormatSubObject())),
          ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());

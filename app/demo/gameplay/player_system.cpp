/*
 * Fills one table row per human, spectator and AI driver when the scene is constructed, then
 * answers questions about those rows by index. Build walks the configured clients in order, so
 * human and spectator rows come first and AI rows follow, and a driver's vehicle is created as its
 * row is filled. The queries about who is local combine a row's viewport, vehicle and client id
 * with the networked flag set in the constructor. ExportVisual runs these queries over the table
 * and copies what a frame needs into the caller's scope.
 */
#include "gameplay/player_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "config/game_systems.h"
#include "net/game_client.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"
#include "tavik/core/string.h"
#include "tavik/platform/tarvel.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

const char* const PlayerSystem::kBotNames[kNumBotNames] = {
    "LapRecap",     "PolePhobic",   "PositionPole", "Javelin",    "SecondSector", "Fiend",    "WinlessWitch", "UnWon",
    "RoyalClimber", "LegendBot",    "BotKnot",      "KorvoSlayr", "RodeoKorvo",   "Headline", "McKart",       "Wheelie",
    "Karthead",     "VintageRacer", "RacerRen",     "TheDriver",  "FasterCaster", "Born2Fast"};

namespace {

u32 DrawThreadRandom(void*) { return GetThreadRandom()(); }

u32 WantedAiDrivers(const GameSceneConfig& cfg) {
    // Compared before subtracting because the counts are unsigned: 2 racers with 4 humans gives 0
    // here, where a plain subtraction would wrap to a huge number.
    const u32 humans = cfg.CountActivePlayers();
    const u32 racers = cfg.raceRules.numRacers;
    return racers > humans ? racers - humans : 0;
}

// AI drivers fill the race up to numRacers; capped so every row keeps a
// 16-bit id and every driver gets a vehicle row.
u32 AiDriverCount(const GameSceneConfig& cfg, u32 vehicleRows) {
    const u32 humans = cfg.CountActivePlayers();
    // Spectators use up a row and its id but no vehicle, so ids are counted over all players and
    // vehicles over drivers only. With 8 racers, 2 humans, 1 spectator and 6 vehicle rows, 6 AI
    // drivers are wanted, the vehicles leave room for 4, and the table gets 3 + 4 = 7 rows.
    const u32 idRoom = PlayerSystem::kMaxCapacity - cfg.CountPlayers();
    const u32 vehicleRoom = vehicleRows > humans ? vehicleRows - humans : 0;
    return std::min({WantedAiDrivers(cfg), idRoom, vehicleRoom});
}

// Sizes the table in the constructor. Build calls AiDriverCount with the same vehicle capacity,
// and the two must agree or the AI loop would run past the rows.
u32 PlayerRows(const GameSceneConfig& cfg, u32 vehicleRows) {
    return cfg.CountPlayers() + AiDriverCount(cfg, vehicleRows);
}

// The nickname index of a draw: r x 21 / (2^32 - 1) to the nearest integer,
// in integers so no draw lands on the wrong side of a half.
u32 BotNameIndex(u32 r) {
    // Adding kMax before dividing by 2 x kMax does the rounding: r = 0 gives 0, and the largest r
    // gives 43 / 2 = 21, the last name. The product needs 64 bits. The first and last index cover
    // half as many draws as the others.
    constexpr u64 kMax = 0xFFFFFFFFull;
    constexpr u64 kLast = PlayerSystem::kNumBotNames - 1;
    return static_cast<u32>((2 * kLast * r + kMax) / (2 * kMax));
}

bool IsTeamMatch(const RaceRules& rules) {
    return rules.winCondition == GameRules::TeamRace || rules.winCondition == GameRules::TeamSectorsCaptured;
}

}  // namespace

PlayerRandom PlayerRandom::Thread() { return {&DrawThreadRandom, nullptr}; }

PlayerSystem::PlayerSystem(Scope& scope, GameplayData& data, const GameSceneConfig& cfg, GameSystems& systems,
                           GameVehicleSystem& vehicles, PlayerRandom random)
    : PlayerSystem(scope, data, cfg, systems.m_client, vehicles, random) {}

// Keeps the address of the slot, not the pointer in it, so LocalClientId follows a client that
// appears or goes later. The slot has to outlive this object.
PlayerSystem::PlayerSystem(Scope& scope, GameplayData&, const GameSceneConfig& cfg, GameClient* const& clientSlot,
                           GameVehicleSystem& vehicles, PlayerRandom random)
    : Table(scope, PlayerRows(cfg, vehicles.Capacity())), m_client(&clientSlot) {
    // Decided by the configured client count alone, whether or not a network client exists at this
    // moment.
    m_networked = cfg.ClientCount() > 1;
    Build(scope, cfg, vehicles, random);
}

// With kMaxCapacity as the vehicle count, the id room is at least as tight as the vehicle room.
// The result is an upper bound: a smaller vehicle table gives the constructed system fewer rows.
u32 PlayerSystem::GetPlayerCapacity(const GameSceneConfig& cfg) { return PlayerRows(cfg, kMaxCapacity); }

void PlayerSystem::Build(Scope& scope, const GameSceneConfig& cfg, GameVehicleSystem& vehicles, PlayerRandom random) {
    const u32 numHumansAndSpectators = cfg.CountPlayers();
    const u32 numHumans = cfg.CountActivePlayers();
    const u32 numAi = AiDriverCount(cfg, vehicles.Capacity());
    if (numAi < WantedAiDrivers(cfg))
        tqLogWarn("Gameplay", "%u racers asked for; the vehicle table holds %u: %u AI drivers left out",
                  cfg.raceRules.numRacers, vehicles.Capacity(), WantedAiDrivers(cfg) - numAi);
    const bool teamMatch = IsTeamMatch(cfg.raceRules);
    const bool coop = cfg.raceRules.isCoop;
    // A PlayerRandom without a draw function falls back to the thread's generator, so the name
    // loop below can call it untested.
    if (!random.draw) random = PlayerRandom::Thread();

    // Every row exists from the start, neutral, so rows keep their index.
    for (u32 i = 0; i < Capacity(); ++i) Allocate();
    tqAssertMsg(cfg.numClients, "cfg.numClients");

    const u64 localId = LocalClientId();
    const char* persona = s_TarvelApi ? s_TarvelApi->GetPersonaName() : "";
    char text[64];
    // idxPlayer counts rows and idxRacer only drivers, so a spectator takes a row without using up
    // a team or a player number. input advances in step with idxPlayer, which makes inputIndex
    // equal to the row index.
    u32 idxPlayer = 0, idxRacer = 0;
    s32 input = 0;
    for (u32 c = 0; c < cfg.ClientCount(); ++c) {
        const GameClientConfig& client = cfg.clients[c];
        for (u32 pos = 0; pos < client.PlayerCount(); ++pos) {
            Player* p = At(idxPlayer);
            if (!p) return;
            const bool spectator = client.players[pos].spectator;
            p->clientId = client.clientId;
            p->localController = client.players[pos].localController;
            p->inputIndex = input++;
            // Counted afresh for each client, so the first player of a second client also has
            // viewport 0. GetViewportIndex hides such rows in a networked game.
            p->viewportIndex = static_cast<s32>(pos);
            p->active = true;
            p->ready = false;
            if (spectator) {
                p->vehicle = GameVehicleId();
                p->teamId = -1;
            } else {
                p->vehicle = vehicles.CreateVehicle(scope);
                // In coop the humans are team 0 and the AI drivers team 1. A team match alternates
                // by driver, so drivers 0, 1, 2 get teams 0, 1, 0 even with a spectator between
                // them; otherwise each human driver is a team of one.
                p->teamId = coop ? 0
                            : teamMatch    ? static_cast<s32>(idxRacer & 1)
                                           : static_cast<s32>(idxRacer);
            }
            // idxRacer does not count this row yet: until a driver has been counted the persona
            // name is used, and the second driver becomes "PLAYER 2".
            if (idxRacer > 0) {
                snprintf(text, sizeof(text), "PLAYER %d", static_cast<int>(idxRacer + 1));
                p->name = spectator ? "SPECTATOR" : text;
            } else {
                p->name = persona;
            }
            if (p->clientId == localId) {
                ++m_numLocalPlayers;
                if (!spectator) ++m_numLocalDrivers;
            }
            if (!spectator) {
                ++m_numHumanPlayers;
                ++idxRacer;
            }
            ++idxPlayer;
        }
    }
    // The table was sized from the configuration's own counts, so these checks catch a walk over
    // the clients that disagrees with them.
    tqAssertMsg(numHumansAndSpectators == idxPlayer, "numHumansAndSpectators == idxPlayer");
    tqAssertMsg(m_numHumanPlayers == numHumans, "m_numHumanPlayers == numHumans");
    tqAssertMsg(m_numHumanPlayers == idxRacer, "m_numHumanPlayers == idxRacer");

    u32 usedNames = 0;  // bit i: nickname i taken
    u32 numUsed = 0;
    for (u32 a = 0; a < numAi; ++a) {
        Player* p = At(idxPlayer);
        if (!p) return;
        p->clientId = 0;
        p->viewportIndex = -1;
        // No controller: the feedback and results of controller 0 are the
        // local driver's, not the last AI row's.
        p->localController = -1;
        p->active = true;
        p->inputIndex = input++;
        p->vehicle = vehicles.CreateVehicle(scope);
        p->teamId = coop ? 1 : teamMatch ? static_cast<s32>(idxPlayer & 1) : static_cast<s32>(idxPlayer);
        // Draws again until a free nickname turns up. The test on numUsed guarantees that one is
        // left, but a supplied draw function must keep varying or the loop would not end. After 22
        // AI drivers the names are numbered: with 2 humans the 23rd is "PLAYER 25 [BOT]".
        if (numUsed < kNumBotNames) {
            u32 i;
            do {
                i = BotNameIndex(random.draw(random.user));
            } while (usedNames & (1u << i));
            usedNames |= 1u << i;
            ++numUsed;
            snprintf(text, sizeof(text), "%s [BOT]", kBotNames[i]);
        } else {
            snprintf(text, sizeof(text), "PLAYER %d [BOT]", static_cast<int>(idxRacer + 1));
        }
        p->name = text;
        ++m_numAiPlayers;
        ++idxPlayer;
        ++idxRacer;
    }
    tqAssertMsg(m_numAiPlayers == numAi, "m_numAiPlayers == numAi");
    tqAssertMsg(idxRacer == numHumans + numAi, "idxRacer == numHumans + numAi");
    tqAssertMsg(idxPlayer == numHumansAndSpectators + numAi, "idxPlayer == numHumansAndSpectators + numAi");
}

u64 PlayerSystem::LocalClientId() const {
    const GameClient* client = m_client ? *m_client : nullptr;
    return client ? client->GetClientId() : 0;
}

Player* PlayerSystem::GetPlayer(int index) const {
    // A negative index turns into one far outside, which At reports.
    return At(static_cast<u32>(index));
}

void PlayerSystem::SetPlayerName(int index, const char* name) {
    // A null name is stored as an empty string.
    if (Player* p = GetPlayer(index)) p->name = name ? name : "";
}

s32 PlayerSystem::GetInputIndex(int index) const {
    const Player* p = GetPlayer(index);
    return p ? p->inputIndex : -1;
}

// Returns the input index, which Build keeps equal to the row index, so the result also works with
// the other queries.
s32 PlayerSystem::FindPlayerByClient(u64 clientId, s32 localController) const {
    for (u32 i = 0; i < Count(); ++i) {
        const Player& p = *At(i);
        if (p.clientId == clientId && p.localController == localController) return p.inputIndex;
    }
    return -1;
}

GameVehicleId PlayerSystem::GetVehicle(int index) const {
    const Player* p = GetPlayer(index);
    return p ? p->vehicle : GameVehicleId();
}

u32 PlayerSystem::GetVehicleIndex(int index) const { return u32(GetVehicle(index).Value()) - 1; }

// outIndex is left untouched when no row matches, so read it only after true.
bool PlayerSystem::FindPlayerByVehicle(GameVehicleId vehicle, int& outIndex) const {
    for (u32 i = 0; i < Count(); ++i) {
        if (At(i)->vehicle == vehicle) {
            outIndex = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool PlayerSystem::IsReady(int index) const {
    const Player* p = GetPlayer(index);
    return p && p->ready;
}

bool PlayerSystem::IsActive(int index) const {
    const Player* p = GetPlayer(index);
    return p && p->active;
}

void PlayerSystem::SetTeam(int index, s32 team) {
    if (Player* p = GetPlayer(index)) p->teamId = team;
}

// A human on another client is not remote in this sense: Build gives such a row a viewport index
// on every machine.
bool PlayerSystem::IsRemoteDriver(int index) const {
    const Player* p = GetPlayer(index);
    return p && p->vehicle.IsValid() && p->viewportIndex == -1;
}

bool PlayerSystem::HasLocalController(int index) const {
    const Player* p = GetPlayer(index);
    return p && p->vehicle.IsValid() && p->viewportIndex != -1;
}

bool PlayerSystem::IsLocalDriver(int index) const {
    // The order matters: HasLocalController has already shown that the row exists, so the pointer
    // can be dereferenced.
    return HasLocalController(index) && IsThisMachine(*GetPlayer(index));
}

bool PlayerSystem::IsLocalHumanOrSpectator(int index) const {
    const Player* p = GetPlayer(index);
    // Without a network IsThisMachine is true for AI rows too, so they have to be ruled out
    // separately. Spectators pass, having no vehicle.
    return p && IsThisMachine(*p) && !IsRemoteDriver(index);
}

bool PlayerSystem::IsLocal(int index) const {
    // A spectator therefore counts as local only in a game that is not networked.
    if (m_networked) return IsLocalDriver(index);
    const Player* p = GetPlayer(index);
    return p && p->viewportIndex != -1;
}

s32 PlayerSystem::GetViewportIndex(int index) const {
    if (m_networked && !IsLocalDriver(index)) return -1;
    const Player* p = GetPlayer(index);
    return p ? p->viewportIndex : -1;
}

// Counts the local rows first so that the viewport array has its exact size. The record and its
// arrays live in frameScope and must not be kept beyond it.
PlayerVisual* PlayerSystem::ExportVisual(Scope& frameScope, const UserInputs& inputs) const {
    const u32 n = Count();
    u32 numLocal = 0;
    s32 numLocalDrivers = 0;
    for (u32 i = 0; i < n; ++i) {
        numLocalDrivers += IsLocalDriver(static_cast<int>(i)) ? 1 : 0;
        numLocal += IsLocal(static_cast<int>(i)) ? 1 : 0;
    }

    PlayerVisual* visual = frameScope.New<PlayerVisual>();
    visual->numLocalDrivers = numLocalDrivers;
    visual->viewports = {frameScope.New<PlayerVisual::Viewport[]>(numLocal), numLocal};
    visual->inputWords = {frameScope.New<u32[]>(n), n};
    visual->inputIndices = {frameScope.New<s32[]>(n), n};
    visual->names = {frameScope.New<PlayerVisual::Name[]>(n), n};

    u32 v = 0;
    for (u32 k = 0; k < n && v < numLocal; ++k) {
        if (!IsLocal(static_cast<int>(k))) continue;
        const s32 viewportIdx = GetViewportIndex(static_cast<int>(k));
        tqAssertMsg(viewportIdx >= 0, "viewportIdx >= 0");
        // A spectator has no vehicle, which gives a vehicle index of -1.
        visual->viewports[v++] = {k, viewportIdx, s32(At(k)->vehicle.Value()) - 1};
    }

    // AI drivers' indices run past the users this machine has inputs for.
    const u32 numUsers = inputs.Count();
    for (u32 j = 0; j < n; ++j) {
        const Player& p = *At(j);
        // The copy keeps the frame's text independent of a later SetPlayerName, and the "%s"
        // format keeps a percent sign in a name from being read as a directive.
        visual->names[j].name = ScopePrintf(frameScope, "%s", p.name.c_str());
        visual->names[j].vehicleIndex = s32(p.vehicle.Value()) - 1;
        visual->inputIndices[j] = p.inputIndex;
        u32 word = 0;
        // Only the first four bytes of the user's record are copied; a row without a record keeps
        // the word 0.
        if (p.inputIndex >= 0 && static_cast<u32>(p.inputIndex) < numUsers)
            memcpy(&word, &inputs.users[p.inputIndex], sizeof(word));
        visual->inputWords[j] = word;
    }
    return visual;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::Player);
tqREGISTER_TYPE(tavik::PlayerSystem);

#pragma once
// The players of a scene: humans, spectators and AI drivers of every client,
// one row each, built once from the scene configuration. Rows keep their
// index for the life of the scene; only `ready` travels in the table stream.
#include "vehicle/vehicle_physics.h"
#include "gameplay/frame_text.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "gameplay/generated_writer.h"

namespace tavik {

struct tag_PlayerId;
using PlayerId = PrimitiveWrap<unsigned short, tag_PlayerId, 1>;

class GameClient;
class GameSystems;
class GameVehicleSystem;
class Scope;
class GameplayData;
struct GameSceneConfig;
struct UserInputs;

struct Player {
    u64 clientId = 0;         // the client the player belongs to; 0 for AI drivers
    s32 localController = 0;  // controller index on its client
    s32 inputIndex = 0;       // its record in the frame's user inputs
    rde::string name;
    s32 teamId = 0;  // -1 for spectators
    GameVehicleId vehicle;
    s32 viewportIndex = 0;  // position among its client's players; -1 for AI drivers
    bool active = false;
    bool ready = false;
};

// What the renderer and the HUD read of the players each frame.
struct PlayerVisual {
    struct Viewport {
        u32 playerIndex;
        s32 viewportIndex;
        s32 vehicleIndex;
    };
    // A name copied into the frame scope.
    using Text = FrameText;
    struct Name {
        Text name;
        s32 vehicleIndex = -1;
    };
    s32 numLocalDrivers = 0;
    ArrayView<Viewport> viewports;
    ArrayView<u32> inputWords;
    ArrayView<s32> inputIndices;
    ArrayView<Name> names;
};

// Uniform 32-bit numbers for the AI drivers' names.
struct PlayerRandom {
    u32 (*draw)(void* user) = nullptr;
    void* user = nullptr;
    // The calling thread's generator.
    static PlayerRandom Thread();
};

class PlayerSystem : public Table<Player, PlayerId, PlayerSystem> {
public:
    static constexpr u32 kNumBotNames = 22;
    static const char* const kBotNames[kNumBotNames];

    // Human and spectator rows of every client, then the AI drivers.
    PlayerSystem(Scope& scope, GameplayData& data, const GameSceneConfig& cfg, GameSystems& systems,
                 GameVehicleSystem& vehicles, PlayerRandom random = PlayerRandom::Thread());
    // The same without the whole systems: clientSlot is where the network
    // client appears while one exists.
    PlayerSystem(Scope& scope, GameplayData& data, const GameSceneConfig& cfg, GameClient* const& clientSlot,
                 GameVehicleSystem& vehicles, PlayerRandom random = PlayerRandom::Thread());

    // The configuration's rows: every client's players, plus the AI drivers
    // that fill up to numRacers, capped so the table stays within its ids.
    static u32 GetPlayerCapacity(const GameSceneConfig& cfg);

    u32 NumPlayers() const { return Count(); }
    // Null, after the report, for an index outside the table.
    Player* GetPlayer(int index) const;
    void SetPlayerName(int index, const char* name);
    s32 GetInputIndex(int index) const;
    // The inputIndex of the first row of that client and controller; -1 when none.
    s32 FindPlayerByClient(u64 clientId, s32 localController) const;
    GameVehicleId GetVehicle(int index) const;
    // Vehicle id - 1; all ones without a vehicle.
    u32 GetVehicleIndex(int index) const;
    // The first player driving vehicle.
    bool FindPlayerByVehicle(GameVehicleId vehicle, int& outIndex) const;
    bool IsReady(int index) const;
    bool IsActive(int index) const;
    void SetTeam(int index, s32 team);

    // A vehicle and no viewport: the AI drivers.
    bool IsRemoteDriver(int index) const;
    // A human driver on any client.
    bool HasLocalController(int index) const;
    // A human driver of this machine.
    bool IsLocalDriver(int index) const;
    bool IsLocalHumanOrSpectator(int index) const;
    // Networked: a human driver of this machine; else anyone with a viewport.
    bool IsLocal(int index) const;
    // -1 for players that have no viewport on this machine.
    s32 GetViewportIndex(int index) const;

    // This frame's record, in frameScope.
    PlayerVisual* ExportVisual(Scope& frameScope, const UserInputs& inputs) const;

    // 0 without a network client.
    u64 LocalClientId() const;

    GameClient* const* m_client;  // the systems' slot of the network client
    u32 m_numLocalPlayers = 0;
    u32 m_numAiPlayers = 0;
    u32 m_numHumanPlayers = 0;
    u32 m_numLocalDrivers = 0;
    bool m_networked = false;

private:
    bool IsThisMachine(const Player& p) const { return !m_networked || p.clientId == LocalClientId(); }
    void Build(Scope& scope, const GameSceneConfig& cfg, GameVehicleSystem& vehicles, PlayerRandom random);
};

}  // namespace tavik

tqREFLECT(tavik::Player, "struct tavik::Player", tqFIELD(ready, ::tavik::bind::DataFormatRaw(1)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::Player>>());
tqREFLECT(tavik::PlayerSystem, "class tavik::PlayerSystem", ::tavik::bind::NotConstructible());

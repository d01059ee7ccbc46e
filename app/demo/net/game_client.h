#pragma once
// The player's side of a network race: the id this machine is known by
// (which the scene configuration's client entries carry), its transport
// client with its socket, its panel, the record of the local inputs sent
// tick by tick and the server states waiting for the scene's acceptance.
#include "config/game_scene_config.h"
#include "net/clock_sync.h"
#include "tavik/core/array.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

class NetClient;
class PhysicsScene;
class PlayerSystem;
class Scope;
struct NetConfig;
struct UserInputs;

// One user's recorded input of a tick.
struct ControllerReplay {
    static constexpr u32 kWords = 3;  // a user's 172 input bits
    u32 user = 0;                     // its slot in the scene's inputs
    bool reset = false;               // recorded before the tick it stands for
    u64 input[kWords] = {};

    BitStream<0> Reader() const { return BitStream<0>(input, kWords); }
};

// Every local player's input recorded at one tick.
struct ControllerFrame {
    u32 tick = 0;
    ArrayView<const ControllerReplay> replays;
};

class GameClient {
public:
    // Where the connection to the server stands.
    enum State : s32 {
        Disconnected = 0,
        ClockSyncing = 1,
        WaitingForSceneConfig = 2,
        LoadingScene = 3,
        WaitingForInitialState = 4,
        Ready = 5,
    };

    static constexpr u32 kInputHistory = 1024;  // ticks of local inputs kept
    static constexpr u32 kInputSlots = 4;       // local controllers' input slots per tick
    static constexpr u32 kStateSlots = 4;       // received states waiting
    static constexpr u32 kStateWords = 8192;    // 64 KiB per state

    // The scene's answer to a received state: true when taken.
    using AcceptState = NetAcceptState;

    // The transport client, with its id and socket (any local port), in
    // scope.
    GameClient(Scope& scope, const NetConfig& config, double time);
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // Never 0: 0 marks the AI drivers' rows.
    u64 GetClientId() const;
    const yojimbo::Client& Transport() const { return *m_client; }

    // Inside an open ImGui window: the server's address and port fields and
    // the connection's state, and the client's per-frame work.
    void DrawPanel(double time, float dt, char* addressText, u32 addressSize, char* portText, u32 portSize);

    // This tick's inputs, by input slot, kept for later reprediction.
    void SetUserInputs(const UserInputs& inputs, u32 tick);
    // The frame's work: the transport's clock, then every waiting state is
    // offered to accept, oldest first, and leaves the queue whatever the
    // answer.
    void Update(double time, PhysicsScene* physics, const AcceptState& accept);
    // A state the server sent for time. One that does not fit a slot, or a
    // full queue, drops it (logged): false.
    bool ReceiveState(const u64* words, u32 numWords, double time);

    // The recorded inputs of the local players for ticks [from, to], merged
    // in increasing tick order, in scope. A player with an input at or before
    // from has an entry at from (its newest, marked reset when older than
    // from) and its later ones; a player whose inputs all lie after from adds
    // nothing. Empty without a player system.
    ArrayView<const ControllerFrame> GetControllerReplays(Scope& scope, u32 from, u32 to,
                                                          const PlayerSystem* players) const;

    State GetState() const { return m_state; }
    // The server's scene configuration into config; false, config unchanged,
    // while none has arrived (before LoadingScene).
    bool GetSceneConfig(GameSceneConfig& config) const;
    // This machine's players as the server is to place them; only while
    // disconnected, else ignored (asserted).
    void SetClientConfig(const GameClientConfig& config);
    const GameClientConfig& GetClientConfig() const { return m_clientConfig; }
    // How far the scene the server chose has loaded, 0..1; the server reads
    // it as a byte (255 at 1.0).
    void SetLoadProgress(float progress) { m_loadProgress = progress; }
    float GetLoadProgress() const { return m_loadProgress; }

    // Handed to the vehicles' correction smoothing.
    float GetCorrectionSmoothing() const { return m_correctionSmoothing; }
    // The clock rate: the game scene multiplies its frame time by it.
    float GetTimeScale() const { return m_timeScale; }
    // A measured round trip (seconds) into the ping filter.
    void AddPingSample(float roundTrip) { m_ping.AddSample(roundTrip); }

private:
    friend class ClockSyncClient;  // sets the clock rate
    struct InputRecord {
        u32 tick = 0;
        u32 users = 0;  // bit u: slot u recorded
        u64 input[kInputSlots][ControllerReplay::kWords] = {};
    };
    struct ReceivedState {
        u64* words = nullptr;
        u32 numWords = 0;
        double time = 0.0;
    };
    // The newest record of slot at or before tick within the history; null
    // when none.
    const InputRecord* FindInput(u32 slot, u32 tick) const;

    NetClient* m_net;           // in the scope given at construction
    yojimbo::Client* m_client;  // its kit client
    InputRecord* m_inputs;      // kInputHistory, by tick modulo the size
    ReceivedState m_states[kStateSlots];
    u32 m_numStates = 0;
    float m_correctionSmoothing = 0.5f;
    float m_timeScale = 1.0f;

public:
    // Set by the connection as it advances; the scene configuration is held
    // exactly from LoadingScene on.
    State m_state = Disconnected;
    const GameSceneConfig* m_serverConfig = nullptr;
    ClockSyncClient m_clockSync;
    PingFilter m_ping;
    float m_predictionWindow = 0;   // set by the first snapshot and every clock reset
    double m_lastSnapshotTime = 0;  // simulation time of the last accepted snapshot

private:
    GameClientConfig m_clientConfig;
    float m_loadProgress = 0.0f;
};

}  // namespace tavik

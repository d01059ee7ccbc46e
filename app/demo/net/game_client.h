#pragma once
// The player's side of a network race: the connection to the server through
// the transport client, clock synchronisation, the announcement of this
// machine's players, the received scene configuration, the loading progress,
// the snapshots handed to the scene, and the local inputs queued by frame and
// sent until the server has surely seen them.
//
// Threads: everything runs on the game scene's update thread; the panel is
// drawn on the same frame.
#include "config/game_scene_config.h"
#include "net/clock_sync.h"
#include "net/input_queue.h"
#include "net/packet_pacer.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

class FixedTimeStepper;
class NetClient;
class PlayerSystem;
class Scope;
struct NetConfig;
struct UserInputs;

// One local player's queued input in effect at a frame of a replay.
struct ControllerReplay {
    static constexpr u32 kWords = 3;  // a user's 172 input bits
    u32 user = 0;                     // its slot in the scene's inputs
    bool reset = false;               // carried over from before the frame it stands at
    u64 input[kWords] = {};

    BitStream<0> Reader() const { return BitStream<0>(input, kWords); }
};

// Every local player's replayed input at one frame.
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
    static const char* StateName(s32 state);  // "?" for an unknown value

    static constexpr u32 kMaxLocalPlayers = 4;
    static constexpr u32 kScratchWords = 314;           // one user-input record at most
    static constexpr u32 kInputKeepFrames = 15;         // older changes leave the queue
    static constexpr float kInputSendInterval = 0.016666668f;
    static constexpr double kClockSyncInterval = 0.35;  // between time requests
    static constexpr u32 kStateSlots = 4;               // states handed in by ReceiveState
    static constexpr u32 kStateWords = 8192;            // 64 KiB: channel 1's largest block

    // The scene's answer to a received state: true when taken.
    using AcceptState = NetAcceptState;

    // The transport client, with its id and socket (any local port), in
    // scope; the client's buffers on the engine heap.
    GameClient(Scope& scope, const NetConfig& config, double time);
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // Never 0: 0 marks the AI drivers' rows.
    u64 GetClientId() const;
    const yojimbo::Client& Transport() const { return *m_client; }
    yojimbo::Client& Transport() { return *m_client; }
    // The panel's "Connect": false (logged) for an address or port that
    // does not parse.
    bool Connect(const char* addressText, const char* portText);
    void Disconnect();

    // Inside an open ImGui window: the "Client" panel. gameTime in seconds.
    void DrawPanel(double time, float gameTime, char* addressText, u32 addressSize, char* portText, u32 portSize);

    // This frame's inputs of the configured local players; only changes are
    // queued.
    void SetUserInputs(const UserInputs& inputs, u32 frame);
    // The frame's work: the connection, the messages of both channels (each
    // snapshot corrects clock; the newest of them then goes to accept, the
    // older ones are skipped), then what the state sends. States given to
    // ReceiveState are offered to accept first.
    void Update(double time, FixedTimeStepper* clock, const AcceptState& accept);
    // A state handed in outside the connection (the scene's own tests), for
    // the next Update's accept. One that does not fit a slot, or a full
    // queue, drops it (logged): false.
    bool ReceiveState(const u64* words, u32 numWords, double time);

    // The queued inputs of the local players for frames [first, last], in
    // scope, by ascending frame. A player's replay starts with its newest
    // entry at or before first (at first, marked reset when older); a player
    // with only later entries adds nothing. Empty without a received scene
    // configuration or player system.
    ArrayView<const ControllerFrame> GetControllerReplays(Scope& scope, u32 first, u32 last,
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
    const InputQueue& GetInputQueue(u32 localPlayer) const { return m_inputQueues[localPlayer % kMaxLocalPlayers]; }

private:
    friend class ClockSyncClient;  // reads the state and sets the clock
    struct ReceivedState {
        u64* words = nullptr;
        u32 numWords = 0;
        double time = 0.0;
    };

    // Back to Disconnected: the received configuration goes.
    void Drop();
    void FreeServerConfig();
    // One received message; false when the client disconnected on it.
    bool Handle(yojimbo::Message& message, double time, FixedTimeStepper* clock);
    bool LoadSceneConfig(yojimbo::Message& message);
    // The snapshot corrects the clock and becomes the update's pending state.
    void TakeSnapshot(yojimbo::Message& message, double time, FixedTimeStepper* clock);
    void SendClockSync(double time);
    // True when a step of the loading was sent.
    bool SendLoadingProgress();
    // Every queued entry, on a frame whose packet is due.
    void SendUserInput();
    // Sends a filled message on channel, or releases it: whether sent.
    bool SendOrRelease(yojimbo::Message* message, int channel);
    void DrawConnected(double time, float gameTime);

    NetClient* m_net;           // in the scope given at construction
    yojimbo::Client* m_client;  // its kit client

public:
    // Read and set by the clock synchronisation as snapshots arrive.
    ClockSyncClient m_clockSync;
    Owner<GameSceneConfig> m_serverConfig;  // on the engine heap, from LoadingScene on
    PingFilter m_ping;

private:
    float m_loadProgress = -1.0f;      // -1: not set
    float m_loadProgressSent = -1.0f;  // the value last sent
    PacketPacer m_pacer;  // packets, time requests and inputs at most once a tick
    float m_correctionSmoothing = 0.5f;

public:
    float m_predictionWindow = 0;  // set by the first snapshot and every clock reset

private:
    float m_timeScale = 1.0f;
    GameClientConfig m_clientConfig;

public:
    State m_state = Disconnected;
    double m_lastSnapshotTime = 0;  // simulation time of the last accepted snapshot

private:
    InputQueue m_inputQueues[kMaxLocalPlayers];
    // On the engine heap: one received block's words, then kStateSlots
    // handed-in states.
    u64* m_words = nullptr;
    ReceivedState m_states[kStateSlots];
    u32 m_numStates = 0;
    // The newest snapshot of this update, in m_words: offered once the
    // messages are read, so a stale one never costs a reprediction.
    u32 m_pendingWords = 0;
    double m_pendingTime = 0.0;
    bool m_hasPending = false;
};

}  // namespace tavik

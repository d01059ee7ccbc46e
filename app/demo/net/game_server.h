#pragma once
// The host's side of a network race: its transport server, started by the
// panel's "Start", the clients' connection states and configurations, their
// inputs queued by frame and handed to the simulation at those frames, and
// the scene configuration and snapshots sent to them.
//
// Threads: everything runs on the game scene's update thread; the panel is
// drawn on the same frame.
#include "config/game_scene_config.h"
#include "net/input_queue.h"
#include "net/packet_pacer.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

class FixedTimeStepper;
class GameplayData;
class NetServer;
class PlayerSystem;
class Scope;
struct NetConfig;
struct UserInputs;

class GameServer {
public:
    enum ClientState : s32 {
        Disconnected = 0,
        ClockSyncing = 1,
        ReadyForSceneConfig = 2,
        LoadingScene = 3,
        ReadyForInitialState = 4,
        InitialStateSent = 5,
        Ready = 6,
    };
    static const char* StateName(s32 state);  // "?" for an unknown value

    static constexpr int kMaxClients = 64;  // the slots "Start" opens
    static constexpr u32 kLocalPlayers = 4;
    static constexpr u32 kNumQueues = kMaxClients * kLocalPlayers;  // slot x 4 + local player
    static constexpr double kSnapshotInterval = 0.1;
    static constexpr u32 kFutureFrames = 300;  // inputs further ahead are never queued
    static constexpr u32 kFenceSlack = 10;     // a fence further ahead is reset
    static constexpr u32 kReaderSlack = 16;    // bytes past a record for the bit reader
    // A full session of 64 clients needs more than a kilobyte: the block may
    // take all of channel 1's largest.
    static constexpr u32 kSceneConfigBytes = 65536;

    // A server for kMaxClients clients on the configuration's address and
    // port (0: a free one), not yet running; its buffers made now.
    GameServer(Scope& scope, const NetConfig& config, u16 port, double time);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and runs; one that cannot bind does not run (logged).
    void Start();
    bool IsRunning() const { return m_server->IsRunning(); }
    const yojimbo::Address& GetAddress() const { return m_server->GetAddress(); }
    yojimbo::Server& Transport() { return *m_server; }

    // Inside an open ImGui window: the "Network Server" panel. gameTime in
    // seconds.
    void DrawPanel(double time, float gameTime);

    // The frame's receive at the scene's frame: connection states, time
    // answers, and with parse the clients' inputs queued.
    void Receive(double time, u32 frame, bool parse);
    // The queued inputs of the Ready clients' players due by frame into
    // inputs, at each player's input slot.
    void ConsumeInputs(u32 frame, UserInputs& inputs, const PlayerSystem& players);
    // The scene configuration to clients ready for it and, every
    // kSnapshotInterval while send is set, the snapshot of inputs and
    // gameplay at clock's time.
    void Send(double time, const UserInputs& inputs, const FixedTimeStepper* clock, const GameplayData* gameplay,
              bool send);
    // Holds a copy of config completed with the connected clients (entry 0
    // stays the host's), and gives config the same.
    GameSceneConfig& SetSceneConfig(GameSceneConfig& config);
    // Null before one was set.
    const GameSceneConfig* GetSceneConfig() const { return m_sceneConfig.Get(); }

    // One type-6 block of slot into its queues, at the server's frame.
    void ParseUserInput(int slot, yojimbo::Message& message, u32 frame);

    ClientState GetClientState(int slot) const;
    const GameClientConfig& GetClientConfig(int slot) const;
    const InputQueue& GetInputQueue(int slot, u32 localPlayer) const;
    u32 GetFence(int slot, u32 localPlayer) const;
    u32 LastSnapshotFrame() const { return m_lastSnapshotFrame; }
    u32 LastSnapshotBytes() const { return m_lastSnapshotBytes; }

private:
    struct Queues {
        InputQueue queues[kNumQueues];
        u32 fences[kNumQueues] = {};
    };
    static u32 QueueIndex(int slot, u32 localPlayer) { return u32(slot) * kLocalPlayers + localPlayer; }
    // A slot starts clean: its queues freed, fences 0.
    void ResetInputs(int slot);
    void SetDisconnected(int slot);
    void Handle(int slot, yojimbo::Message& message, double time, u32 frame, bool parse);
    void AnswerTimeRequest(int slot, const yojimbo::Message& request, double time);
    // Sends a filled message, or releases it: whether sent.
    bool SendOrRelease(int slot, yojimbo::Message* message, int channel);
    bool SendSnapshot(int slot, int channel, u32 bytes, double time, double simulationTime);
    // A WARN once per slot and state.
    void WarnOnce(int slot, const char* what, u32 bytes);

    NetServer* m_net;           // in the scope given at construction
    yojimbo::Server* m_server;  // its kit server
    ClientState* m_clientStates;        // kMaxClients, in the scope
    GameClientConfig* m_clientConfigs;  // kMaxClients, in the scope
    u32 m_lastSnapshotFrame = 0;
    double m_lastSnapshotTime = -1.0;
    PacketPacer m_pacer;     // packets at most once a tick
    bool m_answered = false;  // a time answer waits: its packet leaves this frame
    Owner<GameSceneConfig> m_sceneConfig;  // on the engine heap
    Queues* m_queues;                      // on the engine heap
    u64* m_snapshot;                       // 1 MiB on the engine heap: no allocation per frame
    u64* m_configBlock;                    // kSceneConfigBytes after it
    u32 m_lastSnapshotBytes = 0;
    s8 m_warned[kMaxClients];  // the state a slot was last warned in, -1 none
};

}  // namespace tavik

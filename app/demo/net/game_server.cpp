/*
 * Runs the server side of a race, with a small state machine for each client slot. In a frame
 * Receive turns messages into state changes and queued inputs, ConsumeInputs moves the inputs that
 * are due into the scene's, and Send gives a slot what its state waits for: the scene
 * configuration, the initial state, or running snapshots. A time answer made in Receive sets
 * m_answered, which makes the following Send let its packets go at once. SetSceneConfig supplies
 * the configuration that waiting slots need to move on. Snapshot and configuration are written
 * once into a shared buffer and copied into the messages.
 */
#include "net/game_server.h"

#include <imgui.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "net/clock_sync.h"
#include "net/net_blocks.h"
#include "net/net_config.h"
#include "net/net_messages.h"
#include "net/net_panel.h"
#include "net/net_transport.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/heap_object.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {

static_assert(GameServer::kMaxClients == NetServer::kMaxClients);
static_assert(GameServer::kMaxClients == int(GameSceneConfig::kMaxClients));
static_assert(GameServer::kLocalPlayers == kMaxLocalPlayers);
// The configuration buffer is as large as the reliable channel's largest block, so a configuration
// that could be written also fits its message.
static_assert(GameServer::kSceneConfigBytes == kReliableBlockBytes);

namespace {
constexpr u32 kSnapshotWords = kSnapshotBufferBytes / 8;

// Indexed by the ClientState value, so the order has to follow it. SetSceneConfig also compares
// states by size, which makes their order more than a matter of display.
constexpr const char* kServerStateNames[] = {"Disconnected",         "ClockSyncing",     "ReadyForSceneConfig",
                                             "LoadingScene",         "ReadyForInitialState", "InitialStateSent",
                                             "Ready"};

// The caller owns the returned message and must pass it to SendOrRelease. On null the slot's state
// is left alone, so a later Send tries again.
yojimbo::Message* Allocate(NetServer& net, int slot, int type, u32 blockSize) {
    NetMessageHandle handle;
    if (!net.AllocateMessage(slot, handle, type, blockSize)) return nullptr;
    yojimbo::Message* message = handle.Get();
    handle = nullptr;
    return message;
}
}  // namespace

const char* GameServer::StateName(s32 state) {
    return state >= 0 && u32(state) < std::size(kServerStateNames) ? kServerStateNames[state] : "?";
}

GameServer::GameServer(Scope& scope, const NetConfig& config, u16 port, double time)
    : m_net(NetServer::New(scope, config, port, time)), m_server(&m_net->Kit()) {
    // The scope hands out raw memory, so the states are assigned and the configurations
    // constructed in place before anything reads them.
    m_clientStates = scope.Alloc<ClientState>(kMaxClients);
    m_clientConfigs = scope.Alloc<GameClientConfig>(kMaxClients);
    for (int i = 0; i < kMaxClients; ++i) {
        m_clientStates[i] = Disconnected;
        new (&m_clientConfigs[i]) GameClientConfig;
        // -1 equals no named state, so the first warning in any state gets through.
        m_warned[i] = -1;
    }
    m_queues = HeapNew<Queues>();
    // One allocation for two areas: the snapshot first, the configuration block behind it at word
    // kSnapshotWords. Just m_snapshot is freed in the destructor; m_configBlock points into the
    // same memory.
    m_snapshot = static_cast<u64*>(AlignedMalloc(kSnapshotBufferBytes + kSceneConfigBytes, 8, GlobalHeapTag()));
    m_configBlock = m_snapshot + kSnapshotWords;
}

GameServer::~GameServer() {
    HeapDelete(m_sceneConfig.Get());
    m_sceneConfig = nullptr;
    HeapDelete(m_queues);
    AlignedFree(m_snapshot);
}

void GameServer::Start() { m_net->Start(); }

GameServer::ClientState GameServer::GetClientState(int slot) const {
    return slot >= 0 && slot < kMaxClients ? m_clientStates[slot] : Disconnected;
}

const GameClientConfig& GameServer::GetClientConfig(int slot) const {
    // The function returns a reference, so the answer for a slot out of range has to live on after
    // the call.
    static const GameClientConfig kNone;
    return slot >= 0 && slot < kMaxClients ? m_clientConfigs[slot] : kNone;
}

const InputQueue& GameServer::GetInputQueue(int slot, u32 localPlayer) const {
    const bool valid = slot >= 0 && slot < kMaxClients && localPlayer < kLocalPlayers;
    // A slot or player out of range gets queue 0, because a reference has to name some queue;
    // callers keep to the range when the player matters.
    return m_queues->queues[valid ? QueueIndex(slot, localPlayer) : 0];
}

u32 GameServer::GetFence(int slot, u32 localPlayer) const {
    const bool valid = slot >= 0 && slot < kMaxClients && localPlayer < kLocalPlayers;
    // 0 is also the value of a fence before any input was consumed.
    return valid ? m_queues->fences[QueueIndex(slot, localPlayer)] : 0;
}

// Queue and fence are cleared together: a fence left at 5000 would make ParseUserInput refuse a
// new client's entries from frame 10 on.
void GameServer::ResetInputs(int slot) {
    for (u32 k = 0; k < kLocalPlayers; ++k) {
        m_queues->queues[QueueIndex(slot, k)].Clear();
        m_queues->fences[QueueIndex(slot, k)] = 0;
    }
}

// Receive calls this on every frame for every slot without a client, so the inputs are cleared
// only on the change to Disconnected. That is why the old state is tested before it is
// overwritten.
void GameServer::SetDisconnected(int slot) {
    // The next client in this slot must not inherit these inputs or fences.
    if (m_clientStates[slot] != Disconnected) ResetInputs(slot);
    m_clientStates[slot] = Disconnected;
    m_clientConfigs[slot] = GameClientConfig();
    m_warned[slot] = -1;
}

// The message is used up on both paths. False tells the caller that the channel had no room, and
// that the slot's state must not move on.
bool GameServer::SendOrRelease(int slot, yojimbo::Message* message, int channel) {
    if (m_server->CanSendMessage(slot, channel)) {
        m_server->SendMessage(slot, channel, message);
        return true;
    }
    m_server->ReleaseMessage(slot, message);
    return false;
}

// Send meets the same block that does not fit again and again. The state of the last warning is
// remembered, so a slot is warned once while it stays in ReadyForInitialState and once more if it
// later fails in Ready.
void GameServer::WarnOnce(int slot, const char* what, u32 bytes) {
    if (m_warned[slot] == s8(m_clientStates[slot])) return;
    m_warned[slot] = s8(m_clientStates[slot]);
    tqLogWarn("Network", "%s of %u bytes not sent to client %d: it does not fit", what, bytes, slot);
}

// --- receive ---

void GameServer::Receive(double time, u32 frame, bool parse) {
    tqPROFILE_ZONE("GameServer_Update");
    if (!tqVerifyMsg(m_server, "m_server")) return;
    {
        tqPROFILE_ZONE("YojimboServer_PreUpdate");
        m_server->AdvanceTime(time);
        // Time advances even on a stopped server; what follows needs a running one.
        if (!m_server->IsRunning()) return;
        m_server->ReceivePackets();
    }
    // The transport may run with fewer slots than the arrays here hold, or with more; the smaller
    // number keeps both within range.
    const int slots = m_server->GetMaxClients() < kMaxClients ? m_server->GetMaxClients() : kMaxClients;
    for (int slot = 0; slot < slots; ++slot) {
        if (!m_server->IsClientConnected(slot)) {
            // Lost connections are noticed by asking on every frame, so a slot is cleared here
            // whichever side ended it.
            SetDisconnected(slot);
            continue;
        }
        for (int channel = 0; channel < 2; ++channel) {
            while (yojimbo::Message* message = m_server->ReceiveMessage(slot, channel)) {
                Handle(slot, *message, time, frame, parse);
                // The message is gone after this; Handle copies the configuration and the inputs
                // it keeps.
                m_server->ReleaseMessage(slot, message);
            }
        }
    }
}

void GameServer::Handle(int slot, yojimbo::Message& message, double time, u32 frame, bool parse) {
    // A reference, so the assignments below change the slot itself.
    ClientState& state = m_clientStates[slot];
    switch (NetMessage::GetType(message)) {
        case NetMessage::TimeRequest:
            // The first time request opens a slot. Requests after the announcement are left
            // unanswered, as the state has moved past ClockSyncing.
            if (state == Disconnected) state = ClockSyncing;
            if (state == ClockSyncing) AnswerTimeRequest(slot, message, time);
            break;
        case NetMessage::ClientConnected: {
            // Only logged: an announcement in another state is still taken, and the slot goes back
            // to ReadyForSceneConfig.
            if (state != ClockSyncing) tqLogError("Network", "state machine error");
            // A fresh announcement starts the slot over.
            ResetInputs(slot);
            GameClientConfig config = *GetMessageData<ImplClientConnectedMessage>(&message);
            // The kit authenticated the id; the message's own could name
            // another machine's players.
            const u64 id = m_server->GetClientId(slot);
            if (config.clientId != id) {
                tqLogWarn("Network", "Client %d announced id %016llx, connected as %016llx", slot,
                          static_cast<unsigned long long>(config.clientId), static_cast<unsigned long long>(id));
                config.clientId = id;
            }
            m_clientConfigs[slot] = config;
            tqLogInfo("Network", "Client %d announced %u player(s)", slot, config.PlayerCount());
            state = ReadyForSceneConfig;
            break;
        }
        case NetMessage::LoadingProgress:
            // The client sends 255 only for a progress of 1.0 or more; lower values change nothing
            // here.
            if (state == LoadingScene && GetMessageData<ImplLoadingProgressMessage>(&message)->progress == 255)
                state = ReadyForInitialState;
            break;
        case NetMessage::UserInput:
            // Without parse the entries are passed over, but the state below still moves on.
            if (parse) ParseUserInput(slot, message, frame);
            // The client sends inputs from WaitingForInitialState on, so this message tells that
            // it has finished loading, not that the initial state has arrived.
            if (state == InitialStateSent) state = Ready;
            break;
        default: break;
    }
}

void GameServer::AnswerTimeRequest(int slot, const yojimbo::Message& request, double time) {
    // The cast is there because GetMessageData takes a non-const message; the request is only
    // read.
    const TimeRequestData& asked =
        *GetMessageData<ImplTimeRequestMessage>(const_cast<yojimbo::Message*>(&request));
    yojimbo::Message* answer = Allocate(*m_net, slot, NetMessage::TimeRequest, 0);
    if (!answer) return;
    TimeRequestData& data = *GetMessageData<ImplTimeRequestMessage>(answer);
    // The answer holds the server's time, the request's own first value echoed back, and the
    // difference to the time the client predicted. With the server at 5000000 and a prediction of
    // 4998000 the last is 2000; a prediction of 5001000 gives -1000.
    data.values[0] = Microseconds(time);
    data.values[1] = asked.values[0];
    data.values[2] = data.values[0] - asked.values[1];  // the client's prediction error, signed
    // The send stands first in the condition: the other way round, one earlier answer would skip
    // the sending and releasing of this one.
    m_answered = SendOrRelease(slot, answer, NetConfig::kUnreliableChannel) || m_answered;
}

void GameServer::ParseUserInput(int slot, yojimbo::Message& message, u32 frame) {
    const MessageBlock block = GetMessageBlock<ImplUserInputMessage>(&message);
    if (!block.data || block.size == 0) return;
    WalkUserInputBlock(block.data, block.size, [&](const UserInputEntry& e) {
        if (!tqVerifyMsg(e.player < kLocalPlayers && slot >= 0 && slot < kMaxClients,
                         "localIdx < MAX_LOCAL_PLAYERS && clientIndex < MAX_CLIENTS"))
            return;
        const u32 q = QueueIndex(slot, e.player);
        InputQueue& queue = m_queues->queues[q];
        u32& fence = m_queues->fences[q];
        // A fence far ahead of the current frame comes from a clock that has since started over.
        // With the fence at 5000 and the frame back at 10, entries up to 5000 would be refused.
        if (fence > frame + kFenceSlack) {
            tqNetInfo("Resetting consumed input fence!");
            fence = 0;
        }
        // Clients repeat their whole queue in each message, so most entries are known already.
        // With the last queued entry at 103 and the fence at 100, the frames 101 and 103 are
        // skipped and 106 is taken. This keeps the queue in strictly ascending order, which
        // ConsumeInputs relies on.
        if ((!queue.Empty() && queue.Back().frame >= e.frame) || fence >= e.frame) return;
        // Without this limit one entry far ahead would sit at the back of the queue and block all
        // nearer ones through the test above. The return skips this entry alone.
        if (e.frame > frame + kFutureFrames) {
            tqLogWarn("Network", "Ignoring massively future-scheduled inputs");
            return;
        }
        queue.Push(e.frame, e.record, e.bytes, e.bytes + kReaderSlack);
    });
}

// --- inputs ---

void GameServer::ConsumeInputs(u32 frame, UserInputs& inputs, const PlayerSystem& players) {
    if (!m_sceneConfig) return;
    for (int slot = 0; slot < kMaxClients; ++slot) {
        // Inputs count only after the initial state was sent and the client has answered with
        // inputs; those queued earlier wait.
        if (m_clientStates[slot] != Ready) continue;
        const GameClientConfig& config = m_clientConfigs[slot];
        for (u32 j = 0; j < config.PlayerCount(); ++j) {
            const s32 local = config.players[j].localController;
            if (local < 0 || u32(local) >= kLocalPlayers) continue;
            // The scene knows a player by client id and controller. One that it has not placed
            // keeps its queue untouched.
            const s32 user = players.FindPlayerByClient(config.clientId, local);
            if (user < 0) continue;
            // The client files a player's inputs under its controller.
            const u32 q = QueueIndex(slot, u32(local));
            InputQueue& queue = m_queues->queues[q];
            u32& fence = m_queues->fences[q];
            // Entries applied by the last call are still queued and leave here, as the fence now
            // covers them. The limit on the future is tested again because the frame can have
            // jumped back since they were queued.
            while (!queue.Empty() && (queue.Front().frame <= fence || queue.Front().frame > frame + kFutureFrames)) {
                if (queue.Front().frame > fence) tqLogWarn("Network", "Dropping massively future-scheduled inputs");
                queue.PopFront();
            }
            // No new entry means no change: the player's inputs and the fence stay as they are.
            if (queue.Empty()) continue;
            bool accumulate = false;
            // With the fence at 100 and the frame at 103, entries at 101 and 103 are both applied,
            // the first with accumulate false and the second with true, and one at 105 waits.
            for (u32 i = 0; i < queue.Size() && queue[i].frame <= frame; ++i) {
                const InputQueueEntry& e = queue[i];
                BitStream<0> in(reinterpret_cast<const u64*>(e.buffer), e.bytes / 8);
                if (u32(user) < inputs.numUsers) inputs.DeserializeUserInput(u32(user), in, accumulate);
                accumulate = true;
            }
            // Set to the current frame and not to that of the last entry: an entry for this frame
            // or an earlier one that arrives later is refused, since its time has been simulated.
            // It moves even when the user lies beyond the scene's inputs.
            fence = frame;
        }
    }
}

// --- send ---

void GameServer::Send(double time, const UserInputs& inputs, const FixedTimeStepper* clock,
                      const GameplayData* gameplay, bool send) {
    // A time answer leaves at once: the client measures the round trip.
    const bool packetDue = m_pacer.Due(time) || m_answered;
    m_answered = false;
    // A snapshot needs a packet that is about to leave, the caller's consent and the full interval
    // since the last one.
    const bool due = packetDue && send && time - m_lastSnapshotTime >= kSnapshotInterval;
    bool written = false;
    u32 bytes = 0;
    double simulationTime = 0.0;
    if (due) {
        // Set before the writing, so a snapshot that fails is not tried again until the next
        // interval.
        m_lastSnapshotTime = time;
        BitStream<1> out(m_snapshot, kSnapshotWords);
        // Without gameplay data nothing is written, and the slots that wait for a state get a
        // warning instead.
        written = gameplay && WriteSnapshotBlock(out, inputs, *gameplay);
        bytes = BitStreamBlockBytes(out);
        m_lastSnapshotBytes = written ? bytes : 0;
        // Without a clock the snapshot goes out with simulation time 0.
        if (clock) {
            m_lastSnapshotFrame = clock->m_time.totalSteps;
            simulationTime = clock->m_time.simulatedTime;
        }
    }

    // The configuration block is written once, for every slot that waits.
    u64* configWords = m_configBlock;
    s32 configBytes = -1;  // -1 not written yet, 0 does not fit
    const int slots = m_server->IsRunning() ? m_server->GetMaxClients() : 0;
    for (int slot = 0; slot < slots && slot < kMaxClients; ++slot) {
        if (!m_server->IsClientConnected(slot)) continue;
        // Read once, so a slot gets at most one of the three kinds of message in a call, even
        // though its state changes below.
        const ClientState state = m_clientStates[slot];
        // The configuration does not wait for the snapshot interval: it is queued as soon as there
        // is one and leaves with the next packet.
        if (m_sceneConfig && state == ReadyForSceneConfig) {
            if (configBytes < 0) {
                BitStream<1> out(configWords, kSceneConfigBytes / 8);
                configBytes = WriteSceneConfigBlock(out, *m_sceneConfig) ? s32(BitStreamBlockBytes(out)) : 0;
            }
            if (configBytes == 0) {
                // The slot stays in ReadyForSceneConfig, so a smaller configuration set later
                // still reaches it.
                WarnOnce(slot, "Scene configuration", kSceneConfigBytes);
                continue;
            }
            yojimbo::Message* message = Allocate(*m_net, slot, NetMessage::SceneConfig, u32(configBytes));
            if (!message) continue;
            std::memcpy(GetMessageBlock<ImplSceneConfigMessage>(message).data, configWords, u32(configBytes));
            if (SendOrRelease(slot, message, NetConfig::kReliableChannel)) m_clientStates[slot] = LoadingScene;
        } else if (due && state == ReadyForInitialState) {
            // The initial state has to arrive, because the client waits for it, so it uses the
            // reliable channel and that channel's limit. Running snapshots use the unreliable one,
            // where the next replaces a lost one.
            if (!written || bytes > kReliableBlockBytes) {
                WarnOnce(slot, "Initial state", bytes);
                continue;
            }
            if (SendSnapshot(slot, NetConfig::kReliableChannel, bytes, time, simulationTime))
                m_clientStates[slot] = InitialStateSent;
        } else if (due && state == Ready) {
            if (!written || bytes > kUnreliableBlockBytes) {
                WarnOnce(slot, "Snapshot", bytes);
                continue;
            }
            // The result is ignored: a snapshot that found no room is out of date by the next
            // interval.
            SendSnapshot(slot, NetConfig::kUnreliableChannel, bytes, time, simulationTime);
        }
    }

    tqPROFILE_ZONE("YojimboServer_PostUpdate");
    // Messages queued while no packet is due stay in their channels until a later call sends.
    if (packetDue && m_server->IsRunning()) m_server->SendPackets();
}

// Copies the block that Send wrote once for all slots, so m_snapshot must hold the bytes of the
// current call. The data beside it carries both clocks: the server's time and the simulation's.
bool GameServer::SendSnapshot(int slot, int channel, u32 bytes, double time, double simulationTime) {
    yojimbo::Message* message = Allocate(*m_net, slot, NetMessage::FullGameSnapshot, bytes);
    if (!message) return false;
    SnapshotData& data = *GetMessageData<ImplFullGameSnapshotMessage>(message);
    data.serverTime = time;
    data.simulationTime = simulationTime;
    std::memcpy(GetMessageBlock<ImplFullGameSnapshotMessage>(message).data, m_snapshot, bytes);
    return SendOrRelease(slot, message, channel);
}

// --- configuration ---

GameSceneConfig& GameServer::SetSceneConfig(GameSceneConfig& config) {
    // The old configuration goes before the new one is copied, so config must not be the held
    // object itself.
    HeapDelete(m_sceneConfig.Get());
    m_sceneConfig = nullptr;
    GameSceneConfig* held = HeapNew<GameSceneConfig>(config);
    // Entry 0 stays as the caller filled it; announced clients follow from 1. With slots 0 and 2
    // announced they become entries 1 and 2, and numClients is 3. A place in this list is thus not
    // the slot number.
    u32 n = 1;
    for (int slot = 0; slot < kMaxClients && n < GameSceneConfig::kMaxClients; ++slot)
        // A slot still setting its clock has not said who drives yet: placed
        // now, its machine's drivers would have no cars.
        if (m_clientStates[slot] >= ReadyForSceneConfig) held->clients[n++] = m_clientConfigs[slot];
    held->numClients = n;
    m_sceneConfig = held;
    // The caller gets the client list back, so that its scene is built from the same configuration
    // that Send gives to the clients.
    config = *held;
    return config;
}

// --- panel ---

void GameServer::DrawPanel(double time, float gameTime) {
    if (!ImGui::CollapsingHeader("Network Server", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (!m_server->IsRunning()) {
        if (ImGui::Button("Start")) Start();
        return;
    }
    if (ImGui::Button("Stop")) {
        // Nothing below applies to a stopped server, so the panel ends here for this frame.
        m_server->Stop();
        return;
    }
    const int connected = m_server->GetNumConnectedClients();
    // The button is drawn only when somebody is connected. The count was read before the click, so
    // the text below can still show the old number for one frame.
    if (connected > 0 && ImGui::Button("Disconnect All")) m_server->DisconnectAllClients();
    ImGui::Text("%d clients connected", connected);
    for (int slot = 0; slot < m_server->GetMaxClients() && slot < kMaxClients; ++slot) {
        if (!m_server->IsClientConnected(slot)) continue;
        // The buttons of all slots share one label; without an id of its own for each slot ImGui
        // could not tell them apart.
        ImGui::PushID(slot);
        ImGui::Indent();
        ImGui::Text("Client Index %d", slot);
        ImGui::Text("Client State: %s", StateName(m_clientStates[slot]));
        // Ends the connection alone; the slot's state, configuration and inputs are cleared by the
        // next Receive.
        if (ImGui::Button("Disconnect")) m_server->DisconnectClient(slot);
        yojimbo::NetworkInfo info;
        m_server->GetNetworkInfo(slot, info);
        DrawNetworkInfo(info);
        ImGui::Unindent();
        ImGui::PopID();
    }
    DrawGameTime(gameTime);
    ImGui::Text("Server time now: %.03fms", time * 1000.0);
    if (m_sceneConfig) {
        ImGui::Separator();
        if (ImGui::CollapsingHeader("Scene config", ImGuiTreeNodeFlags_DefaultOpen))
            DrawSceneConfigGrid(*m_sceneConfig);
    }
}

}  // namespace tavik

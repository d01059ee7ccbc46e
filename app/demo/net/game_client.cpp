/*
 * Drives the client side of a race as a state machine that Update steps forward. An update first
 * offers handed-in states to the scene, then receives packets, routes the messages through Handle,
 * offers the newest snapshot, and at last sends what m_state calls for. The way leads from clock
 * synchronisation over the announcement of the players and the received configuration to loading
 * and then to sending inputs. Inputs take their own path: SetUserInputs queues changes by frame,
 * SendUserInput repeats the queues to the server, and GetControllerReplays reads them back. One
 * heap buffer, m_words, serves received configurations, snapshots and handed-in states.
 */
#include "net/game_client.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gameplay/controller_task.h"
#include "gameplay/player_system.h"
#include "net/net_blocks.h"
#include "net/net_config.h"
#include "net/net_messages.h"
#include "net/net_panel.h"
#include "net/net_transport.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/heap.h"
#include "tavik/core/heap_object.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {

// 3 words of 64 bits hold 192 bits, enough for the 172 of one user. GetControllerReplays cuts a
// longer record to this size without a word, so a grown input must fail here.
static_assert(ControllerReplay::kWords * 64 >= kUserInputBits);
static_assert(GameClient::kMaxLocalPlayers == kMaxLocalPlayers);
// Compared exactly: the pacer's double has to be the float constant widened, not a separately
// rounded 1.0 / 60.
static_assert(PacketPacer::kInterval == double(GameClient::kInputSendInterval));

namespace {
constexpr u32 kReceiveWords = GameClient::kStateWords;
// 8192 words for the receive area plus 4 slots of 8192 make 40960 words, 320 KiB.
constexpr u32 kHeapWords = kReceiveWords + GameClient::kStateSlots * GameClient::kStateWords;

// Indexed by the State value, so the order has to follow the enum; a state added there needs its
// name at the same place here.
constexpr const char* kClientStateNames[] = {"Disconnected",           "ClockSyncing", "WaitingForSceneConfig",
                                             "LoadingScene",           "WaitingForInitialState", "Ready"};
}  // namespace

const char* GameClient::StateName(s32 state) {
    return state >= 0 && u32(state) < std::size(kClientStateNames) ? kClientStateNames[state] : "?";
}

// m_client is borrowed from m_net, which lives in scope, so this object must not outlive that
// scope. The heap buffer is one allocation: words 0 to 8191 receive, slot 0 starts at word 8192
// and slot 3 at word 32768.
GameClient::GameClient(Scope& scope, const NetConfig& config, double time) {
    m_net = NetClient::New(scope, config, time);
    m_client = &m_net->Kit();
    m_words = static_cast<u64*>(AlignedMalloc(u64(kHeapWords) * 8, 8, GlobalHeapTag()));
    for (u32 i = 0; i < kStateSlots; ++i) m_states[i].words = m_words + kReceiveWords + i * kStateWords;
}

// The state slots point into m_words, so one free covers them all. m_net is not released here, as
// its memory belongs to the scope.
GameClient::~GameClient() {
    FreeServerConfig();
    AlignedFree(m_words);
}

u64 GameClient::GetClientId() const { return m_net->GetClientId(); }

// True means that the text parsed and an attempt began, not that a server answered; Update finds
// that out from the transport's state. The port must be plain digits from 1 to 65535: an empty
// text, "80a", "0" and "65536" are all refused.
bool GameClient::Connect(const char* addressText, const char* portText) {
    u32 port = 0;
    bool digits = portText && *portText;
    for (const char* p = portText ? portText : ""; *p && digits; ++p) {
        digits = *p >= '0' && *p <= '9';
        port = port * 10 + u32(*p - '0');
        // Tested after each digit, so the loop ends long before a long row of digits could wrap
        // port round to a small, valid looking number.
        if (port > 65535) digits = false;
    }
    // The cast may cut an oversized port, but digits is false by then and the address is dropped
    // below.
    const yojimbo::Address address(addressText ? addressText : "", u16(port));
    if (!digits || port == 0 || !address.IsValid()) {
        tqLogError("Network", "Cannot connect to \"%s\" port \"%s\"", addressText ? addressText : "",
                   portText ? portText : "");
        return false;
    }
    m_net->Connect(address);
    return true;
}

// Ends the transport's connection and leaves m_state and the configuration alone; the next Update
// sees the lost connection and calls Drop.
void GameClient::Disconnect() { m_client->Disconnect(); }

// The pointer has to become null with the delete, because GetSceneConfig and the panel take a
// non-null one for a received configuration.
void GameClient::FreeServerConfig() {
    HeapDelete(m_serverConfig.Get());
    m_serverConfig = nullptr;
}

// State and configuration go together, which keeps the rule that GetSceneConfig asserts: a
// configuration is held exactly from LoadingScene on. The input queues stay; SetUserInputs sorts
// out entries from an old scene. Update comes here on every call without a connection, so
// repeating it must do no harm.
void GameClient::Drop() {
    m_state = Disconnected;
    FreeServerConfig();
}

// Takes the message over on both paths, so the caller must not touch it afterwards. False means
// the channel had no room; callers then leave their state as it was and so try again later.
bool GameClient::SendOrRelease(yojimbo::Message* message, int channel) {
    if (m_client->CanSendMessage(channel)) {
        m_client->SendMessage(channel, message);
        return true;
    }
    m_client->ReleaseMessage(message);
    return false;
}

// The handle hands its message over at once: every path below sends or
// releases it.
static yojimbo::Message* Allocate(NetClient& net, int type, u32 blockSize) {
    NetMessageHandle handle;
    // On null the callers return without changing their state, so the same step is tried again on
    // a later update.
    if (!net.AllocateMessage(handle, type, blockSize)) return nullptr;
    yojimbo::Message* message = handle.Get();
    handle = nullptr;
    return message;
}

// The order matters: time advances before packets are read, all messages are handled before the
// newest snapshot is offered, and packets leave last so that they carry what this update queued.
void GameClient::Update(double time, FixedTimeStepper* clock, const AcceptState& accept) {
    tqPROFILE_ZONE("GameClient_Update");
    if (!tqVerifyMsg(m_client, "m_client")) return;
    {
        tqPROFILE_ZONE("YojimboClient_PreUpdate");
        m_client->AdvanceTime(time);
        // Handed-in states are taken or refused alike: a refused one is older
        // than what the scene already has.
        for (u32 i = 0; i < m_numStates; ++i) {
            BitStream<0> in(m_states[i].words, m_states[i].numWords);
            accept(in, m_states[i].time);
        }
        // Frees the slots for ReceiveState. This comes before the connection is looked at, so
        // handed-in states reach the scene even while disconnected.
        m_numStates = 0;
        if (m_client->IsDisconnected()) {
            Drop();
            return;
        }
        m_client->ReceivePackets();
    }
    // A connection still being set up ends here too: m_state stays Disconnected and no game
    // message is sent until the transport reports it as connected.
    if (m_client->GetClientState() != yojimbo::CLIENT_STATE_CONNECTED) {
        Drop();
        return;
    }
    // The first update of a new connection. Values of an earlier one must not carry over: if
    // m_loadProgressSent still held 1.0, a new scene loaded to 1.0 would count as already sent and
    // the server would wait for it. With both at -1 nothing is sent until SetLoadProgress is
    // called.
    if (m_state == Disconnected) {
        m_state = ClockSyncing;
        m_clockSync.Reset();
        m_lastSnapshotTime = -1;
        m_loadProgress = m_loadProgressSent = -1.0f;
    }

    // An update that left through Drop can have left this set, with words that belong to the lost
    // connection.
    m_hasPending = false;
    for (int channel = 0; channel < 2; ++channel) {
        while (yojimbo::Message* message = m_client->ReceiveMessage(channel)) {
            const bool goOn = Handle(*message, time, clock);
            // The message and its block are gone after this, so handlers copy what they keep:
            // snapshots and configurations go into m_words.
            m_client->ReleaseMessage(message);
            if (!goOn) {
                Drop();
                return;
            }
        }
    }
    if (m_hasPending) {
        m_hasPending = false;
        // Reads again from word 0; the stream that TakeSnapshot gave to the clock ended with that
        // call. After three snapshots in one update m_words holds the third, and the scene is
        // asked once.
        BitStream<0> in(m_words, m_pendingWords);
        accept(in, m_pendingTime);
    }

    // A time request leaves with its packet: its stamp is when it left.
    bool packetDue = m_pacer.Due(time);
    // WaitingForSceneConfig has no message of its own, yet its due packets still go out: the
    // reliable channel needs them to repeat the announcement until it is acknowledged.
    switch (m_state) {
        case ClockSyncing:
            if (packetDue) SendClockSync(time);
            break;
        case LoadingScene:
            // A step of the loading leaves at once, as the state it moves to.
            packetDue = SendLoadingProgress() || packetDue;
            break;
        case WaitingForInitialState:
        case Ready:
            if (packetDue) SendUserInput();
            break;
        default: break;
    }
    if (m_state >= LoadingScene && m_client->IsConnected()) {
        yojimbo::NetworkInfo info;
        m_client->GetNetworkInfo(info);
        // The transport gives milliseconds and the filter takes seconds: 50 becomes 0.05. During
        // ClockSyncing the filter is handed to m_clockSync.Receive instead.
        AddPingSample(info.RTT * 0.001f);
    }

    tqPROFILE_ZONE("YojimboClient_PostUpdate");
    if (packetDue) m_client->SendPackets();
}

// False comes only from a refused scene configuration, and makes Update drop the connection. A
// message that arrives in the wrong state is passed over and the connection goes on. Snapshots are
// not sorted out by state here.
bool GameClient::Handle(yojimbo::Message& message, double time, FixedTimeStepper* clock) {
    switch (NetMessage::GetType(message)) {
        case NetMessage::TimeRequest:
            if (m_state == ClockSyncing)
                m_clockSync.Receive(*GetMessageData<ImplTimeRequestMessage>(&message), time, m_ping);
            return true;
        case NetMessage::SceneConfig:
            if (m_state != WaitingForSceneConfig) {
                tqLogError("Network", "state machine failure");
                return true;
            }
            return LoadSceneConfig(message);
        case NetMessage::FullGameSnapshot: TakeSnapshot(message, time, clock); return true;
        default: return true;
    }
}

// The configuration is read into a new object and takes the place of m_serverConfig only once it
// was read in full, so a failed read leaves no partial one behind.
bool GameClient::LoadSceneConfig(yojimbo::Message& message) {
    const MessageBlock block = GetMessageBlock<ImplSceneConfigMessage>(&message);
    GameSceneConfig* config = HeapNew<GameSceneConfig>();
    // Whole 64-bit words that fit the receive area: 12 bytes are refused for the remainder of 4,
    // and anything above 65536 for its size. An empty block passes this test and is left to the
    // reader.
    bool read = block.size % 8 == 0 && block.size <= kReceiveWords * 8;
    if (read) {
        // The copy gives the reader aligned words. An empty block may come with a null pointer,
        // which memcpy must not be given even for zero bytes.
        if (block.size) std::memcpy(m_words, block.data, block.size);
        read = ReadSceneConfigWords(m_words, block.size / 8, *config);
    }
    if (!read) {
        // A half-read configuration would load some other race.
        tqLogError("Network", "Scene configuration of %u bytes refused; disconnecting", block.size);
        // Nothing owns the new object yet, so it has to be freed on this path.
        HeapDelete(config);
        m_client->Disconnect();
        return false;
    }
    FreeServerConfig();
    // Pointer and state change together, as GetSceneConfig asserts.
    m_serverConfig = config;
    m_state = LoadingScene;
    // The words held a snapshot: it is not offered now.
    m_hasPending = false;
    return true;
}

void GameClient::TakeSnapshot(yojimbo::Message& message, double time, FixedTimeStepper* clock) {
    const SnapshotData* data = GetMessageData<ImplFullGameSnapshotMessage>(&message);
    const MessageBlock block = GetMessageBlock<ImplFullGameSnapshotMessage>(&message);
    if (!data) return;
    if (!clock) {
        tqLogError("Network", "Snapshot ignored: no simulation clock");
        return;
    }
    // Unlike a configuration, an empty snapshot is refused as well: 0, 20 and 65544 bytes all end
    // here, while 65536 still fits.
    if (block.size == 0 || block.size % 8 != 0 || block.size > kReceiveWords * 8) {
        tqLogError("Network", "Snapshot of %u bytes ignored: not whole words within %u bytes", block.size,
                   kReceiveWords * 8);
        return;
    }
    std::memcpy(m_words, block.data, block.size);
    BitStream<0> in(m_words, block.size / 8);
    // The clock takes every snapshot; the scene only the newest (Update).
    m_pendingWords = block.size / 8;
    // Stands in for the scene while the clock works: it notes the time and sets the flag instead
    // of applying the state. It captures nothing and gets this object through user. The words need
    // no copy, as they stay in m_words until Update offers them.
    AcceptState later;
    later.user = this;
    later.call = [](void* user, BitStream<0>&, double stateTime) {
        auto& self = *static_cast<GameClient*>(user);
        self.m_pendingTime = stateTime;
        self.m_hasPending = true;
        return true;
    };
    m_clockSync.FixDeltaError(*this, *data, in, time, *clock, later);
}

// Runs when a packet is due in ClockSyncing. Below the confidence goal it asks for the time; once
// the goal is reached it announces the players, which ends the synchronisation. With no players
// configured it announces nothing and stays in this state.
void GameClient::SendClockSync(double time) {
    if (m_clockSync.confidence >= m_clockSync.confidenceGoal) {
        // The wire carries one to four players.
        if (!tqVerifyMsg(m_clientConfig.numPlayers > 0 && m_clientConfig.numPlayers <= kMaxLocalPlayers,
                         "m_clientConfig.numPlayers > 0 && m_clientConfig.numPlayers <= MAX_LOCAL_PLAYERS"))
            return;
        yojimbo::Message* message = Allocate(*m_net, NetMessage::ClientConnected, 0);
        if (!message) return;
        *GetMessageData<ImplClientConnectedMessage>(message) = m_clientConfig;
        // The state moves only when the channel took the message; otherwise the next due packet
        // brings another try.
        if (SendOrRelease(message, NetConfig::kReliableChannel)) m_state = WaitingForSceneConfig;
        return;
    }
    // After a request at 10.0 s the next one leaves with the first due packet later than 10.35 s.
    if (!(time > m_clockSync.lastRequestTime + kClockSyncInterval)) return;
    yojimbo::Message* message = Allocate(*m_net, NetMessage::TimeRequest, 0);
    if (!message) return;
    // Put back when the channel has no room, so that the next due packet asks again instead of
    // waiting 0.35 s for an answer to a request that never left.
    const double lastRequest = m_clockSync.lastRequestTime;
    m_clockSync.MakeRequest(time, *GetMessageData<ImplTimeRequestMessage>(message));
    if (!SendOrRelease(message, NetConfig::kUnreliableChannel)) m_clockSync.lastRequestTime = lastRequest;
}

bool GameClient::SendLoadingProgress() {
    // An exact comparison works, since m_loadProgressSent is a plain copy of the value that was
    // sent.
    if (m_loadProgress == m_loadProgressSent) return false;
    yojimbo::Message* message = Allocate(*m_net, NetMessage::LoadingProgress, 0);
    if (!message) return false;
    // Rounded down so that 255, which the server takes for fully loaded, appears only from 1.0 on:
    // 0.5 gives 127 and 0.999 gives 254. Negative values become 0.
    const float scaled = std::floor(m_loadProgress * 255.0f);
    GetMessageData<ImplLoadingProgressMessage>(message)->progress =
        scaled >= 255.0f ? 255u : scaled > 0.0f ? u32(scaled) : 0u;
    if (!SendOrRelease(message, NetConfig::kReliableChannel)) return false;
    // Noted only after the send, so a step that found no room goes out on a later update.
    m_loadProgressSent = m_loadProgress;
    if (m_loadProgress >= 1.0f) m_state = WaitingForInitialState;
    return true;
}

// Two passes over the queues: the first adds up the block size, the second fills the block. Both
// leave out entries above 255 bytes, because the bytes written must match the size that was
// allocated. Two entries of 24 and 40 bytes need 64 bytes plus two headers.
void GameClient::SendUserInput() {
    u32 measure = 0;
    for (const InputQueue& queue : m_inputQueues)
        for (u32 i = 0; i < queue.Size(); ++i)
            if (tqVerifyMsg(queue[i].bytes <= 255, "it->bytes <= 255")) measure += kUserInputEntryHeader + queue[i].bytes;
    // With empty queues measure is 0 and the message still goes out; the server's Handle leaves
    // InitialStateSent on a UserInput message whatever it holds.
    yojimbo::Message* message = Allocate(*m_net, NetMessage::UserInput, measure);
    if (!message) return;
    const MessageBlock block = GetMessageBlock<ImplUserInputMessage>(message);
    u8* d = block.data;
    if (d && block.size == measure) {
        // Every send repeats every queued entry: a lost packet is covered by
        // the next one.
        for (u32 player = 0; player < kMaxLocalPlayers; ++player) {
            const InputQueue& queue = m_inputQueues[player];
            for (u32 i = 0; i < queue.Size(); ++i)
                if (queue[i].bytes <= 255)
                    WriteUserInputEntry(d, {queue[i].frame, player, queue[i].bytes, queue[i].buffer});
        }
    }
    // The result does not matter: the entries stay queued and the next due packet carries them
    // again.
    SendOrRelease(message, NetConfig::kUnreliableChannel);
}

void GameClient::SetUserInputs(const UserInputs& inputs, u32 frame) {
    u32 count = 0;
    // Counts the players that have a controller. The loop below visits that many entries from the
    // start of the list, so those players must stand before any without one.
    for (u32 i = 0; i < m_clientConfig.PlayerCount(); ++i) count += m_clientConfig.players[i].localController >= 0;
    for (u32 i = 0; i < count; ++i) {
        const s32 local = m_clientConfig.players[i].localController;
        if (!tqVerifyMsg(local >= 0 && u32(local) < kMaxLocalPlayers, "localIdx >= 0 && localIdx < MAX_LOCAL_PLAYERS"))
            continue;
        if (u32(local) >= inputs.numUsers) continue;
        u32 size = 0;
        u8* record = nullptr;
        // Room for one record and 64 bytes to spare. record points into it and ends with this pass
        // of the loop.
        LocalScope<kScratchWords * 8 + 64> scratch("GameClient_SetUserInputs");
        u64* words = scratch->Alloc<u64>(kScratchWords);
        BitStream<1> out(words, kScratchWords);
        // A record that cannot be written queues nothing, so the player's last queued input stays
        // in effect.
        if (!inputs.SerializeUserInput(u32(local), out) || out.error) continue;
        size = BitStreamBlockBytes(out);
        record = reinterpret_cast<u8*>(words);

        // Filed under the controller number and not under the place in the list; SendUserInput,
        // the server and GetControllerReplays look it up by the same number.
        InputQueue& queue = m_inputQueues[local];
        // A new scene's clock starts below what is queued: those entries are
        // the old scene's and would be sent as far-future inputs for ever.
        while (!queue.Empty() && queue.Back().frame > frame) queue.PopBack();
        // Only changes are queued.
        if (!queue.Empty() && queue.Back().bytes == size && std::memcmp(queue.Back().buffer, record, size) == 0)
            continue;
        // An input held unchanged from frame 100 to 130 is one entry at 100. A reader therefore
        // takes an entry as valid until the next one.
        queue.Push(frame, record, size, size);
        // At frame 100 this is 85: entries up to 85 leave and 86 stays. The newest entry stays
        // however old it is, as it is the input still in effect and the one the next change is
        // compared with.
        const u32 oldest = frame - kInputKeepFrames;  // wraps below frame 15: only the newest stays
        while (queue.Size() > 1 && queue.Front().frame <= oldest) queue.PopFront();
    }
}

bool GameClient::ReceiveState(const u64* words, u32 numWords, double time) {
    // The four slots are emptied by Update, so a fifth state between two updates is dropped. A
    // slot is taken only after these checks, so a refused state uses none.
    if (!words || numWords == 0 || numWords > kStateWords || m_numStates == kStateSlots) {
        tqLogWarn("Network", "Network state of %u words dropped", numWords);
        return false;
    }
    ReceivedState& s = m_states[m_numStates++];
    std::memcpy(s.words, words, u64(numWords) * 8);
    s.numWords = numWords;
    s.time = time;
    return true;
}

// Gathers one record per matching queue entry, player by player, sorts them by frame and then
// folds equal frames into one ControllerFrame. The result points into scope and into nothing of
// this object, as the inputs are copied.
ArrayView<const ControllerFrame> GameClient::GetControllerReplays(Scope& scope, u32 first, u32 last,
                                                                  const PlayerSystem* players) const {
    if (!m_serverConfig || !players || last < first) return {};
    struct Record {
        u32 frame;
        u32 user;
        bool reset;
        const InputQueueEntry* entry;
    };
    // An upper bound for the records: a queue is walked at most once, and an entry gives at most
    // one record.
    u32 capacity = 0;
    for (const InputQueue& queue : m_inputQueues) capacity += queue.Size();
    if (capacity == 0) return {};
    Record* records = scope.Alloc<Record>(capacity);
    u32 numRecords = 0;

    const u64 id = GetClientId();
    // Two configured players can name the same controller. Walking its queue twice would write
    // more records than capacity allows.
    bool used[kMaxLocalPlayers] = {};
    for (u32 i = 0; i < m_clientConfig.PlayerCount(); ++i) {
        const s32 local = m_clientConfig.players[i].localController;
        if (local < 0 || u32(local) >= kMaxLocalPlayers || used[local]) continue;
        used[local] = true;
        const s32 user = players->FindPlayerByClient(id, local);
        const InputQueue& queue = m_inputQueues[local];
        if (user < 0 || queue.Empty()) continue;
        // The newest entry at or before first is the input in effect there.
        u32 start = queue.Size();
        while (start > 0 && queue[start - 1].frame > first) --start;
        // start is one past the entry looked for; 0 means that all entries are later than first.
        if (start == 0) continue;
        --start;
        // With entries at 95, 103 and 110 and the range 100 to 108, the one at 95 is recorded at
        // 100 and marked as carried, 103 follows as it is, and 110 ends the loop.
        for (u32 k = start; k < queue.Size() && queue[k].frame <= last; ++k) {
            const bool carried = k == start && queue[k].frame < first;
            records[numRecords++] = {carried ? first : queue[k].frame, u32(user), carried, &queue[k]};
        }
    }
    if (numRecords == 0) return {};
    // By frame; players keep their slot order within one.
    std::stable_sort(records, records + numRecords, [](const Record& a, const Record& b) { return a.frame < b.frame; });

    // Both arrays are sized for the case that no two records share a frame. The scope's memory is
    // raw, hence the placement new below.
    ControllerReplay* replays = scope.Alloc<ControllerReplay>(numRecords);
    ControllerFrame* frames = scope.Alloc<ControllerFrame>(numRecords);
    u32 numFrames = 0;
    // The inner loop moves r on, by one at least, since the first record matches itself. Frames
    // 100, 100 and 103 become tick 100 with two replays and tick 103 with one.
    for (u32 r = 0; r < numRecords;) {
        const u32 begin = r;
        for (; r < numRecords && records[r].frame == records[begin].frame; ++r) {
            ControllerReplay& out = *new (&replays[r]) ControllerReplay;
            out.user = records[r].user;
            out.reset = records[r].reset;
            const InputQueueEntry& e = *records[r].entry;
            // At most 24 bytes are copied; after a shorter record the rest of input keeps its
            // zeros.
            std::memcpy(out.input, e.buffer, std::min<u32>(e.bytes, sizeof out.input));
        }
        ControllerFrame& frame = *new (&frames[numFrames++]) ControllerFrame;
        frame.tick = records[begin].frame;
        frame.replays = ArrayView<const ControllerReplay>(replays + begin, r - begin);
    }
    return ArrayView<const ControllerFrame>(frames, numFrames);
}

bool GameClient::GetSceneConfig(GameSceneConfig& config) const {
    tqAssertMsg((m_state >= LoadingScene) == !!m_serverConfig, "(m_state >= LoadingScene) == !!m_serverConfig");
    if (!m_serverConfig) return false;
    // A copy, so the caller's configuration outlives a later Drop.
    config = *m_serverConfig;
    return true;
}

// m_state stays Disconnected while the transport is still connecting, so the players can be
// changed until the first connected Update. SendClockSync sends what is set here.
void GameClient::SetClientConfig(const GameClientConfig& config) {
    // Once connected the server has placed our players: a change now would
    // not reach it.
    if (!tqVerifyMsg(m_state == Disconnected, "m_state == Disconnected")) return;
    m_clientConfig = config;
}

// --- panel ---

void GameClient::DrawPanel(double time, float gameTime, char* addressText, u32 addressSize, char* portText,
                           u32 portSize) {
    if (!ImGui::CollapsingHeader("Client", ImGuiTreeNodeFlags_DefaultOpen)) return;
    switch (m_client->GetClientState()) {
        case yojimbo::CLIENT_STATE_CONNECTING: ImGui::Text("Connecting %s", "."); return;
        case yojimbo::CLIENT_STATE_CONNECTED: DrawConnected(time, gameTime); return;
        // The transport's error state ends up here too, so a failed attempt shows the address
        // fields again.
        default: break;
    }
    ImGui::TextUnformatted("Disconnected");
    if (addressText && addressSize > 0) ImGui::InputText("Server IP:", addressText, std::min<u32>(addressSize, 16));
    if (portText && portSize > 0)
        ImGui::InputText("Server Port:", portText, std::min<u32>(portSize, 6), ImGuiInputTextFlags_CharsDecimal);
    if (ImGui::Button("Connect") && addressText && portText) Connect(addressText, portText);
}

void GameClient::DrawConnected(double time, float gameTime) {
    ImGui::TextUnformatted("Connected");
    ImGui::Text("Client Index = %d", m_client->GetClientIndex());
    ImGui::Text("Client State: %s", StateName(m_state));
    ImGui::Text("Loading Progress: %f", double(m_loadProgress));
    // Seconds to milliseconds, with two deviations for the 95% range: a deviation of 0.005 s shows
    // as 10 ms.
    ImGui::Text("Filtered Ping = %.0fms +/- %.0fms (95%%)", double(m_ping.filteredPing) * 1000.0,
                double(m_ping.pingDeviation) * 2000.0);
    ImGui::Text("Prediction Window = %.2fms", double(m_predictionWindow) * 1000.0);
    if (m_client->IsConnected()) {
        yojimbo::NetworkInfo info;
        m_client->GetNetworkInfo(info);
        DrawNetworkInfo(info);
    }
    // The rest of the panel is still drawn in this frame: m_state and m_serverConfig stay until
    // the next Update.
    if (ImGui::Button("Disconnect")) Disconnect();
    ImGui::Separator();
    ImGui::SliderFloat("Smoothing", &m_correctionSmoothing, 0.0f, 1.0f, "%.3f");
    ImGui::Separator();
    if (ImGui::CollapsingHeader("Clock", ImGuiTreeNodeFlags_DefaultOpen)) {
        DrawGameTime(gameTime);
        ImGui::Text("Client time now: %.03fms", time * 1000.0);
        // The offset is what has to be added to the client's time: 2.5 s at client time 10 s shows
        // 12500 ms.
        ImGui::Text("Server time now: %.03fms", (double(m_clockSync.offsetEstimate) + time) * 1000.0);
        ImGui::Text("Time sync %d%% confidence / %d%% goal", int(m_clockSync.confidence * 100.0f),
                    int(m_clockSync.confidenceGoal * 100.0f));
        ImGui::Text("Server time error: %.03fms", double(m_clockSync.meanError) * 1000.0);
        ImGui::Text("Ping: %.03fms", double(m_clockSync.lastRoundTrip) * 1000.0);
        // The same test by which SendClockSync decides between another request and the
        // announcement.
        const bool syncing = m_clockSync.confidence < m_clockSync.confidenceGoal;
        ImGui::Text("Status: %s%s", syncing ? "Synchronizing" : "Completed", syncing ? "." : "");
        if (ImGui::Button("Re-sync clocks")) m_clockSync.Reset();
    }
    ImGui::Separator();
    if (ImGui::CollapsingHeader("Client config", ImGuiTreeNodeFlags_DefaultOpen))
        ImGui::PropertyGridObjectTree("ClientConfig", &m_clientConfig, bind::TypeOf<GameClientConfig>(), true);
    if (m_serverConfig) {
        ImGui::Separator();
        if (ImGui::CollapsingHeader("Server config", ImGuiTreeNodeFlags_DefaultOpen))
            DrawSceneConfigGrid(*m_serverConfig);
    }
}

}  // namespace tavik

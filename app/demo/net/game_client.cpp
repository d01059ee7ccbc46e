#include "net/game_client.h"

#include <imgui.h>

#include <cstring>

#include "gameplay/controller_task.h"
#include "gameplay/player_system.h"
#include "net/net_config.h"
#include "net/net_transport.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

static_assert(ControllerReplay::kWords * 64 >= kUserInputBits);

GameClient::GameClient(Scope& scope, const NetConfig& config, double time) {
    m_net = NetClient::New(scope, config, time);
    m_client = &m_net->Kit();
    m_inputs = scope.New<InputRecord[]>(kInputHistory);
    for (ReceivedState& s : m_states) s.words = scope.Alloc<u64>(kStateWords);
}

GameClient::~GameClient() = default;

u64 GameClient::GetClientId() const { return m_net->GetClientId(); }

void GameClient::DrawPanel(double time, float, char* addressText, u32 addressSize, char* portText, u32 portSize) {
    m_client->AdvanceTime(time);
    if (addressText && addressSize > 0) ImGui::InputText("Server IP:", addressText, addressSize);
    if (portText && portSize > 0)
        ImGui::InputText("Server Port:", portText, portSize, ImGuiInputTextFlags_CharsDecimal);
    static constexpr const char* kStates[] = {"error", "disconnected", "connecting", "connected"};
    const int state = int(m_client->GetClientState()) + 1;
    ImGui::Text("State: %s", state >= 0 && state < 4 ? kStates[state] : "?");
    char text[yojimbo::MaxAddressLength];
    ImGui::Text("Local address: %s", m_client->GetAddress().ToString(text, sizeof text));
    ImGui::Text("Client id: %016llx", static_cast<unsigned long long>(GetClientId()));
    ImGui::Text("Time: %.3f", m_client->GetTime());
}

void GameClient::SetUserInputs(const UserInputs& inputs, u32 tick) {
    InputRecord& record = m_inputs[tick % kInputHistory];
    record.tick = tick;
    record.users = 0;
    // The history keeps the local controllers' slots only.
    const u32 users = inputs.Count() < kInputSlots ? inputs.Count() : kInputSlots;
    for (u32 u = 0; u < users; ++u) {
        BitStream<1> out(record.input[u], ControllerReplay::kWords);
        if (inputs.SerializeUserInput(u, out) && !out.error) record.users |= 1u << u;
    }
}

bool GameClient::ReceiveState(const u64* words, u32 numWords, double time) {
    if (!words || numWords == 0 || numWords > kStateWords || m_numStates == kStateSlots) {
        tqLogWarn("GameNet", "Network state of %u words dropped", numWords);
        return false;
    }
    ReceivedState& s = m_states[m_numStates++];
    memcpy(s.words, words, u64(numWords) * 8);
    s.numWords = numWords;
    s.time = time;
    return true;
}

void GameClient::Update(double time, PhysicsScene*, const AcceptState& accept) {
    m_client->AdvanceTime(time);
    // Taken states and refused ones alike leave the queue: a refused state
    // is older than what the scene already has.
    for (u32 i = 0; i < m_numStates; ++i) {
        BitStream<0> in(m_states[i].words, m_states[i].numWords);
        accept(in, m_states[i].time);
    }
    m_numStates = 0;
}

const GameClient::InputRecord* GameClient::FindInput(u32 slot, u32 tick) const {
    for (u32 back = 0; back < kInputHistory && back <= tick; ++back) {
        const InputRecord& r = m_inputs[(tick - back) % kInputHistory];
        if (r.tick == tick - back && (r.users & (1u << slot))) return &r;
    }
    return nullptr;
}

ArrayView<const ControllerFrame> GameClient::GetControllerReplays(Scope& scope, u32 from, u32 to,
                                                                  const PlayerSystem* players) const {
    if (!players || to < from) return {};
    // The local players' input slots and the scene slots their inputs go to.
    struct Local {
        u32 slot;
        u32 user;
        const InputRecord* first;
    };
    Local locals[kInputSlots];
    u32 numLocals = 0;
    for (u32 i = 0; i < players->Capacity() && numLocals < kInputSlots; ++i) {
        const Player* p = players->Enabled(i) ? players->At(i) : nullptr;
        if (!p || !players->IsLocal(int(i)) || p->inputIndex < 0 || p->localController < 0) continue;
        if (u32(p->inputIndex) >= kInputSlots) continue;
        const InputRecord* first = FindInput(u32(p->inputIndex), from);
        if (first) locals[numLocals++] = {u32(p->inputIndex), u32(p->localController), first};
    }
    if (numLocals == 0) return {};

    // Only ticks still in the history can hold inputs.
    const u32 span = to - from + 1 < kInputHistory ? to - from + 1 : kInputHistory;
    ControllerFrame* frames = scope.Alloc<ControllerFrame>(span);
    ControllerReplay* replays = scope.Alloc<ControllerReplay>(span * numLocals);
    u32 numFrames = 0;
    u32 numReplays = 0;
    for (u32 k = 0; k < span; ++k) {
        const u32 tick = from + k;
        const u32 begin = numReplays;
        for (u32 l = 0; l < numLocals; ++l) {
            const InputRecord* r = k == 0 ? locals[l].first : &m_inputs[tick % kInputHistory];
            if (k != 0 && (r->tick != tick || !(r->users & (1u << locals[l].slot)))) continue;
            ControllerReplay& out = *new (&replays[numReplays++]) ControllerReplay;
            out.user = locals[l].user;
            out.reset = r->tick != tick;
            memcpy(out.input, r->input[locals[l].slot], sizeof out.input);
        }
        if (numReplays == begin) continue;
        ControllerFrame& frame = *new (&frames[numFrames++]) ControllerFrame;
        frame.tick = tick;
        frame.replays = ArrayView<const ControllerReplay>(replays + begin, numReplays - begin);
    }
    return ArrayView<const ControllerFrame>(frames, numFrames);
}

bool GameClient::GetSceneConfig(GameSceneConfig& config) const {
    tqAssertMsg((m_state >= LoadingScene) == !!m_serverConfig, "(m_state >= LoadingScene) == !!m_serverConfig");
    if (!m_serverConfig) return false;
    config = *m_serverConfig;
    return true;
}

void GameClient::SetClientConfig(const GameClientConfig& config) {
    // Once connected the server has placed our players: a change now would
    // not reach it.
    if (!tqVerifyMsg(m_state == Disconnected, "m_state == Disconnected")) return;
    m_clientConfig = config;
}

}  // namespace tavik

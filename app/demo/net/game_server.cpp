#include "net/game_server.h"

#include <imgui.h>

#include "net/net_config.h"
#include "net/net_transport.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

GameServer::GameServer(Scope& scope, const NetConfig& config, u16 port, double time)
    : m_net(NetServer::New(scope, config, port, time)), m_server(&m_net->Kit()) {}

void GameServer::Start() { m_net->Start(); }

void GameServer::DrawPanel(double time, float) {
    m_server->AdvanceTime(time);
    if (!ImGui::CollapsingHeader("Network Server", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (!m_server->IsRunning() && ImGui::Button("Start")) Start();
    char text[yojimbo::MaxAddressLength];
    ImGui::Text("Address: %s", m_server->GetAddress().ToString(text, sizeof text));
    ImGui::Text("Running: %s", m_server->IsRunning() ? "yes" : "no");
    ImGui::Text("Clients: %d / %d", m_server->GetNumConnectedClients(), m_server->GetMaxClients());
    ImGui::Text("Time: %.3f", m_server->GetTime());
}

void GameServer::Receive(double time, u32 tick, bool matches) {
    m_server->AdvanceTime(time);
    m_tick = tick;
    m_matches = matches;
}

// No client inputs arrive until the transport carries messages: the scene's
// own inputs stand.
void GameServer::ConsumeInputs(u32, UserInputs&, const PlayerSystem&) {}

void GameServer::Send(double time, const UserInputs&, PhysicsScene*, const GameplayData*, bool matches) {
    m_server->AdvanceTime(time);
    m_matches = matches;
}

}  // namespace tavik

#include "net/game_server.h"

#include <imgui.h>

#include <random>

#include "net/net_config.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

GameServer::GameServer(Scope& scope, const NetConfig& config, u16 port, double time, const char* address) {
    yojimbo::InitializeYojimbo();
    // Drawn per server from the system's source: a key built into the game
    // would be everyone's.
    u8 key[yojimbo::KeyBytes];
    std::random_device source;
    for (u8& b : key) b = u8(source());
    m_server = scope.New<yojimbo::Server>(yojimbo::GetDefaultAllocator(), key, yojimbo::Address(address, port), config,
                                          m_adapter, time);
    for (u8& b : key) b = 0;
    m_server->Start(kMaxClients);
}

GameServer::~GameServer() {
    // The scope destroys the server after this object, so its socket goes now.
    m_server->Stop();
    yojimbo::ShutdownYojimbo();
}

void GameServer::DrawPanel(double time, float) {
    m_server->AdvanceTime(time);
    if (!ImGui::CollapsingHeader("Network Server", ImGuiTreeNodeFlags_DefaultOpen)) return;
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

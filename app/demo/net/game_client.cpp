#include "net/game_client.h"

#include <imgui.h>

#include "net/net_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/random.h"

namespace tavik {

GameClient::GameClient(Scope& scope, const NetConfig& config, double time) {
    do {
        m_clientId = (u64(GetThreadRandom()()) << 32) | GetThreadRandom()();
    } while (m_clientId == 0);
    yojimbo::InitializeYojimbo();
    m_client = scope.New<yojimbo::Client>(yojimbo::GetDefaultAllocator(), yojimbo::Address("0.0.0.0", 0), config,
                                          m_adapter, time);
}

GameClient::~GameClient() { yojimbo::ShutdownYojimbo(); }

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
    ImGui::Text("Client id: %016llx", static_cast<unsigned long long>(m_clientId));
    ImGui::Text("Time: %.3f", m_client->GetTime());
}

}  // namespace tavik

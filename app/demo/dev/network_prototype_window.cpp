/*
 * Starts and ends one local connection at a time through slots that belong to the caller. The
 * constructor makes the configuration in the caller's scope; Create makes a server or a client in
 * the window's own scope and publishes it in its slot. DestroyConnection empties both slots and
 * unwinds that scope. DrawPanel reads the slots to choose between the creation form and the live
 * connection.
 */
#include "dev/network_prototype_window.h"

#include <imgui.h>

#include <cstring>

#include "net/game_client.h"
#include "net/game_server.h"
#include "net/net_config.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik {

ImGuiNetworkPrototypeWindow::ImGuiNetworkPrototypeWindow(Scope& scope, NetConfig** netConfig, GameClient** client,
                                                         GameServer** server)
    : ImGuiDeveloperWindow("Network Prototype"), m_netConfig(netConfig), m_client(client), m_server(server) {
    // The default's five digits and terminator fill the six bytes of m_portText exactly, so a
    // longer default would overrun it.
    std::strcpy(m_portText, kDefaultPort);
    std::strcpy(m_addressText, "127.0.0.1");
    // A filled slot would be overwritten and its object lost.
    if (tqVerifyMsg(netConfig && client && server && !*netConfig && !*client && !*server,
                    "!m_netConfig && !m_client && !m_server"))
        *netConfig = scope.New<NetConfig>();
    internal::ReportServiceLife("NetworkPrototypeWindow", this, true);
}

ImGuiNetworkPrototypeWindow::~ImGuiNetworkPrototypeWindow() {
    Unregister();
    // Clears the slots before the scope takes their objects.
    DestroyConnection();
    internal::ReportServiceLife("NetworkPrototypeWindow", this, false);
}

// Checking the limit after each digit keeps value at 65535 or less, so the next step reaches at
// most 655359 and cannot overflow u32. For "65536" value goes 6, 65, 655, 6553, then 65536, which
// fails. On failure *port is left as it was; null text reads as empty.
bool ImGuiNetworkPrototypeWindow::ParsePort(const char* text, u16* port) {
    u32 value = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + u32(*p - '0');
        if (value > 65535) return false;
    }
    *port = u16(value);
    return true;
}

void ImGuiNetworkPrototypeWindow::Create(bool server, bool client, double time) {
    if (!server && !client) return;
    if (!m_netConfig || !*m_netConfig || !m_client || !m_server || *m_client || *m_server) return;
    if (server) {
        u16 port = 0;
        if (!ParsePort(m_portText, &port)) {
            tqLogError("Network", "Server port \"%s\" is not a port number (0 to 65535)", m_portText);
            return;
        }
        *m_server = m_scope->New<GameServer>(m_scope, **m_netConfig, port, time);
    } else {
        *m_client = m_scope->New<GameClient>(m_scope, **m_netConfig, time);
    }
}

// The configuration stays, since it lives in the caller's scope, so Create can run again
// afterwards.
void ImGuiNetworkPrototypeWindow::DestroyConnection() {
    if (m_server) *m_server = nullptr;
    if (m_client) *m_client = nullptr;
    m_scope->Unwind();
}

void ImGuiNetworkPrototypeWindow::DrawPanel(ImGuiNetworkPrototypeWindow* window, const ImGuiLock* lock, double time,
                                            float gameTime) {
    if (!window || !lock || !*lock || !window->IsOpen()) return;
    ImGuiWindow guiWindow(*lock, *window);
    if (!guiWindow.IsVisible()) return;
    GameServer* server = window->m_server ? *window->m_server : nullptr;
    GameClient* client = window->m_client ? *window->m_client : nullptr;
    if (server || client) {
        if (ImGui::Button("Destroy Network Connection")) {
            window->DestroyConnection();
            // The locals server and client still hold the old pointers here, so nothing more may
            // be drawn from them this frame.
            return;
        }
        if (server)
            server->DrawPanel(time, gameTime);
        else
            client->DrawPanel(time, gameTime, window->m_addressText, sizeof window->m_addressText, window->m_portText,
                              sizeof window->m_portText);
        return;
    }
    ImGui::TextUnformatted("Create Network Connection");
    // CharsDecimal also lets signs, points and operators through, so ParsePort still has to reject
    // them.
    ImGui::InputText("Server Port:", window->m_portText, sizeof window->m_portText, ImGuiInputTextFlags_CharsDecimal);
    const bool createServer = ImGui::Button("Create Server");
    ImGui::SameLine();
    const bool createClient = ImGui::Button("Create Client");
    window->Create(createServer, createClient, time);
}

}  // namespace tavik

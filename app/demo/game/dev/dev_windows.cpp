// The gameplay developer windows that GameSystems makes.
#include <cstring>

#include "game/dev/color_palette_window.h"
#include "game/dev/game_record_window.h"
#include "game/dev/network_prototype_window.h"
#include "net/net_config.h"
#include "tavik/core/service_life.h"

namespace tavik {

// The three slots are stored as pointers to pointers, so the window sees what its owner later puts
// in them. Only the configuration is made here; when the check fails, its slot stays as it was.
ImGuiNetworkPrototypeWindow::ImGuiNetworkPrototypeWindow(Scope& scope, NetConfig** netConfig, GameClient** client,
                                                         GameServer** server)
    : ImGuiDeveloperWindow("Network Prototype"), m_netConfig(netConfig), m_client(client), m_server(server) {
    // "40000" and its terminator fill the six bytes of m_portText exactly, so a longer default
    // needs a larger array.
    std::strcpy(m_portText, kDefaultPort);
    std::strcpy(m_addressText, "127.0.0.1");
    // A filled slot would be overwritten and its object lost.
    if (tqVerifyMsg(netConfig && client && server && !*netConfig && !*client && !*server,
                    "!m_netConfig && !m_client && !m_server"))
        *netConfig = scope.New<NetConfig>();
    // The destructor reports the same name with false, so the two strings must stay equal.
    internal::ReportServiceLife("NetworkPrototypeWindow", this, true);
}

// The configuration is not freed here: it was made in the caller's scope, not in m_scope.
ImGuiNetworkPrototypeWindow::~ImGuiNetworkPrototypeWindow() {
    internal::ReportServiceLife("NetworkPrototypeWindow", this, false);
}

ImGuiColorPaletteWindow::ImGuiColorPaletteWindow() : ImGuiDeveloperWindow("Color Palette Editor") {
    internal::ReportServiceLife("ColorPaletteWindow", this, true);
}

ImGuiColorPaletteWindow::~ImGuiColorPaletteWindow() { internal::ReportServiceLife("ColorPaletteWindow", this, false); }

ImGuiGameRecordWindow::ImGuiGameRecordWindow() : ImGuiDeveloperWindow("Gameplay Recording") {
    internal::ReportServiceLife("GameRecordWindow", this, true);
}

ImGuiGameRecordWindow::~ImGuiGameRecordWindow() { internal::ReportServiceLife("GameRecordWindow", this, false); }

}  // namespace tavik

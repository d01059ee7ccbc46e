#pragma once
// Developer window "Network Prototype": starts a local game server or client
// on the spot. Made by GameSystems, which owns the slots it fills.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/interface.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

struct NetConfig;
class GameClient;
class GameServer;

class NetworkPrototypeWindow : public Interface<NetworkPrototypeWindow> {
protected:
    NetworkPrototypeWindow() = default;
    ~NetworkPrototypeWindow() = default;
};

class ImGuiNetworkPrototypeWindow final : public NetworkPrototypeWindow, public ImGuiDeveloperWindow {
public:
    static constexpr const char* kDefaultPort = "40000";

    // The slots must be empty; the network configuration is made into the
    // first, in scope.
    ImGuiNetworkPrototypeWindow(Scope& scope, NetConfig** netConfig, GameClient** client, GameServer** server);
    ~ImGuiNetworkPrototypeWindow() override;

    const char* GetCategory(int) const override { return "Game"; }

    NetConfig** m_netConfig;
    GameClient** m_client;
    GameServer** m_server;
    LocalScope<1024> m_scope{"Network Prototype"};  // owns the server or client made here
    char m_portText[6];
    char m_addressText[64];
};

template <>
struct Implementation<NetworkPrototypeWindow> {
    using Type = ImGuiNetworkPrototypeWindow;
};

}  // namespace tavik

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
class ImGuiLock;

class NetworkPrototypeWindow : public Interface<NetworkPrototypeWindow> {
protected:
    NetworkPrototypeWindow() = default;
    ~NetworkPrototypeWindow() = default;
};

class ImGuiNetworkPrototypeWindow final : public NetworkPrototypeWindow, public ImGuiDeveloperWindow {
public:
    static constexpr const char* kDefaultPort = "22022";

    // The slots must be empty; the network configuration is made into the
    // first, in scope.
    ImGuiNetworkPrototypeWindow(Scope& scope, NetConfig** netConfig, GameClient** client, GameServer** server);
    ~ImGuiNetworkPrototypeWindow() override;

    const char* GetCategory(int) const override { return "Game"; }

    // With a server or client: "Destroy Network Connection" and its panel,
    // which shows the game time; otherwise the port field and the buttons
    // that make one. Nothing without a window, a lock, or while the window is
    // closed.
    static void DrawPanel(ImGuiNetworkPrototypeWindow* window, const ImGuiLock* lock, double time, float gameTime);

    // The buttons' answers of one frame: the server wins over the client.
    // Nothing is made while either slot is filled, or for a port text above
    // 65535 (logged); the empty text is port 0.
    void Create(bool server, bool client, double time);
    // Unwinds the server or client and empties both slots.
    void DestroyConnection();
    // The port of a text of decimal digits; false above 65535 or for other
    // characters. The empty text is 0.
    static bool ParsePort(const char* text, u16* port);

    NetConfig** m_netConfig;
    GameClient** m_client;
    GameServer** m_server;
    LocalScope<16384> m_scope{"Network Prototype"};  // owns the server or client made here
    char m_portText[6];
    char m_addressText[64];
};

template <>
struct Implementation<NetworkPrototypeWindow> {
    using Type = ImGuiNetworkPrototypeWindow;
};

}  // namespace tavik

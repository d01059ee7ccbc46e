/*
 * Formats values handed in by the caller as ImGui text and a property grid, keeping no state
 * between calls, so each function is simply called again for every frame drawn.
 */
#include "net/net_panel.h"

#include <imgui.h>

#include "config/game_scene_config.h"
#include "tavik/core/bind.h"
#include "tavik/imgui/imgui_property_grid.h"

namespace tavik {

void DrawGameTime(float gameTime) {
    // Cuts to whole hundredths first, then splits them: 75.5 s gives 7550, shown as 01:15:50.
    // Minutes do not wrap, so one hour reads 60:00:00.
    const int hundredths = gameTime > 0 ? int(gameTime * 100.0f) : 0;
    ImGui::Text("Game time now: %02d:%02d:%02d", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

void DrawNetworkInfo(const yojimbo::NetworkInfo& info) {
    ImGui::Text("Ping = %fms", double(info.RTT));
    ImGui::Text("Packet Loss = %f%%", double(info.packetLoss));
    ImGui::Text("Sent Bandwidth = %fkbps", double(info.sentBandwidth));
    ImGui::Text("Received Bandwidth = %fkbps", double(info.receivedBandwidth));
    ImGui::Text("Acked Bandwidth = %fkbps", double(info.ackedBandwidth));
}

void DrawSceneConfigGrid(const GameSceneConfig& config) {
    // Not editable: the grid edits a copy of each value.
    ImGui::PropertyGridObjectTree("SceneConfig", const_cast<GameSceneConfig*>(&config),
                                  bind::TypeOf<GameSceneConfig>(), false);
}

}  // namespace tavik

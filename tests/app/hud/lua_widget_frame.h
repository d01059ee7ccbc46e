#pragma once
// A race frame for the Lua-drawn HUD widgets, and a spy script's records of
// what its "Draw" calls received: three vehicles (1 "Ada", 2 "Bo"), their
// checkpoint rows, sectors, two viewports (vehicles 1 and 2) and a layout
// object "TheLayout", 12.5 s into a running race with a 0.25 s step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/lua_hud_widgets.h"
#include "lua/lua_support.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "vehicle/vehicle_export.h"

namespace tavik::test {

class LuaWidgetFrame : public LuaFixture {
public:  // the cases' spoilers reach the frame's records
    // spy: keeps each object's last "Draw" in Last[name] and the calls in
    // Draws[name], and defines "TheLayout".
    explicit LuaWidgetFrame(const char* spy) {
        Run(spy);
        TryGetGlobal(m_layout, L, LuaGlobalKey("TheLayout", true));
        m_time.time = 112.5;
        m_time.dt = 0.25f;
        m_visual.raceStarted = true;
        m_visual.raceStartTime = 100.0;
        m_visual.checkpoints = ArrayView<CheckpointData>(m_checkpoints, 3);
        m_visual.sectorData = &m_sectors;
        m_visual.players = &m_players;
        m_visual.vehicleVisual = &m_vehicles;
        m_vehicles.vehicles = ArrayView<VehicleData>(m_vehicleData, 3);
        m_players.viewports = ArrayView<PlayerVisual::Viewport>(m_viewports, 2);
        m_players.names = ArrayView<PlayerVisual::Name>(m_names, 2);
        m_names[0].name = "Ada";
        m_names[0].vehicleIndex = 1;
        m_names[1].name = "Bo";
        m_names[1].vehicleIndex = 2;
    }
    ~LuaWidgetFrame() override {
        if (!m_layout.Empty()) m_layout.Release(L);
        m_scope.Unwind();
    }
    // A widget over the object "New" of table makes.
    template <class W, class... A>
    W Make(const char* table, A... args) {
        LuaTableReference object;
        NewLuaHudWidget(object, *state, table, &m_scope, nullptr, nullptr);
        EXPECT_FALSE(object.Empty()) << table;
        return W(*state, object, args...);
    }
    std::string Last(const char* name) { return Eval((std::string("Last.") + name).c_str()); }
    int Draws(const char* name) {
        const std::string n = Eval((std::string("Draws.") + name + " or 0").c_str());
        return std::stoi(n);
    }
    GuiContext* Gui() { return reinterpret_cast<GuiContext*>(&m_guiStandIn); }

    std::vector<u8> m_block = std::vector<u8>(64 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "frame"};
    LuaTableReference m_layout;
    FrameTimeSample m_time;
    GameVisual m_visual;
    CheckpointData m_checkpoints[3];
    VehicleData m_vehicleData[3];
    VehicleVisuals m_vehicles;
    SectorData m_sectors;
    PlayerVisual m_players;
    PlayerVisual::Viewport m_viewports[2] = {{0, 0, 1}, {3, 1, 2}};
    PlayerVisual::Name m_names[2];
    int m_guiStandIn = 0;
};

}  // namespace tavik::test

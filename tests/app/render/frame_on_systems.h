#pragma once
// Whole frames of RenderData::Render on the game's systems over the stand-in
// device: a scripted visual of n cameras, the passes the frame submitted and
// the presents it journalled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/loop/systems_rig.h"
#include "config/race_rules.h"
#include "scene/gameframedata.h"
#include "gameplay/player_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/vehicle_hud.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "records/camera_data.h"
#include "render/game_render_pipe.h"
#include "render/render_data.h"
#include "records/game_scene_ui.h"
#include "support/harness.h"
#include "tavik/core/math/frustum.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/pipeline.h"
#include "d3d11/d3d11.h"
#include "gx/gpu_device_d11.h"
#include "thread/support.h"
#include "vehicle/vehicle_export.h"

namespace tavik::test {

class FrameOnSystems {
public:
    FrameOnSystems(GameSystems& systems, internal::ThreadId& t) : m_systems(systems), m_thread(t) {}

    // Presents journalled since the last Render.
    u32 Presents() const {
        u32 n = 0;
        for (const std::string& call : d3d11shim::Journal()) n += call == "Present";
        return n;
    }
    // A frame of n cameras, one viewport each unless m_viewports is set
    // (then used as given); gives the passes submitted.
    std::vector<std::string> Render(Scope& scope, RenderData& data, u32 n, GameFrameData& frame) {
        m_views.assign(n, CameraData());
        m_planes.assign(n, FrustumPlanes());
        std::vector<PlayerVisual::Viewport> own;
        for (u32 i = 0; i < n; ++i) {
            CameraData& c = m_views[i];
            c.player = s32(i);
            c.projection[0] = Mat4PerspectiveFov(1.0f, 1.6f, 1.0f, 1000.0f);
            c.nearZ = 1.0f;
            c.farZ = 1000.0f;
            ExtractFrustumPlanes(m_planes[i].planes, c.projection[0]);
            own.push_back({i, s32(i), i == 0 ? m_vehicle : -1});
            if (m_shapeView) m_shapeView(c, i);
        }
        m_frameViewports = m_viewports.empty() ? own : m_viewports;
        GameVisual& visual = frame.physicsTask.value;
        visual.cameraData = ArrayView<CameraData>(m_views.data(), n);
        visual.frustums = ArrayView<FrustumPlanes>(m_planes.data(), n);
        m_players.viewports =
            ArrayView<PlayerVisual::Viewport>(m_frameViewports.data(), u32(m_frameViewports.size()));
        visual.players = &m_players;
        visual.visualDt = m_delta;
        test::LogCapture logs;
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
        if (m_onJournalsCleared) m_onJournalsCleared();
        gx::SetSubmitLoggingEnabled(true);
        {
            // The frame's arrays go with it, as they do in the game's frame scope.
            Scope frameScope(scope, "frame");
            data.Render(frameScope, m_systems, m_thread, m_time, frame, m_ui, m_tutorials, m_rules);
        }
        gx::SetSubmitLoggingEnabled(false);
        std::vector<std::string> passes;
        for (const std::string& line : logs.Lines()) {
            const size_t at = line.find("Submit ");
            const size_t end = line.find(" / ", at);
            if (at != std::string::npos && end != std::string::npos) passes.push_back(line.substr(at + 7, end - at - 7));
        }
        return passes;
    }

    GameSystems& m_systems;
    internal::ThreadId& m_thread;
    FrameTime m_time;
    GameSceneUi m_ui;
    RaceRules m_rules;
    PlayerVisual m_players;
    ArrayView<const Ptr<LessonModuleHooks>> m_tutorials;
    float m_delta = 1.0f / 60.0f;
    s32 m_vehicle = -1;  // driven by viewport 0
    // Shapes camera i after its defaults.
    std::function<void(CameraData&, u32)> m_shapeView;
    // Runs as each frame starts, after the journals (and the stand-in's call
    // hooks) are cleared: the place to hook calls of the frame.
    std::function<void()> m_onJournalsCleared;
    // The player viewports of the next frames; empty: one per camera.
    std::vector<PlayerVisual::Viewport> m_viewports;
    std::vector<PlayerVisual::Viewport> m_frameViewports;
    std::vector<CameraData> m_views;
    std::vector<FrustumPlanes> m_planes;
};

// One shown car, the frames' vehicle visual.
struct OneCar {
    OneCar() {
        car.activeVisual = true;
        vehicles.vehicles = ArrayView<VehicleData>(&car, 1);
    }
    OneCar(const OneCar&) = delete;
    OneCar& operator=(const OneCar&) = delete;
    VehicleData car;
    VehicleVisuals vehicles;
};

// A player's HUD record holding only the HUD of one kind.
struct OneHud {
    explicit OneHud(VehicleHud::HudType kind) : hud(kind, 0) { huds.m_huds[kind] = &hud; }
    OneHud(const OneHud&) = delete;
    OneHud& operator=(const OneHud&) = delete;
    VehicleHud hud;
    VehicleHuds huds;
};

// body(scratch, frames) once, on the window worker of a systems rig whose
// pipeline is ready. vr: the rig's headset back end.
template <class Body>
void WithFrameSystems(const Body& body, s32 vr = 0) {
    test::Watchdog watchdog;
    test::SystemsRig rig;
    rig.workers = 1;
    rig.vr = vr;
    bool ran = false;
    rig.frame = [&](Scope& scratch, GameSystems& systems, internal::ThreadId& t) {
        GameRenderPipe* pipe = systems.m_renderPipe.Get();
        if (!pipe || !pipe->IsReady()) return false;
        // What a scene's render data does first.
        gx::PipelineStages stages;
        gx::PipelineStagesInitializer init(stages);
        if (!pipe->GetActiveStages()) pipe->DeclareStages(init);
        FrameOnSystems frames(systems, t);
        body(scratch, frames);
        systems.m_framePresented = false;
        ran = true;
        return true;
    };
    rig.Run();
    EXPECT_TRUE(ran);
}

}  // namespace tavik::test

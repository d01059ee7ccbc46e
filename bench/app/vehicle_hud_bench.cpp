// The 3D vehicle HUDs of four local players on the Direct3D 11 stand-in, each
// player with its three HUDs' models loaded: per frame every HUD is reset
// (UpdateSceneHidden) and the chosen one updated (placement, indicator rules)
// as the render task runs them. Counters: microseconds per player per frame,
// and engine heap blocks per frame once the first frames are done (none
// expected).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "../headless_gpu.h"
#include "../heap_blocks.h"
#include "app/vehicle/vehicle_model_rig.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/plasma_system.h"
#include "hud/vehicle_hud.h"
#include "vehicle/vehicle_export.h"

namespace tavik {
namespace {

// Loads one synthetic model into twelve HUDs, three for each of four players, and times the
// per-frame update of each player's first HUD. The model has a node for each part listed, and the
// rig streams it in before anything is measured. The frame step then writes new values into the
// vehicle, energy, plasma and checkpoint arrays, which the HUDs read through views gathered in one
// GameVisual. The HUDs' pool entries and graphics have to be given back before the rig shuts down,
// and the rig has to go before the device.
constexpr u32 kHudBenchPlayers = 4;

test::SyntheticModel HudBenchModel() {
    test::SyntheticModel m{"hud_bench", {{"root", -1, content::kIdentity, 0}},
                           {{"plain", "vehicle_plain"}, {"glow", "hologram_hud"}, {"text_rml", "unlit_hud"}}};
    const u32 parts[] = {VehicleHud::SPEED_TEXT,      VehicleHud::SPEED_NUMBER,    VehicleHud::LAP_TEXT,
                         VehicleHud::LAP_NUMBER,      VehicleHud::ENERGY_TEXT,     VehicleHud::ENERGY_UNITS,
                         VehicleHud::METER_STORAGE_STAGE_0, VehicleHud::METER_STORAGE_STAGE_1,
                         VehicleHud::GRAVITY_TEXT,    VehicleHud::GRAVITY_ARROW,   VehicleHud::GRAVITY_ARROW_3D,
                         VehicleHud::SECTOR_01,       VehicleHud::SECTOR_02,       VehicleHud::SECTOR_03,
                         VehicleHud::SECTOR_04,       VehicleHud::TYRE_HEAT_RL,    VehicleHud::TYRE_HEAT_RR,
                         VehicleHud::STEERING_WHEEL,  VehicleHud::VEHICLE_POSITION_MARKER_1,
                         VehicleHud::VEHICLE_FUSION_MARKER_1, VehicleHud::VU_TOP_LEFT, VehicleHud::VU_TOP_LEFT_BKG,
                         VehicleHud::WRONGWAY_TEXT,   VehicleHud::RESET_TEXT,      VehicleHud::PLASMA_METER};
    // Node names come from the HUD's own table, indexed by part number. Every part hangs from node
    // 0, the root. The last value varies by part number: 3 gives 2, while 4 and 5 give 1.
    for (u32 p : parts)
        m.nodes.push_back({VehicleHud::kPartNames[p], 0, content::kIdentity, p % 3 == 0 ? 2 : 1});
    return m;
}

void VehicleHudUpdateScene(benchmark::State& state) {
    bench::HeadlessGpu gpu("vehicle hud bench");
    if (!gpu.device) {
        state.SkipWithError("no device");
        return;
    }
    {
        // Declared inside the inner block so that the rig and the HUDs are destroyed before gpu.
        test::VehicleModelRig rig(gpu.scope);
        std::string error = rig.Start(*gpu.device);
        if (error.empty()) error = rig.AddModel(HudBenchModel());
        std::vector<std::unique_ptr<VehicleHud>> huds;
        std::vector<VehicleHuds> sets(kHudBenchPlayers);
        HudConfig config;
        config.geo.Allocate(3, MemoryTag());
        for (u32 k = 0; k < 3; ++k) config.geo[k] = AssetName("hud_bench.mdl");
        for (u32 p = 0; p < kHudBenchPlayers; ++p)
            for (u32 k = 0; k < 3; ++k) {
                // Each HUD has its own heap object, so the pointers kept in sets stay valid when
                // this vector grows.
                huds.push_back(std::make_unique<VehicleHud>(s32(k), p));
                VehicleHud& hud = *huds.back();
                hud.m_plasmaShown = true;
                hud.m_vehicleHudData.arrowFadeInTime = 0.1f;
                hud.m_vehicleHudData.fusionIconAnimationTime = 1.0f;
                sets[p].m_huds[k] = &hud;
                hud.AcquireStreamingAssets(config, rig.m_pool);
            }
        // Ready only when all twelve HUDs have their model group. A group that is missing or still
        // empty means another frame, up to the limit of 400.
        const bool loaded = rig.RunFrames([&] {
            for (const auto& hud : huds) {
                StreamingModelGroup* g = (*rig.m_pool)[StreamingModelId(hud->m_streamingId)];
                if (!g || !g->Group()) return false;
            }
            return true;
        }, 400);
        // The first error is kept: a rig or model failure is not replaced by the failed load that
        // may follow from it.
        if (error.empty() && !loaded) error = "the HUD models never loaded";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }

        std::vector<VehicleData> vehicles(kHudBenchPlayers);
        std::vector<CheckpointData> checkpoints(kHudBenchPlayers);
        std::vector<EnergyData> energies(kHudBenchPlayers);
        std::vector<PlasmaData> plasmas(kHudBenchPlayers);
        for (u32 p = 0; p < kHudBenchPlayers; ++p) {
            vehicles[p] = test::ShownVehicleData();
            vehicles[p].viewport = s32(p);
            vehicles[p].abilityMenu = -1;
            checkpoints[p].lap = 2;
            checkpoints[p].sector = 1;
        }
        VehicleVisuals vehicleVisuals;
        // The views point into the vectors, so the values written each frame reach the HUDs
        // without being set again. The vectors must not be resized from here on.
        vehicleVisuals.vehicles = ArrayView<VehicleData>(vehicles.data(), kHudBenchPlayers);
        GameVisual visual;
        visual.vehicleVisual = &vehicleVisuals;
        visual.checkpoints = ArrayView<CheckpointData>(checkpoints.data(), kHudBenchPlayers);
        visual.energies = ArrayView<EnergyData>(energies.data(), kHudBenchPlayers);
        visual.plasmas = ArrayView<PlasmaData>(plasmas.data(), kHudBenchPlayers);
        gx::GpuContext& context = *gpu.device->GetImmediateContext();

        RenderTime time;
        const float dt = 1.0f / 60.0f;
        auto frame = [&] {
            // Has to be saved before time moves on, or both times would be equal.
            time.previousTime = time.time;
            time.time += dt;
            time.deltaTime = dt;
            ++time.frame;
            for (u32 p = 0; p < kHudBenchPlayers; ++p) {
                VehicleData& v = vehicles[p];
                // Swings between -0.4 and 0.4, with each player one radian ahead of the one
                // before, so the four HUDs do not show the same angle.
                v.steeringAngle = 0.4f * float(std::sin(time.time + p));
                v.tyreHeat[0] = 10.0f + 10.0f * float(std::sin(time.time));
                // The values below run on cycles of different lengths, so the indicators switch in
                // changing combinations. At 3.5 s wrongWay is off (3.5 of 4), fusion is on (0.5 of
                // 3) with fusionTime 0.5, and energy is 3.5. The fmod values all line up again
                // after 12 s, or 720 frames.
                v.wrongWay = std::fmod(time.time, 4.0) < 1.0;
                v.isFusionOn = std::fmod(time.time, 3.0) < 1.5;
                v.fusionTime = float(std::fmod(time.time, 1.5));
                energies[p].held = float(std::fmod(time.time, 4.0));
                plasmas[p].held = float(std::fmod(time.time, 1.0));
                checkpoints[p].sectorElapsed = float(std::fmod(time.time, 6.0));
                // Resets the player's whole set first; done after UpdateScene, it would undo what
                // the chosen HUD has just set.
                sets[p].UpdateSceneHidden(rig.m_pool);
                sets[p].m_huds[0]->UpdateScene(context, nullptr, rig.m_pool, time, visual, p, Mat4Identity(), 0.5f,
                                               kHudBenchPlayers, false, nullptr);
            }
        };
        // The time is shared among the players, so 40 µs for a whole frame reads as 10.
        bench::MeasureFrames(state, frame, "us/player/frame", kHudBenchPlayers);
        for (const auto& hud : huds) {
            // An id of 0 means nothing is held. It is zeroed after the release so that the entry
            // cannot be given back twice.
            if (hud->m_streamingId) rig.m_pool->Release(StreamingModelId(hud->m_streamingId));
            hud->m_streamingId = 0;
            hud->m_materials.DisposeGraphics(*gpu.device);
            // The HUD objects live on until the block ends, after the rig's shutdown, so they are
            // cut off from the device here.
            hud->m_device = nullptr;
        }
        rig.Shutdown();
    }
}
BENCHMARK(VehicleHudUpdateScene)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavik

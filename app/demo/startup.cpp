// The game's start-up state whose construction runs code, in one unit so its
// order is fixed here and its exit order is the reverse. Constant tables,
// memory tags (memory_tags.h), type records and asset names need no code and
// are not listed.
#include "camera/track_camera.h"
#include "gameplay/user_input.h"
#include "track/sector_barrier_patterns.h"
#include "tavik/input/input_context.h"
#include "vehicle/copter.h"
#include "vehicle/model/bump_noise.h"
#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_material.h"
#include "version.h"

namespace tavik {

const AppVersionString g_appVersion;

namespace {
const bool s_controlContextsRegistered = [] {
    RegisterGameControlContexts(ControlContextRegistry::Get());
    return true;
}();
}  // namespace

const std::regex g_sectorBarrierPatterns[kSectorBarrierPatternCount] = {
    std::regex(kSectorBarrierPatternTexts[0]), std::regex(kSectorBarrierPatternTexts[1]),
    std::regex(kSectorBarrierPatternTexts[2]), std::regex(kSectorBarrierPatternTexts[3]),
    std::regex(kSectorBarrierPatternTexts[4]), std::regex(kSectorBarrierPatternTexts[5]),
};

namespace {
// Released at exit, after everything built after it.
struct DefaultSurface {
    PhysMaterial* material = PhysMaterial::Create();
    ~DefaultSurface() {
        if (material) material->Release();
    }
};
const DefaultSurface s_defaultSurface;
const BumpNoiseTable s_bumpNoise;
// After the default surface: its cars go at exit before the materials they
// may stand on.
CarManager s_carManager;
}  // namespace

PhysMaterial& DefaultSurfaceMaterial() { return *s_defaultSurface.material; }
CarManager& GetCarManager() { return s_carManager; }

const std::regex g_outroCameraPattern(kOutroCameraPatternText);
const std::regex g_outroCameraVrPattern(kOutroCameraVrPatternText);

// Copter records: built once, edits stay with the id for the whole run.
namespace {
CopterStates s_copterStates;
}  // namespace
CopterStates& GetCopterStates() { return s_copterStates; }

const BumpNoiseTable& GetBumpNoiseTable() { return s_bumpNoise; }
float SampleBumpNoise(float x, float y, const BumpSampling& sampling) { return s_bumpNoise.Sample(x, y, sampling); }
float BumpNoiseCell(s32 row, s32 column) { return s_bumpNoise.Cell(row, column); }

}  // namespace tavik

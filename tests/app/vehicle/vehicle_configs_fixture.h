/*
 * Sets up vehicles in a heap scope and configures them from a Lua script whose functions log the
 * names they are called with. The constructor prepares the Lua state, the random generator and the
 * script; a test then calls MakeSystem before Row or Apply, since both work on the rows it
 * creates. Afterwards List reads the script's logs back for comparison. The destructor undoes
 * changes to the global options and gives up the vehicles' script references.
 */
#pragma once
// A vehicle table over a small script, with the thread's generator seeded and
// the start-up options put back afterwards.
#include <string>
#include <vector>

#include "app/audio/empty_audio_loader.h"
#include "config/startup_options.h"
#include "gameplay/gameplay_data.h"
#include "lua/lua_support.h"
#include "tavik/core/math/random.h"
#include "tavik/gx/gx_lua.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_script.h"

namespace tavik {
class BlobLoader;
}

namespace tavik::test {

// Every CarConfig member, so a table reads without reports; "asked" lists
// the names GetCarConfig was called with.
constexpr const char* kCarScript = R"(
asked = {}
function TryGetGlobal(name) local v = rawget(_G, name); if type(v) == 'table' then return v end end
function Car(changes)
    local c = { bodyAssets = {}, cornerAssets = {}, bodyItems = {}, cornerItems = {}, make = '', model = '',
                name = '', raceName = '', raceNumber = 0, loadout = 'standard', physics = 'road', teamColour = '',
                teamIcon = '', paint = '', lights = '', audio = '', aero = '', booster = '', hud = '', trails = 0,
                cockpitFov = 70, trackPhysics = {}, hasSeparateCapacitor = false, firstPersonHudOffset = 0 }
    for k, v in pairs(changes or {}) do c[k] = v end
    return c
end
cars = {}
function GetCarConfig(name) asked[#asked + 1] = name; return Car(cars[name] or { physics = name }) end
physicsAsked = {}
function GetVehiclePhysics(preset, variant)
    physicsAsked[#physicsAsked + 1] = preset .. '|' .. variant
    return preset, GcNew.VehicleConfig(), false
end
abilitiesAsked = {}
loadouts = { standard = { slot1 = 'engine', slot2 = '', slot3 = '', slot4 = 'boost', slotFusion = '',
                          infoRML = 'info', slotsRML = 'slots' } }
loadout = { GetLoadout = function(name)
    local l = loadouts[name] or loadouts.standard
    local c = {}; for k, v in pairs(l) do c[k] = v end; return c
end }
function GetSpoilerRotation() return { innerAeroGroundRotation = 0.25, rearSpoilerGroundRotation = 0.25 } end
RenderPipe = { GetDisintegrate = function()
    return { disintegrate_end = 3, disintegrate_grid = 2, disintegrate_normal_detail = 3, disintegrate_speedA = 0.25,
             disintegrate_speedB = 0.25, disintegrate_speedC = 0.25, disintegrate_noise = 1, cameraDistance = 4 }
end }
function GetConfig(folder, name)
    abilitiesAsked[#abilitiesAsked + 1] = folder .. name
    return { displayName = name:upper(), hudIconTexture = 'icon_' .. name, abilityType = 5 }
end
)";

// Audio opens its pack through the loader; this one has no data.
inline BlobLoader& UnusedLoader() { return EmptyAudioLoader(); }

class VehicleConfigsFixture : public LuaFixture {
protected:
    // The options are copied in the initializer list, before a test can change them. The physics
    // types must be registered before GetVehiclePhysics is called, because it builds its result
    // with GcNew.VehicleConfig(). The fixed seed gives each test the same random sequence.
    VehicleConfigsFixture() : m_savedOptions(GetStartupOptions()) {
        RegisterPhysicsLuaTypes(L);
        GetThreadRandom().seed(1234);
        Run(kCarScript);
    }
    // The base class is destroyed after this body, so the Lua state is still there for releasing
    // the script references. m_system is null when a test never called MakeSystem.
    ~VehicleConfigsFixture() override {
        GetStartupOptions() = m_savedOptions;
        if (m_system) {
            for (GameVehicle& v : *m_system) {
                if (!v.m_script.Empty()) v.m_script.Release(L);
            }
        }
    }

    // A capacity of zero means exactly as many slots as rows; MakeSystem(2, 5) creates two
    // vehicles and leaves three slots free. Call it once per test, because the destructor walks
    // only the system that m_system points to.
    GameVehicleSystem& MakeSystem(u32 rows, u32 capacity = 0) {
        m_system = m_scope.Get().New<GameVehicleSystem>(m_scope.Get(), capacity ? capacity : rows, nullptr, nullptr,
                                                       false);
        for (u32 i = 0; i < rows; ++i) m_system->CreateVehicle(m_scope.Get());
        m_data.m_vehicles = m_system;
        return *m_system;
    }
    // The slot must belong to a vehicle that exists, as the result of Find is dereferenced
    // straight away.
    GameVehicle& Row(u32 slot) { return *m_system->Find(GameVehicleId::FromIndex(slot)); }

    // The values of a Lua list of strings.
    std::vector<std::string> List(const char* name) {
        std::vector<std::string> out;
        // Eval returns text, so the length arrives as a string such as "3" and is converted below.
        // Lua lists start at 1, and a length of "0" skips the loop and gives an empty vector.
        const std::string count = Eval((std::string("#") + name).c_str());
        for (int i = 1; i <= std::stoi(count); ++i)
            out.push_back(Eval((std::string(name) + "[" + std::to_string(i) + "]").c_str()));
        return out;
    }

    void Apply(GameVehicle& v, const char* name, const RaceRules& rules = RaceRules(),
               const VehiclePart* chassis = nullptr) {
        v.ApplyConfig(*state, m_data, nullptr, name, chassis, nullptr, TrackType::Type::Flat, rules);
    }

    // Declared before m_data so that it is destroyed after it: m_data holds a pointer to the
    // system allocated from this scope.
    HeapScope m_scope{16u << 20};
    GameplayData m_data;
    GameVehicleSystem* m_system = nullptr;

private:
    StartupOptions m_savedOptions;
};

}  // namespace tavik::test

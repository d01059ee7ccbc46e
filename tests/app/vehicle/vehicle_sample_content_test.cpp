// The shipped vehicle scripts and part catalogue: they load and configure a
// field of cars, an assembled car and every vehicle-wide setting without a
// report or an error line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/audio_system.h"
#include "config/startup_options.h"
#include "gameplay/gameplay_data.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"
#include "vehicle/vehicle_configs.h"
#include "app/vehicle/vehicle_configs_fixture.h"
#include "app/vehicle/vehicle_parts_fixture.h"
#include "vehicle/vehicle_script.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/core/asset_name.h"
#include "tavik/lua/lua_glue.h"

namespace tavik::test {
namespace {

// Runs the shipped vehicle script in a Lua state of its own and checks that it configures vehicles
// without an error line in the log or a call of the error handler. The constructor loads the
// script, MakeSystem builds a vehicle table of the wanted size, and the tests then load
// configurations, physics presets or an assembled car into its rows. The rows hold references into
// the Lua state, so these are released before a table is replaced and before the state closes.
class SampleContent : public VehiclePartsFixture {
protected:
    SampleContent() {
        RegisterPhysicsLuaTypes(m_lua.L);
        // The cars name their models with asset names.
        RegisterLuaType<AssetName>(m_lua.L);
        const std::string script = ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/vehicles.lua");
        EXPECT_FALSE(script.empty());
        EXPECT_TRUE(LuaDoString(m_lua, script.c_str(), "vehicles.lua"));
    }
    // A destructor's body runs before the members are destroyed, so m_lua is still open while the
    // rows give their references back.
    ~SampleContent() override { ReleaseScripts(); }
    void ReleaseScripts() {
        if (!m_system) return;
        for (GameVehicle& v : *m_system) {
            if (!v.m_script.Empty()) v.m_script.Release(m_lua.L);
        }
    }
    // The old table stays in the scope when m_system moves on to the new one. Its references have
    // to go first, because ReleaseScripts reaches only the current table.
    GameVehicleSystem& MakeSystem(u32 rows) {
        ReleaseScripts();
        m_system = scope.Get().New<GameVehicleSystem>(scope.Get(), rows, nullptr, parts, false);
        for (u32 i = 0; i < rows; ++i) m_system->CreateVehicle(scope.Get());
        return *m_system;
    }
    // The slot must be below the row count given to MakeSystem: the result of Find is used
    // unchecked.
    GameVehicle& Row(u32 slot) { return *m_system->Find(GameVehicleId::FromIndex(slot)); }

    ErrorAnswers m_errors;
    // The handler points at m_errors and the state at the handler, so the three are declared in
    // this order and destroyed in reverse.
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    LuaState m_lua{nullptr, &m_handler};
    GameplayData m_data;
    GameVehicleSystem* m_system = nullptr;
};

TEST_F(SampleContent, ScriptsConfigureAFieldCleanly) {
    // The empty audio folder reports its missing manifest once, when first
    // made: that line is the fixture's, not the scripts'.
    BlobLoader& noAudio = UnusedLoader();
    LogCapture log;
    AudioSystem audio(m_lua, noAudio, nullptr, nullptr, 60.0f);
    ASSERT_TRUE(audio.LoadScript());
    const CarConfigNames names = ScriptGetCarConfigs(m_lua, "all");
    ASSERT_GE(names.size(), 3u);
    // One row more than there are names, so three names make four rows and handing each name out
    // once would leave a row unconfigured.
    MakeSystem(u32(names.size()) + 1);
    m_data.m_raceRules.winCondition = GameRules::FreeForAll;
    m_data.m_raceRules.trackType = TrackType::Type::Tube;
    m_system->LoadConfigs(m_lua, m_data, &audio, nullptr, parts, "all", "", false, m_data.m_raceRules, "", "",
                          nullptr);
    for (GameVehicle& v : *m_system) {
        EXPECT_TRUE(v.m_configLoaded);
        EXPECT_FALSE(v.m_script.Empty());
        // Ends the test on a missing loadout, since the next check reads through it.
        ASSERT_TRUE(v.m_loadout);
        EXPECT_STRNE(v.m_loadout->slots[0].displayName, "");
        EXPECT_FALSE(v.m_vehicleConfigName.empty());
        EXPECT_GT(v.m_vehicleConfig.collision.size.x, 0.0f) << v.m_configName.c_str();
    }
    // The tube variant where a car has one.
    Row(0).ApplyConfig(m_lua, m_data, &audio, "default", nullptr, parts, TrackType::Type::Tube,
                       m_data.m_raceRules);
    EXPECT_STREQ(Row(0).m_vehicleConfigName.c_str(), "road_tube");

    m_system->LoadVehicleConfig(m_lua, TrackType::Type::Flat, parts);
    EXPECT_EQ(m_system->m_spoilerRotation.innerAeroGroundRotation, 0.25f);
    const CB_ClippingPlanes defaults;
    // Compared byte for byte: the script's planes must equal a default-constructed record in every
    // member.
    EXPECT_EQ(memcmp(&m_system->m_disintegrate, &defaults, sizeof defaults), 0);
    HeapScope texts;
    m_system->ReloadLuaData(texts, m_lua, nullptr, parts);

    // Each team offers two cars of its colour: a team race has a car to choose.
    for (const char* team : {"blue", "red"}) {
        const CarConfigNames cars = ScriptGetTeamCarConfigs(m_lua, team);
        EXPECT_EQ(cars.size(), 2u) << team;
        for (const rde::string& car : cars)
            EXPECT_STREQ(ScriptGetCarConfig(m_lua, car.c_str()).teamColour.c_str(), team) << car.c_str();
    }
    // The startup options outlive this test, so the flag is cleared again below. While it is set,
    // the one row must take "default" although the whole set "all" is offered.
    GetStartupOptions().tutorial = true;
    MakeSystem(1);
    m_system->LoadConfigs(m_lua, m_data, &audio, nullptr, parts, "all", "", false, RaceRules(), "", "",
                          nullptr);
    EXPECT_STREQ(Row(0).m_configName.c_str(), "default");
    GetStartupOptions().tutorial = false;

    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    // The log check sees what was printed and this one what Lua raised; both cover every step
    // since the capture began.
    EXPECT_EQ(m_errors.Calls(), 0);
}

TEST_F(SampleContent, TheDefaultPresetIsThePhysicsLayersDefault) {
    const VehiclePhysicsPreset preset = ScriptGetVehiclePhysics(m_lua, "default", "");
    EXPECT_STREQ(preset.name.c_str(), "default");
    const VehicleConfig expected = DefaultVehicleConfig();
    EXPECT_EQ(memcmp(&preset.config, &expected, sizeof expected), 0);

    // Code runs without globals over the default; anything else is refused.
    MakeSystem(1);
    GameVehicle& v = Row(0);
    EXPECT_TRUE(v.LoadCustomPhysics(m_lua, "return { bodyMass = 1500 }"));
    EXPECT_EQ(v.m_vehicleConfig.bodyMass, 1500.0f);
    // A member the code does not name keeps the default preset's value: bodyMass becomes 1500 and
    // finalDrive stays.
    EXPECT_EQ(v.m_vehicleConfig.finalDrive, expected.finalDrive);
    v.AnimateVehicleConfig(m_lua, 10.0f);
    // A peer's code that never ends, or is far longer than a configuration.
    const std::string longCode = std::string(70000, ' ') + "return { bodyMass = 1 }";
    // Each entry fails in its own way: a number instead of a table, a raised error, a missing
    // global, a syntax error, no result, an endless loop, a loop of a billion rounds, and code
    // that would be valid but for its 70000 leading spaces.
    for (const char* refused : {"return 5", "error('no')", "os.exit(1)", "return {", "", "while true do end",
                                "local t = {} for i = 1, 1e9 do t[i % 8] = i end return t", longCode.c_str()})
        EXPECT_FALSE(v.LoadCustomPhysics(m_lua, refused)) << refused;
    // Code within the limits is taken again afterwards.
    EXPECT_TRUE(v.LoadCustomPhysics(m_lua, "return { bodyMass = 1500 }"));
    EXPECT_EQ(v.m_vehicleConfig.bodyMass, 1500.0f);
    // The refusals are told by the return value alone and do not reach the error handler.
    EXPECT_EQ(m_errors.Calls(), 0);
}

TEST_F(SampleContent, TheCatalogueAssemblesACar) {
    LogCapture log;
    LoadCatalogue(ReadFile(TAVIK_SAMPLE_SOURCE "/assets/vehicleparts.json"));
    ASSERT_EQ(parts->PartDefs().Size(), 23u);
    Own(1, 1, 0, "Mine", "expomultiplayer");
    Own(10, 2, 1);
    Own(11, 3, 1);
    Own(20, 4, 1);
    for (int corner = 0; corner < 4; ++corner) {
        // The second argument is a part's own id and the third the id of the part it hangs on.
        // Corner 2 gets base 30: part 30 hangs on the car, 31 on 30, and so on to 34. The bases
        // are ten apart, so the five ids of one corner meet neither those of the next nor 1 to 4.
        const int base = 10 + corner * 10;
        Own(29, base, 1);
        Own(33, base + 1, base);
        Own(30, base + 2, base + 1);
        Own(31, base + 3, base + 2);
        Own(32, base + 4, base + 3);
    }
    ASSERT_TRUE(Load());
    const VehiclePart* car = Vehicle("Mine");
    ASSERT_NE(car, nullptr);

    MakeSystem(1);
    m_system->HackLoadConfig(m_lua, m_data, nullptr, car, parts, GameVehicleId::FromIndex(0));
    GameVehicle& v = Row(0);
    EXPECT_STREQ(v.m_configName.c_str(), kAssembledVehicleConfig);
    EXPECT_STREQ(v.m_loadout->name.c_str(), "expomultiplayer");
    EXPECT_EQ(v.m_carConfig.bodyItems.size(), 4u);
    // Twenty corner parts are owned, yet the list holds five, the length of one corner's chain.
    EXPECT_EQ(v.m_carConfig.cornerItems.size(), 5u);
    EXPECT_EQ(v.m_wingsFitted, 1.0f);
    EXPECT_EQ(v.m_kersFitted, 1.0f);
    EXPECT_EQ(v.m_boostFitted, 0.0f);
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    EXPECT_EQ(m_errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test

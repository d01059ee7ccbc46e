// Car and vehicle configurations given to the held-in-air constructors:
// tables become values for the call only, read member by member in the
// records' order, with the defaults for what a table leaves out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/vehicle_config_lua.h"

namespace tavik::test::tutorial_lua_configs {
namespace {

// Compares raw bytes rather than members, so padding and members no check names count too; a size
// of zero gives true.
bool AllZero(const void* p, size_t size) {
    const u8* bytes = static_cast<const u8*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

// The readers of the held-in-air signature, one argument each, with the
// value copied out through the closure's light userdata.
int ReadCar(lua_State* L) {
    LocalScope<256> scratch;
    // The same cursor set-up serves all three readers, and each fetch takes the next argument from
    // it: in the reader of both, the second fetch is the one whose errors speak of argument 2.
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    *static_cast<CarConfig*>(lua_touserdata(L, lua_upvalueindex(1))) = FetchLuaArgument<CarConfig&>(cursor);
    // No results go back to Lua. The test looks at the fixture's copy, which is assigned only once
    // the fetch has succeeded, so an argument that raises an error leaves the target as it was.
    return 0;
}
// A vehicle configuration, and whether its bytes are all zero.
int ReadVehicle(lua_State* L) {
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    // Kept as a reference so that the bytes tested below are those of the fetched value itself.
    // Assigning a structure need not carry its padding over, so testing the copy could give
    // another answer.
    const VehicleConfig& config = FetchLuaArgument<VehicleConfig&>(cursor);
    *static_cast<VehicleConfig*>(lua_touserdata(L, lua_upvalueindex(1))) = config;
    lua_pushboolean(L, AllZero(&config, sizeof(config)));
    // The one result is the boolean, which the tests read as the text "true" through Eval.
    return 1;
}
// Both, in the constructors' order: an error in the second leaves two scratch values to unwind.
int ReadBoth(lua_State* L) {
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    // The vehicle is fetched first, so it already exists when the car's fetch fails. Neither value
    // is copied out, which is why this reader can be bound with a null target.
    FetchLuaArgument<VehicleConfig&>(cursor);
    FetchLuaArgument<CarConfig&>(cursor);
    return 0;
}

// Every key, none at its default.
constexpr const char* kScripts = R"(
function full()
    return {bodyAssets = {[CarConfig.Exterior] = GcNew.AssetName('body.mdl')},
            bodyItems = {[CarConfig.Chassis] = 77},
            cornerAssets = {[CarConfig.Tyre] = GcNew.AssetName('tyre.mdl')},
            cornerItems = {[CarConfig.Hub] = 8},
            make = 'Maker', model = 'Model', name = 'Name', physics = 'fast', audio = 'v8', aero = 'wing',
            booster = 'blue', hud = 'hud', raceName = 'Racer', raceNumber = 12, loadout = 'basic',
            trackPhysics = {[1] = 'tube'}, teamColour = 'red', teamIcon = 'star', hasSeparateCapacitor = true,
            firstPersonHudOffset = 0.5, trails = -3, cockpitFov = 80, paint = 'stripes', lights = 'lamps'}
end
function with(t, k, v) t[k] = v return t end
-- A vehicle table with a value of each key's kind (lists for the fixed
-- arrays); skip is left out.
function vehicle(skip)
    local t = {}
    for k, kind in pairs(vehicleKinds) do
        if k ~= skip then
            if kind == 'bool' then t[k] = true elseif kind == 'number' then t[k] = 1 else t[k] = {} end
        end
    end
    for _, k in ipairs({'axles', 'wheelTopPositions', 'torqueCurve', 'gearRatios'}) do
        if k ~= skip then t[k] = {} end
    end
    t.collision = skip ~= 'collision' and GcNew.VehicleCollision() or nil
    return t
end
)";

// Gives scripts three globals, car, vehicleConfig and both, each a C closure over a reader above.
// A test passes a Lua expression to one of them, then inspects the error text, the number of
// reports and the value copied into the fixture.
class TutorialConfigs : public LuaFixture {
protected:
    TutorialConfigs() {
        RegisterGameLuaTypes(L);
        RegisterPhysicsLuaTypes(L);
        RegisterTutorialLuaTypes(L);
        Bind("car", &ReadCar, &m_car);
        Bind("vehicleConfig", &ReadVehicle, &m_vehicle);
        Bind("both", &ReadBoth, nullptr);
        // The kinds table is built from the binding's own member list, so the script's vehicle()
        // follows the record when members change. It fills a "bool" with true, a "number" with 1
        // and anything else with an empty table, then overrides the few keys it names itself.
        lua_newtable(L);
        for (const bind::DataBinding& m : bind::TypeOf<VehicleConfig>().members) {
            // An enumeration has a type with named members and is given as a plain number in the
            // table. Bool is tested before the range comparison below, so a bool keeps its own
            // kind wherever it stands among the primitives.
            const bool enumeration = m.type && !m.type->enumMembers.Empty();
            const char* kind = m.primitive == bind::DataBinding::Bool                   ? "bool"
                               : enumeration || m.primitive < bind::DataBinding::Pointer ? "number"
                                                                                         : "other";
            lua_pushstring(L, kind);
            // Setting the field pops the kind and leaves the table on top, ready for the next
            // member and finally for the global.
            lua_setfield(L, -2, m.name);
        }
        lua_setglobal(L, "vehicleKinds");
        Run(kScripts);
        // Taken last, when all set-up has been popped or stored, so it is the level every test
        // must come back to.
        m_top = lua_gettop(L);
    }
    // Holds for calls that raised an error as well: whatever a test leaves on the Lua stack, or
    // takes off it, fails here.
    void TearDown() override { EXPECT_EQ(lua_gettop(L), m_top); }
    // The target becomes the closure's first upvalue, the slot the readers look in. It is a bare
    // pointer that Lua does not own, so it must outlive the calls; the fixture's members do.
    void Bind(const char* name, lua_CFunction f, void* out) {
        lua_pushlightuserdata(L, out);
        lua_pushcclosure(L, f, 1);
        lua_setglobal(L, name);
    }

    CarConfig m_car;
    VehicleConfig m_vehicle;
    int m_top = 0;
};

// Separates two outcomes: a missing member is reported and keeps its default while the call
// succeeds, whereas a value of the wrong kind raises an error. Numbers meant for unsigned members
// are converted, not refused: 12.9 loses its fraction and gives 12, and -1 wraps round to
// 4294967295, which is 2^32 - 1.
TEST_F(TutorialConfigs, CarConfigTablesByKey) {
    const struct Case {
        const char* argument;
        int reports;           // members missing from the table
        const char* error;     // null: the call succeeds
        void (*check)(const CarConfig&);
    } cases[] = {
        {"full()", 0, nullptr,
         [](const CarConfig& c) {
             // Sizes are asserted before an element is read. A failed ASSERT returns from this
             // lambda only, so the remaining cases still run.
             ASSERT_EQ(c.bodyAssets.size(), 1u);
             EXPECT_EQ(c.bodyAssets[0].first, CarConfig::Exterior);
             // The asset is held by the hash of its file name, so that is what can be compared.
             EXPECT_EQ(c.bodyAssets[0].second.name, Fnv32a("body.mdl"));
             ASSERT_EQ(c.cornerAssets.size(), 1u);
             EXPECT_EQ(c.cornerAssets[0].first, CarConfig::Tyre);
             ASSERT_EQ(c.bodyItems.size(), 1u);
             EXPECT_EQ(c.bodyItems[0].second, 77u);
             ASSERT_EQ(c.cornerItems.size(), 1u);
             EXPECT_EQ(c.cornerItems[0].first, CarConfig::Hub);
             ASSERT_EQ(c.trackPhysics.size(), 1u);
             EXPECT_STREQ(c.trackPhysics[0].second.c_str(), "tube");
             // The fourteen texts all differ and are joined in a fixed order, so two members read
             // into each other's place change the result as surely as a lost one.
             const std::string texts = std::string(c.make.c_str()) + c.model.c_str() + c.name.c_str() +
                                       c.physics.c_str() + c.audio.c_str() + c.aero.c_str() + c.booster.c_str() +
                                       c.hud.c_str() + c.raceName.c_str() + c.loadout.c_str() +
                                       c.teamColour.c_str() + c.teamIcon.c_str() + c.paint.c_str() +
                                       c.lights.c_str();
             EXPECT_EQ(texts, "MakerModelNamefastv8wingbluehudRacerbasicredstarstripeslamps");
             EXPECT_EQ(c.raceNumber, 12u);
             EXPECT_TRUE(c.hasSeparateCapacitor);
             EXPECT_EQ(c.firstPersonHudOffset, 0.5f);
             EXPECT_EQ(c.trails, -3);
             EXPECT_EQ(c.cockpitFov, 80.0f);
         }},
        {"with(full(), 'cockpitFov', nil)", 1, nullptr, [](const CarConfig& c) { EXPECT_EQ(c.cockpitFov, 70.0f); }},
        {"with(full(), 'raceNumber', nil)", 1, nullptr, [](const CarConfig& c) { EXPECT_EQ(c.raceNumber, 0u); }},
        {"{}", 24, nullptr,
         [](const CarConfig& c) {
             // The 24 reports expected for an empty table are one for each key that full() sets; a
             // new member of the record changes both.
             EXPECT_TRUE(c.make.empty() && c.bodyAssets.empty() && c.trackPhysics.empty());
             EXPECT_EQ(c.raceNumber, 0u);
             EXPECT_FALSE(c.hasSeparateCapacitor);
             EXPECT_EQ(c.firstPersonHudOffset, 0.0f);
             EXPECT_EQ(c.trails, 0);
             // The one default here that is not zero, false or empty.
             EXPECT_EQ(c.cockpitFov, 70.0f);
         }},
        // Members are read through the table's metamethods; other keys are not read.
        {"setmetatable({extra = 1}, {__index = full()})", 0, nullptr,
         [](const CarConfig& c) { EXPECT_STREQ(c.lights.c_str(), "lamps"); }},
        {"with(full(), 'raceNumber', 12.9)", 0, nullptr, [](const CarConfig& c) { EXPECT_EQ(c.raceNumber, 12u); }},
        {"with(full(), 'raceNumber', -1)", 0, nullptr,
         [](const CarConfig& c) { EXPECT_EQ(c.raceNumber, 4294967295u); }},
        {"with(full(), 'bodyItems', {[CarConfig.Wings] = 1234})", 0, nullptr,
         [](const CarConfig& c) {
             ASSERT_EQ(c.bodyItems.size(), 1u);
             // CarConfig.Wings arrives as its number, 2. Only the enumerator works as a key: the
             // text 'Wings' is refused in a case below.
             EXPECT_EQ(c.bodyItems[0].first, 2);
             EXPECT_EQ(c.bodyItems[0].second, 1234u);
         }},
        // Slots are checked when parts are fitted, not here.
        {"with(full(), 'cornerItems', {[99] = 5})", 0, nullptr,
         [](const CarConfig& c) {
             ASSERT_EQ(c.cornerItems.size(), 1u);
             EXPECT_EQ(c.cornerItems[0].first, 99);
         }},
        {"with(full(), 'bodyItems', {Wings = 1234})", 0,
         "Expected enum tavik::CarConfig::BodyPartModel, received string", nullptr},
        {"with(full(), 'trackPhysics', {tube = 'x'})", 0, "Expected enum tavik::TrackType::Type, received string",
         nullptr},
        {"with(full(), 'bodyAssets', {[0] = 'body.mdl'})", 0, "Expected struct tavik::AssetName, received string",
         nullptr},
        {"with(full(), 'cornerItems', {[0] = 'x'})", 0, "Expected unsigned int, received string", nullptr},
        {"with(full(), 'trackPhysics', {[1] = 2})", 0, "Expected string", nullptr},
        {"with(full(), 'hasSeparateCapacitor', 1)", 0, "Expected bool, received number", nullptr},
        {"with(full(), 'make', 5)", 0, "Expected string", nullptr},
        {"with(full(), 'trails', 'x')", 0, "Expected int, received string", nullptr},
        {"with(full(), 'bodyAssets', 7)",
         0,
         "Expected class tavik::KeyValueArray<enum tavik::CarConfig::BodyPartModel,struct tavik::AssetName> , "
         "received number",
         nullptr},
        {"nil", 0, "Argument 1 is a NULL reference (struct tavik::CarConfig &)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Starts each case from a fresh value, so nothing read by the case before can satisfy this
        // one's check.
        m_car = CarConfig();
        ExpectAssertions expect;
        const std::string message = Error((std::string("car(") + c.argument + ")").c_str());
        // Checked for failing calls too. Their tables are full apart from the one bad value, so an
        // error must come without any report of a missing member.
        EXPECT_EQ(expect.Count(), c.reports);
        if (c.error) {
            // Matches a part of the message, leaving any text around it free.
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
            if (c.check) c.check(m_car);
        }
    }
}

// Pins the wording of the report. Numbers and bools are named by their own type, while texts and
// arrays both appear as "Structure".
TEST_F(TutorialConfigs, AMissingMemberIsReportedByItsKindAndRecord) {
    const struct {
        const char* argument;
        const char* line;
    } cases[] = {
        {"with(full(), 'cockpitFov', nil)", "float CarConfig::cockpitFov was missing from the table"},
        {"with(full(), 'raceNumber', nil)", "u32 CarConfig::raceNumber was missing from the table"},
        {"with(full(), 'trails', nil)", "s32 CarConfig::trails was missing from the table"},
        {"with(full(), 'hasSeparateCapacitor', nil)", "bool CarConfig::hasSeparateCapacitor was missing from the table"},
        {"with(full(), 'make', nil)", "Structure CarConfig::make was missing from the table"},
        {"with(full(), 'cornerItems', nil)", "Structure CarConfig::cornerItems was missing from the table"},
        {"vehicle('bodyMass')", "float VehicleConfig::bodyMass was missing from the table"},
        {"vehicle('automaticClutch')", "float VehicleConfig::automaticClutch was missing from the table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // The argument's first seven characters choose the reader: "vehicle('bodyMass')" goes to
        // vehicleConfig, and "with(full(), ...)" to car.
        const bool vehicle = std::strncmp(c.argument, "vehicle", 7) == 0;
        LogCapture log;
        ExpectAssertions expect;
        // An empty error text means that the call went through despite the missing member.
        EXPECT_EQ(Error((std::string(vehicle ? "vehicleConfig(" : "car(") + c.argument + ")").c_str()), "");
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_EQ(log.Count(c.line), 1);
    }
}

TEST_F(TutorialConfigs, VehicleConfigTablesReadEveryKeyFromZeroedStorage) {
    // Ties the record's size to the 56 reports expected from the empty table below; adding a
    // member means changing both numbers.
    ASSERT_EQ(bind::TypeOf<VehicleConfig>().members.Size(), 56u);
    {
        ExpectAssertions expect;
        // With nil as the key to skip, no key matches, so vehicle() fills them all and nothing is
        // reported.
        EXPECT_EQ(Error("vehicleConfig(vehicle(nil))"), "");
        EXPECT_EQ(expect.Count(), 0);
        EXPECT_EQ(m_vehicle.bodyMass, 1.0f);
        EXPECT_TRUE(m_vehicle.abs);
        EXPECT_EQ(m_vehicle.automaticClutch, 1.0f);
    }
    {
        // An empty table: every key reported, and not a byte set.
        ExpectAssertions expect;
        EXPECT_EQ(Eval("vehicleConfig({})"), "true");
        EXPECT_EQ(expect.Count(), 56);
    }
    // The record's default placement and the boxed constructor start from zero too.
    alignas(16) u8 memory[sizeof(VehicleConfig)];
    // Filled with a non-zero pattern first, so that zeros found afterwards must have been written
    // by the construction and not have been there by chance.
    std::memset(memory, 0xA5, sizeof memory);
    const bind::ConstructorBinding* placement = nullptr;
    for (const bind::ConstructorBinding& c : bind::TypeOf<VehicleConfig>().constructors)
        if (std::strcmp(c.name, "[default]") == 0) placement = &c;
    // Stops the test if no entry bears that name or the entry has no function, since the next line
    // calls through both pointers.
    ASSERT_TRUE(placement && placement->construct);
    placement->construct(memory, nullptr);
    EXPECT_TRUE(AllZero(memory, sizeof memory));
    // The same reader takes a box in place of a table, so its byte test covers the boxed
    // constructor as well.
    EXPECT_EQ(Eval("vehicleConfig(GcNew.VehicleConfig())"), "true");
}

TEST_F(TutorialConfigs, BothScratchValuesEndWithTheCallAfterAnError) {
    // Long texts live on the heap: a value left behind shows as a leak.
    Run("long = string.rep('x', 200)");
    // The vehicle is complete and the car partly read when 'wide' is refused. The long text must
    // be read before the failing member for a leak to show, so the pair of keys has to follow the
    // record's order.
    EXPECT_NE(Error("both(vehicle(nil), with(with(full(), 'make', long), 'cockpitFov', 'wide'))")
                  .find("Expected float, received string"),
              std::string::npos);
    EXPECT_NE(Error("both(vehicle(nil), with(with(full(), 'paint', long), 'lights', {}))").find("Expected string"),
              std::string::npos);
    // Here the car is refused as a whole, which leaves the vehicle as the value to be released.
    EXPECT_NE(Error("both(vehicle(nil), nil)").find("Argument 2 is a NULL reference (struct tavik::CarConfig &)"),
              std::string::npos);
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_configs

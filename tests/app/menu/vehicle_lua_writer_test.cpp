/*
 * Checks the Lua description written for a vehicle: its exact text, the file it lands in and the
 * cases where nothing may be written. The fixture builds a small part catalogue, LoadCar puts a
 * vehicle into the inventory and loads it, and the tests then ask for the text alone, for the
 * file, or for the export with its extra conditions. Results are read back from disk or run
 * through a real Lua state. Items must be owned before Load, and the inventory is emptied before
 * item 1 is used again in the same test.
 */
#include "menu/vehicle_lua_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <lua.hpp>
#include <string>

#include "app/vehicle/vehicle_parts_fixture.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;
using test::PartJson;

// A three-word and a two-word chassis kind, wings and a corner chain.
class VehicleLuaWriterTest : public test::VehiclePartsFixture {
public:
    // Must match the id given to "Korvo Plain" in the constructor's catalogue.
    enum WriterDef : u32 { kPlainChassis = 101 };

    // The first word of a chassis name becomes the make, the second the model, and further words
    // go into brackets behind it: "Korvo Viraze Sport Edition" gives "Viraze (Sport Edition)".
    VehicleLuaWriterTest() {
        std::string json = "[" + PartJson("100", "Chassis", "Korvo Viraze Sport Edition") + "," +
                           PartJson("101", "Chassis", "Korvo Plain") + "," + PartJson("200", "Wings") + "," +
                           PartJson("300", "SwingarmHinge") + "," + PartJson("301", "Swingarm") + "," +
                           PartJson("302", "Hub") + "," + PartJson("303", "Rim") + "," + PartJson("304", "Tyre");
        // Every body slot from BodyBottom on gets a definition with the id 400 + slot, so an id in
        // the written text can be traced back to its slot.
        for (s32 slot = CarConfig::BodyBottom; slot < CarConfig::BodyPartModel_NumOf; ++slot)
            json += "," + PartJson(std::to_string(BodyDef(slot)), parts->GetBodyPartName(slot));
        LoadCatalogue(json + "]");
        // The writer's log channel is global. It is switched on for the tests that look for its
        // messages and off again in the destructor, so it does not stay on for other tests.
        g_vehicleLuaWriterLog.Set(true);
    }
    ~VehicleLuaWriterTest() override { g_vehicleLuaWriterLog.Set(false); }

    // A full car has wings and a corner chain but no further body parts, so it can be written yet
    // is not ready to race. chassisDef counts only when full is false. The chassis is item 1, by
    // which the vehicle is then looked up; the result is null if loading made none.
    VehiclePart* LoadCar(const char* name, bool full = true, u32 chassisDef = kChassis) {
        if (full) {
            OwnCar(1, name);
        } else {
            Own(chassisDef, 1, 0, name, "loadout");
        }
        EXPECT_TRUE(Load());
        return const_cast<VehiclePart*>(VehicleById(1));
    }
    static u32 BodyDef(s32 slot) { return 400u + u32(slot); }
    // The name is appended directly, so UserFolder() has to end with a separator.
    static std::string PathOf(const std::string& name) { return test::UserFolder() + name + ".lua"; }
};

// The layout is part of the expectation: the first item stands on the line of the opening brace,
// later ones on lines of their own with five tabs, and no newline follows the last brace. Wings
// come before the chassis.
constexpr const char kGolden[] =
    "return {\n"
    "\tmake = \"Korvo\",\n"
    "\tmodel = \"Viraze (Sport Edition)\",\n"
    "\tname = \"Golden\",\n"
    "\thasSeparateCapacitor = false,\n"
    "\tphysics = { [TrackType.Flat] = \"flatTrackPhysics\", [TrackType.Tube] = \"tubeTrackPhysics\", "
    "[TrackType.Mixed] = \"mixedTrackPhysics\", [TrackType.Trick] = \"trickTrackPhysics\", "
    "[TrackType.Sprint] = \"sprintTrackPhysics\" },\n"
    "\tbodyAssets = {},\n"
    "\tcornerAssets = {},\n"
    "\tbodyItems = {\t[CarConfig.Wings] = 200,\n"
    "\t\t\t\t\t[CarConfig.Chassis] = 100,\n"
    "\t\t\t\t},\n"
    "\tcornerItems = {\t[CarConfig.SwingarmHinge] = 300,\n"
    "\t\t\t\t\t[CarConfig.Swingarm] = 301,\n"
    "\t\t\t\t\t[CarConfig.Hub] = 302,\n"
    "\t\t\t\t\t[CarConfig.Rim] = 303,\n"
    "\t\t\t\t\t[CarConfig.Tyre] = 304,\n"
    "\t\t\t\t},\n"
    "}";

TEST_F(VehicleLuaWriterTest, WritesTheFileByteForByte) {
    VehiclePart* car = LoadCar("Golden");
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(VehicleLuaWriter::Write(*parts, car));
    EXPECT_EQ(test::ReadFile(PathOf("Golden")), kGolden);
}

// The developer window's export takes only a named vehicle ready to race.
TEST_F(VehicleLuaWriterTest, TheExportWantsANamedVehicleReadyToRace) {
    VehiclePart* car = LoadCar("Ready");
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(CreateVehicleLua(parts, car)) << "body parts missing";
    EXPECT_FALSE(std::filesystem::exists(PathOf("Ready")));
    EXPECT_FALSE(CreateVehicleLua(nullptr, car));
    EXPECT_FALSE(CreateVehicleLua(parts, nullptr));

    // The car is built again with the body parts attached to chassis item 1. Their item ids start
    // at 100 to stay clear of those the car uses.
    inventory->m_items.clear();
    OwnCar(1, "Ready");
    int id = 100;
    for (s32 slot = CarConfig::BodyBottom; slot < CarConfig::BodyPartModel_NumOf; ++slot) Own(BodyDef(slot), id++, 1);
    ASSERT_TRUE(Load());
    // Looked up again because the vehicle from before the second Load must not be used any more.
    car = const_cast<VehiclePart*>(VehicleById(1));
    ASSERT_TRUE(parts->IsVehicleReadyToRace(car));
    EXPECT_TRUE(CreateVehicleLua(parts, car));
    const std::string text = test::ReadFile(PathOf("Ready"));
    // Extra6 is slot 30, so its id is 400 + 30 = 430. It has to be the last body item, directly
    // before the corner list.
    EXPECT_NE(text.find("\t\t\t\t\t[CarConfig.Extra6] = 430,\n\t\t\t\t},\n\tcornerItems"), std::string::npos) << text;
}

TEST_F(VehicleLuaWriterTest, LoneChassisAndTwoWordKind) {
    VehiclePart* car = LoadCar("Bare", false, kPlainChassis);
    ASSERT_NE(car, nullptr);
    rde::string text;
    ASSERT_TRUE(VehicleLuaWriter::Format(*parts, car, text));
    const std::string s = text.c_str();
    EXPECT_NE(s.find("\tmodel = \"Plain\",\n"), std::string::npos) << s;
    // Without wings the chassis entry follows the brace directly and keeps its own five tabs. The
    // empty corner list likewise holds nothing but the closing line's tabs.
    EXPECT_NE(s.find("\tbodyItems = {\t\t\t\t\t[CarConfig.Chassis] = 101,\n\t\t\t\t},\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\tcornerItems = {\t\t\t\t},\n}"), std::string::npos) << s;
}

TEST_F(VehicleLuaWriterTest, ReplacesAnEarlierFileAndLeavesNoTemporaryFile) {
    VehiclePart* car = LoadCar("Again");
    ASSERT_NE(car, nullptr);
    // The old file is much longer than the new text, so writing over its start without cutting it
    // off would leave x's at the end.
    ASSERT_TRUE(test::WriteFile(PathOf("Again").c_str(), std::string(5000, 'x')));
    ASSERT_TRUE(VehicleLuaWriter::Write(*parts, car));
    rde::string text;
    ASSERT_TRUE(VehicleLuaWriter::Format(*parts, car, text));
    EXPECT_EQ(test::ReadFile(PathOf("Again")), text.c_str());
    // The trailing dot matters: the finished "Again.lua" does not match, but a temporary name with
    // something added after it does.
    for (const fs::directory_entry& e : fs::directory_iterator(test::UserFolder()))
        EXPECT_EQ(e.path().filename().string().find("Again.lua."), std::string::npos) << e.path();
}

// Names hold what the inventory lets through: they never leave the string
// they are written in, and never name another path.
TEST_F(VehicleLuaWriterTest, NamesReadBackAsTheSameStrings) {
    // Each name would break a simple way of quoting: quotes, long brackets, line breaks,
    // backslashes, and bytes outside ASCII. In "\a9" a digit follows the control character, so a
    // short escape \7 would be read together with it as \79.
    const char* const names[] = {"Say \"hi\"", "a]]b[[c", "two\nlines\r", "back\\tick", "tab\tbell\a9", "é ü"};
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, "local echo = { __index = function(t, k) return k end }\n"
                               "TrackType = setmetatable({}, echo)\nCarConfig = setmetatable({}, echo)"),
              0);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        inventory->m_items.clear();
        VehiclePart* car = LoadCar(name);
        ASSERT_NE(car, nullptr);
        rde::string text;
        ASSERT_TRUE(VehicleLuaWriter::Format(*parts, car, text));
        ASSERT_EQ(luaL_loadbuffer(L, text.c_str(), text.length(), "vehicle"), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        lua_getfield(L, -1, "name");
        size_t length = 0;
        // The length is taken from Lua and the bytes are copied at once, as the pointer is only
        // good while the value is on the stack.
        const char* back = lua_tolstring(L, -1, &length);
        EXPECT_EQ(std::string(back, length), name);
        // The table is at -2 here because the name still lies on top of it.
        lua_getfield(L, -2, "bodyItems");
        lua_getfield(L, -1, "Wings");
        EXPECT_EQ(lua_tointeger(L, -1), 200);
        lua_settop(L, 0);
    }
    lua_close(L);
}

TEST_F(VehicleLuaWriterTest, RefusesNamesThatAreNotPlainFileNames) {
    const char* const names[] = {"", ".", "..", "up/../x", "a\\b", "/abs"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        inventory->m_items.clear();
        VehiclePart* car = LoadCar("Placeholder");
        ASSERT_NE(car, nullptr);
        // Set after loading, so that the writer gets exactly this name, whatever loading would
        // have made of it.
        car->m_name = name;
        test::LogCapture log;
        EXPECT_FALSE(VehicleLuaWriter::Write(*parts, car));
        EXPECT_TRUE(log.Has("Unable to write VehicleLuaWriter file: ")) << test::NewestLogLine();
    }
    // Searches subfolders too, since names with a slash could have put a file deeper down.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(test::UserFolder()))
        EXPECT_NE(e.path().extension(), ".lua") << e.path();
}

TEST_F(VehicleLuaWriterTest, AFolderInTheWayIsAFailureAndStays) {
    VehiclePart* car = LoadCar("Folder");
    ASSERT_NE(car, nullptr);
    // A folder with the file's full name blocks the target. The write must report failure and
    // leave the folder as it was, with nothing put inside.
    fs::create_directories(PathOf("Folder"));
    test::LogCapture log;
    EXPECT_FALSE(VehicleLuaWriter::Write(*parts, car));
    EXPECT_TRUE(log.Has("Unable to write VehicleLuaWriter file: " + PathOf("Folder")));
    EXPECT_TRUE(fs::is_directory(PathOf("Folder")));
    EXPECT_TRUE(fs::is_empty(PathOf("Folder")));
    fs::remove(PathOf("Folder"));
}

// Without a user folder the file goes to the working folder.
TEST_F(VehicleLuaWriterTest, FallsBackToTheWorkingFolder) {
    VehiclePart* car = LoadCar("Fallback");
    ASSERT_NE(car, nullptr);
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path work = fs::temp_directory_path() / ("lua_writer_cwd_" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // Copied into strings because the pointers from getenv need not survive unsetenv. An empty
    // string stands for a variable that was not set and is not put back.
    const std::string xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    fs::current_path(work);
    // The result is only stored here and checked further down, so that the working folder and the
    // environment are restored even when the write fails.
    const bool written = VehicleLuaWriter::Write(*parts, car);
    fs::current_path(before);
    if (!xdg.empty()) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    EXPECT_TRUE(written);
    EXPECT_TRUE(fs::is_regular_file(work / "Fallback.lua"));
    fs::remove_all(work);
}

}  // namespace
}  // namespace tavik

// The audio task's parts: listeners from the cameras, the audio script's
// per-vehicle calls and the FMOD stand-in's checks on listeners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/audio_pack_rig.h"
#include "app/vehicle/vehicle_configs_fixture.h"
#include "fmod/fmod_studio.hpp"
#include "fmodbank/bank_writer.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/vehicle_data.h"
#include "loop/game_loop.h"
#include "lua/lua_support.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/lua/bindlua.h"

namespace tavik::test {
namespace {

// UpdateVehicle is written with varargs so that select('#') can count what was passed even when
// some arguments are nil. The table last keeps them by position: 1 is the instance, 2 the vehicle
// and 3 the first value after them. calls collects lines such as "mute instance car", where
// "instance" is the name New gives its table.
constexpr const char* kAudioScript = R"(
function TryGetGlobal(name) return rawget(_G, name) end
calls = {}
car = { name = "car" }
GameAudio = {
    New = function(self) return { name = "instance" } end,
    MuteVehicle = function(self, vehicle) calls[#calls + 1] = "mute " .. self.name .. " " .. vehicle.name end,
    UpdateVehicle = function(...)
        local self, vehicle = ...
        calls[#calls + 1] = "update " .. self.name .. " " .. vehicle.name
        last = { ... }
        lastCount = select('#', ...)
    end,
    Update = function(self) updates = (updates or 0) + 1 end,
}
)";

// The member order matters because members are destroyed in reverse: audio was built on the Lua
// state and goes before lua, and lua goes before the handler and the errors it was given pointers
// to.
struct AudioScriptRig {
    AudioScriptRig() {
        lua = std::make_unique<LuaState>(nullptr, &handler);
        // The script runs before LoadScript, so the GameAudio table and the TryGetGlobal function
        // already exist as globals by then.
        EXPECT_TRUE(LuaDoString(*lua, kAudioScript, "audio"));
        audio = std::make_unique<AudioSystem>(*lua, UnusedLoader(), nullptr, nullptr, 60.0f);
        EXPECT_TRUE(audio->LoadScript());
        TryGetGlobal(car, lua->L, LuaGlobalKey("car"));
        EXPECT_FALSE(car.Empty());
    }
    // A destructor's body runs before its members are destroyed, so lua->L is still a live state
    // when the reference to the car is given back.
    ~AudioScriptRig() { car.Release(lua->L); }
    std::string Calls() const { return JoinLuaStrings(lua->L, "calls"); }

    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> lua;
    std::unique_ptr<AudioSystem> audio;
    LuaTableReference car;
};

TEST(SceneAudio, ListenerAttributesFromTheCameraRowsWithNaNAsZero) {
    // The matrix is given row by row: row 1 is up, row 2 forward and row 3 the position. That is
    // why position.x is expected to be 10, the first number of the last row.
    Mat4 world(TVec4<float>{1, 2, 3, 0}, TVec4<float>{0, 1, 0, 0}, TVec4<float>{0, 0, 1, 0},
               TVec4<float>{10, 20, 30, 1});
    const TVec4<float> velocity{4, 5, 6, 0};
    FMOD_3D_ATTRIBUTES a = AudioSystem::ListenerAttributes(world, velocity);
    EXPECT_EQ(a.position.x, 10.0f);
    EXPECT_EQ(a.position.z, 30.0f);
    EXPECT_EQ(a.velocity.y, 5.0f);
    EXPECT_EQ(a.forward.z, 1.0f);
    EXPECT_EQ(a.up.y, 1.0f);

    // Each NaN becomes 0 in its own component only.
    world[3].y = NAN;
    world[2].x = NAN;
    // NaN compares unequal to everything, itself included, so the comparisons with 0 below pass
    // only if the value was really replaced.
    a = AudioSystem::ListenerAttributes(world, TVec4<float>{NAN, 5, 6, 0});
    EXPECT_EQ(a.position.y, 0.0f);
    EXPECT_EQ(a.position.x, 10.0f);
    EXPECT_EQ(a.forward.x, 0.0f);
    EXPECT_EQ(a.forward.z, 1.0f);
    EXPECT_EQ(a.velocity.x, 0.0f);
    EXPECT_EQ(a.velocity.z, 6.0f);
}

TEST(SceneAudio, ListenersReachFmodAndRefusalsAreReported) {
    AudioScriptRig rig;
    AudioSystem& audio = *rig.audio;
    // With two listeners the valid indices are 0 and 1, so index 2 further down is the first one
    // out of range.
    audio.SetNumListeners(2);
    const FMOD_3D_ATTRIBUTES good = AudioSystem::ListenerAttributes(Mat4Identity(), TVec4<float>{1, 0, 0, 0});
    EXPECT_TRUE(audio.SetListenerAttributes(1, good));
    FMOD_3D_ATTRIBUTES back{};
    ASSERT_EQ(audio.Studio()->getListenerAttributes(1, &back), FMOD_OK);
    EXPECT_EQ(back.velocity.x, 1.0f);

    ExpectAssertions asserts;
    FMOD_3D_ATTRIBUTES zeroForward = good;
    // A forward of length 0 is no direction; every other field stays as in the attributes accepted
    // above, so the refusal can only come from this one.
    zeroForward.forward = {0, 0, 0};
    EXPECT_FALSE(audio.SetListenerAttributes(0, zeroForward));
    EXPECT_FALSE(audio.SetListenerAttributes(2, good)) << "beyond the listener count: not asked of FMOD";
    // Two calls were refused but one assertion is counted: the zero forward is reported, while the
    // index beyond the count returns false quietly.
    EXPECT_EQ(asserts.Count(), 1);

    // More viewports than FMOD has listeners: the first eight get one.
    audio.SetNumListeners(12);
    // Twelve is cut to eight, which makes 7 the highest index that still works.
    EXPECT_EQ(audio.NumListeners(), 8u);
    EXPECT_TRUE(audio.SetListenerAttributes(7, good));

    unsigned int updates = 0;
    audio.Update();
    audio.Update();
    ASSERT_EQ(audio.Studio()->getUpdateCount(&updates), FMOD_OK);
    EXPECT_EQ(updates, 2u);
    // The script's counter is nil until its first Update, which starts it from 0, so 2 means that
    // each of the two calls above reached the script once.
    lua_getglobal(rig.lua->L, "updates");
    EXPECT_EQ(lua_tointeger(rig.lua->L, -1), 2) << "the script's Update runs with FMOD's";
    lua_pop(rig.lua->L, 1);
}

TEST(SceneAudio, FmodListenerValidation) {
    // The order is position, velocity, forward, up. Forward along z and up along y are both of
    // unit length and at right angles, so each edit below breaks one rule at a time.
    const FMOD_3D_ATTRIBUTES good = {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // A null edit leaves the good attributes as they are. The edits capture nothing, which is what
    // lets lambdas be stored as plain function pointers.
    struct Case {
        const char* what;
        bool initialize;
        int listener;
        bool null;
        void (*edit)(FMOD_3D_ATTRIBUTES&);
        FMOD_RESULT result;
    };
    // The pairs of cases bracket the limits. With four listeners index 3 passes and 4 fails; a
    // length of 1.0005 passes and 1.01 fails, so the tolerance on unit length lies between 0.0005
    // and 0.01.
    const Case cases[] = {
        {"good", true, 0, false, nullptr, FMOD_OK},
        {"last listener", true, 3, false, nullptr, FMOD_OK},
        {"before initialize", false, 0, false, nullptr, FMOD_ERR_UNINITIALIZED},
        {"null", true, 0, true, nullptr, FMOD_ERR_INVALID_PARAM},
        {"index = count", true, 4, false, nullptr, FMOD_ERR_INVALID_PARAM},
        {"negative index", true, -1, false, nullptr, FMOD_ERR_INVALID_PARAM},
        {"NaN position", true, 0, false, [](FMOD_3D_ATTRIBUTES& a) { a.position.y = NAN; }, FMOD_ERR_INVALID_VECTOR},
        {"infinite velocity", true, 0, false, [](FMOD_3D_ATTRIBUTES& a) { a.velocity.x = INFINITY; },
         FMOD_ERR_INVALID_VECTOR},
        {"long forward", true, 0, false, [](FMOD_3D_ATTRIBUTES& a) { a.forward.z = 1.01f; }, FMOD_ERR_INVALID_VECTOR},
        {"nearly unit up", true, 0, false, [](FMOD_3D_ATTRIBUTES& a) { a.up.y = 1.0005f; }, FMOD_OK},
        {"zero up", true, 0, false,
         [](FMOD_3D_ATTRIBUTES& a) {
             a.up = {0, 0, 0};
         },
         FMOD_ERR_INVALID_VECTOR},
        {"parallel axes", true, 0, false, [](FMOD_3D_ATTRIBUTES& a) { a.up = a.forward; }, FMOD_ERR_INVALID_VECTOR},
        {"slanted up", true, 0, false,
         [](FMOD_3D_ATTRIBUTES& a) {
             // This vector still has length 1, since cos² + sin² = 1, but its dot product with
             // forward is sin(0.01), about 0.01. It is refused for not being perpendicular, not
             // for its length.
             a.up = {0, std::cos(0.01f), std::sin(0.01f)};
         },
         FMOD_ERR_INVALID_VECTOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FMOD::Studio::System* system = nullptr;
        ASSERT_EQ(FMOD::Studio::System::create(&system), FMOD_OK);
        if (c.initialize) {
            EXPECT_EQ(system->initialize(8, 0, 0, nullptr), FMOD_OK);
        }
        // The listener count can be set before initialize. In the uninitialized case index 0 is
        // therefore in range, and the error comes from the missing initialize alone.
        EXPECT_EQ(system->setNumListeners(4), FMOD_OK);
        // The edit works on a copy, so one case's damage does not carry over into the next.
        FMOD_3D_ATTRIBUTES a = good;
        if (c.edit) c.edit(a);
        EXPECT_EQ(system->setListenerAttributes(c.listener, c.null ? nullptr : &a), c.result);
        if (c.result == FMOD_OK) {
            FMOD_3D_ATTRIBUTES back{};
            EXPECT_EQ(system->getListenerAttributes(c.listener, &back), FMOD_OK);
            // The struct is twelve floats without padding, so comparing bytes is sound. It also
            // shows that an up of 1.0005 is stored as given and not normalised.
            EXPECT_EQ(memcmp(&back, &a, sizeof(a)), 0);
        } else if (c.initialize && c.listener >= 0 && c.listener < 4) {
            // Reading back needs an initialized system and a valid index, so the cases that fail
            // for those reasons are left out here.
            FMOD_3D_ATTRIBUTES back{};
            EXPECT_EQ(system->getListenerAttributes(c.listener, &back), FMOD_OK);
            // The system is new for each case and its listener was never set, so forward.z is
            // still 0. The refused attributes all have a forward.z of 1 or 1.01, so a stored one
            // would show.
            EXPECT_EQ(back.forward.z, 0.0f) << "a refused listener keeps what it had";
        }
        EXPECT_EQ(system->release(), FMOD_OK);
    }
    // This system is never initialized: setting the listener count and reading the update count
    // work all the same, while update is refused.
    FMOD::Studio::System* system = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&system), FMOD_OK);
    for (int n : {0, FMOD_MAX_LISTENERS + 1}) EXPECT_EQ(system->setNumListeners(n), FMOD_ERR_INVALID_PARAM) << n;
    EXPECT_EQ(system->setNumListeners(FMOD_MAX_LISTENERS), FMOD_OK);
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    // Starting from 7 proves that getUpdateCount writes its result; a 0 left over from
    // initialisation would look the same as a correct answer.
    unsigned int updates = 7;
    EXPECT_EQ(system->getUpdateCount(&updates), FMOD_OK);
    EXPECT_EQ(updates, 0u) << "a refused update is not counted";
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST(SceneAudio, PauseMutesEachVehicleOnceAndUpdatesResumeTheNextFrame) {
    AudioScriptRig rig;
    VehicleData data;
    data.activeVisual = true;
    bool mutedFlag = false;
    GameScene::AudioVehicle v;
    v.script = &rig.car;
    // The muted flag belongs to the caller and must outlive the frame: it is how
    // UpdateVehicleAudio knows that a mute was already sent. It is set on muting and cleared by
    // the next update.
    v.muted = &mutedFlag;
    v.data = &data;
    const FrameTime time;

    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 1);
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, true, 1);  // the pause menu opens
    EXPECT_TRUE(mutedFlag);
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, true, 1);
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 1);  // closed again
    EXPECT_FALSE(mutedFlag);
    data.activeVisual = false;  // hidden: muted as well, once
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 1);
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 1);
    // Six calls leave four lines. The third call is still paused and the sixth still hidden, and
    // both find the flag set, so they send nothing; the fourth clears it and updates at once.
    EXPECT_EQ(rig.Calls(), "update instance car mute instance car update instance car mute instance car");
    EXPECT_EQ(rig.errors.Calls(), 0);
}

TEST(SceneAudio, UpdateVehicleGetsSixteenArgumentsInOrder) {
    AudioScriptRig rig;
    VehicleData data;
    data.activeVisual = true;
    // The script is expected to get 5000 for this.
    data.engineRpm = -5000.0f;  // reversing: the revolutions are given as they are, without sign
    data.engineLoad = 0.75f;
    data.wind = 0.25f;
    data.speed = 120.0f;
    data.brake = 8.0f;
    data.isAirmode = true;
    data.skidFront = 11.0f;
    data.skidSide = 12.0f;
    data.isBoosting = true;
    data.isFusionOn = true;
    data.bodyTransform = Mat4Translation(TVec3<float>{1.0f, 2.0f, 3.0f});
    data.linearVelocity = TVec4<float>{17.0f, 18.0f, 19.0f, 20.0f};
    CheckpointData checkpoint;
    checkpoint.timeSinceSpawn = 9.0f;
    bool mutedFlag = false;
    // The fields are filled by position: the script's table, the muted flag, the vehicle data, the
    // checkpoint data.
    GameScene::AudioVehicle v{&rig.car, &mutedFlag, &data, &checkpoint};
    FrameTime time;
    time.delta = 0.25f;
    time.time = 4.5;

    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 3);
    lua_State* L = rig.lua->L;
    lua_getglobal(L, "lastCount");
    // The sixteen include the instance and the vehicle as 1 and 2, which is why the frame time is
    // argument 3.
    EXPECT_EQ(lua_tointeger(L, -1), 16);
    lua_pop(L, 1);
    lua_getglobal(L, "last");
    ASSERT_TRUE(lua_istable(L, -1));
    // An absolute stack index stays right while the helpers below push and pop; a relative one
    // would shift with each push.
    const int last = lua_gettop(L);
    auto number = [&](int i) {
        lua_rawgeti(L, last, i);
        // The type is checked strictly because lua_tonumber also converts numeric strings and
        // gives 0 for a boolean, so a wrong type could pass as a value.
        EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << i;
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    };
    auto boolean = [&](int i) {
        lua_rawgeti(L, last, i);
        // lua_toboolean is true for everything but nil and false, even the number 0. Without this
        // check a number in a flag's place would go unnoticed; fusion, argument 14, is a number on
        // purpose.
        EXPECT_EQ(lua_type(L, -1), LUA_TBOOLEAN) << i;
        const bool b = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return b;
    };
    // Arguments 11 and 12 carry skidFront and skidSide. The fractions used, such as 0.25 and 4.5,
    // are exact in binary, so they survive the way from float to Lua's double and can be compared
    // with ==.
    const struct {
        int argument;
        double value;
        const char* what;
    } numbers[] = {{3, 0.25, "frame time"},     {4, 4.5, "game time"},      {5, 5000.0, "revolutions per minute"},
                   {6, 0.75, "engine load"},    {7, 0.25, "wind"},          {8, 120.0, "speed in km/h"},
                   {9, 9.0, "checkpoint time"}, {11, 11.0, "engine state"}, {12, 12.0, "engine state"},
                   {14, 1.0, "fusion"},         {16, 3.0, "local players"}};
    for (const auto& n : numbers) EXPECT_EQ(number(n.argument), n.value) << n.argument << ": " << n.what;
    EXPECT_TRUE(boolean(10)) << "air mode not from a jump zone";
    EXPECT_TRUE(boolean(13)) << "the booster";

    // Argument 15: a box of its own holding the twenty numbers.
    lua_rawgeti(L, last, 15);
    ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    // The userdata block begins with a header whose object pointer leads to the payload.
    const auto* header = static_cast<const LuaBoxHeader*>(lua_touserdata(L, -1));
    const u8* block = reinterpret_cast<const u8*>(header);
    const u8* object = static_cast<const u8*>(header->object);
    // Twenty floats are 80 bytes. The payload must begin after the start of the block and end
    // within its length, so the script may keep the box after the frame is over.
    EXPECT_TRUE(object > block && object + 20 * sizeof(float) <= block + lua_objlen(L, -1))
        << "the numbers live inside the script's userdata, not in frame memory";
    EXPECT_STREQ(header->typeName, "struct tavik::Audio3DAttributes");
    const float* numbers20 = reinterpret_cast<const float*>(object);
    // Four floats make a row, so 12 to 15 are the matrix's last row, the place (1, 2, 3) and its
    // 1. The velocity follows from 16 to 19, with its fourth component kept as well.
    EXPECT_EQ(numbers20[12], 1.0f);
    EXPECT_EQ(numbers20[14], 3.0f);
    EXPECT_EQ(numbers20[15], 1.0f);
    EXPECT_EQ(numbers20[16], 17.0f);
    EXPECT_EQ(numbers20[19], 20.0f);
    lua_settop(L, last - 1);

    // Without checkpoint data argument 9 is 0; an air mode from a jump zone
    // clears argument 10; the booster and fusion off, a full collision timer
    // leaves 13 clear.
    data.airmodeFromJumpZone = true;
    data.isBoosting = false;
    data.isFusionOn = false;
    data.collisionTimerFull = true;
    v.checkpoint = nullptr;
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 1);
    // UpdateVehicle stores a new table each time, so it has to be fetched again. The stack was cut
    // back to last - 1, so the new table lands on the same index and the helpers read it
    // unchanged.
    lua_getglobal(L, "last");
    EXPECT_EQ(number(9), 0.0);
    EXPECT_FALSE(boolean(10));
    EXPECT_FALSE(boolean(13));
    EXPECT_EQ(number(14), 0.0);
    lua_settop(L, last - 1);
    EXPECT_EQ(rig.errors.Calls(), 0);
}

// The place a vehicle's record gives the script is one FMOD takes: a record
// without an orientation (a zero matrix, as in the frame a race restarts) or
// with a NaN keeps its place and gets a usable one.
TEST(SceneAudio, TheEnginesPlaceIsAlwaysOneFmodTakes) {
    AudioScriptRig rig;
    // A quarter turn about y: forward is (1, 0, 0), so a kept orientation shows as 1 in forwardX
    // and a replaced one as 0.
    const Mat4 turned(TVec4<float>{0, 0, -1, 0}, TVec4<float>{0, 1, 0, 0}, TVec4<float>{1, 0, 0, 0},
                      TVec4<float>{5, 6, 7, 1});
    Mat4 zero(TVec4<float>{}, TVec4<float>{}, TVec4<float>{}, TVec4<float>{5, 6, 7, 1});
    Mat4 stretched = turned;
    // Forward becomes (2, 0, 0). The expected forwardX of 0 says that such an orientation is
    // replaced; scaling it back to unit length would give 1.
    stretched[2].x = 2.0f;
    Mat4 lost = turned;
    // Only the place is damaged here, so the orientation must survive and the bad coordinate alone
    // becomes 0.
    lost[3].y = NAN;
    const struct {
        const char* name;
        Mat4 transform;
        float forwardX, positionY;
    } cases[] = {
        {"a rotation is kept", turned, 1.0f, 6.0f},
        {"a zero matrix", zero, 0.0f, 6.0f},
        {"a stretched forward", stretched, 0.0f, 6.0f},
        {"a NaN in the place", lost, 1.0f, 0.0f},
    };
    lua_State* L = rig.lua->L;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleData data;
        data.activeVisual = true;
        data.bodyTransform = c.transform;
        // The NaN is in every case's velocity, so its clean-up is tested together with each kind
        // of matrix.
        data.linearVelocity = TVec4<float>{NAN, 2, 3, 0};
        bool mutedFlag = false;
        GameScene::AudioVehicle v{&rig.car, &mutedFlag, &data, nullptr};
        GameScene::UpdateVehicleAudio(*rig.audio, FrameTime{}, v, false, 1);
        lua_getglobal(L, "last");
        lua_rawgeti(L, -1, 15);
        ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
        const auto* a =
            static_cast<const Audio3DAttributes*>(static_cast<const LuaBoxHeader*>(lua_touserdata(L, -1))->object);
        EXPECT_EQ(a->transform[2].x, c.forwardX);
        EXPECT_EQ(a->transform[1].y, 1.0f) << "up";
        EXPECT_EQ(a->transform[3].x, 5.0f);
        EXPECT_EQ(a->transform[3].y, c.positionY);
        EXPECT_EQ(a->velocity.x, 0.0f);
        EXPECT_EQ(a->velocity.y, 2.0f);
        const FMOD_3D_ATTRIBUTES f = {{a->transform[3].x, a->transform[3].y, a->transform[3].z},
                                      {a->velocity.x, a->velocity.y, a->velocity.z},
                                      {a->transform[2].x, a->transform[2].y, a->transform[2].z},
                                      {a->transform[1].x, a->transform[1].y, a->transform[1].z}};
        // FMOD checks a listener's place as it checks a sound's.
        EXPECT_EQ(rig.audio->Studio()->setListenerAttributes(0, &f), FMOD_OK);
        // The box's memory belongs to Lua, so it stays on the stack until the last use of the
        // pointer into it.
        lua_pop(L, 2);
    }
}

// The sample audio script over the sample banks, driven through the audio
// task's own call and heard in the capture: each engine's pitch follows its
// revolutions as the bank's curve says, and it sounds from where its car is.
class SampleEngineAudio : public ::testing::Test, protected AudioPackRig {
protected:
    void SetUp() override {
        std::vector<content::PackFile> files;
        for (const char* name : {"master", "vehicles"}) {
            const std::string bank = ReadFile(std::string(TAVIK_SAMPLE_DATA "/../audio_banks/") + name + ".bank");
            ASSERT_FALSE(bank.empty()) << name;
            files.push_back({std::string("desktop/") + name + ".bank", AudioBytes(bank)});
        }
        // Start comes before everything that uses lua or blobs. New gives each instance a
        // metatable that looks methods up in GameAudio, so the instance needs none of its own.
        Start(std::move(files),
              "function TryGetGlobal(name) return rawget(_G, name) end\n"
              "GameAudio = { New = function(self) return setmetatable({}, { __index = GameAudio }) end }");
        const std::string script = ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/game_audio.lua");
        ASSERT_FALSE(script.empty());
        ASSERT_TRUE(LuaDoString(*lua, script.c_str(), "game_audio.lua"));
        wav = blobs.Root() + "engine.wav";
        // The clock step is a global setting, so it is set just around the construction that takes
        // it up and then put back to 0. From then on each update advances the capture by kStep
        // samples.
        FMOD_StandIn_SetClockStep(kStep);
        audio = std::make_unique<AudioSystem>(*lua, blobs.Loader(), nullptr, wav.c_str(), 60.0f);
        FMOD_StandIn_SetClockStep(0);
        lua_newtable(lua->L);
        lua_setglobal(lua->L, "car");
        TryGetGlobal(car, lua->L, LuaGlobalKey("car"));
        data.activeVisual = true;
        data.engineLoad = 1.0f;
        data.bodyTransform = Mat4Identity();
        // The camera at the origin looking along +z: the game's view mirrors
        // x, so -x is on the screen's right.
        const Mat4 camera = Mat4Identity();
        audio->SetListenerAttributes(0, AudioSystem::ListenerAttributes(camera, TVec4<float>{}));
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then lua may not exist
        // yet. The car is released before Stop, while its state can still be reached.
        if (lua) car.Release(lua->L);
        Stop();
    }
    // One update of the car's audio and FMOD's.
    void Frame() {
        // The flag starts clear on every call, so a visible car is always updated here and never
        // takes the path that skips a repeated mute.
        bool muted = false;
        GameScene::AudioVehicle v{&car, &muted, &data, nullptr};
        GameScene::UpdateVehicleAudio(*audio, FrameTime{}, v, false, 1);
        audio->Update();
    }
    void Finish() {
        // The audio system is destroyed first so that the capture is complete before the file is
        // read. No Frame may follow.
        audio.reset();
        const std::string bytes = ReadFile(wav);
        ASSERT_GT(bytes.size(), 44u);
        // The samples start after the 44-byte WAV header. Each step takes one stereo pair of
        // 16-bit values, 4 bytes, and the bound drops an incomplete pair at the end.
        for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
            int16_t l, r;
            memcpy(&l, bytes.data() + i, 2);
            memcpy(&r, bytes.data() + i + 2, 2);
            left.push_back(l / 32768.0);
            right.push_back(r / 32768.0);
        }
    }
    static double Rms(const std::vector<double>& c, size_t from, size_t to) {
        double sum = 0;
        // Samples past the end count as silence, because the sum stops there but is still divided
        // by the whole window. The window must not be empty.
        for (size_t i = from; i < to && i < c.size(); ++i) sum += c[i] * c[i];
        return std::sqrt(sum / double(to - from));
    }
    // The frequency of most power, coarse from 20 Hz to 1 kHz, then fine.
    double Dominant(size_t from, size_t to) const {
        // The signal is correlated with a cosine and a sine of the frequency. Adding the squares
        // makes the result independent of phase. The samples are read without a bounds check, so
        // to must not exceed the size of left.
        auto power = [&](double f) {
            double c = 0, s = 0;
            for (size_t i = from; i < to; ++i) {
                c += left[i] * std::cos(2 * 3.14159265358979 * f * double(i) / 48000.0);
                s += left[i] * std::sin(2 * 3.14159265358979 * f * double(i) / 48000.0);
            }
            return c * c + s * s;
        };
        double best = 20, bestPower = -1;
        // Over the 14400 samples used below, 0.3 s, a tone's peak reaches about 3.3 Hz to either
        // side, so steps of 2 Hz cannot step over it.
        for (double f = 20; f <= 1000; f += 2)
            if (const double p = power(f); p > bestPower) bestPower = p, best = f;
        // The centre is copied because best changes during the fine search and would move the
        // loop's upper bound with it.
        const double coarse = best;
        for (double f = coarse - 2; f <= coarse + 2; f += 0.05)
            if (const double p = power(f); p > bestPower) bestPower = p, best = f;
        return best;
    }

    // At the 48000 samples per second used in Dominant, one update is 0.1 s.
    static constexpr unsigned int kStep = 4800;
    LuaTableReference car;
    VehicleData data;
    std::string wav;
    std::vector<double> left, right;
};

TEST_F(SampleEngineAudio, ThePitchFollowsTheRevolutionsAsTheBankSays) {
    // The bank's engine: its recording's 100 Hz fundamental at 3000 rpm,
    // scaled by the pitch curve over "rpm".
    fmodbank::Bank bank;
    std::string error;
    // The expected pitches are computed from the bank's source text, so a change to the curve
    // there moves the expectation too.
    ASSERT_TRUE(fmodbank::ParseBankSource(ReadFile(TAVIK_SAMPLE_SOURCE "/../tools/fmodbank/samples/vehicles.bank.txt"),
                                          bank, error, TAVIK_SAMPLE_DATA "/../audio_sounds"))
        << error;
    const fmodbank::Curve* pitch = nullptr;
    for (const fmodbank::Event& e : bank.events)
        if (e.path == "event:/vehicle/engine")
            for (const fmodbank::Curve& c : e.sound.curves)
                if (c.target == 1) pitch = &c;
    ASSERT_NE(pitch, nullptr);
    // Linear between neighbouring points and flat beyond the ends; the points must be in rising
    // order. With points (1000, 0.5) and (3000, 1.0), 2000 would give 0.5 + 0.5 * 1000 / 2000 =
    // 0.75.
    auto curve = [&](double rpm) {
        const auto& p = pitch->points;
        if (rpm <= p.front().first) return double(p.front().second);
        for (size_t k = 1; k < p.size(); ++k)
            if (rpm < p[k].first)
                return p[k - 1].second +
                       (p[k].second - p[k - 1].second) * (rpm - p[k - 1].first) / (p[k].first - p[k - 1].first);
        return double(p.back().second);
    };
    const double rpms[] = {800, 1500, 3000, 4500, 6000, 9000};
    for (double rpm : rpms) {
        data.engineRpm = float(rpm);
        for (int i = 0; i < 4; ++i) Frame();
    }
    Finish();
    // Six speeds of four updates make 115200 samples. This has to be fatal, since Dominant would
    // otherwise read past the end.
    ASSERT_GE(left.size(), std::size(rpms) * 4 * kStep);
    double previous = 0;
    for (size_t k = 0; k < std::size(rpms); ++k) {
        SCOPED_TRACE(rpms[k]);
        // The last three updates of each: the first glides from the one before.
        const double f = Dominant((4 * k + 1) * kStep, (4 * k + 4) * kStep);
        EXPECT_NEAR(f, 100.0 * curve(rpms[k]), 0.03 * 100.0 * curve(rpms[k]));
        EXPECT_GT(f, previous) << "rises with the revolutions";
        previous = f;
    }
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(SampleEngineAudio, ACarPassingTheCameraPansAcrossAndFadesWithDistance) {
    data.engineRpm = 3000.0f;
    // Ten metres ahead, from 120 m to the camera's left (+x) to 120 m to its right.
    const float xs[] = {120, 60, 20, 0, -20, -60, -120};
    for (float x : xs) {
        data.bodyTransform = Mat4Translation(TVec3<float>{x, 0.0f, 10.0f});
        // Two updates per place: the first takes up the move and only the second is measured.
        for (int i = 0; i < 2; ++i) Frame();
    }
    data.bodyTransform = Mat4Translation(TVec3<float>{0.0f, 0.0f, 400.0f});
    for (int i = 0; i < 2; ++i) Frame();  // out of reach
    Finish();
    std::vector<double> l, r;
    // The bound is inclusive because the far place adds an eighth window after the seven in xs.
    // Window k covers update 2k + 1, so k = 7 is samples 72000 to 76800.
    for (size_t k = 0; k <= std::size(xs); ++k) {
        l.push_back(Rms(left, (2 * k + 1) * kStep, (2 * k + 2) * kStep));
        r.push_back(Rms(right, (2 * k + 1) * kStep, (2 * k + 2) * kStep));
    }
    // Index 1 is x = 60 and index 5 is x = -60, the same distance on opposite sides.
    EXPECT_GT(l[1], 4 * r[1]) << "to the left, heard on the left";
    EXPECT_GT(r[5], 4 * l[5]) << "to the right, heard on the right";
    EXPECT_NEAR(l[3], r[3], 0.05 * l[3]) << "straight ahead, both sides alike";
    // The distances behind indices 2, 1 and 0 are about 22, 61 and 120 m, all within the bank's
    // reach, so each must be heard and be quieter than the one before.
    EXPECT_GT(l[2], l[1]);
    EXPECT_GT(l[1], l[0]) << "fading with distance";
    EXPECT_GT(r[4], r[5]);
    EXPECT_GT(r[5], r[6]);
    // Silence on both sides would satisfy the check for equal sides, so the nearest place must
    // also be clearly audible.
    EXPECT_GT(l[3], 0.01);
    EXPECT_EQ(l[7] + r[7], 0.0) << "beyond the bank's 150 m";
    EXPECT_EQ(errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test

// The audio task's parts: listeners from the cameras, the audio script's
// per-vehicle calls and the FMOD stand-in's checks on listeners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "app/vehicle/vehicle_configs_fixture.h"
#include "audio/audio_system.h"
#include "fmod/fmod_studio.hpp"
#include "gameplay/checkpoint_system.h"
#include "gameplay/vehicle_data.h"
#include "loop/game_loop.h"
#include "lua/lua_support.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/lua/bindlua.h"

namespace tavik::test {
namespace {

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

struct AudioScriptRig {
    AudioScriptRig() {
        lua = std::make_unique<LuaState>(nullptr, &handler);
        EXPECT_TRUE(LuaDoString(*lua, kAudioScript, "audio"));
        audio = std::make_unique<AudioSystem>(*lua, UnusedLoader(), nullptr, nullptr, 60.0f);
        EXPECT_TRUE(audio->LoadScript());
        TryGetGlobal(car, lua->L, LuaGlobalKey("car"));
        EXPECT_FALSE(car.Empty());
    }
    ~AudioScriptRig() { car.Release(lua->L); }
    std::string Calls() const { return JoinLuaStrings(lua->L, "calls"); }

    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> lua;
    std::unique_ptr<AudioSystem> audio;
    LuaTableReference car;
};

TEST(SceneAudio, ListenerAttributesFromTheCameraRowsWithNaNAsZero) {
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
    audio.SetNumListeners(2);
    const FMOD_3D_ATTRIBUTES good = AudioSystem::ListenerAttributes(Mat4Identity(), TVec4<float>{1, 0, 0, 0});
    EXPECT_TRUE(audio.SetListenerAttributes(1, good));
    FMOD_3D_ATTRIBUTES back{};
    ASSERT_EQ(audio.Studio()->getListenerAttributes(1, &back), FMOD_OK);
    EXPECT_EQ(back.velocity.x, 1.0f);

    ExpectAssertions asserts;
    FMOD_3D_ATTRIBUTES zeroForward = good;
    zeroForward.forward = {0, 0, 0};
    EXPECT_FALSE(audio.SetListenerAttributes(0, zeroForward));
    EXPECT_FALSE(audio.SetListenerAttributes(2, good)) << "beyond the listener count: not asked of FMOD";
    EXPECT_EQ(asserts.Count(), 1);

    // More viewports than FMOD has listeners: the first eight get one.
    audio.SetNumListeners(12);
    EXPECT_EQ(audio.NumListeners(), 8u);
    EXPECT_TRUE(audio.SetListenerAttributes(7, good));

    unsigned int updates = 0;
    audio.Update();
    audio.Update();
    ASSERT_EQ(audio.Studio()->getUpdateCount(&updates), FMOD_OK);
    EXPECT_EQ(updates, 2u);
    lua_getglobal(rig.lua->L, "updates");
    EXPECT_EQ(lua_tointeger(rig.lua->L, -1), 2) << "the script's Update runs with FMOD's";
    lua_pop(rig.lua->L, 1);
}

TEST(SceneAudio, FmodListenerValidation) {
    const FMOD_3D_ATTRIBUTES good = {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    struct Case {
        const char* what;
        bool initialize;
        int listener;
        bool null;
        void (*edit)(FMOD_3D_ATTRIBUTES&);
        FMOD_RESULT result;
    };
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
        EXPECT_EQ(system->setNumListeners(4), FMOD_OK);
        FMOD_3D_ATTRIBUTES a = good;
        if (c.edit) c.edit(a);
        EXPECT_EQ(system->setListenerAttributes(c.listener, c.null ? nullptr : &a), c.result);
        if (c.result == FMOD_OK) {
            FMOD_3D_ATTRIBUTES back{};
            EXPECT_EQ(system->getListenerAttributes(c.listener, &back), FMOD_OK);
            EXPECT_EQ(memcmp(&back, &a, sizeof(a)), 0);
        } else if (c.initialize && c.listener >= 0 && c.listener < 4) {
            FMOD_3D_ATTRIBUTES back{};
            EXPECT_EQ(system->getListenerAttributes(c.listener, &back), FMOD_OK);
            EXPECT_EQ(back.forward.z, 0.0f) << "a refused listener keeps what it had";
        }
        EXPECT_EQ(system->release(), FMOD_OK);
    }
    FMOD::Studio::System* system = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&system), FMOD_OK);
    for (int n : {0, FMOD_MAX_LISTENERS + 1}) EXPECT_EQ(system->setNumListeners(n), FMOD_ERR_INVALID_PARAM) << n;
    EXPECT_EQ(system->setNumListeners(FMOD_MAX_LISTENERS), FMOD_OK);
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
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
    EXPECT_EQ(rig.Calls(), "update instance car mute instance car update instance car mute instance car");
    EXPECT_EQ(rig.errors.Calls(), 0);
}

TEST(SceneAudio, UpdateVehicleGetsSixteenArgumentsInOrder) {
    AudioScriptRig rig;
    VehicleData data;
    data.activeVisual = true;
    data.speed = 5.0f;
    data.engineRpm = 6.0f;
    data.engineLoad = 7.0f;
    data.brake = 8.0f;
    data.isAirmode = true;
    data.skidFront = 11.0f;
    data.skidSide = 12.0f;
    data.collisionTimerFull = true;
    data.isBoosting = true;
    data.bodyTransform = Mat4Translation(TVec3<float>{1.0f, 2.0f, 3.0f});
    data.linearVelocity = TVec4<float>{17.0f, 18.0f, 19.0f, 20.0f};
    CheckpointData checkpoint;
    checkpoint.timeSinceSpawn = 9.0f;
    bool mutedFlag = false;
    GameScene::AudioVehicle v{&rig.car, &mutedFlag, &data, &checkpoint};
    FrameTime time;
    time.delta = 0.25f;
    time.time = 4.5;

    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 3);
    lua_State* L = rig.lua->L;
    lua_getglobal(L, "lastCount");
    EXPECT_EQ(lua_tointeger(L, -1), 16);
    lua_pop(L, 1);
    lua_getglobal(L, "last");
    ASSERT_TRUE(lua_istable(L, -1));
    const int last = lua_gettop(L);
    auto number = [&](int i) {
        lua_rawgeti(L, last, i);
        EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << i;
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    };
    auto boolean = [&](int i) {
        lua_rawgeti(L, last, i);
        EXPECT_EQ(lua_type(L, -1), LUA_TBOOLEAN) << i;
        const bool b = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return b;
    };
    EXPECT_EQ(number(3), 0.25);
    EXPECT_EQ(number(4), 4.5);
    EXPECT_EQ(number(5), 5.0);
    EXPECT_EQ(number(6), 6.0);
    EXPECT_EQ(number(7), 7.0);
    EXPECT_EQ(number(8), 8.0);
    EXPECT_EQ(number(9), 9.0);
    EXPECT_TRUE(boolean(10)) << "air mode not from a jump zone";
    EXPECT_EQ(number(11), 11.0);
    EXPECT_EQ(number(12), 12.0);
    EXPECT_TRUE(boolean(13));
    EXPECT_EQ(number(14), 1.0);
    EXPECT_EQ(number(16), 3.0);

    // Argument 15: a box of its own holding the twenty numbers.
    lua_rawgeti(L, last, 15);
    ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    const auto* header = static_cast<const LuaBoxHeader*>(lua_touserdata(L, -1));
    const u8* block = reinterpret_cast<const u8*>(header);
    const u8* object = static_cast<const u8*>(header->object);
    EXPECT_TRUE(object > block && object + 20 * sizeof(float) <= block + lua_objlen(L, -1))
        << "the numbers live inside the script's userdata, not in frame memory";
    EXPECT_STREQ(header->typeName, "struct tavik::Audio3DAttributes");
    const float* numbers = reinterpret_cast<const float*>(object);
    EXPECT_EQ(numbers[12], 1.0f);
    EXPECT_EQ(numbers[14], 3.0f);
    EXPECT_EQ(numbers[15], 1.0f);
    EXPECT_EQ(numbers[16], 17.0f);
    EXPECT_EQ(numbers[19], 20.0f);
    lua_settop(L, last - 1);

    // Without checkpoint data argument 9 is 0; an air mode from a jump zone clears argument 10.
    data.airmodeFromJumpZone = true;
    v.checkpoint = nullptr;
    GameScene::UpdateVehicleAudio(*rig.audio, time, v, false, 1);
    lua_getglobal(L, "last");
    lua_rawgeti(L, -1, 9);
    EXPECT_EQ(lua_tonumber(L, -1), 0.0);
    lua_rawgeti(L, -2, 10);
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_settop(L, last - 1);
    EXPECT_EQ(rig.errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test

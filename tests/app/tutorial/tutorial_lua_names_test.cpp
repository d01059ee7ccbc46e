// The tutorial types as scripts name them: printable names and their hashes,
// the base lists that let an objective or activity stand in for its base,
// and how the pointer readers and strict selves take or refuse a userdata.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "gameplay/gameplay_hooks.h"
#include "lua/lua_support.h"
#include "tutorial/activity.h"
#include "gameplay/heldinair.h"
#include "tutorial/objectives_korvo/input_objectives.h"
#include "tutorial/objectives_korvo/popup_objectives.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "tutorial/trafficai.h"
#include "tutorial/trafficspawner.h"
#include "tutorial/tutorial_lua_types.h"
#include "tutorial/tutorial_module.h"
#include "tutorial/uioverlay.h"
#include "vehicle/lua_vehicle.h"

namespace tavik::test::tutorial_lua_names {
namespace {

// Works out 32-bit FNV-1a on its own, so the tests can hold TypeName's Hash against a value that
// does not come from TypeName. An empty text gives the start value 2166136261, and "a" gives
// 0xE40C292C.
u32 Fnv1a(const std::string& text) {
    u32 h = 2166136261u;
    // Xor comes before the multiply; the other order is FNV-1 and gives other hashes. The unsigned
    // char keeps bytes above 127 from being sign-extended into the upper bits, and the product
    // wraps modulo 2^32, as the hash requires.
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Holds the functions and not their results, so types of all kinds fit in one array and a test can
// call Get more than once for the same type.
struct NameCase {
    const char* (*get)();
    u32 (*hash)();
    std::string expected;
};
template <class T>
NameCase Named(std::string expected) {
    // Get and Hash are only pointed to here; neither runs until a test calls it through the case.
    return {&TypeName<T>::Get, &TypeName<T>::Hash, std::move(expected)};
}
// #T turns the argument into text exactly as written, so it must be the bare class name:
// TutorialModule gives "class tavik::TutorialModule". The class or struct keyword is part of the
// text and so of the hash, which is why there are two macros.
#define TUTORIAL_CLASS(T) Named<T>("class tavik::" #T)
#define TUTORIAL_STRUCT(T) Named<T>("struct tavik::" #T)

// First in the file, so that nothing has asked for this name yet.
TEST(TutorialTypeNames, HashBeforeAnyGetIsTheHashOfTheName) {
    // Hash must work out the name by itself here, with no earlier Get to rely on. A test added
    // above this one that asks for this type's name would take away what is being checked.
    const u32 first = TypeName<RemoveBillboardIconObjective>::Hash();
    EXPECT_EQ(first, Fnv1a("class tavik::RemoveBillboardIconObjective"));
    EXPECT_EQ(TypeName<RemoveBillboardIconObjective>::Hash(), first);
}

TEST(TutorialTypeNames, EveryNameHashesToItsFnv1a) {
    const NameCase cases[] = {
        TUTORIAL_CLASS(TutorialModule),
        TUTORIAL_CLASS(TutorialActivity),
        TUTORIAL_CLASS(InstructionalActivity),
        TUTORIAL_CLASS(SimulationActivity),
        TUTORIAL_CLASS(TutorialObjective),
        TUTORIAL_CLASS(PopupObjective),
        TUTORIAL_CLASS(TargetAnglePopupObjective),
        TUTORIAL_CLASS(NoInputPopupObjective),
        TUTORIAL_CLASS(WrongWayObjective),
        TUTORIAL_CLASS(DisableInputObjective),
        TUTORIAL_CLASS(SetRangeInputObjective),
        TUTORIAL_CLASS(SetActionInputObjective),
        TUTORIAL_CLASS(StartRaceObjective),
        TUTORIAL_CLASS(StartSectorObjective),
        TUTORIAL_CLASS(SetSpeedObjective),
        TUTORIAL_CLASS(ShowHUDGroupsObjective),
        TUTORIAL_CLASS(FillEnergyObjective),
        TUTORIAL_CLASS(FillPlasmaObjective),
        TUTORIAL_CLASS(FillUpgradesObjective),
        TUTORIAL_CLASS(ResetVehicleObjective),
        TUTORIAL_CLASS(HideHUDNodesObjective),
        TUTORIAL_CLASS(HideHUDGroupsObjective),
        TUTORIAL_CLASS(EnableSectorHUDObjective),
        TUTORIAL_CLASS(EnableLapTimeHUDObjective),
        TUTORIAL_CLASS(FinishLapObjective),
        TUTORIAL_CLASS(EnableNotificationsObjective),
        TUTORIAL_CLASS(PastTrackPointObjective),
        TUTORIAL_CLASS(TeleportToTrackPointObjective),
        TUTORIAL_CLASS(TimeoutObjective),
        TUTORIAL_CLASS(StartHeldInAirObjective),
        TUTORIAL_CLASS(EndHeldInAirObjective),
        TUTORIAL_CLASS(SpawnBillboardIconObjective),
        TUTORIAL_CLASS(RemoveBillboardIconObjective),
        TUTORIAL_STRUCT(ObjectiveTrack),
        TUTORIAL_CLASS(ObjectiveUiOverlay),
        TUTORIAL_CLASS(HeldInAir),
        TUTORIAL_CLASS(TrafficSpawner),
        TUTORIAL_STRUCT(TrafficSpawnerConfig),
        TUTORIAL_CLASS(TrafficAi),
        TUTORIAL_STRUCT(PopupLine),
        TUTORIAL_STRUCT(DismissButton),
        TUTORIAL_STRUCT(TargetAngle),
        // The blank after '>' is part of the name, and of its hash.
        Named<RoadLaneId>("struct tavik::PrimitiveWrap<unsigned int,struct tavik::tag_RoadLaneId,1> "),
        Named<GameVehicleId>("struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> "),
    };
    // Gathers one hash per case; a set drops repeats, so its size shows afterwards whether two
    // cases shared a hash.
    std::set<u32> hashes;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.expected);
        // The expected side is a std::string, so this compares text.
        EXPECT_EQ(c.get(), c.expected);
        // Both sides are plain char pointers, so this compares addresses: two calls must return
        // the same buffer, not just equal text.
        EXPECT_EQ(c.get(), c.get()) << "one buffer per type";
        EXPECT_EQ(c.hash(), Fnv1a(c.expected));
        hashes.insert(c.hash());
    }
    // Fails on a real collision, but also when the same type is listed twice above.
    EXPECT_EQ(hashes.size(), std::size(cases)) << "the checks tell types apart by hash";
}

// The engine types of tutorial signatures that had no printable name before.
TEST(TutorialTypeNames, EngineTypesOfTheSignatures) {
    // Unlike NameCase, this stores results: Get and then Hash run for each type while the array is
    // being filled.
    const struct {
        const char* name;
        u32 hash;
        const char* expected;
    } cases[] = {
        {TypeName<RoadNetworkAnalysis>::Get(), TypeName<RoadNetworkAnalysis>::Hash(), "class tavik::RoadNetworkAnalysis"},
        {TypeName<VehicleTriggerMap>::Get(), TypeName<VehicleTriggerMap>::Hash(), "class tavik::VehicleTriggerMap"},
        {TypeName<TutorialHud>::Get(), TypeName<TutorialHud>::Hash(), "class tavik::TutorialHud"},
        {TypeName<TutorialHud*>::Get(), TypeName<TutorialHud*>::Hash(), "class tavik::TutorialHud *"},
        {TypeName<const VehicleConfig&>::Get(), TypeName<const VehicleConfig&>::Hash(),
         "struct tavik::VehicleConfig const &"},
    };
    for (const auto& c : cases) {
        // Both sides are char pointers, so the text has to be compared with STREQ; EXPECT_EQ would
        // compare addresses.
        EXPECT_STREQ(c.name, c.expected);
        EXPECT_EQ(c.hash, Fnv1a(c.expected)) << c.expected;
    }
}

// In these names const follows the type, as in "PopupObjective const &". The id types end in a
// blank when named alone, yet only one blank stands between '>' and const here, not two.
TEST(TutorialTypeNames, ReferenceFormsForTheNullReferenceReport) {
    const std::pair<const char*, const char*> cases[] = {
        {TypeName<const PopupObjective&>::Get(), "class tavik::PopupObjective const &"},
        {TypeName<const TutorialModule&>::Get(), "class tavik::TutorialModule const &"},
        {TypeName<const ObjectiveTrack&>::Get(), "struct tavik::ObjectiveTrack const &"},
        {TypeName<const PopupLine&>::Get(), "struct tavik::PopupLine const &"},
        {TypeName<TrafficAi&>::Get(), "class tavik::TrafficAi &"},
        {TypeName<const RoadLaneId&>::Get(),
         "struct tavik::PrimitiveWrap<unsigned int,struct tavik::tag_RoadLaneId,1> const &"},
        {TypeName<const GameVehicleId&>::Get(),
         "struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> const &"},
    };
    for (const auto& [name, expected] : cases) EXPECT_STREQ(name, expected);
}

TEST(TutorialTypeNames, ObjectivesAndActivitiesCarryTheListOfTheirBase) {
    // The lists are kept as pointers because the checks below compare addresses: a derived type
    // must share its base's list, not own an equal copy.
    const TypeHashList* objectives = BaseTypeList<TutorialObjective>::Get();
    const TypeHashList* activities = BaseTypeList<TutorialActivity>::Get();
    ASSERT_EQ(objectives->count, 1u);
    EXPECT_EQ(objectives->hashes[0], TypeName<TutorialObjective>::Hash());
    ASSERT_EQ(activities->count, 1u);
    EXPECT_EQ(activities->hashes[0], TypeName<TutorialActivity>::Hash());
    EXPECT_EQ(BaseTypeList<TutorialObjective>::Get(), objectives) << "one list for every objective";

    EXPECT_EQ(LuaBaseTypes<PopupObjective>::Get(), objectives);
    EXPECT_EQ(LuaBaseTypes<NoInputPopupObjective>::Get(), objectives) << "the list names the root base only";
    EXPECT_EQ(LuaBaseTypes<TimeoutObjective>::Get(), objectives);
    EXPECT_EQ(LuaBaseTypes<InstructionalActivity>::Get(), activities);
    EXPECT_EQ(LuaBaseTypes<SimulationActivity>::Get(), activities);
    // A root type, or a type with no base, gives null and not an empty list, so code that reads
    // the list has to test for null first.
    EXPECT_EQ(LuaBaseTypes<TutorialObjective>::Get(), nullptr);
    EXPECT_EQ(LuaBaseTypes<TutorialActivity>::Get(), nullptr);
    EXPECT_EQ(LuaBaseTypes<TrafficAi>::Get(), nullptr);
    EXPECT_EQ(LuaBaseTypes<ObjectiveTrack>::Get(), nullptr);
}

// Argument 1 read as a T*, handed back as a light userdata.
template <class T>
int TakePointer(lua_State* L) {
    // A refusal leaves as a Lua error before anything is pushed, so the lua_pcall in Call sees
    // either an error or one result. The light userdata carries the bare address back for
    // comparison.
    lua_pushlightuserdata(L, FetchLuaPointer<T>(L, 1, lua_type(L, 1)));
    return 1;
}
template <class T>
int TakeStrictSelf(lua_State* L) {
    // Takes neither an index nor a Lua type, unlike the reader above.
    lua_pushlightuserdata(L, FetchLuaStrictSelf<T>(L));
    return 1;
}

// Sets up one global for each kind of userdata a script can pass: typed handles, typed boxes and
// untyped light userdata. The tests then run a reader on a global by its name.
class TutorialPointerChecks : public LuaFixture {
protected:
    TutorialPointerChecks() {
        // Handles and boxes are only read here, never dereferenced or built.
        Handle<PopupObjective>("popup_handle");
        // All handles share one address, so only the type given to LuaPushPointer tells them
        // apart.
        Handle<TargetAnglePopupObjective>("angle_handle");
        Handle<SimulationActivity>("simulation_handle");
        Box<PopupObjective>("popup_box");
        Box<SimulationActivity>("simulation_box");
        Box<TrafficAi>("traffic_box");
        lua_pushlightuserdata(L, m_standIn);
        lua_setglobal(L, "light");
        // This is a userdata whose address is null, which Lua does not treat as nil.
        lua_pushlightuserdata(L, nullptr);
        lua_setglobal(L, "null_light");
    }
    template <class T>
    void Handle(const char* global) {
        // The cast only picks the type under which the address is pushed; no T exists there.
        LuaPushPointer(L, reinterpret_cast<T*>(m_standIn));
        lua_setglobal(L, global);
    }
    template <class T>
    void Box(const char* global) {
        // The box is left on the stack for lua_setglobal to take. The global then keeps it from
        // being collected, so the stored address stays valid for the comparisons.
        m_boxes[global] = LuaNewBox<T>(L);
        lua_setglobal(L, global);
    }
    // Calls reader on the global's value: the error text, or "" with *out set.
    std::string Call(lua_CFunction reader, const char* global, void** out = nullptr) {
        lua_pushcfunction(L, reader);
        lua_getglobal(L, global);
        // lua_pcall removes the function and its argument and leaves one value, the result or the
        // error. Both paths pop it, so repeated calls do not grow the stack.
        if (lua_pcall(L, 1, 1, 0) != 0) {
            // Copied before the pop, because Lua may free the string once it is off the stack.
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        if (out) *out = lua_touserdata(L, -1);
        lua_pop(L, 1);
        return "";
    }

    alignas(16) unsigned char m_standInBytes[16] = {};
    // Set by its initialiser before the constructor body runs, which already needs it for the
    // handles.
    void* m_standIn = m_standInBytes;
    // Box addresses by global name; a name that is missing here is a handle.
    std::map<std::string, void*> m_boxes;
};

TEST_F(TutorialPointerChecks, BaseListsAndTheirLimits) {
    struct Case {
        lua_CFunction reader;
        const char* global;
        const char* error;  // "" when taken
    };
    // A base reader takes a handle of a derived type but refuses a box of it, while a box passes
    // for its own type. An angle handle is refused as PopupObjective because the list names only
    // the root base.
    const Case cases[] = {
        {&TakePointer<TutorialObjective>, "popup_handle", ""},
        {&TakePointer<TutorialObjective>, "popup_box", "Unknown userdata type"},
        {&TakePointer<TutorialActivity>, "simulation_handle", ""},
        {&TakePointer<TutorialActivity>, "simulation_box", "Unknown userdata type"},
        {&TakePointer<TutorialActivity>, "popup_handle",
         "Expected class tavik::TutorialActivity, received class tavik::PopupObjective"},
        {&TakePointer<PopupObjective>, "angle_handle",
         "Expected class tavik::PopupObjective, received class tavik::TargetAnglePopupObjective"},
        {&TakePointer<SimulationActivity>, "simulation_handle", ""},
        {&TakePointer<SimulationActivity>, "simulation_box", ""},
        {&TakePointer<TrafficAi>, "traffic_box", ""},
        {&TakePointer<TrafficSpawner>, "traffic_box",
         "Expected class tavik::TrafficSpawner, received class tavik::TrafficAi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.global) + " / " + c.error);
        void* taken = nullptr;
        const std::string error = Call(c.reader, c.global, &taken);
        if (*c.error == 0) {
            EXPECT_EQ(error, "");
            // count is asked first because operator[] would add a null entry for a handle's name.
            // For "popup_handle" the expected address is m_standIn, for "traffic_box" the one
            // stored by Box.
            EXPECT_EQ(taken, m_boxes.count(c.global) ? m_boxes[c.global] : m_standIn);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST_F(TutorialPointerChecks, LightUserdataPassesUncheckedEvenNull) {
    for (lua_CFunction reader : {&TakePointer<TrafficAi>, &TakePointer<TrafficSpawner>,
                                 &TakePointer<SimulationActivity>, &TakePointer<TutorialObjective>}) {
        void* taken = nullptr;
        EXPECT_EQ(Call(reader, "light", &taken), "");
        EXPECT_EQ(taken, m_standIn);
        // Starts from a non-null value, so the null expected below must have been written by the
        // call.
        taken = m_standIn;
        EXPECT_EQ(Call(reader, "null_light", &taken), "");
        EXPECT_EQ(taken, nullptr);
    }
}

TEST_F(TutorialPointerChecks, TrafficSelvesRefuseWhatIsNotUserdataNilIncluded) {
    const std::pair<lua_CFunction, const char*> selves[] = {
        {&TakeStrictSelf<TrafficAi>, "class tavik::TrafficAi"},
        {&TakeStrictSelf<TrafficSpawner>, "class tavik::TrafficSpawner"},
    };
    // The global is named after its Lua type, so one word serves as both the name to look up and
    // the type expected in the error. "nil" is never set, so looking it up yields nil.
    Run("number = 3");
    for (const auto& [self, name] : selves) {
        SCOPED_TRACE(name);
        for (const char* luaType : {"number", "nil"}) {
            const std::string error = Call(self, luaType);
            EXPECT_NE(error.find(std::string("Expected ") + name + ", received " + luaType), std::string::npos)
                << error;
        }
        // The null that TakePointer hands through is refused by a strict self, with an error of
        // its own because the value is a userdata.
        EXPECT_NE(Call(self, "null_light").find("NULL reference!"), std::string::npos);
    }
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_names

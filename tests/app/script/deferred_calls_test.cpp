// The queued forms of the game's and the lessons' bound methods, read from
// the records the game registers: what each record says about a call, and
// that walking a buffer runs the calls on their objects in list order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/user_input.h"
#include "hud/race_hud_widgets.h"
#include "script/game_lua_types.h"
#include "script/host_objects.h"
#include "track/trigger_collection_lua.h"
#include "tavik/input/control_icon_tracker.h"
#include "support/harness.h"
#include "thread/support.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/message.h"
#include "tavik/lua/lua.h"
#include "tutorial/tutorial_lua_types.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/lua_vehicle.h"

namespace tavik::test::deferred_calls {
namespace {

// Searches the three lists in turn and returns the first record with that name, or null. Returning
// its address relies on each getter handing out a reference to a record that outlives the call.
const bind::TypeBinding* FindType(const char* type) {
    for (ArrayView<const GameLuaTypeGetter> list : {GameLuaTypes(), TutorialLuaTypes(), TutorialTableOnlyTypes()})
        for (GameLuaTypeGetter getter : list)
            if (std::strcmp(getter().name, type) == 0) return &getter();
    return nullptr;
}

// An unknown type and an unknown method both give null, so a caller that uses the result unchecked
// must name a pair known to exist.
const bind::MethodBinding* FindMethod(const char* type, const char* method) {
    if (const bind::TypeBinding* t = FindType(type))
        for (const bind::MethodBinding& m : t->methods)
            if (std::strcmp(m.name, method) == 0) return &m;
    return nullptr;
}

// Checks each method's queued form without running it: the table's sizes and flag are compared
// with what pushWrapper writes into the buffer. A method that gains a queued form needs a row
// here, or the count below no longer matches.
TEST(DeferredCalls, RecordsCarryTheirSizesAndTheReadOnlyFlag) {
    struct Case {
        const char* type;
        const char* method;
        // The header takes 16 bytes. One bool makes 17 for SetActive, a 4-byte argument makes 20
        // for GetAxis, and Spawn's matrix reference travels as an 8-byte address, making 24.
        u32 argSize;  // header, then the packed arguments
        // Zero means that the method returns nothing and gets no result slot.
        u32 resultSize;
        u32 targetSize;
        u8 readOnly;
    };
    std::vector<Case> cases = {
        {"ControlIconTracker", "GetIcons", 16, 16, sizeof(ControlIconTracker), 1},
        {"ControlIcon", "GetParams", 16, 40, sizeof(ControlIcon), 1},
        {"VehicleUserInput", "GetAxis", 20, 4, sizeof(VehicleUserInput), 1},
        {"VehicleUserInput", "Downforce", 16, 1, sizeof(VehicleUserInput), 1},
        {"LuaVehicle", "Spawn", 24, 0, sizeof(LuaVehicle), 0},
        {"LuaVehicle", "Reset", 16, 0, sizeof(LuaVehicle), 0},
        {"LuaVehicle", "SetActive", 17, 0, sizeof(LuaVehicle), 0},
        // The Lua state to run the vehicle script's handler on.
        {"LuaVehicle", "Bump", 24, 0, sizeof(LuaVehicle), 0},
        {"LuaVehicle", "Id", 16, 2, sizeof(LuaVehicle), 1},
        {"LuaVehicle", "DespawnNearbyAi", 24, 0, sizeof(LuaVehicle), 0},
        {"TriggerCollection", "TouchingActor", 24, 8, sizeof(TriggerCollection), 1},
        {"TriggerCollection", "TouchingTrigger", 24, 8, sizeof(TriggerCollection), 1},
        {"LuaScope", "GetScope", 16, 8, sizeof(LuaScope), 0},
        {"TutorialObjective", "DisplayResults", 24, 0, sizeof(TutorialObjective), 0},
        // The stack slot travels as its 16-byte value after the scope's address.
        {"SimulationActivity", "OnDeveloperDraw", 40, 0, sizeof(SimulationActivity), 0},
        {"TrafficSpawner", "Update", 56, 0, sizeof(TrafficSpawner), 0},
        {"TrafficSpawner", "Start", 16, 0, sizeof(TrafficSpawner), 0},
        {"TrafficSpawner", "Stop", 16, 0, sizeof(TrafficSpawner), 0},
        {"TrafficAi", "Update", 64, 0, sizeof(TrafficAi), 0},
        {"TrafficAi", "Clear", 16, 0, sizeof(TrafficAi), 0},
        {"TrafficAi", "DeveloperDraw", 64, 1, sizeof(TrafficAi), 0},
    };
    // The sector HUD's accessors read the record: the two counts and the
    // finish flag as they are, every list as a view.
    const bind::TypeBinding* sectors = FindType("SectorBoxesHudInputs");
    ASSERT_NE(sectors, nullptr);
    for (const bind::MethodBinding& m : sectors->methods) {
        const bool count = std::strcmp(m.name, "NumTeams") == 0 || std::strcmp(m.name, "NumVehicles") == 0;
        // A view is a pointer and a size, 16 bytes, whatever the length of the list it refers to.
        const u32 result = count ? 4 : std::strcmp(m.name, "ShowFinish") == 0 ? 1 : 16;
        cases.push_back({"SectorBoxesHudInputs", m.name, 16, result, sizeof(SectorBoxesHudInputs), 1});
    }
    EXPECT_EQ(sectors->methods.Size(), 26u);
    // Every queued entry is in the table: "Value" and "Lerp" have none. The
    // scope's own record comes with the binding layer.
    u32 queued = 0;
    for (ArrayView<const GameLuaTypeGetter> list : {GameLuaTypes(), TutorialLuaTypes(), TutorialTableOnlyTypes()})
        for (GameLuaTypeGetter getter : list)
            if (std::strcmp(getter().name, "Scope") != 0)
                for (const bind::MethodBinding& m : getter().methods) queued += m.pushWrapper != nullptr;
    // The 21 rows written out and the 26 added for the sector HUD make 47, so a queued method
    // without a row shows up here.
    EXPECT_EQ(queued, cases.size());
    // These two can be called directly but have no form to put in a buffer.
    EXPECT_EQ(FindMethod("RoadLaneId", "Value")->pushWrapper, nullptr);
    EXPECT_EQ(FindMethod("Vec4", "Lerp")->pushWrapper, nullptr);

    LocalScope<4096> scope("queued");
    CallBuffer buffer(scope.Get());
    // As large as the biggest size tried below, 65536, so that even the refused pushes name memory
    // that exists.
    alignas(16) static u8 block[65536] = {};
    // An int can play the target because these calls are recorded and not executed; only its
    // address is compared.
    int target = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "::" + c.method);
        const bind::MethodBinding* m = FindMethod(c.type, c.method);
        ASSERT_TRUE(m && m->pushWrapper && m->callWrapper && m->method.IsSet());
        // Short of the packed arguments, and past the 16-bit size, nothing is queued.
        for (u32 size : {c.argSize - 1, 65536u}) {
            // Made anew for each size, so the count of one belongs to a single refused push.
            ExpectAssertions expect;
            const u32 calls = buffer.CallCount();
            EXPECT_EQ(m->pushWrapper(buffer, &target, block, size), u32(CallBuffer::kNoResult)) << size;
            // The unchanged count shows that a refusal leaves no half-written call in the list.
            EXPECT_EQ(buffer.CallCount(), calls) << size;
            EXPECT_EQ(expect.Count(), 1) << size;
        }
        const u32 handle = m->pushWrapper(buffer, &target, block, c.argSize);
        const CallBuffer::Call* call = buffer.Last();
        // Handles number the results, not the calls. The first four rows get 0 to 3, the four void
        // LuaVehicle calls after them get 0xFFFF, and Id, the ninth call, gets 4.
        EXPECT_EQ(handle, c.resultSize ? buffer.ResultCount() - 1 : 0xFFFFu);
        EXPECT_EQ(call->resultIndex, handle);
        EXPECT_EQ(call->argSize, c.argSize);
        EXPECT_EQ(call->resultSize, c.resultSize);
        // For a method call the two spare values carry the size of the target object and the
        // read-only flag.
        EXPECT_EQ(call->value0, c.targetSize);
        EXPECT_EQ(call->value1, c.readOnly);
        EXPECT_EQ(call->execute, m->callWrapper);
        EXPECT_EQ(call->user, &target);
    }
    // Results are numbered in push order.
    const bind::MethodBinding* draw = FindMethod("TrafficAi", "DeveloperDraw");
    const u32 first = draw->pushWrapper(buffer, &target, block, 64);
    const CallBuffer::Call* firstCall = buffer.Last();
    EXPECT_EQ(draw->pushWrapper(buffer, &target, block, 64), first + 1);
    // The same method pushed twice gets two slots, so the second run does not overwrite the first
    // one's result.
    EXPECT_NE(buffer.Last()->resultOffset, firstCall->resultOffset);
}

// An objective class with its own results display.
class ResultsProbe final : public TutorialObjective {
public:
    const char* GetTypeName() override { return "ResultsProbe"; }
    Result Check(Scope&, TutorialModule&, ObjectiveContext&, GameplayData&, GameSystems*, const FrameTimeSample&,
                 const VehicleUserInput&, const TutorialCallbacks&) override {
        return None;
    }
    void DisplayResults(ObjectiveUiOverlay* overlay) override { shown.push_back(overlay); }
    std::vector<ObjectiveUiOverlay*> shown;
};

// Holds one real vehicle and the script-side LuaVehicle that refers to it by id, so a queued
// call's effect can be read from the vehicle's own row.
class DeferredRun : public ::testing::Test {
protected:
    DeferredRun() {
        m_system = std::make_unique<GameVehicleSystem>(m_scope.Get(), 4, nullptr, nullptr, false);
        m_serial = std::make_unique<VehicleSystemSerial>(*m_system, m_registry);
        m_id = m_system->CreateVehicle(m_scope.Get());
        m_vehicle = std::make_unique<LuaVehicle>(*m_system, m_id, m_registry);
    }
    // Finds the row afresh at each use, so the checks read the system's present state. The vehicle
    // must exist, since a failed lookup is not handled here.
    GameVehicle& Row() { return *m_system->Find(m_id); }

    // Members are destroyed in reverse order: the LuaVehicle goes first and the scope last, so
    // each object goes before those it was built on.
    HeapScope m_scope{1 << 20};
    VehicleSystemRegistry m_registry;
    std::unique_ptr<GameVehicleSystem> m_system;
    std::unique_ptr<VehicleSystemSerial> m_serial;
    GameVehicleId m_id;
    std::unique_ptr<LuaVehicle> m_vehicle;
};

// Copies the block byte for byte, header included, in the form pushWrapper takes. It suits only
// types whose raw bytes carry their whole value.
template <class T>
std::vector<u8> Bytes(const T& block) {
    const u8* p = reinterpret_cast<const u8*>(&block);
    return {p, p + sizeof(block)};
}

// Pushes every call first, then spoils the callers' blocks, then walks the list and runs each call
// against its table row. The order of the rows matters, since some checks depend on what earlier
// calls left behind.
TEST_F(DeferredRun, WalkingTheBufferRunsEachCallWithItsCopiedArguments) {
    VehicleUserInput input{};
    // GetAxis(3) below is expected to read this field, and the one press makes Downforce return
    // true.
    input.aux_v.value = -0.75f;
    input.downforce.presses = 1;
    LuaScope luaScope;
    ResultsProbe probe;
    alignas(16) u8 standIn[64] = {};  // never touched: its calls are refused first
    const Mat4 transform = Mat4Identity();
    auto* overlay = reinterpret_cast<ObjectiveUiOverlay*>(standIn);
    std::vector<u8> setActive(17, 0);
    // Byte 16 is the first after the header, where SetActive's bool lies; the block left at zero
    // passes false.
    setActive[16] = 1;
    // Both fields start opposite to what the first SetActive and the Reset should leave, so a call
    // that did nothing would fail its check.
    Row().m_activeVisual = false;
    Row().m_resetFlags = 0;
    const ControlIcon icon{ControlIcon::kNumberedButton, "pad.png", "pad_lit.png", "A", true, 7};
    SectorBoxesHudInputs sectors;
    sectors.NumTeams = 3;
    sectors.ShowFinish = true;
    sectors.BestTimesText[2] = "1:02.3";
    TriggerCollection triggers;            // empty: nothing is inside any of its triggers
    alignas(16) u8 actorStandIn[64] = {};  // compared by address only

    struct Case {
        const char* type;
        const char* method;
        // The pointer loses its type here, so it has to be converted to the class the record names
        // first. That is why the probe is cast to TutorialObjective before it is stored.
        void* user;
        std::vector<u8> block;
        u32 resultBytes;  // written into the slot; the rest keeps its fill
        std::function<void(const u8* slot)> check;
        // Null means that the call should run without an assertion. Otherwise it names the
        // function expected to report a null reference, as happens when an all-zero block holds
        // the address.
        const char* refusedBy = nullptr;  // the reference check that skips the call
    } cases[] = {
        {"VehicleUserInput", "GetAxis", &input, Bytes(bind::PackMethodArgs<&VehicleUserInput::GetAxis>(3)), 4,
         [](const u8* slot) {
             // Results are copied out of the slot with memcpy, because it is a place in a plain
             // byte array and not an object of the result's type.
             float v;
             std::memcpy(&v, slot, 4);
             EXPECT_EQ(v, -0.75f);
         }},
        {"VehicleUserInput", "Downforce", &input, std::vector<u8>(16, 0), 1,
         [](const u8* slot) { EXPECT_EQ(slot[0], 1); }},
        {"LuaVehicle", "SetActive", m_vehicle.get(), setActive, 0,
         [this](const u8*) { EXPECT_TRUE(Row().m_activeVisual); }},
        {"LuaVehicle", "SetActive", m_vehicle.get(), std::vector<u8>(17, 0), 0,
         [this](const u8*) { EXPECT_FALSE(Row().m_activeVisual); }},
        {"LuaVehicle", "Spawn", m_vehicle.get(), Bytes(bind::PackMethodArgs<&LuaVehicle::Spawn>(transform)), 0,
         [this](const u8*) { EXPECT_TRUE(Row().m_activePhysics); }},
        {"LuaVehicle", "Reset", m_vehicle.get(), std::vector<u8>(16, 0), 0,
         [this](const u8*) { EXPECT_EQ(Row().m_resetFlags, GameVehicle::kResetAll); }},
        {"LuaVehicle", "Id", m_vehicle.get(), std::vector<u8>(16, 0), 2,
         [this](const u8* slot) {
             u16 id;
             std::memcpy(&id, slot, 2);
             EXPECT_EQ(id, m_id.Value());
         }},
        {"LuaScope", "GetScope", &luaScope, std::vector<u8>(16, 0), 8,
         [&luaScope](const u8* slot) {
             Scope* s;
             std::memcpy(&s, slot, 8);
             EXPECT_EQ(s, &luaScope.l.Get());
         }},
        // Through the virtual table: the class's own display runs.
        {"TutorialObjective", "DisplayResults", static_cast<TutorialObjective*>(&probe),
         Bytes(bind::PackMethodArgs<&TutorialObjective::DisplayResults>(overlay)), 0,
         [&probe, overlay](const u8*) {
             ASSERT_EQ(probe.shown.size(), 1u);
             EXPECT_EQ(probe.shown[0], overlay);
         }},
        {"ControlIcon", "GetParams", const_cast<ControlIcon*>(&icon), std::vector<u8>(16, 0), 40,
         [&icon](const u8* slot) {
             ControlIcon got;
             std::memcpy(&got, slot, sizeof got);
             EXPECT_EQ(got.kind, icon.kind);
             EXPECT_EQ(got.picture, icon.picture);
             EXPECT_EQ(got.litPicture, icon.litPicture);
             EXPECT_EQ(got.text, icon.text);
             EXPECT_EQ(got.showText, icon.showText);
             EXPECT_EQ(got.number, icon.number);
         }},
        {"SectorBoxesHudInputs", "NumTeams", &sectors, std::vector<u8>(16, 0), 4,
         [](const u8* slot) {
             u32 teams;
             std::memcpy(&teams, slot, 4);
             EXPECT_EQ(teams, 3u);
         }},
        {"SectorBoxesHudInputs", "ShowFinish", &sectors, std::vector<u8>(16, 0), 1,
         [](const u8* slot) { EXPECT_EQ(slot[0], 1); }},
        {"SectorBoxesHudInputs", "BestTimesText", &sectors, std::vector<u8>(16, 0), 16,
         [&sectors](const u8* slot) {
             ArrayView<const char* const> texts;
             std::memcpy(static_cast<void*>(&texts), slot, sizeof texts);
             // The view points into sectors itself. Only the pointer and size are stored as the
             // result, so sectors must outlive its use.
             EXPECT_EQ(texts.Data(), sectors.BestTimesText);
             ASSERT_EQ(texts.Size(), SectorBoxesHudInputs::kSectors);
             EXPECT_STREQ(texts[2], "1:02.3");
         }},
        {"TriggerCollection", "TouchingActor", &triggers,
         Bytes(bind::PackMethodArgs<&TriggerCollection::TouchingActor>(
             *reinterpret_cast<const PhysicsDynamicActor*>(actorStandIn))),
         8,
         [](const u8* slot) {
             const char* name;
             std::memcpy(&name, slot, 8);
             EXPECT_EQ(name, nullptr);
         }},
        // Without a Lua state there is no script to tell.
        {"LuaVehicle", "Bump", m_vehicle.get(), std::vector<u8>(24, 0), 0, nullptr},
        {"TriggerCollection", "TouchingTrigger", &triggers, std::vector<u8>(24, 0), 8, nullptr,
         "tavik::RefToPointer<class tavik::PhysicsStaticTrigger const &>::Deref"},
        {"LuaVehicle", "DespawnNearbyAi", m_vehicle.get(), std::vector<u8>(24, 0), 0, nullptr,
         "tavik::RefToPointer<class tavik::TrafficAi &>::Deref"},
        {"LuaVehicle", "Spawn", m_vehicle.get(), std::vector<u8>(24, 0), 0, nullptr,
         "tavik::RefToPointer<struct tavik::Mat4 const &>::Deref"},
        {"TrafficAi", "DeveloperDraw", standIn, std::vector<u8>(64, 0), 1, nullptr,
         "tavik::RefToPointer<class tavik::ImGuiWindow const &>::Deref"},
    };

    LocalScope<4096> scope("queued");
    CallBuffer buffer(scope.Get());
    for (const Case& c : cases) {
        const bind::MethodBinding* m = FindMethod(c.type, c.method);
        ASSERT_NE(m, nullptr) << c.method;
        m->pushWrapper(buffer, c.user, c.block.data(), u32(c.block.size()));
    }
    // The walk below pairs calls with rows by position alone, so a missing call has to stop the
    // test here.
    ASSERT_EQ(buffer.CallCount(), std::size(cases));
    // The callers' blocks may go as soon as the pushes return.
    for (Case& c : cases) std::memset(c.block.data(), 0xCD, c.block.size());

    // The 0xEE fill makes stray writes visible, and the 16 spare bytes leave room to look past the
    // last result.
    std::vector<u8> results(buffer.ResultBytes() + 16, 0xEE);
    const Case* c = cases;
    for (const CallBuffer::Call* call = buffer.First(); call; call = call->next, ++c) {
        SCOPED_TRACE(std::string(c->type) + "::" + c->method);
        // A void call gets a null slot, and the same test later skips the checks on the result
        // bytes.
        u8* slot = call->resultSize ? results.data() + call->resultOffset : nullptr;
        // Created for this one call, so a report cannot be credited to the wrong row.
        ExpectAssertions expect;
        call->execute(call->user, call->args, slot);
        if (c->refusedBy) {
            EXPECT_EQ(expect.Expressions(), std::vector<std::string>{"t"});
            EXPECT_EQ(expect.Functions(), std::vector<std::string>{c->refusedBy});
        } else {
            EXPECT_EQ(expect.Count(), 0);
        }
        if (slot) {
            // The bytes from the end of the result up to 16 must still hold the fill; for Id's
            // 2-byte result that means offsets 2 to 15. Some may belong to later slots, which are
            // still unwritten because the calls run in push order.
            EXPECT_EQ(call->resultSize, c->resultBytes);
            // Exactly the result's bytes are written.
            for (u32 i = c->resultBytes; i < 16 && call->resultOffset + i < results.size(); ++i)
                EXPECT_EQ(results[call->resultOffset + i], 0xEE) << i;
        }
        if (c->check) c->check(slot);
    }
    // A refused display result is left as it was.
    EXPECT_EQ(results[buffer.Last()->resultOffset], 0xEE);
    // Without a result slot the result is dropped.
    const bind::MethodBinding* id = FindMethod("LuaVehicle", "Id");
    ExpectAssertions expect;
    // Id takes no arguments, so the null block is not needed, and the null slot must be noticed
    // before the return value is stored.
    id->callWrapper(m_vehicle.get(), nullptr, nullptr);
    EXPECT_EQ(expect.Count(), 0);
}

TEST(DeferredCalls, AStackSlotArgumentIsCopiedIntoTheBlock) {
    // Records both the value it receives and the address it came from, which is how the test tells
    // a copy from the caller's own slot.
    struct SlotProbe {
        void Take(Scope& scope, const LuaStackSlot& slot) {
            seenScope = &scope;
            seen = slot;
            seenAt = &slot;
        }
        Scope* seenScope = nullptr;
        LuaStackSlot seen;
        const LuaStackSlot* seenAt = nullptr;
    } probe;
    using Layout = bind::MethodTraits<decltype(&SlotProbe::Take)>::Layout;
    // The header fills bytes 0 to 15, the scope's address 16 to 23 and the slot's 16 bytes 24 to
    // 39, which makes 40 in all.
    static_assert(Layout::kLayout.offsets[1] == 24 && Layout::kSize == 40);
    LocalScope<1024> scope("queued");
    CallBuffer buffer(scope.Get());
    // The state pointer is made up from the probe's address. It is only carried along and
    // compared, so no Lua state is needed.
    LuaStackSlot slot{reinterpret_cast<lua_State*>(&probe), 5, 1};
    auto block = bind::PackMethodArgs<&SlotProbe::Take>(scope.Get(), slot);
    // Take returns nothing, so the push hands back 0xFFFF and the call can run with a null slot.
    EXPECT_EQ(bind::PushWrapper<&SlotProbe::Take>(buffer, &probe, &block, sizeof block), 0xFFFFu);
    slot.index = 9;  // the caller's record changes after the push
    const CallBuffer::Call* call = buffer.First();
    call->execute(call->user, call->args, nullptr);
    // The scope is passed on by address, so the method sees the caller's own scope, unlike the
    // slot.
    EXPECT_EQ(probe.seenScope, &scope.Get());
    EXPECT_EQ(probe.seen.L, reinterpret_cast<lua_State*>(&probe));
    // The index is 5, the value when the block was packed, and not the 9 written afterwards.
    EXPECT_EQ(probe.seen.index, 5);
    EXPECT_EQ(probe.seen.flags, 1);
    // The reference Take received is bound to the copy in the call's arguments, so the caller's
    // slot need not live until the buffer is walked.
    EXPECT_NE(probe.seenAt, &slot);
}

}  // namespace
}  // namespace tavik::test::deferred_calls

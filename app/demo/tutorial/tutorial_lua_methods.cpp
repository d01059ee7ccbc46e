// Script entries of the tutorial methods whose natives take the script's
// function as a reference (and the Lua state that runs it) rather than as a
// stack slot. The records keep the natives themselves, so native code still
// queues them; scripts come through here.
#include "tutorial/tutorial_lua_types.h"

namespace tavik {

namespace {
// The script's function, referenced for one native call and released however
// the call ends (a Lua error unwinds through here as an exception).
class HeldFunction {
public:
    HeldFunction(lua_State* L, const LuaStackSlot& slot) : m_L(L) {
        if (slot.L) m_reference.Acquire(slot.L, slot);
    }
    ~HeldFunction() {
        if (!m_reference.Empty()) m_reference.Release(m_L);
    }
    HeldFunction(const HeldFunction&) = delete;
    HeldFunction& operator=(const HeldFunction&) = delete;

    const LuaFunctionReference* Get() const { return m_reference.Empty() ? nullptr : &m_reference; }

private:
    lua_State* m_L;
    LuaFunctionReference m_reference;
};

// A method entry: the count (self counted), a strict self, then the script's
// arguments A in order with the generated readers; call gets self and them.
template <class T, class... A, class Call>
int MethodEntry(lua_State* L, Call&& call) {
    LuaCheckArgCount(L, int(sizeof...(A)) + 1, "tavik::LuaCallWrapper");
    T* self = FetchLuaStrictSelf<T>(L);
    internal::CallScratch<std::tuple<A...>> scratch;
    LuaArgCursor cursor{L, scratch.Get(), 2, 0};
    return internal::FetchCallPush<void>(cursor, static_cast<std::tuple<A...>*>(nullptr),
                                         [&](auto&&... a) { call(*self, a...); });
}
}  // namespace

int SimulationActivity::LuaOnDeveloperDraw(lua_State* L) {
    return MethodEntry<SimulationActivity, Scope&, LuaStackSlot>(
        L, [](SimulationActivity& self, Scope& scope, const LuaStackSlot& function) {
            self.OnDeveloperDraw(scope, function);
        });
}

int TrafficSpawner::LuaUpdate(lua_State* L) {
    return MethodEntry<TrafficSpawner, float, UserInputs&, PhysicsScene*, VehicleTriggerMap*, LuaStackSlot>(
        L, [L](TrafficSpawner& self, float dt, UserInputs& inputs, PhysicsScene* scene, VehicleTriggerMap* map,
               const LuaStackSlot& callback) {
            HeldFunction held(L, callback);
            self.Update(dt, inputs, scene, map, held.Get());
        });
}

int TrafficAi::LuaUpdate(lua_State* L) {
    return MethodEntry<TrafficAi, float, UserInputs&, VehicleTriggerMap*, LuaStackSlot, RoadNetworkAnalysis*>(
        L, [L](TrafficAi& self, float dt, UserInputs& inputs, VehicleTriggerMap* map, const LuaStackSlot& signal,
               RoadNetworkAnalysis* analysis) {
            // The signal runs on the state the script runs on; a bare lua_State
            // that no LuaState owns has nothing to run it with.
            LuaState* state = LuaStates().Find(LuaMainThread(L));
            if (!state) return (void)luaL_error(L, "TrafficAi.Update: no Lua state runs this script");
            HeldFunction held(L, signal);
            self.Update(dt, inputs, map, *state, held.Get(), analysis);
        });
}

}  // namespace tavik

/*
 * Runs air mode, aerodynamics and hops for glider rows. PreUpdate runs per frame: it copies
 * effects and tuning from the "physics" script into each row, turns input into air-mode changes
 * and hop requests, and lets HopPass charge energy and build the impulses. PreTick runs per tick:
 * it advances the row's timers, decides between air and ground mode and returns views of the
 * matching effect lists. The two passes talk through row fields, such as timeSinceAirModePressed,
 * landingBlend and prepareForJump, so each sees what the other last left there.
 */
#include "gameplay/glider_system.h"

#include <algorithm>
#include <cmath>

#include "gameplay/controller_task.h"
#include "gameplay/energy_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// These names are looked up in the script's globals and in its "physics" table, so they must match
// the script exactly.
constexpr const char* kGliderPhysicsTable = "physics";
constexpr const char* kGliderGetVehicleAeroConfig = "GetVehicleAeroConfig";
constexpr const char* kGliderDoJumpAero = "DoJumpAero";
constexpr const char* kGliderDoGroundAero = "DoGroundAero";
constexpr const char* kGliderGetHopConfig = "GetHopConfig";
constexpr const char* kGliderGetJumpConfig = "GetJumpConfig";

float GliderClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An effect list into out, which keeps its storage: a table of effect
// objects (from key 0 when it holds one) or a bound array of them. A
// failure leaves out empty.
template <class T>
void ReadGliderEffects(lua_State* L, int index, rde::vector<T>& out, LuaErrorSink sink) {
    out.clear();
    const int luaType = lua_type(L, index);
    // Failures are compared with this starting count, because the sink may already hold some from
    // earlier reads.
    const u32 before = sink ? sink->failures : 0;
    if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA) {
        const ArrayData<T>* source = FetchLuaUserdataPointer<ArrayData<T>>(L, index, luaType, sink);
        if (!source) {
            if (!sink || sink->failures == before) LuaRaiseArgError(L, index, lua_texts::kNullSelf, sink);
            return;
        }
        for (u32 i = 0; i < source->Length(); ++i) out.push_back((*source)[i]);
        return;
    }
    if (luaType != LUA_TTABLE) {
        LuaArgTypeError(L, index, TypeName<ArrayData<T>>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    // The pushes below would shift a relative index, so it is made absolute first: -1 with five
    // values on the stack becomes 5. Pseudo-indices such as the registry are left as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const int length = int(lua_objlen(L, index));
    lua_rawgeti(L, index, 0);
    // Lists may start at 0 or 1. Entries at keys 0 and 1 have length 1 and are read as 0..1; an
    // empty table starts at 1 with length 0, so the loop never runs.
    const int first = lua_isnil(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    for (int i = first; i <= length; ++i) {
        lua_rawgeti(L, index, i);
        T effect;
        FetchLuaObjectCopy(L, lua_gettop(L), lua_type(L, -1), effect, sink);
        lua_pop(L, 1);
        if (sink && sink->failures != before) {
            // One bad element drops the whole list, so a vehicle never flies with half of its
            // effects.
            out.clear();
            return;
        }
        out.push_back(effect);
    }
}

// The two lists of one "Do…Aero" call; both empty when the call fails.
template <u32 N, class... A>
void CallGliderAero(LuaState& lua, const LuaTableReference& physics, const char* function,
                    rde::vector<DragEffect>& drag, rde::vector<WingEffect>& wings, const A&... args) {
    // The result starts as false and turns true only when the reader runs. Otherwise both lists
    // are cleared below, so nothing from a previous frame or a partial read keeps acting.
    const bool ok = LuaPCallResult<N>(
        lua, LuaTableKey(&physics, function), 2, false,
        [&](lua_State* L, int first, bool& read, LuaErrorSink sink) {
            const u32 before = sink ? sink->failures : 0;
            ReadGliderEffects(L, first, drag, sink);
            // One report per call: the rest is not read once the caller gave up.
            if (!sink || sink->failures == before) ReadGliderEffects(L, first + 1, wings, sink);
            read = true;
        },
        args...);
    if (!ok) {
        drag.clear();
        wings.clear();
    }
}

// A tuning record copied into out; false, with out untouched, when the
// script gives none.
template <class Config, u32 N, class... A>
bool CallGliderConfig(LuaState& lua, const LuaTableReference& physics, const char* function, Config& out,
                      const A&... args) {
    // The record is read into a local value first, so a read that fails midway cannot leave out
    // half changed.
    struct Found {
        Config value;
        bool found = false;
    };
    const Found got = LuaPCallResult<N>(
        lua, LuaTableKey(&physics, function), 1, Found(),
        [](lua_State* L, int first, Found& result, LuaErrorSink sink) {
            const int luaType = lua_type(L, first);
            // Nil is a valid answer meaning no tuning, so it reports no error.
            if (luaType == LUA_TNIL) return;
            const u32 before = sink ? sink->failures : 0;
            FetchLuaRecord(L, first, luaType, result.value, nullptr, sink);
            result.found = !sink || sink->failures == before;
        },
        args...);
    if (got.found) out = got.value;
    return got.found;
}

void ClearGliderEffects(GliderComponent& c) {
    c.jumpDrag.clear();
    c.jumpWings.clear();
    c.groundDrag.clear();
    c.groundWings.clear();
}

// The impulse points along the body's y axis. The offsets x and z from the body's origin are what
// make it pitch or roll the vehicle as well as lift it.
VehicleForce GliderHopImpulse(GameVehicleId vehicle, float magnitude, float x, float z) {
    VehicleForce f;
    f.vehicle = vehicle;
    f.kind = VehicleForce::LocalImpulse;
    f.force = {0.0f, magnitude, 0.0f, 0.0f};
    f.position = {x, 0.0f, z, 0.0f};
    return f;
}

}  // namespace

GliderComponentId GliderSystem::Create(GameVehicleId vehicle, EnergyComponentId energy, s32 controllerId,
                                       const char* name) {
    const GliderComponentId id = Allocate();
    // Allocate can yield an id without a row when the table is full; then nothing is written and
    // the caller gets that id back.
    if (GliderComponent* row = Find(id)) {
        row->vehicle = vehicle;
        row->energy = energy;
        row->controllerId = controllerId;
        row->aeroConfigName = name ? name : "";
    }
    return id;
}

void GliderSystem::SetJumpZones(ArrayView<const TVec4<float>> zones) {
    jumpZones.clear();
    for (const TVec4<float>& z : zones) jumpZones.push_back(z);
}

ArrayView<VehicleForce> GliderSystem::PreUpdate(Scope& frameScope, const FrameTimeSample& time,
                                                const GameVehicleSystem& vehicles, LuaState& lua,
                                                const UserInputs& inputs, EnergySystem* energy, bool raceRunning) {
    tqPROFILE_ZONE("Glider");
    const float dt = time.dt;
    // Each row adds at most one hop request and one ollie entry per frame, so arrays of the
    // table's capacity suffice. They live in frameScope and are refilled on every call.
    const u32 worstCase = Capacity();
    m_hopRequests = frameScope.Alloc<GliderComponentId>(worstCase);
    m_ollieRows = frameScope.Alloc<GliderComponentId>(worstCase);
    m_numHopRequests = 0;
    m_numOllie = 0;

    // Rebuilding the scope drops what scripts allocated last frame, so nothing may hold on to that
    // memory across calls.
    m_local.reset();
    m_local.emplace("local");
    Scope& arena = m_local->Get();
    LuaTableReference physics;
    // Without a Lua state or a "physics" table the reference stays empty, and every row takes the
    // fallback below: no effects, no hop tuning and default jump tuning.
    if (lua.L) TryGetGlobal(physics, lua.L, LuaGlobalKey(kGliderPhysicsTable, true));

    for (auto it = begin(); it != end(); ++it) {
        GliderComponent& c = *it;
        const VehiclePhysicsResult* result = vehicles.GetPhysicsResult(c.vehicle);
        // A vehicle without a physics result has its effects and hop tuning dropped, so stale ones
        // cannot act if the result returns later.
        if (!result) {
            ClearGliderEffects(c);
            c.hasHopConfig = false;
            continue;
        }
        const float speed = result->speed;
        const s32 rowIndex = s32(it.Index());

        const UserInputs::UserInput* user = inputs.FindUser(c.controllerId);
        // A copy is scaled, so the shared input stays unchanged for other readers. A row without a
        // user runs on neutral input.
        VehicleUserInput input{};
        if (user) input = user->vehicle;
        // Missing wings weaken the stick's reach over the aerodynamics.
        input.steer.value *= c.wingPartFactor;
        input.steer_v.value *= c.wingPartFactor;
        input.aux_h.value *= c.wingPartFactor;
        input.aux_v.value *= c.wingPartFactor;
        if (c.wingPartFactor == 0.0f) {
            input.downforce.presses = 0;
            input.airMode.presses = 0;
        }
        c.isDrsActive = input.downforce.presses != 0;

        {
            tqPROFILE_ZONE("Lua");
            LuaTableReference config;
            if (!physics.Empty())
                LuaPCall1(config, lua, LuaTableKey(&physics, kGliderGetVehicleAeroConfig), c.aeroConfigName.c_str());
            if (!config.Empty()) {
                CallGliderAero<6>(lua, physics, kGliderDoJumpAero, c.jumpDrag, c.jumpWings, config, &arena, &input,
                                  speed, rowIndex, dt);
                // prepareForJump was set by the last PreTick, so the script learns of a nearby
                // jump zone from the tick before this frame.
                const bool ground = c.isDrsActive || c.prepareForJump;
                CallGliderAero<7>(lua, physics, kGliderDoGroundAero, c.groundDrag, c.groundWings, config, &arena,
                                  ground, speed, rowIndex, dt, c.landingBlend);
                c.hasHopConfig = CallGliderConfig<HopConfig, 3>(lua, physics, kGliderGetHopConfig, c.hopConfig, config,
                                                                &arena, speed);
                // Unlike hop tuning, which merely becomes unavailable, jump tuning falls back to
                // its defaults, because PreTick reads it without checking a flag.
                if (!CallGliderConfig<JumpConfig, 2>(lua, physics, kGliderGetJumpConfig, c.jumpConfig, config, &arena))
                    c.jumpConfig = JumpConfig();
                // The lists were refilled just above, so the factor is applied once to fresh
                // values and does not build up from frame to frame.
                if (c.aeroPartFactor != 1.0f) {
                    ScaleAero(c.JumpPair(), c.aeroPartFactor);
                    ScaleAero(c.GroundPair(), c.aeroPartFactor);
                }
                config.Release(lua.L);
            } else {
                ClearGliderEffects(c);
                c.hasHopConfig = false;
                c.jumpConfig = JumpConfig();
            }
        }

        const JumpConfig& jc = c.jumpConfig;
        // PreTick sets the blend to 1 on an automatic landing and it fades to 0 here: with a blend
        // time of 1 s and dt of 0.02 it goes 1, 0.98, 0.96. A blend time of zero would divide by
        // zero, so it means no blend. The script call above saw the value before this step.
        c.landingBlend = jc.landingModeBlendTime != 0.0f
                             ? GliderClamp(c.landingBlend - dt / jc.landingModeBlendTime, 0.0f, 1.0f)
                             : 0.0f;

        // A running countdown means the second ollie half is still due. Until it fires, the row
        // takes no new air-mode input. With 0.5 s and frames of 0.2 s it goes 0.3, 0.1, then below
        // zero, and fires on the third frame.
        if (c.ollieCountdown != 0.0f) {
            c.ollieCountdown -= dt;
            if (c.ollieCountdown <= 0.0f) {
                c.ollieCountdown = 0.0f;
                if (tqVerifyMsg(m_numOllie < worstCase, "numOllie <= worstCase"))
                    m_ollieRows[m_numOllie++] = it.GetId();
            }
            continue;
        }
        // Tested after the countdown, so an ollie already started still gets its second half when
        // the race stops.
        if (!raceRunning) continue;
        // This reads the stick after wing scaling: 0.8 at a wing factor of 0.5 counts as 0.4 and
        // does not trigger air mode.
        bool implicit = std::fabs(input.aux_h.value) > 0.5f;
        if (jc.disableImplicitAirModeFromJumpZones && c.airmodeFromJumpZone) implicit = false;
        if (jc.disableImplicitAirModeWhenLanding && c.landingBlend != 0.0f) implicit = false;
        // PreTick advances this timer and caps it at exactly kPressWindow, so >= is reached. It
        // acts as a cooldown of 0.25 s between changes, and also holds back a newly created row,
        // whose timer starts at 0.
        const bool ready = c.timeSinceAirModePressed >= GliderComponent::kPressWindow;
        bool hop = false;
        if (ready && user && user->vehicle.airMode.presses != 0) {
            // A press toggles: from ground mode it requests air mode and a hop, from air mode it
            // only switches back. Resetting the timer makes PreTick apply the choice during the
            // press window.
            c.manualAirModeState = !c.isAirmode;
            hop = c.manualAirModeState;
            c.timeSinceAirModePressed = 0.0f;
        } else if (implicit && ready && (c.airTime > jc.implicitMinAirTime || c.touchTime > jc.implicitMinTouchTime)) {
            // Holding the stick in the air enters air mode without a press. A hop comes with it
            // only if the body has touched something while no wheel is on the ground.
            hop = c.touchTime > 0.0f && c.wheelsOnGround == 0;
            c.timeSinceAirModePressed = 0.0f;
            c.manualAirModeState = true;
        }
        if (hop && tqVerifyMsg(m_numHopRequests < worstCase, "numHopRequests <= worstCase"))
            m_hopRequests[m_numHopRequests++] = it.GetId();
    }
    if (!physics.Empty()) physics.Release(lua.L);
    ArrayView<VehicleForce> impulses;
    // Runs after all rows, since it needs the complete request lists and charges the energy in one
    // batch.
    HopPass(frameScope, dt, vehicles, inputs, energy, impulses);
    return impulses;
}

void GliderSystem::HopPass(Scope& frameScope, float dt, const GameVehicleSystem& vehicles, const UserInputs& inputs,
                           EnergySystem* energy, ArrayView<VehicleForce>& impulses) {
    struct Hop {
        GliderComponentId row;
        bool reverse = false;
        s32 request = -1;  // index of its energy request
    };
    const u32 numRequests = m_numHopRequests;
    Hop* hops = frameScope.Alloc<Hop>(numRequests);
    EnergyRequest* requests = frameScope.Alloc<EnergyRequest>(numRequests);
    float* applied = frameScope.Alloc<float>(numRequests);
    u32 numHops = 0, numEnergy = 0;
    for (u32 i = 0; i < numRequests; ++i) {
        GliderComponent* c = Find(m_hopRequests[i]);
        const VehiclePhysicsResult* result = c ? vehicles.GetPhysicsResult(c->vehicle) : nullptr;
        // Without tuning there is nothing to hop with.
        if (!result || !c->hasHopConfig) continue;
        const HopConfig& hc = c->hopConfig;
        bool reverse = false;
        // With a wheel down it is a normal hop, and the countdown for the second half starts; a
        // gap of 0 leaves it at 0, so no second half follows. With no wheel down but a recent body
        // contact, the hop is reversed. In free air there is neither hop nor charge.
        if (result->wheelsOnGround > 0) {
            c->ollieCountdown = hc.ollieTimeGap;
        } else if (std::max(hc.timeSinceCollisionThreshold, dt) > result->timeSinceContact) {
            reverse = true;
        } else {
            continue;
        }
        c->airmodeFromJumpZone = false;
        Hop& hop = hops[numHops++];
        hop = Hop{m_hopRequests[i], reverse, -1};
        // Spending is a negative addition, and cost is in hundredths: a cost of 10 gives -0.1.
        const float price = -0.01f * hc.cost;
        // Free hops and rows without an energy component make no request. Their index stays at -1
        // and they later run at full scale.
        if (c->energy.IsValid() && price != 0.0f && energy) {
            hop.request = s32(numEnergy);
            requests[numEnergy++] = EnergyRequest{c->energy, price};
        }
    }
    if (energy && numEnergy)
        energy->ApplyRequests(ArrayView<const EnergyRequest>(requests, numEnergy),
                              ArrayView<float>(applied, numEnergy));

    // Each hop and each due ollie half yields at most one impulse, so this size is enough even if
    // none is skipped.
    VehicleForce* out = frameScope.Alloc<VehicleForce>(numHops + m_numOllie);
    u32 n = 0;
    for (u32 i = 0; i < numHops; ++i) {
        const Hop& hop = hops[i];
        const GliderComponent& c = *Find(hop.row);
        const HopConfig& hc = c.hopConfig;
        float scale = 1.0f;
        if (hop.request >= 0) {
            // Both values are negative, so the ratio is the share that was paid: -0.05 applied of
            // -0.1 asked gives 0.5, and half the impulse. The division is safe from zero because a
            // zero price makes no request.
            scale = applied[hop.request] / requests[hop.request].energyAdd;
            tqAssertMsg(scale >= 0.0f && scale <= 1.00001f, "spendScale >= 0 && spendScale <= 1.00001f");
        }
        if (!(scale > 0.0f)) continue;
        if (!vehicles.GetPhysicsResult(c.vehicle)) continue;
        float magnitude, leverX, leverY, offset = 0.0f;
        // A reversed hop pushes along the body's negative y, away from a roof that touches the
        // ground. The levers are negated too, so the stick turns the vehicle the same way as in a
        // normal hop.
        if (hop.reverse) {
            magnitude = -hc.reverseStrength;
            leverX = -hc.reverseThumbX;
            leverY = -hc.reverseThumbY;
        } else if (hc.ollieTimeGap != 0.0f) {
            // The first ollie half acts ahead of the origin along z, the second behind it. With a
            // strength of 10000, a balance of 0.5 and an offset of 2, that is 5000 at +2 now and
            // 5000 at -2 after the gap.
            magnitude = hc.strength * hc.ollieBalance;
            leverX = hc.thumbX;
            leverY = hc.thumbY;
            offset = hc.ollieOffsetMeters;
        } else {
            magnitude = hc.strength;
            leverX = hc.thumbX;
            leverY = hc.thumbY;
        }
        const UserInputs::UserInput* user = inputs.FindUser(c.controllerId);
        const float axisX = user ? user->vehicle.GetAxis(2) : 0.0f;
        const float axisZ = user ? user->vehicle.GetAxis(3) : 0.0f;
        out[n++] = GliderHopImpulse(c.vehicle, magnitude * scale, axisX * leverX, offset - axisZ * leverY);
    }
    // Due halves use this frame's tuning and stick position, not those of the first half. A row
    // that has lost its tuning or physics result since then is skipped.
    for (u32 i = 0; i < m_numOllie; ++i) {
        const GliderComponent* c = Find(m_ollieRows[i]);
        if (!c || !c->hasHopConfig || !vehicles.GetPhysicsResult(c->vehicle)) continue;
        const HopConfig& hc = c->hopConfig;
        const UserInputs::UserInput* user = inputs.FindUser(c->controllerId);
        const float axisX = user ? user->vehicle.GetAxis(2) : 0.0f;
        const float axisZ = user ? user->vehicle.GetAxis(3) : 0.0f;
        out[n++] = GliderHopImpulse(c->vehicle, (1.0f - hc.ollieBalance) * hc.strength, axisX * hc.ollieThumbX,
                                    -hc.ollieOffsetMeters - axisZ * hc.ollieThumbY);
    }
    tqAssertMsg(n <= numHops + m_numOllie, "numImpulses <= numHops + numOllie");
    impulses = ArrayView<VehicleForce>(out, n);
}

void GliderSystem::ScaleAero(const AeroEffectPair& pair, float factor) {
    // Drag grows by the share of aero that is missing: a factor of 1/3 gives a boost of about 1.67
    // while lift falls to a third. The clamp keeps the boost between 1 and 2.
    const float boost = 1.0f + GliderClamp(1.0f - factor, 0.0f, 1.0f);
    for (DragEffect& d : pair.drag) {
        d.Cd.x *= boost;
        d.Cd.y *= boost;
        d.Cd.z *= boost;
        d.Cd.w *= boost;
    }
    for (WingEffect& w : pair.wings) {
        w.Cl *= factor;
        w.Cd *= boost;
    }
}

ArrayView<GliderAeroResult> GliderSystem::PreTick(Scope& scope, const FrameTimeSample& time,
                                                  const GameVehicleSystem& vehicles) {
    tqPROFILE_ZONE("Glider");
    const u32 worstCase = Capacity();
    GliderAeroResult* results = scope.Alloc<GliderAeroResult>(worstCase);
    const float dt = time.dt;
    u32 n = 0;
    for (GliderComponent& c : *this) {
        // Taken before the timer advances, so the tick that completes the window still counts as
        // recent.
        const bool recent = c.timeSinceAirModePressed < GliderComponent::kPressWindow;
        c.timeSinceAirModePressed = std::min(c.timeSinceAirModePressed + dt, GliderComponent::kPressWindow);
        bool nearZone = false;
        if (recent) {
            c.landingTime = 0.0f;
            // During the press window the player's choice alone decides. Wheel contact and landing
            // checks are skipped, so a hop is not cancelled by wheels that have yet to leave the
            // ground.
            if (c.manualAirModeState) {
                c.airModeLatched = true;
                c.airTime = std::min(c.airTime + dt, GliderComponent::kMaxAirTime);
            } else {
                c.airTime = 0.0f;
                c.touchTime = 0.0f;
                c.airModeLatched = false;
            }
        } else {
            // When the window ends, the manual flag gives way to the latch set above, and from
            // here on contact and landing can end air mode.
            c.manualAirModeState = false;
            const VehiclePhysicsResult* result = vehicles.GetPhysicsResult(c.vehicle);
            if (!result) continue;
            const JumpConfig& jc = c.jumpConfig;
            if (jc.autoLandingMode && c.airTime > jc.airTimeGrace) {
                const u32 wheels = std::min(result->wheelProbes.Size(), 4u);
                u32 k = 0;
                for (u32 j = 0; j < wheels; ++j) {
                    const float d = result->wheelProbes[j];
                    if (d > 0.0f && d < jc.landingDistance && d - c.prevWheelDistance[j] < -jc.landingVelocity / 3.6f)
                        ++k;
                    c.prevWheelDistance[j] = d;
                }
                // The wheel share is rounded to a count: 0.75 x 4 = 3 wheels. Landing time grows
                // when enough wheels qualify, shrinks when none do, and holds in between, so one
                // flickering probe does not undo progress.
                if (s64(k) >= std::lround(jc.landingWheels * 4.0f))
                    c.landingTime += dt;
                else if (k == 0)
                    c.landingTime = std::max(c.landingTime - dt, 0.0f);
                if (c.landingTime > jc.landingTimer) {
                    // Starts the blend that PreUpdate fades out and passes to the ground
                    // aerodynamics call.
                    c.landingBlend = 1.0f;
                    c.landingTime = c.airTime = c.touchTime = 0.0f;
                    c.airModeLatched = false;
                }
            }
            c.wheelsOnGround = u32(std::max(result->wheelsOnGround, 0));
            // Ends latched air mode for a vehicle that has used up its air time while in contact
            // for more than 0.83 s, such as one resting on its side.
            if (c.airModeLatched && c.airTime >= GliderComponent::kMaxAirTime && c.touchTime > 0.83f) {
                c.landingTime = c.airTime = c.touchTime = 0.0f;
                c.airModeLatched = false;
            }
            const TVec4<float>& at = result->transform[3];
            for (const TVec4<float>& z : jumpZones) {
                const float dx = z.x - at.x, dy = z.y - at.y, dz = z.z - at.z;
                // Squared distances avoid a square root: within 50 units means below 2500.
                if (dx * dx + dy * dy + dz * dz < kJumpZoneRadius * kJumpZoneRadius) {
                    nearZone = true;
                    break;
                }
            }
            // A held vehicle is treated as if it were near a jump zone.
            nearZone = nearZone || c.heldInAir;
            // Three wheels down end air mode even inside a jump zone. prepareForJump below still
            // follows the zone, so the ground effects can prepare for the jump.
            if (c.wheelsOnGround >= 3) {
                c.landingTime = c.airTime = c.touchTime = 0.0f;
                c.airModeLatched = false;
                c.airmodeFromJumpZone = false;
            } else {
                // Outside a landing, a zone latches air mode by itself. Setting
                // airmodeFromJumpZone also marks a latch that the player began, which can then
                // block the implicit switch in PreUpdate.
                if (nearZone && !(c.airModeLatched && c.airmodeFromJumpZone)) {
                    c.airModeLatched = true;
                    c.airmodeFromJumpZone = true;
                }
                // Air time needs all wheels off the ground, whereas touch time counts contact in
                // this tick, also with one or two wheels down if the row is already in air mode.
                if (c.wheelsOnGround == 0) c.airTime = std::min(c.airTime + dt, GliderComponent::kMaxAirTime);
                if ((c.isAirmode || c.wheelsOnGround == 0) && result->timeSinceContact == 0.0f) c.touchTime += dt;
            }
        }
        c.isAirmode = c.manualAirModeState || c.airModeLatched;
        c.prepareForJump = nearZone;
        if (!tqVerifyMsg(n < worstCase, "numResults <= worstCase")) break;
        // The result holds views, not copies, so the row's lists must not be refilled while it is
        // in use.
        results[n++] = GliderAeroResult{c.vehicle, c.isAirmode ? c.JumpPair() : c.GroundPair()};
    }
    return ArrayView<GliderAeroResult>(results, n);
}

void GliderSystem::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("GliderSystem");
    for (const GliderComponent& c : *this) {
        VehicleData* out = VehicleRecord(records, c.vehicle);
        // A row whose vehicle has no record is skipped, and records without a glider row keep what
        // they held.
        if (!out) continue;
        out->isAirmode = c.isAirmode;
        out->airmodeFromJumpZone = c.airmodeFromJumpZone;
        out->isDrsActive = c.isDrsActive;
        out->drsHidden = c.wingPartFactor == 0.0f;
    }
}

bool TableRowCheck<GliderSystem>::Check(BitStreamBase&, GliderSystem& system) {
    // A single row without a valid vehicle fails the whole table, as the passes above look
    // everything up by that id. An empty table passes.
    for (const GliderComponent& c : system)
        if (!c.vehicle.IsValid()) return false;
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::JumpConfig);
tqREGISTER_TYPE(tavik::HopConfig);
tqREGISTER_TYPE(tavik::DragEffect);
tqREGISTER_TYPE(tavik::WingEffect);
tqREGISTER_TYPE(tavik::GliderComponent);
tqREGISTER_TYPE(tavik::GliderSystem);

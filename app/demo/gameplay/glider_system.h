#pragma once
// Air mode and hops. Once per frame the "physics" script hands each vehicle
// its air and ground aerodynamic effects and its jump and hop tuning; the
// system copies them into the row and decides per tick which set acts. A
// hop is an energy-paid impulse, optionally split into two ollie halves.
#include <optional>

#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class EnergySystem;
class GameVehicleSystem;
class LuaState;
struct UserInputs;
struct VehicleData;

struct JumpConfig {
    bool autoLandingMode = false;
    bool disableImplicitAirModeFromJumpZones = false;
    bool disableImplicitAirModeWhenLanding = false;
    float implicitMinAirTime = 0.0f;
    float implicitMinTouchTime = 0.0f;
    float landingModeBlendTime = 1.0f;  // 0: no blend
    float landingTimer = 0.0f;
    float airTimeGrace = 1.0f;
    float landingDistance = 2.0f;
    float landingVelocity = 0.0f;  // km/h
    float landingWheels = 0.75f;   // share of the four wheels
};

struct HopConfig {
    float timeSinceCollisionThreshold = 0.1f;
    float strength = 10000.0f;
    float reverseStrength = 10000.0f;
    float cost = 10.0f;  // hundredths of an energy unit
    float ollieTimeGap = 0.5f;
    float ollieOffsetMeters = 2.0f;
    float ollieBalance = 0.5f;
    float thumbX = 0.5f;
    float thumbY = 1.0f;
    float ollieThumbX = 0.5f;
    float ollieThumbY = 1.0f;
    float reverseThumbX = 0.5f;
    float reverseThumbY = 1.0f;
};

struct DragEffect {
    DragEffect() = default;
    DragEffect(const TVec4<float>& cd, const TVec4<float>& position, const TVec4<float>& extents)
        : Cd(cd), pos(position), size(extents) {}
    TVec4<float> Cd;
    TVec4<float> pos;
    TVec4<float> size;
};

struct WingEffect {
    WingEffect() = default;
    WingEffect(float cl, float cd, float angle, const TVec4<float>& position, float span, float chord,
               const TVec4<float>& surfaceNormal, const TVec4<float>& leading, float reverse, float speedCutoff)
        : Cl(cl), Cd(cd), input(angle), pos(position), width(span), height(chord), normal(surfaceNormal),
          forward(leading), reverseEfficiency(reverse), maxSpeedCutoff(speedCutoff) {}
    float Cl = 0.0f;
    float Cd = 0.0f;
    float input = 0.0f;
    TVec4<float> pos;
    float width = 0.0f;
    float height = 0.0f;
    TVec4<float> normal;
    TVec4<float> forward;
    float reverseEfficiency = 0.0f;
    float maxSpeedCutoff = 0.0f;
};

// One set of effects: the air set or the ground set of a row.
struct AeroEffectPair {
    ArrayView<DragEffect> drag;
    ArrayView<WingEffect> wings;
};

// A vehicle's acting set for one tick; views into its row, valid until the
// next pre-update.
struct GliderAeroResult {
    GameVehicleId vehicle;
    AeroEffectPair effects;
};

struct GliderComponent {
    static constexpr float kMaxAirTime = 4.0f;
    static constexpr float kPressWindow = 0.25f;
    // This frame's effects and tuning, copied out of the script: its objects
    // may be collected before the ticks read them, and scaling a copy leaves
    // the script's cached objects alone. The storage is kept between frames.
    rde::vector<DragEffect> jumpDrag;
    rde::vector<WingEffect> jumpWings;
    rde::vector<DragEffect> groundDrag;
    rde::vector<WingEffect> groundWings;
    HopConfig hopConfig;
    bool hasHopConfig = false;  // no hop without tuning
    JumpConfig jumpConfig;      // the defaults without an aero configuration

    GameVehicleId vehicle;
    EnergyComponentId energy;
    s32 controllerId = 0;
    rde::string aeroConfigName;  // the car configuration's aero
    bool airmodeFromJumpZone = false;
    bool airModeLatched = false;
    bool isAirmode = false;
    bool isDrsActive = false;
    u32 wheelsOnGround = 0;
    float airTime = 0.0f;  // at most kMaxAirTime
    float touchTime = 0.0f;
    float landingTime = 0.0f;
    float timeSinceAirModePressed = 0.0f;  // at most kPressWindow
    bool manualAirModeState = false;
    bool prepareForJump = false;
    float ollieCountdown = 0.0f;  // 0: no second ollie half pending
    bool heldInAir = false;
    float wingPartFactor = 1.0f;  // half for each fitted Wings and AeroInner part
    float aeroPartFactor = 1.0f;  // a third for each fitted aero part
    float prevWheelDistance[4] = {};
    float landingBlend = 0.0f;

    AeroEffectPair JumpPair() {
        return {ArrayView<DragEffect>(jumpDrag.data(), u32(jumpDrag.size())),
                ArrayView<WingEffect>(jumpWings.data(), u32(jumpWings.size()))};
    }
    AeroEffectPair GroundPair() {
        return {ArrayView<DragEffect>(groundDrag.data(), u32(groundDrag.size())),
                ArrayView<WingEffect>(groundWings.data(), u32(groundWings.size()))};
    }
};
// Rows a stream enables are zero-built with their strings and vectors made empty.
template <>
inline constexpr TableRowMend kTableZeroRowMend<GliderComponent> =
    &MendZeroRow<GliderComponent, &GliderComponent::aeroConfigName, &GliderComponent::jumpDrag,
                 &GliderComponent::jumpWings, &GliderComponent::groundDrag, &GliderComponent::groundWings>;

class GliderSystem : public Table<GliderComponent, GliderComponentId, GliderSystem> {
public:
    static constexpr float kJumpZoneRadius = 50.0f;

    GliderSystem(Scope& scope, u32 capacity) : Table(scope, capacity) { m_local.emplace("local"); }

    // A vehicle's row; 0 when full.
    GliderComponentId Create(GameVehicleId vehicle, EnergyComponentId energy, s32 controllerId, const char* name);
    // The track's jump zones, copied.
    void SetJumpZones(ArrayView<const TVec4<float>> zones);

    // Per frame: each row's effects and tuning from the "physics" script,
    // the air-mode input, then the hops. Returns this frame's hop impulses
    // (body frame), allocated in frameScope. energy may be null.
    ArrayView<VehicleForce> PreUpdate(Scope& frameScope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                                      LuaState& lua, const UserInputs& inputs, EnergySystem* energy, bool raceRunning);
    // Per tick: air mode and the acting effects of every row, in scope.
    ArrayView<GliderAeroResult> PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles);
    // Drag coefficients grow and lift shrinks as aero parts go missing.
    static void ScaleAero(const AeroEffectPair& pair, float factor);
    // records[vehicle - 1]: isAirmode, airmodeFromJumpZone, isDrsActive.
    void ExportVisualData(ArrayView<VehicleData> records) const;

    rde::vector<TVec4<float>> jumpZones;

private:
    void HopPass(Scope& frameScope, float dt, const GameVehicleSystem& vehicles, const UserInputs& inputs,
                 EnergySystem* energy, ArrayView<VehicleForce>& impulses);

    // The scripts' per-frame allocations, rewound every pre-update.
    std::optional<LocalScope<1024>> m_local;
    // This frame's hop requests and due ollie halves, filled by the row pass.
    u32 m_numHopRequests = 0;
    u32 m_numOllie = 0;
    GliderComponentId* m_hopRequests = nullptr;
    GliderComponentId* m_ollieRows = nullptr;
};

template <>
struct TableRowCheck<GliderSystem> {
    // A row must name its vehicle.
    static bool Check(BitStreamBase&, GliderSystem& system);
};

}  // namespace tavik

tqTYPE_NAME((tavik::ArrayData<tavik::DragEffect>), "struct tavik::ArrayData<struct tavik::DragEffect,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::WingEffect>), "struct tavik::ArrayData<struct tavik::WingEffect,0> ");
// Scripts list the landing members first, then the implicit air mode's.
tqREFLECT(tavik::JumpConfig, "struct tavik::JumpConfig", tqFIELD(autoLandingMode), tqFIELD(landingTimer),
          tqFIELD(airTimeGrace), tqFIELD(landingDistance), tqFIELD(landingVelocity), tqFIELD(landingWheels),
          tqFIELD(disableImplicitAirModeFromJumpZones), tqFIELD(disableImplicitAirModeWhenLanding),
          tqFIELD(implicitMinAirTime), tqFIELD(implicitMinTouchTime), tqFIELD(landingModeBlendTime),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::HopConfig, "struct tavik::HopConfig", tqFIELD(timeSinceCollisionThreshold), tqFIELD(strength),
          tqFIELD(reverseStrength), tqFIELD(cost), tqFIELD(ollieTimeGap), tqFIELD(ollieOffsetMeters),
          tqFIELD(ollieBalance), tqFIELD(thumbX), tqFIELD(thumbY), tqFIELD(ollieThumbX), tqFIELD(ollieThumbY),
          tqFIELD(reverseThumbX), tqFIELD(reverseThumbY), ::tavik::bind::LuaExposedWithTable());
// The argument-list texts are the scripts' own spelling of the vector type.
tqREFLECT(tavik::DragEffect, "struct tavik::DragEffect", tqFIELD(Cd), tqFIELD(pos), tqFIELD(size),
          (::tavik::bind::ConstructorItem<Self, const ::tavik::TVec4<float>&, const ::tavik::TVec4<float>&,
                                          const ::tavik::TVec4<float>&>{"const Vec4&, const Vec4&, const Vec4&"}),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::WingEffect, "struct tavik::WingEffect", tqFIELD(Cl), tqFIELD(Cd), tqFIELD(input), tqFIELD(pos),
          tqFIELD(width), tqFIELD(height), tqFIELD(normal), tqFIELD(forward), tqFIELD(reverseEfficiency),
          tqFIELD(maxSpeedCutoff),
          (::tavik::bind::ConstructorItem<Self, float, float, float, const ::tavik::TVec4<float>&, float, float,
                                          const ::tavik::TVec4<float>&, const ::tavik::TVec4<float>&, float, float>{
              "float, float, float, const Vec4&, float, float, const Vec4&, const Vec4&, float, float"}),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::GliderComponent, "struct tavik::GliderComponent", tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(energy, ::tavik::bind::DataFormatRaw(16)), tqFIELD(controllerId, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(airmodeFromJumpZone, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(isAirmode, ::tavik::bind::DataFormatRaw(1)), tqFIELD(isDrsActive, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(airTime, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(touchTime, ::tavik::bind::DataFormatFraction(0.0f, 1.0f, 9)),
          tqFIELD(timeSinceAirModePressed, ::tavik::bind::DataFormatFraction(0.0f, 0.25f, 9)),
          tqFIELD(manualAirModeState, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(prepareForJump, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(ollieCountdown, ::tavik::bind::DataFormatFraction(0.0f, 0.5f, 9)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::GliderComponent>>());
tqREFLECT(tavik::GliderSystem, "class tavik::GliderSystem", ::tavik::bind::NotConstructible());

/*
 * Draws the developer window of one vehicle, with its read-outs, debug switches and editable
 * config, and the matching debug shapes in the world. Each draw first copies the physics vehicle's
 * values into a readout under the vehicle lock; the panels and the shapes then work from that copy
 * and from the vehicle's last physics result. The panels need the ImGui lock, while the shapes
 * need a debug context, a physics vehicle and a body, so either half can run without the other.
 * The contact history and the smoothed impulses live in the window and carry over from one draw to
 * the next.
 */
#include "vehicle/game_vehicle_window.h"

#include <imgui.h>

#include <cmath>

#include "vehicle/vehicle_config_lua.h"
#include "tavik/core/thread/futex.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/rendering/debug_draw.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_physics_config.h"

namespace tavik {

namespace {

constexpr int kVehicleWindowUnsaved = 1 << 20;
constexpr int kVehicleWindowFont = 6;
constexpr float kVehicleWindowRadToDeg = 57.29577951308232f;
constexpr u32 kVehicleWindowWheels = 4;
const ImVec4 kVehicleWindowYellow(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kVehicleWindowGrey(0.5f, 0.5f, 0.5f, 1.0f);

// What the window reads of the physics vehicle, taken under the vehicle
// lock: the model job writes these while it steps.
struct VehicleWindowReadout {
    bool valid = false;
    float speed = 0, rpm = 0, engineValue = 0, engineLoad = 0, limiterThrottle = 0, absActiveWheels = 0;
    s32 gear = 0;
    bool tractionControlOn = false;
    float steer = 0, steerFiltered = 0, steerRaw = 0;
    TVec4<float> linearImpulse, angularImpulse;
    u32 contactMask = 0;
    WheelContact contacts[kVehicleWindowWheels];
    TVec4<float> wheelSize[kVehicleWindowWheels];
    Mat4 wheelMatrix[kVehicleWindowWheels];
    TVec3<float> bodySize;
    u32 numGears = 0;
    float rpmLimiter = 0;
    bool drone = false;
    float tyreWidth[2] = {}, tyreRadius[2] = {};
    TVec4<float> wheelTop[kVehicleWindowWheels];
    PhysicsDynamicActor* actor = nullptr;
};

// Copies everything in one go, so the values belong together and the lock is not held while the
// interface is drawn. A vehicle without a system has no lock to take and is copied directly.
void VehicleWindowRead(const VdVehicle& pv, VehicleWindowReadout& out) {
    auto copy = [&] {
        out.valid = true;
        out.speed = pv.speed;
        out.rpm = pv.rpm;
        out.engineValue = pv.engineValue;
        out.engineLoad = pv.engineLoad;
        out.limiterThrottle = pv.limiterThrottle;
        out.absActiveWheels = pv.absActiveWheels;
        out.gear = pv.gear;
        out.tractionControlOn = pv.tractionControlOn;
        out.steer = pv.GetSteeringAngles(nullptr, &out.steerFiltered, &out.steerRaw);
        // The fourth component is 0 because impulses are directions: a transform then rotates them
        // without adding its translation.
        out.linearImpulse = {pv.lastLinearImpulse[0], pv.lastLinearImpulse[1], pv.lastLinearImpulse[2], 0.0f};
        out.angularImpulse = {pv.lastAngularImpulse[0], pv.lastAngularImpulse[1], pv.lastAngularImpulse[2], 0.0f};
        out.contactMask = pv.contactMask;
        for (u32 i = 0; i < kVehicleWindowWheels; ++i) {
            out.contacts[i] = pv.wheelContacts[i];
            out.wheelSize[i] = pv.GetWheelSize(i);
            pv.GetWheelGraphicsMatrix(i, out.wheelMatrix[i]);
            out.wheelTop[i] = pv.config.wheelTopPositions[i];
        }
        out.bodySize = {pv.bodySize[0], pv.bodySize[1], pv.bodySize[2]};
        out.numGears = pv.config.numGears;
        out.rpmLimiter = pv.config.engineRPMLimiter;
        out.drone = pv.config.drone;
        // Axle 0 carries wheels 0 and 1, axle 1 wheels 2 and 3; the wheel drawing finds its axle
        // as the wheel index / 2.
        for (u32 a = 0; a < 2; ++a) {
            out.tyreWidth[a] = pv.config.axles[a].tyreWidth;
            out.tyreRadius[a] = pv.config.axles[a].tyreRadius;
        }
        out.actor = pv.actor;
    };
    if (VehicleSystemData* system = pv.System()) {
        FutexLock lock(system->vehicleLock);
        copy();
    } else {
        copy();
    }
}

// Read-outs are sliders on copies: they show the value against its range.
void VehicleWindowShow(const char* label, float value, float min, float max) {
    ImGui::SliderFloat(label, &value, min, max, "%.3f");
}

// Fills one cell and steps to the next, so the number of calls between two Columns calls decides
// how the rows line up.
void VehicleWindowShowRow(const char* label, float value, float min, float max) {
    VehicleWindowShow(label, value, min, max);
    ImGui::NextColumn();
}

// A colour button used as a lamp: yellow for on, grey for off. Its click is ignored.
void VehicleWindowIndicator(const char* label, bool on) {
    ImGui::ColorButton(label, on ? kVehicleWindowYellow : kVehicleWindowGrey);
}

TVec3<float> VehicleWindowXyz(const TVec4<float>& v) { return {v.x, v.y, v.z}; }

// The upper rows show the locked copy; the drivetrain rows come from the physics result, whose
// state pointers may be null and then leave their rows out.
void VehicleWindowPhysics(const VehicleWindowReadout& r, const GameVehicle& v) {
    if (!ImGui::CollapsingHeader("Vehicle Physics", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Columns(3);
    VehicleWindowShowRow("KMH", r.speed, 0.0f, 1000.0f);
    VehicleWindowShowRow("RPM", r.rpm, 0.0f, r.rpmLimiter);
    VehicleWindowShowRow("Load", r.engineLoad, 0.0f, 1.0f);
    // Angles are kept in radians and shown in degrees: 0.1 shows as about 5.73.
    VehicleWindowShowRow("Steering", r.steer * kVehicleWindowRadToDeg, -45.0f, 45.0f);
    VehicleWindowShowRow("Assist AI", r.steerFiltered * kVehicleWindowRadToDeg, -45.0f, 45.0f);
    VehicleWindowShowRow("Raw", r.steerRaw * kVehicleWindowRadToDeg, -45.0f, 45.0f);
    ImGui::Columns(2);
    int gear = r.gear;
    // The scale starts at -1 and ends one below the gear count, so 7 gears give -1 to 6.
    ImGui::SliderInt("Gear", &gear, -1, static_cast<int>(r.numGears) - 1, "%.d");
    ImGui::NextColumn();
    VehicleWindowShowRow("Braking Kers", r.engineValue, 0.0f, 1.0f);
    VehicleWindowIndicator("TC", r.tractionControlOn);
    ImGui::SameLine();
    ImGui::TextUnformatted("Traction Control");
    ImGui::NextColumn();
    VehicleWindowShowRow("Fuel flow", r.limiterThrottle, 0.0f, 1.0f);
    const float a = r.absActiveWheels;
    // The lamp's colour slides from grey to yellow with a. At 0.5 it is (0.75, 0.75, 0.25, 1); at
    // 2 the sum would leave the range, with red at 1.5 and blue at -0.5, which the clamp brings
    // back to 1 and 0.
    auto sat = [](float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; };
    const ImVec4 abs(sat(kVehicleWindowGrey.x * (1 - a) + kVehicleWindowYellow.x * a),
                     sat(kVehicleWindowGrey.y * (1 - a) + kVehicleWindowYellow.y * a),
                     sat(kVehicleWindowGrey.z * (1 - a) + kVehicleWindowYellow.z * a),
                     sat(kVehicleWindowGrey.w * (1 - a) + kVehicleWindowYellow.w * a));
    ImGui::ColorButton("ABS", abs);
    ImGui::NextColumn();
    VehicleWindowShowRow("ABS", a, 0.0f, 1.0f);

    const CarState* s = v.m_physicsResult.stateBackup;
    const CarStateInternal* in = v.m_physicsResult.stateInternal;
    if (s) {
        VehicleWindowShowRow("Engine", s->wEngine, 0.0f, 5000.0f);
        VehicleWindowShowRow("accel", s->accel, 0.0f, 1.0f);
        VehicleWindowShowRow("clutch", s->clutch, 0.0f, 1.0f);
        // Three columns put each torque under the speed of its differential. The torque row is
        // there as a whole or not at all, so the cells stay aligned.
        ImGui::Columns(3);
        VehicleWindowShowRow("DiffM", s->wDiff, -2000.0f, 2000.0f);
        VehicleWindowShowRow("DiffF", s->wDiffF, -4000.0f, 4000.0f);
        VehicleWindowShowRow("DiffR", s->wDiffR, -1500.0f, 1500.0f);
        if (in) {
            VehicleWindowShowRow("forceM", in->centerViscousTorque, -2000.0f, 2000.0f);
            VehicleWindowShowRow("forceF", in->frontViscousTorque, -4000.0f, 4000.0f);
            VehicleWindowShowRow("forceR", in->rearViscousTorque, -1500.0f, 1500.0f);
        }
        ImGui::Columns(2);
        VehicleWindowShowRow("Turbo pressure", s->turboPressure, 0.0f, 1500.0f);
        if (in) {
            VehicleWindowShowRow("Turbo blowoff", in->turboDeficit, 0.0f, 1500.0f);
            VehicleWindowShowRow("Engine Torque", in->engineTorque, 0.0f, 1500.0f);
        }
    }
    // Back to one column, or the sections that follow would be laid out in this one's columns.
    ImGui::Columns(1);
}

// One wheel's block. The contact values are always shown, the state rows only if the state has
// this wheel, and the rows from the internal state only if that is there too.
void VehicleWindowWheel(u32 i, const WheelContact& c, const CarState* s, const CarStateInternal* in, float width) {
    ImGui::BeginGroup();
    // All four blocks use the same labels, and ImGui tells widgets apart by label and id stack;
    // without the index a drag on one wheel would be taken for the others too.
    ImGui::PushID(static_cast<int>(i));
    ImGui::Text("Wheel Index %d", static_cast<int>(i));
    VehicleWindowShow("Skid Front", c.skidLong, 0.0f, 1.0f);
    VehicleWindowShow("Skid Side", c.skidLat, 0.0f, 1.0f);
    VehicleWindowShow("Squash", c.squash, 0.0f, 1.0f);
    VehicleWindowShow("Friction", c.grip, 0.0f, 1.0f);
    // The state tells how many wheels it holds, and that has to be checked before its array is
    // indexed.
    const bool hasState = s && static_cast<s32>(i) < s->num_wheels;
    if (hasState) {
        const WheelState& w = s->wheels[i];
        const CarSimTelemetry::Wheel* iw = in ? &in->wheels[i] : nullptr;
        if (iw) VehicleWindowShow("ESP", std::fabs(iw->espActivity), 0.0f, 100.0f);
        // Two read-outs share a line at half the width each. The push and pop stay inside, so the
        // width for the rows after it is unchanged.
        auto pair = [&](const char* a, float va, float mina, float maxa, const char* b, float vb, float minb,
                        float maxb) {
            ImGui::PushItemWidth(width * 0.5f);
            VehicleWindowShow(a, va, mina, maxa);
            ImGui::SameLine();
            VehicleWindowShow(b, vb, minb, maxb);
            ImGui::PopItemWidth();
        };
        const float radius = w.loadedRadius;
        // Angular speed times radius is metres per second, and 3.6 turns that into km/h: 50 rad/s
        // on a 0.33 m wheel is 16.5 m/s, or 59.4 km/h.
        pair("Speed", w.w, -6000.0f, 6000.0f, "KMH", w.w * 3.6f * radius, -600.0f, 600.0f);
        if (iw) {
            // The pair above already has a "KMH" slider in this block, so this one needs an id
            // scope of its own.
            ImGui::PushID("Ideal");
            pair("Ideal", iw->groundAngularVelocity, -6000.0f, 6000.0f, "KMH",
                 iw->groundAngularVelocity * 3.6f * radius, -600.0f, 600.0f);
            ImGui::PopID();
            pair("Accel", iw->measuredAngularAcceleration, -6000.0f, 6000.0f, "Total",
                 iw->drivetrainAngularAcceleration, -6000.0f, 6000.0f);
        }
        VehicleWindowShow("Radius", radius, 0.0f, 1.0f);
        VehicleWindowShow("Slip Ratio", w.normalizedLongSlip, 0.0f, 1.0f);
        VehicleWindowShow("Slip Angle", w.normalizedLatSlip, 0.0f, 1.0f);
        VehicleWindowShow("Spring length", w.cur_spring_len, 0.0f, 0.5f);
        VehicleWindowShow("damper speed", w.damper_speed, -80.0f, 80.0f);
        VehicleWindowShow("brake torque", w.brake_tor, 0.0f, 3000.0f);
        VehicleWindowShow("roll angle", w.roll_angle, 0.0f, 6.2831855f);
        VehicleWindowShow("roll tyre angle", w.roll_tyre_angle, 0.0f, 6.2831855f);
        VehicleWindowShow("trans Torque", w.trans_Torque, -4800.0f, 4800.0f);
        VehicleWindowShow("longtitude force", w.longtitude_force, 0.0f, 1.0f);
        VehicleWindowShow("longtitude fric force", w.secondForce, -700000.0f, 700000.0f);
        if (iw) {
            VehicleWindowShow("Diggable", iw->sinkAmount, 0.0f, 1.0f);
            VehicleWindowShow("Dig depth", iw->sinkDepth, 0.0f, 1.0f);
            VehicleWindowShow("align_mom", iw->aligningSum, -1.0f, 1.0f);
            VehicleWindowShow("Camber", iw->camberSlipSum, -2.0f, 2.0f);
            // The checkbox works on a local copy, so clicking it changes nothing in the
            // simulation.
            bool still = iw->lowSpeedMode != 0;
            ImGui::Checkbox("Static", &still);
        }
    }
    ImGui::PopID();
    ImGui::EndGroup();
}

void VehicleWindowWheels(const GameVehicle& v) {
    if (!ImGui::CollapsingHeader("Wheel Physics", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Sorts the contact list by wheel. A wheel without an entry stays null and counts as airborne,
    // an index past the fourth wheel is skipped, and of two contacts for one wheel the later
    // stays.
    const WheelContact* byWheel[kVehicleWindowWheels] = {};
    for (const WheelContact& c : v.m_physicsResult.contacts)
        if (c.wheelIdx < kVehicleWindowWheels) byWheel[c.wheelIdx] = &c;
    // "[Jump]" appears without a contact and also for a contact without a material; the lamp
    // beside it tells the two apart, as it is lit by the contact alone.
    auto name = [&](u32 i) { return byWheel[i] && byWheel[i]->material ? byWheel[i]->material->Name() : "[Jump]"; };
    ImGui::Columns(2);
    for (u32 i : {0u, 2u}) {
        ImGui::TextUnformatted(name(i));
        ImGui::SameLine();
        VehicleWindowIndicator(i == 0 ? "0" : "2", byWheel[i] != nullptr);
    }
    ImGui::NextColumn();
    // Here the lamp comes before the text, the reverse of the left column, so the lamps of both
    // sides meet in the middle.
    for (u32 i : {1u, 3u}) {
        VehicleWindowIndicator(i == 1 ? "1" : "3", byWheel[i] != nullptr);
        ImGui::SameLine();
        ImGui::TextUnformatted(name(i));
    }
    ImGui::Columns(1);

    const float width = ImGui::PropertyGridValueWidth() * 0.25f;
    ImGui::PushItemWidth(width);
    // An airborne wheel shows this default contact, which spares the wheel block a null check.
    const WheelContact none;
    const CarState* s = v.m_physicsResult.stateBackup;
    const CarStateInternal* in = s ? v.m_physicsResult.stateInternal : nullptr;
    // Two blocks to a line: wheels 0 and 1, then 2 and 3, laid out like the axles of the car.
    for (u32 i = 0; i < kVehicleWindowWheels; i += 2) {
        VehicleWindowWheel(i, byWheel[i] ? *byWheel[i] : none, s, in, width);
        ImGui::SameLine();
        VehicleWindowWheel(i + 1, byWheel[i + 1] ? *byWheel[i + 1] : none, s, in, width);
    }
    ImGui::PopItemWidth();
}

void VehicleWindowSpinning(const GameVehicle& v) {
    if (!ImGui::CollapsingHeader("Spinning Things", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const CarState* s = v.m_physicsResult.stateBackup;
    if (!s) return;
    struct Part {
        const char* name;
        // A radius of 0 marks a part that doesn't roll on the road and so has no road speed.
        float w, radius;
    };
    const Part parts[] = {{"Wheel FL", s->wheels[0].w, s->wheels[0].loadedRadius},
                          {"Wheel FR", s->wheels[1].w, s->wheels[1].loadedRadius},
                          {"Wheel RL", s->wheels[2].w, s->wheels[2].loadedRadius},
                          {"Wheel RR", s->wheels[3].w, s->wheels[3].loadedRadius},
                          {"Engine", s->wEngine, 0.0f},
                          {"Diff", s->wDiff, 0.0f},
                          {"DiffF", s->wDiffF, 0.0f},
                          {"DiffR", s->wDiffR, 0.0f}};
    ImGui::Columns(3);
    int row = 0;
    for (const Part& p : parts) {
        // "RPM" and "KMH" repeat on every row, so the row number keeps their ids apart.
        ImGui::PushID(row++);
        const float w = std::fabs(p.w);
        VehicleWindowShowRow(p.name, w, 0.0f, 1000.0f);
        // 9.549296 is 60 / 2π, from radians per second to turns per minute: 100 rad/s shows as
        // about 955.
        VehicleWindowShowRow("RPM", w * 9.549296f, 0.0f, 10000.0f);
        if (p.radius != 0.0f) VehicleWindowShow("KMH", w * 3.6f * p.radius, 0.0f, 10000.0f);
        // Steps on even when the speed was left out; otherwise the next part would start in the
        // third column.
        ImGui::NextColumn();
        ImGui::PopID();
    }
    ImGui::Columns(1);
}

void VehicleWindowConfig(ImGuiGameVehicleWindow& window, GameVehicle& v) {
    if (!ImGui::CollapsingHeader("Config")) return;
    // The edit copy is refilled from the vehicle on every draw, so no edit stays pending: a change
    // made while there is no physics vehicle is gone by the next draw.
    window.m_editConfig = v.m_vehicleConfig;
    ImGui::BeginPropertyGrid();
    const bool changed =
        ImGui::PropertyGridObjectTree("Config", &window.m_editConfig, LuaRecord<VehicleConfig>::Get(), true, -1);
    ImGui::EndPropertyGrid();
    // Without a physics vehicle there is nothing to configure.
    if (!changed || !v.m_physicsVehicle) return;
    // The vehicle's own config is updated first and then handed to the physics, so the two agree
    // and the next refill shows the new values.
    v.m_vehicleConfig = window.m_editConfig;
    static_cast<VdVehicle*>(v.m_physicsVehicle.Get())->Configure(v.m_vehicleConfig);
}

// The wing as a rectangle across its normal, and the normal itself.
void VehicleWindowWing(DebugDrawContext& dd, const TVec3<float>& p, const TVec3<float>& d1, const TVec3<float>& d2,
                       float span, float chord) {
    // Each axis falls back to a fixed direction when its vector is too short to normalise, so a
    // wing with an empty normal or chord still gives something to draw.
    const TVec3<float> n = NormalizeOr(d1, TVec3<float>(0.0f, 1.0f, 0.0f));
    // Takes the part of d2 along the normal out, so that the chord lies in the wing's plane: with
    // n = (0, 1, 0), d2 = (0, 1, 1) becomes (0, 0, 1).
    const TVec3<float> along = NormalizeOr(Vec3Sub(d2, Vec3Scale(n, Dot(d2, n))), TVec3<float>(0.0f, 0.0f, 1.0f));
    const TVec3<float> across = Cross(n, along);
    const TVec3<float> a = Vec3Scale(along, chord * 0.5f), b = Vec3Scale(across, span * 0.5f);
    // The corners go round the rectangle, so joining each to the next, with the last going back to
    // the first, gives its outline and no diagonals.
    const TVec3<float> corners[4] = {Vec3Add(Vec3Add(p, a), b), Vec3Sub(Vec3Add(p, a), b), Vec3Sub(Vec3Sub(p, a), b),
                                     Vec3Add(Vec3Sub(p, a), b)};
    const float red[3] = {1, 0, 0}, black[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const TVec3<float>& from = corners[i];
        const TVec3<float>& to = corners[(i + 1) % 4];
        dd.Line({from.x, from.y, from.z}, {to.x, to.y, to.z}, red, 0, true);
    }
    // Uses d1 at its full length and not the unit normal, so the line shows how long the given
    // vector is.
    const TVec3<float> tip = Vec3Add(p, d1);
    dd.Line({p.x, p.y, p.z}, {tip.x, tip.y, tip.z}, black, 0, true);
}

}  // namespace

ImGuiGameVehicleWindow::ImGuiGameVehicleWindow(const char* title, GameVehicle& vehicle)
    : ImGuiDeveloperWindow(title), m_vehicle(&vehicle) {}

// Unregisters in the body, which runs before the members and the base are torn down.
ImGuiGameVehicleWindow::~ImGuiGameVehicleWindow() { Unregister(); }

// Names the window's place level by level, Game and then Vehicle; null for other levels says the
// path ends there.
const char* ImGuiGameVehicleWindow::GetCategory(int level) const {
    if (level == 0) return "Game";
    if (level == 1) return "Vehicle";
    return nullptr;
}

// The flag marks the windows of vehicles whose visuals are active.
int ImGuiGameVehicleWindow::GetWindowFlags() const {
    return m_vehicle && m_vehicle->m_activeVisual ? kVehicleWindowUnsaved : 0;
}

// Of all vehicle windows, only that of the vehicle picked in the tuning shows in the minimal
// interface.
bool ImGuiGameVehicleWindow::ShowInMinimalGui() const { return GetVehicleTuning().vehicle == m_vehicle.Get(); }

// The snapshot is taken once, before either half, so the panels and the shapes show the same step.
// Without a physics vehicle it keeps its defaults, the physics panel is left out and no shapes are
// drawn.
void ImGuiGameVehicleWindow::Draw(DebugDrawContext* debugDraw, const ImGuiLock* lock, float dt) {
    GameVehicle& v = *m_vehicle;
    VdVehicle* pv = static_cast<VdVehicle*>(v.m_physicsVehicle.Get());
    VehicleWindowReadout r;
    if (pv) VehicleWindowRead(*pv, r);

    // No lock, or one that was not obtained, means ImGui may not be touched in this draw; the
    // world shapes below go ahead all the same.
    if (lock && *lock) {
        ImGuiWindow window(*lock, *this, kVehicleWindowFont);
        if (window.visible) {
            ImGui::Text("isActive: %s", v.m_activeVisual ? "yes" : "no");
            ImGui::Checkbox("Hide Visuals", &v.m_hideVisuals);
            ImGui::Checkbox("Draw Aero info", &v.m_drawAero);
            ImGui::Checkbox("Draw Collision info", &v.m_drawCollision);
            ImGui::Checkbox("Draw Wheel info", &v.m_drawWheels);
            ImGui::Checkbox("Draw Force info", &v.m_drawForces);
            if (v.m_drawForces) {
                ImGui::SliderFloat("Force scale", &m_forceScale, 0.0f, 1.0f, "%.3f");
                ImGui::SliderFloat("Torque scale", &m_torqueScale, 0.0f, 1.0f, "%.3f");
                ImGui::SliderFloat("Smoothing", &m_smoothing, 1.0f, 200.0f, "%.3f");
            }
            if (pv) VehicleWindowPhysics(r, v);
            VehicleWindowWheels(v);
            VehicleWindowSpinning(v);
            VehicleWindowConfig(*this, v);
        }
    }

    // The shapes are placed from the body's transform and the snapshot, so both the body and the
    // physics vehicle have to exist.
    if (!debugDraw || !pv || !v.m_body) return;
    // With every switch off the history below stops recording as well; any one of the four keeps
    // it going, not just the collision one.
    if (!v.m_drawAero && !v.m_drawCollision && !v.m_drawWheels && !v.m_drawForces) return;
    DebugDrawContext& dd = *debugDraw;
    // Rows 0 to 2 of the transform are the body's axes in the world and row 3 is its position.
    const Mat4 b = v.m_body->GetInterpolatedTransform();
    const TVec3<float> x = VehicleWindowXyz(b[0]), y = VehicleWindowXyz(b[1]), z = VehicleWindowXyz(b[2]);
    const TVec3<float> o = VehicleWindowXyz(b[3]);
    const TVec4<float> com = v.m_body->GetCenterOfMass();
    const TVec3<float> m = VehicleWindowXyz(TransformVec4(b, {com.x, com.y, com.z, 1.0f}));

    if (v.m_drawAero) {
        // The box is drawn around its centre, so it is raised by half its height to stand on the
        // body's origin: 0.6 for a height of 1.2.
        const Mat4 box = MulMat4(b, Mat4Translation(TVec3<float>(0.0f, r.bodySize.y * 0.5f, 0.0f)));
        DebugDrawBox(dd, box, r.bodySize, {0.0f, 1.0f, 0.0f});
        DebugDrawTangentBasis(dd, m, x, y, z, 0.5f);
    }
    // A dt of 0 means no time has passed; recording then would fill the history with copies of one
    // contact and push out the older ones.
    if (dt != 0.0f) {
        for (u32 w = 0; w < kVehicleWindowWheels; ++w) {
            // Bit w of the mask stands for wheel w: a mask of 5 means wheels 0 and 2 touch the
            // ground.
            if (!(r.contactMask & (1u << w)) || !r.contacts[w].material) continue;
            m_contactHistory[m_historyIndex] = r.contacts[w];
            m_contactRadii[m_historyIndex] = r.wheelSize[w].y;
            // The history is a ring: after the last slot the index goes back to 0, and the oldest
            // contact is overwritten.
            if (++m_historyIndex == kContactHistory) m_historyIndex = 0;
        }
    }
    if (v.m_drawCollision) {
        if (r.actor) r.actor->DrawDebug(dd);
        for (u32 i = 0; i < kContactHistory; ++i) {
            const WheelContact& c = m_contactHistory[i];
            // Only contacts with a material are recorded, so one without marks a slot not used
            // yet.
            if (!c.material) continue;
            // The colour carries the contact's state: squash takes red away, lengthwise skid adds
            // green and sideways skid adds blue.
            DebugDrawCircle(dd, VehicleWindowXyz(c.bottom), VehicleWindowXyz(c.up),
                            {1.0f - c.squash, c.skidLong, c.skidLat}, m_contactRadii[i], 5, 0, false);
        }
    }
    if (v.m_drawAero && !r.drone) {
        for (const VehicleWing& wing : v.m_wings) {
            // The position is transformed with w = 1 and so moves with the body; the two
            // directions use 0 and are only turned.
            const TVec3<float> p = VehicleWindowXyz(TransformVec4(b, TVec4FromVec3(wing.position, 1.0f)));
            const TVec3<float> d1 = VehicleWindowXyz(TransformVec4(b, TVec4FromVec3(wing.normal, 0.0f)));
            const TVec3<float> d2 = VehicleWindowXyz(TransformVec4(b, TVec4FromVec3(wing.chordDirection, 0.0f)));
            VehicleWindowWing(dd, p, d1, d2, wing.span, wing.chord);
        }
    }
    if (v.m_drawForces) {
        // Each draw closes 1 / m_smoothing of the gap to the new impulse. With a smoothing of 5, a
        // value going from 0 to a steady 10 reads 2, then 3.6. The step goes by draws and not by
        // dt, and it rests while the forces are switched off.
        m_smoothedImpulse =
            Vec4Add(m_smoothedImpulse, Vec4Scale(Vec4Sub(r.linearImpulse, m_smoothedImpulse), 1.0f / m_smoothing));
        m_smoothedAngularImpulse =
            Vec4Add(m_smoothedAngularImpulse,
                    Vec4Scale(Vec4Sub(r.angularImpulse, m_smoothedAngularImpulse), 1.0f / m_smoothing));
        m_smoothedImpulse.w = m_smoothedAngularImpulse.w = 0.0f;
        const float fs = m_forceScale;
        DebugDrawArrow(dd, o, Vec3Add(o, Vec3Scale(VehicleWindowXyz(m_smoothedImpulse), fs)), {1, 0, 0}, 0.25f, 0,
                       true);
        // The inverse turns the world impulses into the body's axes, so that each component can be
        // drawn along its own axis beside the arrow for the total.
        const Mat4 inverse = InverseRigid(b);
        const TVec4<float> f = TransformVec4(inverse, m_smoothedImpulse);
        const TVec4<float> t = TransformVec4(inverse, m_smoothedAngularImpulse);
        DebugDrawArrow(dd, o, Vec3Add(o, Vec3Scale(x, f.x * fs)), {0.75f, 0, 0}, 0.25f, 0, true);
        DebugDrawArrow(dd, o, Vec3Add(o, Vec3Scale(y, f.y * fs)), {0.25f, 0.75f, 0}, 0.25f, 0, true);
        DebugDrawArrow(dd, o, Vec3Add(o, Vec3Scale(z, f.z * fs)), {0.25f, 0, 0.75f}, 0.25f, 0, true);
        // The arcs are centred on the centre of mass, and each one's sweep is its angular
        // component times the torque scale, so the sign decides which way it opens.
        DebugDrawArc(dd, m, x, y, {0.3f, 0, 0}, 0.0f, t.x * m_torqueScale);
        DebugDrawArc(dd, m, y, x, {0, 0.3f, 0}, 0.0f, t.y * m_torqueScale);
        DebugDrawArc(dd, m, z, y, {0, 0, 0.3f}, 0.0f, t.z * m_torqueScale);
    }
    if (v.m_drawWheels) {
        if (!r.drone) {
            for (u32 i = 0; i < kVehicleWindowWheels; ++i) {
                const Mat4& g = r.wheelMatrix[i];
                const TVec3<float> gx = VehicleWindowXyz(g[0]), gt = VehicleWindowXyz(g[3]);
                // Half the wheel's width along its axle. The two circles mark the faces of the
                // tyre: a width of 0.3 puts them 0.15 to either side of the centre.
                const TVec3<float> half = Vec3Scale(gx, r.wheelSize[i].x * 0.5f);
                DebugDrawCircle(dd, Vec3Add(gt, half), gx, {0, 1, 0}, r.wheelSize[i].y, 32, 0, false);
                DebugDrawCircle(dd, Vec3Sub(gt, half), gx, {0, 1, 0}, r.wheelSize[i].y, 32, 0, false);
            }
        }
        for (const WheelContact& c : v.m_physicsResult.contacts) {
            const u32 k = c.wheelIdx;
            if (k >= kVehicleWindowWheels) continue;
            // k / 2 picks the axle: wheels 0 and 1 give 0, wheels 2 and 3 give 1. The check above
            // keeps the index within the two entries.
            const float h = 0.5f * r.tyreWidth[k / 2];
            const float radius = r.tyreRadius[k / 2];
            const TVec3<float> top =
                VehicleWindowXyz(TransformVec4(b, {r.wheelTop[k].x, r.wheelTop[k].y, r.wheelTop[k].z, 1.0f}));
            const TVec3<float> ray = Vec3Sub(c.rayStart, c.bottomPoint);
            const float length = Length(ray);
            // A ray of no length has no direction, and scaling by 1 / length would divide by zero,
            // so its cone is left out.
            if (length > 0.0f) {
                const TVec3<float> u = Vec3Scale(ray, 1.0f / length);
                // The apex lies one tyre radius up the ray from the contact point. With a ray of
                // 0.9 and a radius of 0.35 the cone covers the remaining 0.55 up to the ray's
                // start.
                const TVec3<float> apex = Vec3Add(c.bottomPoint, Vec3Scale(u, radius));
                DebugDrawCone(dd, apex, Vec3Sub(c.rayStart, apex), {0, 1, 1}, h);
            }
            // The second cone runs from the configured top of the wheel's travel, carried along
            // with the body, to where the wheel is now, so its length shows how far the wheel
            // hangs from that point.
            DebugDrawCone(dd, top, Vec3Sub(VehicleWindowXyz(r.wheelMatrix[k][3]), top), {0, 1, 1}, h);
        }
    }
}

}  // namespace tavik

#pragma once
// Motion output: sends the player vehicle's motion once per simulation tick
// to one platform output chosen by the motion mode and, when the developer
// web host runs, to web clients as JSON telemetry. Built once by the game
// systems; Push and Pause run on the simulation task.
//
// Platform outputs by mode: 1 the shared record, 2-4 the Motum sample, 5
// ForceSeat and 6 vJoy (both inactive without their SDK or driver); the web
// telemetry output exists whenever a web port is set.
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/web/websocket_endpoint.h"

namespace tavik {

class JobPool;
class PhysicsVehicle;
class Scope;
class Telemetry2Motor_2DOF_KorvoVehicleEffects;
struct VehiclePhysicsResult;
struct VehicleFeedbackEffects;
struct VehicleUserInput;

// The race around the vehicle, for outputs that show it.
struct MotionOutputRaceData {
    s32 lap = 0;  // from 1; 0 before the first lap
    s32 laps = 0;
    s32 position = 0;
    s32 competitors = 0;
    float currentLapTime = 0.0f;  // seconds
    float bestLapTime = 0.0f;
    float lastLapTime = 0.0f;
    double time = 0.0;  // game time of the run's last resume
};

// The car model's drivetrain values, copied by the game for the telemetry.
struct MotionDrivetrain {
    static constexpr u32 kMaxWheels = 4;
    struct Wheel {
        float radius = 0, cur_spring_len = 0, damper_speed = 0, brake_tor = 0, w = 0, roll_angle = 0,
              roll_tyre_angle = 0, trans_Torque = 0, longtitude_force = 0, longtitude_fric_force = 0, sr = 0, sa = 0;
    };
    float wDiff = 0, wDiffF = 0, wDiffR = 0, accel = 0, clutch = 0, wEngine = 0, steer_ang = 0, load = 0,
          turbo_pressure = 0;
    u32 wheelCount = 0;  // at most kMaxWheels are read
    Wheel wheels[kMaxWheels];
};

// The car model's wheel internals and torques, copied by the game.
struct MotionWheelInternals {
    struct Wheel {
        float w0 = 0, wa = 0, groundDisplacement = 0, groundDiggable = 0, angularAcceleration = 0, align_mom = 0,
              camber = 0, esp = 0, pressure = 0;
        float long_force[3] = {}, lat_force[3] = {}, vert_force[3] = {};
        bool staticMode = false;
    };
    float tc = 0;  // traction-control value
    Wheel wheels[MotionDrivetrain::kMaxWheels];
    float torque = 0, blowoff = 0, fDiffM = 0, fDiffF = 0, fDiffR = 0, torqueEngine = 0, torqueEngine2 = 0,
          torqueGearbox = 0, torqueDiff = 0, torqueClutchLimit = 0, torqueClutchSlip = 0;
};

// What the outputs read of the followed vehicle: the game's vehicle and
// model records are out of the engine's reach, so the game copies their
// values here each tick. Wheels: front-left, front-right, rear-left, rear-right.
struct MotionVehicleReadout {
    Mat4 pose = Mat4Identity();    // world, row vectors: x, y, z axes and position
    TVec4<float> linearVelocity;   // world, m/s
    TVec4<float> angularVelocity;  // world, rad/s
    TVec4<float> centerOfMass;     // the vehicle's frame
    float speed = 0;               // km/h
    float rpm = 0;
    float maxRpm = 0;
    float abs = 0;
    float traction = 0;
    s32 gear = 0;
    float steerAngle = 0;
    float steerInput = 0;
    float maxSteerDegrees = 0;
    float throttle = 0;  // 0..1
    float brake = 0;
    float clutch = 0;
    float slip[4][2] = {};
    s32 surface[4] = {};  // PhysicsMaterialDesc::EffectType
    TVec4<float> wheelPosition[4];
    const MotionDrivetrain* drivetrain = nullptr;
    const MotionWheelInternals* internals = nullptr;
};

// One tick of the vehicle the outputs follow. The pointers live for the call.
struct MotionOutputVehicleData {
    PhysicsVehicle* vehicle = nullptr;
    const VehicleUserInput* input = nullptr;
    const VehiclePhysicsResult* physics = nullptr;
    const MotionOutputRaceData* race = nullptr;  // null before the vehicle's first lap
    const void* viewport = nullptr;              // the scene's first viewport
    const VehicleFeedbackEffects* feedback = nullptr;
    const MotionVehicleReadout* readout = nullptr;  // null: the outputs skip the tick
    float boost = 0.0f;                             // 1 while boosting or in fusion
    float air = 0.0f;                               // 1 while the air brake flap is open
    bool airMode = false;
};

// Motion platform outputs (option motion).
namespace MotionMode {
enum : s32 {
    None = 0,
    SharedMemory = 1,
    Motum_PipeNoWait = 2,
    Motum_PipeLowLatency = 3,
    Motum_SharedMemory = 4,
    ForceSeat = 5,
    vJoy_2DOF = 6,
};
}

// One platform output.
class IMotionOutput {
public:
    virtual ~IMotionOutput() = default;
    virtual void Pause(double time) = 0;
    // camera: the viewer's position in the world.
    virtual void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) = 0;
};

// What a telemetry writer keeps between ticks: the time base, the last
// velocities, smoothed accelerations and skids, and the in-air flag.
struct MotionFrameState {
    TVec4<float> lastGlobalVelocity;
    TVec4<float> lastLocalAngularVelocity;
    double lastTime = 0.0;
    double firstTime = 0.0;
    double flightChangeTime = 0.0;
    TVec4<float> smoothedLinearAcceleration;
    TVec4<float> smoothedAngularAcceleration;
    u8 flying = 0;
    float skid[4] = {};

    // A paused game restarts the time base.
    void Pause(double time) { lastTime = firstTime = time; }
};

// The JSON telemetry of the developer web host under "motion": WebSocket
// clients ask for the latest document with {"telemetry": any non-null} and
// may hand in a vehicle-physics text with {"config": "..."}; HTTP clients
// read the document. Push and Pause run on the simulation task, the host's
// callbacks on its poll task; both sides meet only under m_lock.
class MotionOutputWeb {
public:
    static constexpr const char* kPrefix = "motion";

    MotionOutputWeb();
    ~MotionOutputWeb();
    MotionOutputWeb(const MotionOutputWeb&) = delete;
    MotionOutputWeb& operator=(const MotionOutputWeb&) = delete;

    // The telemetry document of one tick.
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time);
    // The pause document.
    void Pause(double time);

    // A client's configuration text; a newer one replaces a text not yet taken.
    void SetPendingConfig(const char* text);
    // Moves the pending text into out and clears it; false when none waits.
    bool TakePendingConfig(rde::string& out);
    // Queues a message for the clients, sent as {"log": text}.
    void PostMessage(const char* text);
    // Moves the queued messages into out.
    void TakeMessages(rde::vector<rde::string>& out);

    // What the game registers with the developer web host.
    const WebsocketHandlerType& SocketHandler() const { return m_socketHandler; }
    const WebHandlerType& WebHandler() const { return m_webHandler; }

    // One client message of length bytes: a request, a configuration text,
    // or ignored.
    void HandleMessage(const char* text, u32 length, bool isText);

    u32 m_pushes = 0;
    bool m_paused = false;

private:
    static WebsocketUserFunctions* OnConnect(WebbyConnection* connection, WebsocketHost* host, void* userData,
                                             const WebsocketHandlerType* entry);
    static int OnMessage(const char* text, u32 length, bool isText, WebsocketUserFunctions* record,
                         WebsocketHost* host);
    static int OnUpdate(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost* host);
    static int OnHttpRequest(WebbyConnection* connection, void* userData);

    WebsocketHandlerType m_socketHandler;
    WebHandlerType m_webHandler;
    // Shared with the web host's task: the document, the request flag, the
    // pending text and the outgoing list.
    Futex m_lock;
    rde::string m_document;
    bool m_requested = true;  // the first update sends the document unasked
    rde::string m_pendingConfig;
    rde::vector<rde::string> m_outgoing;
    MotionFrameState m_frame;  // simulation task only
};

class MotionOutput : public Interface<MotionOutput> {
public:
    // One tick of the followed vehicle to the platform output, when one is
    // configured.
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time);
    // While the game is paused; time: the game clock in seconds.
    void Pause(double time);
    // Null unless a web port is set.
    MotionOutputWeb* GetWebOutput() const;
    // The HTTP handler of the web output; null without one.
    const WebHandlerType* GetWebHandler() const;

protected:
    MotionOutput() = default;
    ~MotionOutput() = default;
};

class MotionOutputImpl final : public MotionOutput {
public:
    // withWeb: the developer web host port is set.
    MotionOutputImpl(Scope& scope, s32 mode, JobPool& jobPool, bool withWeb);
    ~MotionOutputImpl();

    s32 m_mode;
    // The vJoy output's converter, made before the output that calls it.
    Ptr<Telemetry2Motor_2DOF_KorvoVehicleEffects> m_converter;
    Ptr<IMotionOutput> m_output;
    Ptr<MotionOutputWeb> m_web;
};

template <>
struct Implementation<MotionOutput> {
    using Type = MotionOutputImpl;
};

}  // namespace tavik

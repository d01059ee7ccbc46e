#pragma once
// Motion output: sends the player vehicle's motion once per simulation tick
// to one platform output chosen by the motion mode and, when the developer
// web host runs, to web clients as JSON telemetry. Built once by the game
// systems; Push and Pause run on the simulation task.
//
// Platform outputs present so far: ForceSeat (mode 5) and vJoy_2DOF (mode 6);
// each other mode's output comes with its own kit. The web telemetry output
// exists whenever a web port is set.
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JobPool;
class PhysicsVehicle;
class Telemetry2Motor_2DOF_KorvoVehicleEffects;
class Scope;
struct VehiclePhysicsResult;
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
    double time = 0.0;
};

// The followed vehicle's motion of one tick, as its vehicle model reports it:
// the platform outputs read only this record, never the game's vehicle types.
struct MotionVehicleState {
    Mat4 pose = Mat4Identity();    // world; rows: the x, y and z axes, then the position
    TVec3<float> velocity;         // world, m/s
    TVec3<float> angularVelocity;  // world, rad/s
    float speed = 0.0f;            // km/h
    float steeringAngle = 0.0f;    // the wheels' current angle
    float engineRpm = 0.0f;
    float maxEngineRpm = 0.0f;
    s32 gear = 0;
    float throttle = 0.0f;  // pedals 0..1
    float brake = 0.0f;
    float clutch = 0.0f;
    s32 wheelSurfaces[4] = {};  // PhysicsMaterialDesc::EffectType under each wheel
};

// One tick of the vehicle the outputs follow. The pointers live for the call.
struct MotionOutputVehicleData {
    PhysicsVehicle* vehicle = nullptr;
    const VehicleUserInput* input = nullptr;
    const VehiclePhysicsResult* physics = nullptr;
    const MotionOutputRaceData* race = nullptr;  // null before the vehicle's first lap
    const void* viewport = nullptr;              // the scene's first viewport
    float boost = 0.0f;  // 1 while boosting or in fusion
    float air = 0.0f;    // 1 while the air brake flap is open
    bool airMode = false;
    MotionVehicleState state;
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
    // camera: the viewer's position in the world.
    virtual void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) = 0;
    virtual void Pause(double time) = 0;
};

// The JSON telemetry output of the developer web host.
class MotionOutputWeb {
public:
    MotionOutputWeb();
    ~MotionOutputWeb();
    MotionOutputWeb(const MotionOutputWeb&) = delete;
    MotionOutputWeb& operator=(const MotionOutputWeb&) = delete;

    // Least form: counts the ticks and keeps the last time; the JSON message
    // comes with the web host's telemetry channel.
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time);
    void Pause(double time);

    // The network thread hands in a client's configuration text; a newer one
    // replaces a text not yet taken.
    void SetPendingConfig(const char* text);
    // Moves the pending text into out and clears it; false when none waits.
    bool TakePendingConfig(rde::string& out);
    // Queues a message for the clients.
    void PostMessage(const char* text);
    // Moves the queued messages into out (the network thread sends them).
    void TakeMessages(rde::vector<rde::string>& out);

    u32 m_pushes = 0;
    bool m_paused = false;
    double m_lastTime = 0.0;

private:
    // Shared with the network thread: the pending text and the outgoing list.
    Futex m_lock;
    rde::string m_pendingConfig;
    rde::vector<rde::string> m_outgoing;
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

#pragma once
// Motion output: sends the player vehicle's motion once per simulation tick
// to one platform output chosen by the motion mode and, when the developer
// web host runs, to web clients as JSON telemetry. Built once by the game
// systems; Push and Pause run on the simulation task.
//
// Platform outputs present so far: none (each mode's output comes with its
// own kit); the web telemetry output exists whenever a web port is set.
#include "tavik/core/interface.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"

namespace tavik {

class JobPool;
class Scope;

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
};

// The JSON telemetry output of the developer web host.
class MotionOutputWeb {
public:
    MotionOutputWeb();
    ~MotionOutputWeb();
    MotionOutputWeb(const MotionOutputWeb&) = delete;
    MotionOutputWeb& operator=(const MotionOutputWeb&) = delete;
};

class MotionOutput : public Interface<MotionOutput> {
public:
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
    Ptr<IMotionOutput> m_output;
    Ptr<MotionOutputWeb> m_web;
};

template <>
struct Implementation<MotionOutput> {
    using Type = MotionOutputImpl;
};

}  // namespace tavik

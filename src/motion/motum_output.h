#pragma once
// Motion modes 2, 3 and 4: a 112-byte sample per tick for a motion-simulator
// program, through the named pipe "whrmervane" (2 no-wait, 3 low-latency on
// request) or the mapping "whrmervane" (4). At most one sample waits: while
// one does, newer ones are dropped, so a slow client never builds a backlog.
#include <cstddef>

#include "tavik/core/math/mat4.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/ipc/pipe.h"
#include "tavik/motion/motion_output.h"

namespace tavik {

class JobPool;
class SharedMemory;

class MotumDataSource final : public PipeProducer {
public:
#pragma pack(push, 1)
    struct Sample {
        char tag[4];               // "MER2" in the low-latency mode, else "MERV"
        float linearVelocity[3];   // the vehicle's frame
        float angularVelocity[3];  // the vehicle's frame
        float centerOfMass[3];     // the vehicle's frame
        float pose[16];            // rows: x, y, z axes and position
        double time;
    };
#pragma pack(pop)

    explicit MotumDataSource(Scope& scope) : m_queue(scope, 2) {}
    bool IsEmpty() override { return m_queue.Empty(); }
    bool Pop(PopCallback callback, void* context) override;
    // False when a sample already waits: this one is dropped.
    bool Push(const Sample& sample) { return m_queue.TryPush(sample) != nullptr; }

private:
    FifoMpmc<Sample> m_queue;
};
static_assert(sizeof(MotumDataSource::Sample) == 112);
static_assert(offsetof(MotumDataSource::Sample, linearVelocity) == 4);
static_assert(offsetof(MotumDataSource::Sample, angularVelocity) == 16);
static_assert(offsetof(MotumDataSource::Sample, centerOfMass) == 28);
static_assert(offsetof(MotumDataSource::Sample, pose) == 40);
static_assert(offsetof(MotumDataSource::Sample, time) == 104);

class MotumOutput final : public IMotionOutput {
public:
    static constexpr const char* kName = "whrmervane";

    // mode: 2, 3 or 4. name: kName but in tests, whose runs must not meet.
    MotumOutput(Scope& scope, s32 mode, JobPool& jobPool, const char* name = kName);
    ~MotumOutput() override;

    void Pause(double time) override;
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) override;

    Ptr<NamedPipeOutput> m_pipe;
    Ptr<MotumDataSource> m_whrQueue;
    Ptr<SharedMemory> m_mapping;
    Mat4 m_lastPose = Mat4Identity();
    TVec4<float> m_lastCenterOfMass;
    s32 m_mode;

private:
    bool Producing() const;
    void Send(const TVec4<float>& linear, const TVec4<float>& angular, double time);
};

}  // namespace tavik

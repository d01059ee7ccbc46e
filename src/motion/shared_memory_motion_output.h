#pragma once
// Motion mode 1: the 224-byte MotionSample in the mapping "mervane_motion".
// At most one record per game-time millisecond reaches the view.
#include "motion/motion_frame.h"
#include "tavik/core/ptr.h"

namespace tavik {

class Scope;
class SharedMemory;

class SharedMemoryMotionOutput final : public IMotionOutput {
public:
    static constexpr const char* kMappingName = "mervane_motion";

    // mappingName: kMappingName but in tests, whose runs must not meet.
    explicit SharedMemoryMotionOutput(Scope& scope, const char* mappingName = kMappingName);
    ~SharedMemoryMotionOutput() override;

    void Pause(double time) override;
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) override;

    Ptr<MotionSample> m_sample;  // staging copy, written whole into the view
    Ptr<SharedMemory> m_mapping;
    motion::FrameState m_state;

private:
    void Publish();
};

}  // namespace tavik

#pragma once
// Motion mode 5: one telemetry record a tick to a ForceSeat platform through
// the vendor's ForceSeatMI SDK library. Runs on the simulation task; the SDK
// missing or refusing motion control leaves it idle.
#include <memory>

#include "forceseatmi/forceseatmi.h"
#include "tavik/motion/motion_output.h"

namespace tavik {

class ForceSeat final : public IMotionOutput {
public:
    ForceSeat();
    ~ForceSeat() override;
    ForceSeat(const ForceSeat&) = delete;
    ForceSeat& operator=(const ForceSeat&) = delete;

    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) override;
    void Pause(double time) override;

    static ForceSeatTelemetry RunningRecord(const MotionVehicleReadout& vehicle, double time);
    static ForceSeatTelemetry PausedRecord(double time);

    std::unique_ptr<ForceSeatApi> m_api;  // null when the SDK is unavailable
    bool m_active = false;
};

}  // namespace tavik

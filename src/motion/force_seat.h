#pragma once
// Motion mode 5: a motion platform through the vendor's ForceSeatMI SDK.
// Without the SDK the output stays inactive and every call does nothing.
#include "tavik/motion/motion_output.h"

namespace tavik {

struct ForceSeatApi;

class ForceSeat final : public IMotionOutput {
public:
    ForceSeat();
    ~ForceSeat() override;

    void Pause(double time) override;
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) override;

    ForceSeatApi* m_api = nullptr;  // null: the SDK is not available
    bool m_active = false;
};

}  // namespace tavik

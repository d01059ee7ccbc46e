#pragma once
// The manager's steering assistant and chase camera. Each holds one
// reference to the car it follows.
#include "vehicle/model/vd_interfaces.h"

namespace tavik {

class CarController final : public IVdCarController {
public:
    CarController() = default;
    ~CarController() { SetCar(nullptr, m_maxAngle, m_angle); }
    CarController(const CarController&) = delete;
    CarController& operator=(const CarController&) = delete;

    void SetCar(IVdCar* car, float maxAngle, float angle) override;
    // dt in the caller's unit; the rates are per second, so a dt in
    // milliseconds moves the angle to its limits in one call.
    void Update(float input, float dt) override;
    void SetDirect(float input) override { m_angle = input * m_maxAngle; }
    float GetAngle() const override { return m_angle; }
    void SetDigitalInput(u8 digital) override { m_digitalInput = digital; }
    u8 GetDigitalInput() const override { return m_digitalInput; }

    IVdCar* Car() const { return m_car; }

private:
    // The steering angles that keep the front tyres near their best grip.
    void SteeringWindow(float* lo, float* hi) const;

    IVdCar* m_car = nullptr;
    float m_angle = 0.0f;
    float m_maxAngle = 0.5235988f;
    u8 m_digitalInput = 0;
};

class CarCamera final : public IVdCarCamera {
public:
    CarCamera() = default;
    ~CarCamera() { SetCar(nullptr); }
    CarCamera(const CarCamera&) = delete;
    CarCamera& operator=(const CarCamera&) = delete;

    void SetCar(IVdCar* car) override;
    void GetViewMatrix(VdMat4* out) const override { *out = m_view; }
    void SetChaseMode() override { m_mode = 0; }
    void SetFixedMode() override { m_mode = 5; }
    void SetFixedPosition(const VdVec3& position) override { m_fixedPosition = position; }
    float GetFieldOfView() const override { return m_fieldOfView; }
    float GetLensValue() const override { return m_lensValue; }
    void Update(float dt, const VdMat4* transform, const VdVec3* velocity, const VdVec3& boxMin,
                const VdVec3& boxMax) override;

    IVdCar* Car() const { return m_car; }

private:
    IVdCar* m_car = nullptr;
    s32 m_mode = 0;  // 0 chase, 5 fixed
    VdMat4 m_carTransform;
    VdVec3 m_carVelocity;
    VdMat4 m_frame, m_view;
    float m_fieldOfView = 50.0f;
    float m_lensValue = 0.1f;
    VdVec3 m_fixedPosition, m_boxMin, m_boxMax;

    // The chase camera's smoothing: this camera's own, so two cameras (or a
    // second manager) never share it.
    void ChaseUpdate(float dt);
    void FixedUpdate();
    bool m_chaseFirst = true;
    VdVec3 m_lastVelocity, m_smoothAcceleration, m_direction;
    float m_distance = 0.0f;
};

}  // namespace tavik

#include "vehicle/model/car_controller.h"

namespace tavik {

namespace {
// The new car gains its reference before the old one loses its own, so
// setting the same car again is safe.
void Replace(IVdCar** slot, IVdCar* car) {
    if (car) car->AddRef();
    IVdCar* old = *slot;
    *slot = car;
    if (old) old->Release();
}
}  // namespace

void CarController::SetCar(IVdCar* car, float maxAngle, float angle) {
    Replace(&m_car, car);
    m_maxAngle = maxAngle;
    m_angle = angle;
}

void CarCamera::SetCar(IVdCar* car) { Replace(&m_car, car); }

void CarCamera::Update(float, const VdMat4*, const VdVec3*, const VdVec3& boxMin, const VdVec3& boxMax) {
    if (!m_car) return;
    m_boxMin = boxMin;
    m_boxMax = boxMax;
}

}  // namespace tavik

#pragma once
// The vehicle model's manager: creates cars and surface materials and steps
// its cars once per fixed tick. Each vehicle system owns one, so two live
// scenes never step each other's cars; the axes, the extended-model switch,
// the default surface and the bump table are process-wide (vd_world.h).
// Single-threaded: the vehicle system serialises every call.
#include <vector>

#include "vehicle/model/car_body.h"
#include "vehicle/model/car_controller.h"
#include "vehicle/model/vd_interfaces.h"

namespace tavik {

class PhysCar;

// Makes the cars of every manager; tests put a recording car in its place.
class CarFactory {
public:
    virtual ~CarFactory() = default;
    // On the engine heap; null when the heap gives nothing.
    virtual PhysCar* Create();
};

// The factory in use (never null); SetCarFactory(nullptr) restores the
// default one. Returns the previous factory.
CarFactory& GetCarFactory();
CarFactory* SetCarFactory(CarFactory* factory);

// How Step hands out the cars that read and write only themselves:
// run(context, count, body, data) calls body(data, i) once for every i
// below count, on any threads, and returns once all have returned.
struct CarStepRunner {
    void* context = nullptr;
    void (*run)(void* context, u32 count, void (*body)(void* data, u32 index), void* data) = nullptr;
};

class CarManager final : public IVdManager {
public:
    static constexpr s32 kMaxLinks = 50;
    static constexpr s32 kMaxLinkedCars = 100;
    static constexpr s32 kLinkedSubsteps = 10;

    CarManager() = default;
    // Releases every car still listed, then the camera's and the controller's.
    ~CarManager();
    CarManager(const CarManager&) = delete;
    CarManager& operator=(const CarManager&) = delete;

    IVdCarController* GetController() override { return &m_controller; }
    IVdCarCamera* GetCamera() override { return &m_camera; }
    IVdCar* CreateCar() override;
    void AddCar(IVdCar* car) override;
    void RemoveCar(IVdCar* car) override;
    IVdMaterial* CreateMaterial() override;
    void DestroyMaterial(IVdMaterial* material) override;
    void Step(float dt) override { Step(dt, nullptr); }
    // As Step, the cars that are neither towed nor towing (and those past
    // the link tables) handed to runner when it is given; each such car's
    // step reads and writes only that car, so any runner gives the same
    // bits. The linked cars follow on the calling thread, in order.
    void Step(float dt, const CarStepRunner* runner);
    void UpdateWheelVisuals() override;
    void SetGravity(const float gravity[3]) override;
    s32 SetAxes(const float right[3], const float forward[3], const float up[3]) override;
    void SetExtendedModel(u8 flag) override;
    s32 GetExtendedModel() const override;

    const std::vector<IVdCar*>& Cars() const { return m_cars; }
    const VdVec3& Gravity() const { return m_gravity; }

private:
    static void StepUnlinked(void* manager, u32 index);

    std::vector<IVdCar*> m_cars;
    // The tick's unlinked cars, room for every car made when it is added.
    std::vector<PhysCar*> m_stepCars;
    float m_stepDt = 0.0f;
    VdVec3 m_gravity;
    CarController m_controller;
    CarCamera m_camera;
    CarLink m_links[kMaxLinks];
    PhysCar* m_linkedCars[kMaxLinkedCars] = {};
};

// The process's manager, built before main.
CarManager& GetCarManager();

}  // namespace tavik

/*
 * Keeps a reference-counted list of cars and advances it one tick at a time. Step sorts the cars
 * into two groups: a car without a tow link runs PreStep, Integrate and PostStep in one go,
 * possibly on a runner's threads, while linked cars advance together in ten shared sub-steps, so
 * that a hitch sees both its ends at the same moment. New cars come from a replaceable factory,
 * and the axes go into the global frame that the cars read.
 */
#include "vehicle/model/car_manager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "tavik/core/heap.h"
#include "vehicle/model/phys_car.h"
#include "vehicle/model/phys_material.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

constinit VdWorldFrame g_vdWorld;

namespace {
CarFactory s_defaultCarFactory;
CarFactory* s_carFactory = &s_defaultCarFactory;
}  // namespace

// Raw memory with the car's own alignment is taken first, so a failed allocation returns null and
// no constructor runs.
PhysCar* CarFactory::Create() {
    void* block = AlignedMalloc(sizeof(PhysCar), alignof(PhysCar), NativeCppTag());
    return block ? new (block) PhysCar() : nullptr;
}

CarFactory& GetCarFactory() { return *s_carFactory; }

CarFactory* SetCarFactory(CarFactory* factory) {
    CarFactory* previous = s_carFactory;
    s_carFactory = factory ? factory : &s_defaultCarFactory;
    return previous;
}

CarManager::~CarManager() {
    for (IVdCar* car : m_cars) car->Release();
    m_cars.clear();
    m_camera.SetCar(nullptr);
    m_controller.SetCar(nullptr, m_controller.GetAngle(), m_controller.GetAngle());
}

IVdCar* CarManager::CreateCar() { return GetCarFactory().Create(); }

// A null or already listed car is ignored, so a listed car holds one manager reference, which
// RemoveCar or the destructor gives back.
void CarManager::AddCar(IVdCar* car) {
    if (!car || std::find(m_cars.begin(), m_cars.end(), car) != m_cars.end()) return;
    m_cars.push_back(car);
    m_stepCars.reserve(m_cars.size());
    car->AddRef();
}

void CarManager::RemoveCar(IVdCar* car) {
    const auto it = std::find(m_cars.begin(), m_cars.end(), car);
    if (it == m_cars.end()) return;
    // Taken off the list before Release, which may drop the last reference, so the list never
    // holds a dead pointer.
    m_cars.erase(it);
    car->Release();
}

IVdMaterial* CarManager::CreateMaterial() { return PhysMaterial::Create(); }

void CarManager::DestroyMaterial(IVdMaterial* material) {
    if (material) material->Destroy(true);
}

void CarManager::StepUnlinked(void* manager, u32 index) {
    CarManager& m = *static_cast<CarManager*>(manager);
    PhysCar* car = m.m_stepCars[index];
    const float dt = m.m_stepDt;
    const VdVec3 gravity = m.m_gravity * car->GetGravityFactor();
    // PreStep sizes the gravity impulse for this sub-step count, so Integrate has to be given the
    // same one.
    car->PreStep(dt, car->GetSubsteps(), gravity);
    car->Integrate(dt, car->GetSubsteps());
    car->PostStep(dt);
}

void CarManager::Step(float dt, const CarStepRunner* runner) {
    // The phases divide by dt; a zero or broken tick length steps nothing.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    s32 linkCount = 0, linkedCount = 0;
    // No unlinked car's step touches another car or the link records, so
    // stepping them after the walk, in any order, gives what stepping each
    // where the walk meets it gives.
    m_stepCars.clear();
    m_stepDt = dt;
    for (IVdCar* entry : m_cars) {
        PhysCar* car = static_cast<PhysCar*>(entry);
        const bool linked = car->IsEnabled() && (car->LinkTarget() || car->TowedBy());
        // Once 50 links or 100 cars are recorded, a further linked car is stepped alone and its
        // own hitch is not solved.
        if (linked && linkCount < kMaxLinks && linkedCount < kMaxLinkedCars) {
            if (car->LinkTarget()) m_links[linkCount++] = car->Link();
            m_linkedCars[linkedCount++] = car;
            continue;
        }
        m_stepCars.push_back(car);  // within the room AddCar made
    }
    const u32 unlinked = static_cast<u32>(m_stepCars.size());
    if (runner && runner->run && unlinked > 1)
        runner->run(runner->context, unlinked, &StepUnlinked, this);
    else
        for (u32 i = 0; i < unlinked; ++i) StepUnlinked(this, i);
    if (linkedCount == 0) return;
    const float h = dt / static_cast<float>(kLinkedSubsteps);
    for (s32 i = 0; i < linkedCount; ++i)
        m_linkedCars[i]->PreStep(dt, kLinkedSubsteps, m_gravity * m_linkedCars[i]->GetGravityFactor());
    for (s32 pass = 0; pass < kLinkedSubsteps; ++pass) {
        // The hitches are solved before any linked car integrates; otherwise one end would already
        // have moved on by h.
        for (s32 i = 0; i < linkCount; ++i) {
            // The copy names the target; the tower is the target's towed-by car.
            if (PhysCar* tower = m_links[i].target ? m_links[i].target->TowedBy() : nullptr) tower->SolveHitch(h);
        }
        for (s32 i = 0; i < linkedCount; ++i) m_linkedCars[i]->Integrate(h, 1);
    }
    for (s32 i = 0; i < linkedCount; ++i) m_linkedCars[i]->PostStep(dt);
}

void CarManager::UpdateWheelVisuals() {
    for (IVdCar* car : m_cars) static_cast<PhysCar*>(car)->RefreshWheelVisuals();
}

void CarManager::SetGravity(const float gravity[3]) {
    if (gravity) m_gravity = {gravity[0], gravity[1], gravity[2]};
}

s32 CarManager::SetAxes(const float right[3], const float forward[3], const float up[3]) {
    VdWorldFrame& w = g_vdWorld;
    w.right = {right[0], right[1], right[2]};
    w.forward = {forward[0], forward[1], forward[2]};
    w.up = {up[0], up[1], up[2]};
    // With right (1,0,0), forward (0,1,0) and up (0,0,1) the product is 1, which gives 1; swapping
    // forward and up gives -1.
    w.handedness = Dot(w.up, Cross(w.right, w.forward)) > 0.0f ? 1 : -1;
    return w.handedness;
}

void CarManager::SetExtendedModel(u8 flag) { g_vdWorld.extendedModel = flag; }

s32 CarManager::GetExtendedModel() const { return g_vdWorld.extendedModel; }

}  // namespace tavik

// The physics stand-in as a race uses it: 20 car-sized boxes driven over a
// 10,000-triangle track mesh, stepped at 300 Hz on one core (swept bounds,
// the mesh's internal edges and the fixed solver iterations as in play), and
// the cars' 4 suspension rays each per step cast from 1, 2 and 4 workers.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "physx/physx.h"

using namespace physx;

namespace {

constexpr int kCars = 20;
// Cells are one unit wide, so the grid has 51 by 101 points, from -25 to 25 in x and -50 to 50 in
// z. Both counts are even, so halving them to centre the mesh is exact.
constexpr int kCellsX = 50, kCellsZ = 100;  // 2 triangles a cell: 10,000
constexpr float kStep = 1.0f / 300;

class Allocator : public PxAllocatorCallback {
public:
    void* allocate(size_t size, const char*, const char*, int) override {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 20 becomes 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* p) override { std::free(p); }
};

class Errors : public PxErrorCallback {
public:
    void reportError(PxErrorCode::Enum, const char* message, const char*, int) override {
        std::fprintf(stderr, "physx: %s\n", message);
    }
};

class Inline : public PxCpuDispatcher {
public:
    // Runs the task on the calling thread before returning, so the work handed over here stays on
    // that thread. release comes after run, as it lets tasks that wait for this one go ahead.
    void submitTask(PxBaseTask& task) override {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 1; }
};

PxFilterFlags Shader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData, PxPairFlags& flags,
                     const void*, PxU32) {
    flags = PxPairFlag::eRESOLVE_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// Gentle hills: the track's height at (x, z).
float Height(float x, float z) { return 0.4f * std::sin(0.15f * x) * std::cos(0.1f * z); }

// Appends the points row by row, x running fastest, so point (x, z) has index z * 51 + x. The
// indices count from zero, so both vectors must come in empty.
void TrackMesh(std::vector<PxVec3>& points, std::vector<PxU32>& indices) {
    for (int z = 0; z <= kCellsZ; ++z)
        for (int x = 0; x <= kCellsX; ++x) {
            const float px = float(x - kCellsX / 2), pz = float(z - kCellsZ / 2);
            points.emplace_back(px, Height(px, pz), pz);
        }
    for (int z = 0; z < kCellsZ; ++z)
        for (int x = 0; x < kCellsX; ++x) {
            // Splits the cell along one diagonal. Cell (0, 0) has i = 0 and up = 51 and gives
            // triangles 0, 51, 1 and 1, 51, 52; both wind so that their normals point up.
            const PxU32 i = PxU32(z * (kCellsX + 1) + x), up = PxU32(kCellsX + 1);
            indices.insert(indices.end(), {i, i + up, i + 1, i + 1, i + up, i + up + 1});
        }
}

PxVec3 CarStart(int i) {
    // Four columns from x = -12 to 12 and five rows from z = -24 to 24: car 6 starts at (4, -12).
    // Its centre is 0.8 above the ground, which leaves about 0.3 under a box of half height 0.5.
    const float x = float(i % 4) * 8 - 12, z = float(i / 4) * 12 - 24;
    return PxVec3(x, Height(x, z) + 0.8f, z);
}

// The pull towards car i's point on the turning circle at `time`.
PxVec3 DriveForce(int i, float time, PxVec3 p, PxVec3 v) {
    // The targets turn at 0.5 radians a second, evenly spaced: at time 0 car 5 is a quarter turn
    // on, at (0, 0, 36). Radii of 18 and 36 keep them inside the mesh.
    const float a = 0.5f * time + 6.2831853f * float(i) / kCars;
    const PxVec3 target(18 * std::cos(a), 0, 36 * std::sin(a));
    p.y = v.y = 0;
    // For a mass of 1200 this is an acceleration of the distance minus twice the velocity, a
    // critically damped spring: 10 units away and at rest gives 12,000, or 10 units per second
    // squared. The two factors and the cars' mass belong together.
    return (target - p) * 1200.0f - v * 2400.0f;
}

// A scene with the track and the cars; query word0 1 is the track, 2 a car.
struct Track {
    Track() {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
        material = physics->createMaterial(1.0f, 1.0f, 0.1f);
        std::vector<PxVec3> points;
        std::vector<PxU32> indices;
        TrackMesh(points, indices);
        PxTriangleMeshDesc desc;
        desc.points.count = PxU32(points.size());
        desc.points.stride = sizeof(PxVec3);
        desc.points.data = points.data();
        desc.triangles.count = PxU32(indices.size() / 3);
        desc.triangles.stride = 3 * sizeof(PxU32);
        desc.triangles.data = indices.data();
        PxDefaultMemoryOutputStream out;
        cooking->cookTriangleMesh(desc, out);
        PxDefaultMemoryInputData in(out.getData(), out.getSize());
        mesh = physics->createTriangleMesh(in);

        PxSceneDesc sceneDesc(physics->getTolerancesScale());
        sceneDesc.gravity = PxVec3(0, -9.8f, 0);
        sceneDesc.filterShader = &Shader;
        sceneDesc.cpuDispatcher = &dispatcher;
        // The step benchmark counts its moving cars with getActiveTransforms, which needs this
        // flag.
        sceneDesc.flags = PxSceneFlag::eENABLE_ACTIVETRANSFORMS;
        scene = physics->createScene(sceneDesc);
        ground = physics->createRigidStatic(PxTransform());
        ground->createShape(PxTriangleMeshGeometry(mesh), *material)->setQueryFilterData(PxFilterData(1, 0, 0, 0));
        scene->addActor(*ground);
        for (int i = 0; i < kCars; ++i) {
            PxRigidDynamic* car = physics->createRigidDynamic(PxTransform(CarStart(i)));
            PxShape* body = car->createShape(PxBoxGeometry(PxVec3(0.9f, 0.5f, 2.2f)), *material);
            body->setFlag(PxShapeFlag::eUSE_SWEPT_BOUNDS, true);
            body->setQueryFilterData(PxFilterData(2, 0, 0, 0));
            PxRigidBodyExt::setMassAndUpdateInertia(*car, 1200);
            scene->addActor(*car);
            cars.push_back(car);
        }
    }
    // Releases users before what they use: the scene, then the actors, then the mesh and material
    // of their shapes, and the foundation last. Releasing a scene does not release its actors, so
    // each is released here.
    ~Track() {
        scene->release();
        for (PxRigidDynamic* car : cars) car->release();
        ground->release();
        mesh->release();
        material->release();
        cooking->release();
        physics->release();
        foundation->release();
    }
    // Each car is pulled towards its own point on a turning circle.
    void Drive(float time) {
        for (int i = 0; i < kCars; ++i) {
            PxRigidDynamic& car = *cars[size_t(i)];
            car.addForce(DriveForce(i, time, car.getGlobalPose().p, car.getLinearVelocity()));
        }
    }
    // fetchResults(true) waits for the step to end. Only then may simulate be called again, and
    // the next Drive reads the new poses and velocities.
    void Step() {
        scene->simulate(kStep);
        scene->fetchResults(true);
    }

    // The foundation and the scene go on using these three objects. Members outlive the
    // destructor's body, so they still exist while everything is released there.
    Allocator allocator;
    Errors errors;
    Inline dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxCooking* cooking = nullptr;
    PxMaterial* material = nullptr;
    PxTriangleMesh* mesh = nullptr;
    PxScene* scene = nullptr;
    PxRigidStatic* ground = nullptr;
    std::vector<PxRigidDynamic*> cars;
};

const int g_context = [] {
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    return 0;
}();

void BM_PhysicsStep300Hz(benchmark::State& state) {
    Track track;
    float time = 0;
    // 300 steps are one simulated second. time runs on into the timed loop, so the targets do not
    // jump back.
    for (int i = 0; i < 300; ++i, time += kStep) {  // settle and get going
        track.Drive(time);
        track.Step();
    }
    for (auto _ : state) {
        track.Drive(time);
        track.Step();
        time += kStep;
    }
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    PxU32 moved = 0;
    // Sets moved to the number of bodies the last step moved. Fewer than 20 means that some cars
    // were at rest, which makes a step cheaper.
    track.scene->getActiveTransforms(moved);
    state.counters["moving cars"] = moved;
}
BENCHMARK(BM_PhysicsStep300Hz)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same track and cars in Bullet alone (no stand-in, default solver
// settings), for the ratio: what the stand-in's layer costs.
struct RawTrack {
    RawTrack() {
        TrackMesh(points, indices);
        // Bullet keeps these pointers and does not copy the data, so the vectors are members and
        // must not change while the mesh lives.
        array = new btTriangleIndexVertexArray(int(indices.size() / 3), reinterpret_cast<int*>(indices.data()),
                                               3 * sizeof(PxU32), int(points.size()), &points[0].x, sizeof(PxVec3));
        mesh = new btBvhTriangleMeshShape(array, true, true);
        ground = new btRigidBody(0, nullptr, mesh);
        world.addRigidBody(ground);
        btVector3 inertia;
        box.calculateLocalInertia(1200, inertia);
        for (int i = 0; i < kCars; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1200, nullptr, &box, inertia);
            const PxVec3 p = CarStart(i);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            cars.push_back(new btRigidBody(info));
            world.addRigidBody(cars.back());
        }
        // Bodies take the world's gravity when they are added; setting it afterwards also updates
        // the cars already in the world.
        world.setGravity(btVector3(0, -9.8f, 0));
    }
    ~RawTrack() {
        for (btRigidBody* car : cars) {
            world.removeRigidBody(car);
            delete car;
        }
        world.removeRigidBody(ground);
        delete ground;
        delete mesh;
        delete array;
    }
    void Drive(float time) {
        for (int i = 0; i < kCars; ++i) {
            const btVector3 p = cars[size_t(i)]->getWorldTransform().getOrigin();
            const btVector3 v = cars[size_t(i)]->getLinearVelocity();
            const PxVec3 f = DriveForce(i, time, PxVec3(p.x(), p.y(), p.z()), PxVec3(v.x(), v.y(), v.z()));
            // Bullet puts slow bodies to sleep and a force does not wake them, so each car is
            // woken first.
            cars[size_t(i)]->activate(true);
            cars[size_t(i)]->applyCentralForce(btVector3(f.x, f.y, f.z));
        }
    }
    // With 0 substeps Bullet takes one step of exactly the time given. With substeps allowed it
    // saves up time, and rounding could make a call take none.
    void Step() { world.stepSimulation(kStep, 0, kStep); }

    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Holds pointers to the four members above, so it has to be declared after them: built last,
    // destroyed before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* mesh = nullptr;
    btRigidBody* ground = nullptr;
    btBoxShape box{btVector3(0.9f, 0.5f, 2.2f)};
    std::vector<btRigidBody*> cars;
};

void BM_BulletAloneStep300Hz(benchmark::State& state) {
    RawTrack track;
    float time = 0;
    for (int i = 0; i < 300; ++i, time += kStep) {
        track.Drive(time);
        track.Step();
    }
    for (auto _ : state) {
        track.Drive(time);
        track.Step();
        time += kStep;
    }
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletAloneStep300Hz)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Bullet's own ray test: its traversal stack is shared, so one thread only.
void BM_BulletAloneRays(benchmark::State& state) {
    RawTrack track;
    float time = 0;
    for (int i = 0; i < 300; ++i, time += kStep) {
        track.Drive(time);
        track.Step();
    }
    int hits = 0;
    for (auto _ : state) {
        for (btRigidBody* car : track.cars) {
            const btTransform& t = car->getWorldTransform();
            for (const btVector3& wheel : {btVector3(-0.8f, 0, -1.6f), btVector3(0.8f, 0, -1.6f),
                                           btVector3(-0.8f, 0, 1.6f), btVector3(0.8f, 0, 1.6f)}) {
                // The full transform places the wheel, while the rotation alone turns the ray, so
                // it runs 2 units along the car's own down direction.
                const btVector3 from = t * wheel, to = from + t.getBasis() * btVector3(0, -2, 0);
                struct TrackOnly : btCollisionWorld::ClosestRayResultCallback {
                    using ClosestRayResultCallback::ClosestRayResultCallback;
                    // Takes the place of the base class's group and mask test. The ground has mass
                    // 0 and is static; the cars are turned away, which matters because each ray
                    // starts inside its own car's box.
                    bool needsCollision(btBroadphaseProxy* proxy) const override {
                        return static_cast<btCollisionObject*>(proxy->m_clientObject)->isStaticObject();
                    }
                } hit(from, to);
                track.world.rayTest(from, to, hit);
                hits += hit.hasHit();
            }
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kCars * 4);
}
BENCHMARK(BM_BulletAloneRays)->UseRealTime();

// One track for every thread of the ray benchmark, the cars on their way.
Track& RayTrack() {
    struct Settled : Track {
        Settled() {
            float time = 0;
            for (int i = 0; i < 300; ++i, time += kStep) {
                Drive(time);
                Step();
            }
        }
    };
    // The first thread to get here builds the track and runs the 300 steps while the others wait.
    // Nothing steps the scene after that, so the threads share it for reading.
    static Settled track;
    return track;
}

void BM_SuspensionRays(benchmark::State& state) {
    Track& track = RayTrack();
    // The 80 rays of a step are shared out among the workers.
    const int workers = state.threads();
    // Each range ends where the next begins, so no car is missed or done twice: 4 workers get 5
    // cars each, and 3 would get 6, 7 and 7.
    const int first = state.thread_index() * kCars / workers, last = (state.thread_index() + 1) * kCars / workers;
    const PxVec3 wheels[4] = {{-0.8f, 0, -1.6f}, {0.8f, 0, -1.6f}, {-0.8f, 0, 1.6f}, {0.8f, 0, 1.6f}};
    // A shape is kept when its word0 shares a bit with this one: the track gives 1 & 1 = 1, a car
    // 2 & 1 = 0. Cars are therefore skipped although dynamic actors are let in.
    const PxSceneQueryFilterData trackOnly(PxFilterData(1, 0, 0, 0),
                                           PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC);
    int hits = 0;
    for (auto _ : state) {
        for (int c = first; c < last; ++c) {
            const PxTransform pose = track.cars[size_t(c)]->getGlobalPose();
            for (const PxVec3& wheel : wheels) {
                PxRaycastHit hit;
                hits +=
                    track.scene->raycastSingle(pose.transform(wheel), pose.rotate(PxVec3(0, -1, 0)), 2.0f,
                                               PxSceneQueryFlag::eIMPACT | PxSceneQueryFlag::eNORMAL, hit, trackOnly);
            }
        }
    }
    benchmark::DoNotOptimize(hits);
    // items_per_second: rays a second over all workers.
    state.SetItemsProcessed(state.iterations() * (last - first) * 4);
}
BENCHMARK(BM_SuspensionRays)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

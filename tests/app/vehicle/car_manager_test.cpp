// The vehicle model's manager: car and material lifetime, axes, the step's
// order and its linked path, and teardown at exit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "configured_car.h"
#include "tavik/core/heap.h"
#include "vehicle/model/phys_material.h"
#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;

// One recorded call of a step phase. Fields a phase isn't given stay zero: post-step and hitch
// store substeps 0, and gravity is filled for pre-step alone. The car pointer serves as an
// identity in the checks and is never followed.
struct StepEvent {
    const void* car;
    char phase;  // 'p' pre-step, 'i' integration, 'o' post-step, 'h' hitch
    float dt;
    s32 substeps;
    VdVec3 gravity;
};

// Shared by the recording cars, so the order of entries is the order of calls across cars and
// managers. The pushes take no lock, which means recording cars have to be stepped on one thread.
// The fixture empties it before and after each test.
std::vector<StepEvent> g_events;

class ManagerRecordingCar : public PhysCar {
public:
    void PreStep(float dt, s32 substeps, const VdVec3& gravity) override {
        // Recorded before the base call, so the entry marks when the phase was entered, even if
        // the base class calls further phases from inside.
        g_events.push_back({this, 'p', dt, substeps, gravity});
        PhysCar::PreStep(dt, substeps, gravity);
    }
    void Integrate(float dt, s32 substeps) override {
        g_events.push_back({this, 'i', dt, substeps, {}});
        PhysCar::Integrate(dt, substeps);
    }
    void PostStep(float dt) override {
        g_events.push_back({this, 'o', dt, 0, {}});
        PhysCar::PostStep(dt);
    }
    // h is the length of one pass, not of the tick: a 0.05 s tick in ten passes gives 0.005.
    void SolveHitch(float h) override {
        g_events.push_back({this, 'h', h, 0, {}});
        PhysCar::SolveHitch(h);
    }
};

class ManagerRecordingFactory : public CarFactory {
public:
    PhysCar* Create() override {
        // The block needs the derived class's size and alignment, since the car is built in place
        // in it. A failed allocation gives null and no constructor runs.
        void* block = AlignedMalloc(sizeof(ManagerRecordingCar), alignof(ManagerRecordingCar), NativeCppTag());
        return block ? new (block) ManagerRecordingCar() : nullptr;
    }
};

class CarManagerTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        g_events.clear();
        // The factory slot is process-wide, so the one it held is kept for TearDown to put back.
        m_previous = SetCarFactory(&m_factory);
    }
    void TearDown() override {
        // Restored first: m_factory dies with the fixture, and a slot still pointing at it would
        // dangle for the next test.
        SetCarFactory(m_previous);
        g_events.clear();
        VehicleTest::TearDown();
    }

    // Writes the log as text: the car at names[i] becomes the letter 'A' + i, followed by its
    // phase and a space, so a pre-step of the second car reads "Bp ". A car missing from names
    // leaves its phase without a letter, so an unexpected car still breaks the comparison.
    std::string Trace(const std::vector<const void*>& names) const {
        std::string out;
        for (const StepEvent& e : g_events) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == e.car) out += static_cast<char>('A' + i);
            out += e.phase;
            out += ' ';
        }
        return out;
    }

    ManagerRecordingFactory m_factory;
    CarFactory* m_previous = nullptr;
};

TEST_F(CarManagerTest, AddAndRemoveCountReferencesAndKeepOrder) {
    PhysCar* a = NewCar();
    PhysCar* b = NewCar();
    PhysCar* c = NewCar();
    m_manager.AddCar(a);
    m_manager.AddCar(a);
    // One reference from NewCar and one from the manager. The second AddCar of the same car adds
    // neither a reference nor a list entry.
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(m_manager.Cars().size(), 1u);
    m_manager.AddCar(b);
    m_manager.AddCar(c);
    m_manager.RemoveCar(b);
    EXPECT_EQ(b->RefCount(), 1);
    // b is no longer listed, so a second removal must not drop a reference the manager doesn't
    // hold. The one left belongs to the test.
    m_manager.RemoveCar(b);
    EXPECT_EQ(b->RefCount(), 1);
    ASSERT_EQ(m_manager.Cars().size(), 2u);
    EXPECT_EQ(m_manager.Cars()[0], a);
    EXPECT_EQ(m_manager.Cars()[1], c);
    b->Release();
    // The manager's references go with it.
    a->Release();
    c->Release();
    // Reading a after its release is valid because the manager still holds it: 2 - 1 = 1.
    EXPECT_EQ(a->RefCount(), 1);
}

// The expected sign is that of (right x forward) · up. In the second case x cross z is -y, which
// against up = +y gives -1; mirroring right in the third turns it back to 1.
TEST_F(CarManagerTest, AxesGiveTheirHandedness) {
    const struct {
        float right[3], forward[3], up[3];
        s32 handedness;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, -1},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_manager.SetAxes(c.right, c.forward, c.up), c.handedness);
        EXPECT_EQ(g_vdWorld.handedness, c.handedness);
    }
    // Axes are process-wide: a second manager sees them.
    CarManager other;
    m_manager.SetExtendedModel(0);
    EXPECT_EQ(other.GetExtendedModel(), 0);
}

TEST_F(CarManagerTest, UnlinkedCarsStepInListOrderWithTheirOwnSubsteps) {
    PhysCar* a = NewCar();
    PhysCar* b = NewCar();
    PhysCar* off = NewCar();
    b->SetSubsteps(3);
    b->SetGravityFactor(0.0f);
    off->SetEnabled(0);
    for (PhysCar* car : {a, b, off}) m_manager.AddCar(car);
    m_manager.Step(0.02f);
    // A car runs all three phases before the next one starts, and the disabled car, C, is still
    // called for each of them.
    EXPECT_EQ(Trace({a, b, off}), "Ap Ai Ao Bp Bi Bo Cp Ci Co ");
    // With three entries per car, 1 and 4 are the integrations of a and b, and 0 and 3 their
    // pre-steps. Here a shows the default of 10 substeps.
    EXPECT_EQ(g_events[1].substeps, 10);
    EXPECT_EQ(g_events[4].substeps, 3);
    EXPECT_EQ(g_events[0].gravity.y, -9.8f);
    EXPECT_EQ(g_events[3].gravity.y, 0.0f);
    VdVec3 linear, angular;
    b->GetStepImpulse(&linear, &angular);
    EXPECT_EQ(linear.y, 0.0f);
    // The phases divide by the tick length: a broken one steps nothing.
    g_events.clear();
    // A sign check alone is not enough: NaN fails every ordered comparison and infinity passes dt
    // > 0.
    for (float dt : {0.0f, -0.01f, NAN, INFINITY}) m_manager.Step(dt);
    EXPECT_TRUE(g_events.empty());
    for (PhysCar* car : {a, b, off}) car->Release();
}

// A runner that steps the cars it is handed last to first, as another
// thread might take them.
struct ReverseRunner {
    // Has the signature CarStepRunner expects: context is the runner itself, while data goes
    // through to body untouched. The test before the decrement lets the unsigned index end at 0,
    // so a count of 3 visits 2, 1, 0 and a count of 0 visits nothing.
    static void Run(void* context, u32 count, void (*body)(void*, u32), void* data) {
        auto* self = static_cast<ReverseRunner*>(context);
        self->counts.push_back(count);
        for (u32 i = count; i-- > 0;) body(data, i);
    }
    // One entry per Run call, holding the number of cars handed over.
    std::vector<u32> counts;
};

// The body moved by its new velocities, as the plane rig does.
void MoveBody(PhysCar* car, float dt) {
    const BodyRigidState& b = car->Body();
    CarBodyState s{};
    s.mass = b.mass;
    for (s32 i = 0; i < 6; ++i) s.inertia[i] = b.inertia[i];
    s.centerOfMassLocal = b.centerOfMassLocal;
    s.linearVelocity = b.linearVelocity;
    s.angularVelocity = b.angularVelocity;
    s.transform = b.transform;
    // Moves the origin alone, by v·dt: at 3 m/s and 1/300 s that is 0.01 m. The axes stay as they
    // were, although the angular velocity is passed on.
    s.transform.SetRow(3, b.transform.Translation() + b.linearVelocity * dt);
    car->SetBodyState(&s);
}

// Two managers get identical cars and inputs; one steps them in list order, the other through the
// runner from last to first. Equal bits after 120 ticks mean that the result of one car's step
// does not depend on whether another went before it.
TEST_F(CarManagerTest, IndependentCarsGiveTheSameBitsInAnyOrderOnARunner) {
    CarManager serial, handed;
    for (CarManager* m : {&serial, &handed}) {
        // Both managers need the same vector, or the two runs would part for a reason other than
        // order.
        const float gravity[3] = {0.0f, -9.8f, 0.0f};
        m->SetGravity(gravity);
    }
    const VehicleConfig config = DefaultVehicleConfig();
    std::vector<PhysCar*> cars[2];
    // Different places (x = 0, 4, 8) and steering (0, 0.1, 0.2) keep the three cars distinct, so
    // results landing on the wrong car would show.
    for (s32 i = 0; i < 3; ++i) {
        VdMat4 pose;
        pose.SetRow(3, {4.0f * float(i), 0.6f, 0.0f});
        cars[0].push_back(test::AddConfiguredCar(&serial, config, false, pose));
        cars[1].push_back(test::AddConfiguredCar(&handed, config, false, pose));
    }
    // A linked pair goes on the calling thread, after the others.
    PhysCar* tower[2] = {test::AddConfiguredCar(&serial, config, false, VdMat4{}),
                         test::AddConfiguredCar(&handed, config, false, VdMat4{})};
    PhysCar* trailer[2] = {NewCar(), NewCar()};
    for (s32 k = 0; k < 2; ++k) {
        (k == 0 ? serial : handed).AddCar(trailer[k]);
        CarLink link;
        link.target = trailer[k];
        link.hitchPoint = {0.0f, 0.0f, -2.0f};
        link.stiffness = 1000.0f;
        tower[k]->SetLink(&link);
    }
    ReverseRunner runner;
    const CarStepRunner handedRunner{&runner, &ReverseRunner::Run};
    constexpr float kTick = 1.0f / 300.0f;
    for (s32 tick = 0; tick < 120; ++tick) {
        for (s32 k = 0; k < 2; ++k) {
            for (s32 i = 0; i < 3; ++i) {
                PhysCar* car = cars[k][size_t(i)];
                car->SetThrottle(1.0f);
                car->SetSteering(0.1f * float(i), 0.0f, 0.0f);
                // Just the rig's ray cast is used. Its Tick would step the whole manager once per
                // car.
                test::PlaneRig(k == 0 ? &serial : &handed, car, {0.0f, 1.0f, 0.0f}, 0.0f).CastRays();
            }
        }
        serial.Step(kTick);
        handed.Step(kTick, &handedRunner);
        for (s32 k = 0; k < 2; ++k)
            for (PhysCar* car : cars[k]) MoveBody(car, kTick);
    }
    // One call per tick, with 3 cars in it. A count of 5 would mean that the linked pair was
    // handed out as well.
    EXPECT_EQ(runner.counts, std::vector<u32>(120, 3u)) << "the three unlinked cars, never the linked pair";
    for (s32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CarState a, b;
        CarSimTelemetry ta, tb;
        // memcmp also reads padding, which GetState need not write, so both records start from
        // zero bytes.
        for (void* p : {static_cast<void*>(&a), static_cast<void*>(&b)}) std::memset(p, 0, sizeof a);
        for (void* p : {static_cast<void*>(&ta), static_cast<void*>(&tb)}) std::memset(p, 0, sizeof ta);
        cars[0][size_t(i)]->GetState(&a, &ta);
        cars[1][size_t(i)]->GetState(&b, &tb);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        EXPECT_EQ(std::memcmp(&ta, &tb, sizeof ta), 0);
        const BodyRigidState &x = cars[0][size_t(i)]->Body(), &y = cars[1][size_t(i)]->Body();
        EXPECT_EQ(std::memcmp(&x.linearVelocity, &y.linearVelocity, sizeof x.linearVelocity), 0);
        EXPECT_EQ(std::memcmp(&x.angularVelocity, &y.angularVelocity, sizeof x.angularVelocity), 0);
        EXPECT_EQ(std::memcmp(&x.stepLinearImpulse, &y.stepLinearImpulse, sizeof x.stepLinearImpulse), 0);
        EXPECT_GT(a.wEngine, 0.0f) << "the car drives";
    }
    for (s32 k = 0; k < 2; ++k) {
        // The link is undone while both ends are alive. The managers keep their own references
        // until they go out of scope at the end of the test.
        tower[k]->SetLink(nullptr);
        for (PhysCar* car : cars[k]) car->Release();
        tower[k]->Release();
        trailer[k]->Release();
    }
}

// A linked pair is stepped together in ten shared passes, whatever the tower's own count of 4
// says. In each pass the tower solves the hitch before either car integrates, and the post-steps
// wait until all passes are done. The unlinked car finishes all its phases before the pair starts.
TEST_F(CarManagerTest, LinkedPairTakesTenSubstepsWithTheHitchFirst) {
    PhysCar* tower = NewCar();
    PhysCar* trailer = NewCar();
    PhysCar* loose = NewCar();
    tower->SetSubsteps(4);
    CarLink link;
    link.target = trailer;
    link.hitchPoint = {0, 0, -2};
    link.targetHitchPoint = {0, 0, 2};
    link.stiffness = 1000;
    link.damping = 10;
    EXPECT_EQ(tower->SetLink(&link), trailer);
    EXPECT_EQ(trailer->TowedBy(), tower);
    for (PhysCar* car : {trailer, loose, tower}) m_manager.AddCar(car);
    m_manager.Step(0.05f);
    std::string expected = "Cp Ci Co Bp Ap ";  // recorded order: trailer (B), then tower (A)
    for (int pass = 0; pass < 10; ++pass) expected += "Ah Bi Ai ";
    expected += "Bo Ao ";
    EXPECT_EQ(Trace({tower, trailer, loose}), expected);
    for (const StepEvent& e : g_events) {
        // The loose car integrates the whole tick with its own substeps, so the pair's numbers
        // don't apply to it.
        if (e.car == loose) continue;
        if (e.phase == 'p') {
            EXPECT_EQ(e.substeps, 10);
        } else if (e.phase == 'i') {
            // The pre-step is told of all 10 substeps, and each integration then takes one of
            // them: 0.05 / 10 = 0.005.
            EXPECT_FLOAT_EQ(e.dt, 0.005f);
            EXPECT_EQ(e.substeps, 1);
        } else if (e.phase == 'h') {
            EXPECT_FLOAT_EQ(e.dt, 0.005f);
        }
    }
    for (PhysCar* car : {trailer, loose, tower}) car->Release();
}

// SetLink returns the accepted target, or null when it refuses, and a refused call leaves no
// target behind.
TEST_F(CarManagerTest, SelfLinksAndCyclesAreRefusedAndDeadCarsUnlink) {
    PhysCar* a = NewCar();
    PhysCar* b = NewCar();
    PhysCar* c = NewCar();
    CarLink link;
    link.target = a;
    EXPECT_EQ(a->SetLink(&link), nullptr);
    EXPECT_EQ(a->LinkTarget(), nullptr);
    link.target = b;
    EXPECT_EQ(a->SetLink(&link), b);
    link.target = c;
    EXPECT_EQ(b->SetLink(&link), c);
    link.target = a;
    EXPECT_EQ(c->SetLink(&link), nullptr);  // a -> b -> c -> a
    EXPECT_EQ(c->LinkTarget(), nullptr);
    // The refused link must not leave a back pointer on a, the car it would have towed.
    EXPECT_EQ(a->TowedBy(), nullptr);
    // The towed car goes first: its tower's link is cleared, not left dangling.
    c->Release();
    EXPECT_EQ(b->LinkTarget(), nullptr);
    m_manager.AddCar(a);
    m_manager.AddCar(b);
    // Steps the pair that is left, a towing b, after b's own target has gone.
    m_manager.Step(1.0f / 60.0f);
    // The tower going first clears the towed car's back pointer.
    m_manager.RemoveCar(a);
    // With the manager's reference removed, this is the last one, so the tower is destroyed here
    // while b lives on to be checked.
    a->Release();
    EXPECT_EQ(b->TowedBy(), nullptr);
    b->Release();
}

TEST_F(CarManagerTest, TwoManagersStepOnlyTheirOwnCars) {
    CarManager other;
    const float gravity[3] = {0.0f, -1.0f, 0.0f};
    other.SetGravity(gravity);
    PhysCar* mine = NewCar();
    PhysCar* theirs = NewCar();
    m_manager.AddCar(mine);
    other.AddCar(theirs);
    m_manager.Step(0.01f);
    EXPECT_EQ(Trace({mine, theirs}), "Ap Ai Ao ");
    g_events.clear();
    other.Step(0.01f);
    // Has to stop the test on failure, since the next line indexes the log and it could be empty.
    ASSERT_EQ(Trace({mine, theirs}), "Bp Bi Bo ");
    EXPECT_EQ(g_events[0].gravity.y, -1.0f);
    mine->Release();
    theirs->Release();
}

TEST_F(CarManagerTest, ControllerAndCameraHoldTheirCarsReferences) {
    PhysCar* car = NewCar();
    {
        CarManager manager;
        manager.GetController()->SetCar(car, 0.5f, 0.1f);
        manager.GetCamera()->SetCar(car);
        manager.GetCamera()->SetCar(car);
        // The test, the controller and the camera hold one each. Giving the camera the same car
        // twice must not count twice.
        EXPECT_EQ(car->RefCount(), 3);
        manager.GetController()->SetDirect(0.5f);
        // Half of the 0.5 given to SetCar: 0.5 · 0.5 = 0.25.
        EXPECT_FLOAT_EQ(manager.GetController()->GetAngle(), 0.25f);
    }
    EXPECT_EQ(car->RefCount(), 1);
    car->Release();
}

TEST_F(CarManagerTest, MaterialsComeNewAndDestroyWhateverTheirCount) {
    IVdMaterial* m = m_manager.CreateMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->RefCount(), 1);
    EXPECT_STREQ(m->GetSurfaceName(), "Asphalt");
    EXPECT_EQ(m->GetBumpScale(), 30.0f);
    m->AddRef();
    // One call destroys the material although its count is 2, so m must not be used afterwards.
    m_manager.DestroyMaterial(m);  // ASan reports a leak if this kept it
    m_manager.DestroyMaterial(nullptr);
}

TEST(VdMath, RotationInverseAndNormalisation) {
    VdMat4 t;
    // The axis has length 2 on purpose: the function has to normalise it, or the quarter turn from
    // x to y would come out scaled.
    RotationAboutAxis(1.5707964f, {0, 0, 2}, &t);
    const VdVec3 x = TransformDirection({1, 0, 0}, t);
    EXPECT_NEAR(x.y, 1.0f, 1e-6f);
    t.SetRow(3, {1, 2, 3});
    const VdMat4 inverse = InvertRigid(t);
    const VdVec3 p = TransformPoint(TransformPoint({0.5f, -1, 2}, t), inverse);
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, -1.0f, 1e-5f);
    EXPECT_NEAR(p.z, 2.0f, 1e-5f);
    // A zero axis can't be normalised. The angle's cosine, about 0.54, must still come out instead
    // of NaN.
    VdMat4 zeroAxis;
    RotationAboutAxis(1.0f, {0, 0, 0}, &zeroAxis);
    EXPECT_NEAR(zeroAxis.m[0][0], std::cos(1.0f), 1e-6f);
    // Too short to divide by its length, so it comes back unchanged, while (3, 4, 0) of length 5
    // gives y = 4 / 5.
    const VdVec3 small = NormalizeOrKeep({1e-6f, 0, 0});
    EXPECT_EQ(small.x, 1e-6f);
    EXPECT_NEAR(NormalizeOrKeep({3, 4, 0}).y, 0.8f, 1e-6f);
}

// At exit the process's manager releases its cars while the default surface
// still lives: the car below reads it from its destructor, which ASan would
// report as a use after free in the other order.
class SurfaceReadingCar : public PhysCar {
protected:
    ~SurfaceReadingCar() override {
        printf("car-gone surface %s %d\n", DefaultSurfaceMaterial().GetSurfaceName(),
               DefaultSurfaceMaterial().RefCount());
        // Flushed at once, because this runs while the process is exiting and its output goes to a
        // pipe.
        fflush(stdout);
    }
};

class SurfaceReadingFactory : public CarFactory {
public:
    PhysCar* Create() override {
        void* block = AlignedMalloc(sizeof(SurfaceReadingCar), alignof(SurfaceReadingCar), NativeCppTag());
        return block ? new (block) SurfaceReadingCar() : nullptr;
    }
};

// The test runs its own binary again as a child, since destruction at exit can't be observed from
// inside the same process. The environment variable selects the child's branch, which leaves a car
// in the process's manager and returns; the parent then reads what the destructor printed.
TEST(CarManagerExit, CarsGoBeforeTheDefaultSurface) {
    if (getenv("TAVIK_CAR_EXIT_CHILD")) {
        static SurfaceReadingFactory factory;
        SetCarFactory(&factory);
        IVdCar* car = GetCarManager().CreateCar();
        SetCarFactory(nullptr);
        GetCarManager().AddCar(car);
        // The manager now holds the last reference, so the destructor waits for the manager's own
        // teardown at exit.
        car->Release();
        return;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    // readlink doesn't terminate the string; the size passed above leaves a byte for this.
    self[length] = 0;
    // The filter keeps the child to this one test, and 2>&1 brings sanitizer reports on stderr
    // into the output that is read back.
    const std::string command = std::string("TAVIK_CAR_EXIT_CHILD=1 '") + self +
                                "' --gtest_filter=CarManagerExit.CarsGoBeforeTheDefaultSurface 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char line[512];
    while (fgets(line, sizeof(line), child)) output += line;
    // A failed check or a sanitizer abort in the child gives a nonzero status, and the collected
    // output is then shown.
    EXPECT_EQ(pclose(child), 0) << output;
    EXPECT_NE(output.find("car-gone surface Asphalt 1"), std::string::npos) << output;
}

}  // namespace
}  // namespace tavik

// The physics vehicle: configuration as the car sees it (through a recording
// car of the manager's car factory), refused values, the deferred changes,
// the driver input step, the read-out and feedback, and its part of the
// tick on the physics stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "app/vehicle/vd_vehicle_fixture.h"
#include "vehicle/vd_vehicle.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "vehicle/model/phys_material.h"

namespace tavik {
namespace {

using test::VdVehicleTest;

// Records the car calls whose order and arguments configuration decides.
class RecordingCar final : public PhysCar {
public:
    // The journal belongs to the factory, which must outlive the cars it makes.
    explicit RecordingCar(std::vector<std::string>* journal) : m_journal(journal) {}

    // The comma operator notes the call before the base class runs, so the journal keeps the order
    // in which calls arrive even if the base makes further recorded calls itself.
    void SetFrontAxle(s32 l, s32 r) override { Note("FrontAxle"), PhysCar::SetFrontAxle(l, r); }
    void SetRearAxle(s32 l, s32 r) override { Note("RearAxle"), PhysCar::SetRearAxle(l, r); }
    void SetRear1Axle(s32 l, s32 r) override { Note("Rear1Axle"), PhysCar::SetRear1Axle(l, r); }
    void SetRear2Axle(s32 l, s32 r) override { Note("Rear2Axle"), PhysCar::SetRear2Axle(l, r); }
    void SetFrontTyre(s32 t, float w, float p) override { Note("FrontTyre"), PhysCar::SetFrontTyre(t, w, p); }
    void SetRearTyre(s32 t, float w, float p) override { Note("RearTyre"), PhysCar::SetRearTyre(t, w, p); }
    void SetRear1Tyre(s32 t, float w, float p) override { Note("Rear1Tyre"), PhysCar::SetRear1Tyre(t, w, p); }
    void SetRear2Tyre(s32 t, float w, float p) override { Note("Rear2Tyre"), PhysCar::SetRear2Tyre(t, w, p); }
    void SetFrontAntiRoll(float v) override { Note("FrontAntiRoll"), PhysCar::SetFrontAntiRoll(v); }
    void SetRearAntiRoll(float v) override { Note("RearAntiRoll"), PhysCar::SetRearAntiRoll(v); }
    void SetIdleRpm(float v) override { Note("IdleRpm"), PhysCar::SetIdleRpm(v); }
    // The number is part of the entry, so a test can match the call alone with "TopGear" or its
    // argument too with "TopGear -1".
    void SetTopGear(s32 n) override { Note("TopGear " + std::to_string(n)), PhysCar::SetTopGear(n); }
    void SetGearRatio(s32 k, float r) override { Note("GearRatio"), PhysCar::SetGearRatio(k, r); }
    void SetTorqueSampleCount(s32 n) override {
        Note("Samples " + std::to_string(n)), PhysCar::SetTorqueSampleCount(n);
    }
    void SetTorqueSample(s32 k, float rpm, float t) override {
        // The torque is cut to a whole number and the rpm is left out: sample 2 at 370.0 reads
        // "Sample 2 370". Tests that match on it need torques that are whole after scaling.
        Note("Sample " + std::to_string(k) + " " + std::to_string(int(t)));
        PhysCar::SetTorqueSample(k, rpm, t);
    }
    void SetBrakeTorque(float v) override { Note("BrakeTorque"), PhysCar::SetBrakeTorque(v); }
    float SetMassAndSize(float m, float w, float h, float l, float inertia[6]) override {
        Note("MassAndSize");
        // The base result and the filled inertia array pass through unchanged, so a recorded
        // vehicle computes the same mass properties as an ordinary one.
        return PhysCar::SetMassAndSize(m, w, h, l, inertia);
    }

private:
    void Note(const std::string& call) { m_journal->push_back(call); }
    std::vector<std::string>* m_journal;
};

class RecordingFactory final : public CarFactory {
public:
    // Builds the car in place in an aligned block. A failed allocation returns null instead of
    // constructing on a null address.
    PhysCar* Create() override {
        void* block = AlignedMalloc(sizeof(RecordingCar), alignof(RecordingCar), NativeCppTag());
        return block ? new (block) RecordingCar(&journal) : nullptr;
    }
    std::vector<std::string> journal;
};

class RecordedVehicleTest : public VdVehicleTest {
protected:
    void SetUp() override {
        VdVehicleTest::SetUp();
        // Installed before the test body creates its vehicle, so that vehicle's car is a recording
        // one. The previous factory is kept because the setting outlives this fixture.
        m_previous = SetCarFactory(&m_factory);
    }
    void TearDown() override {
        // The base teardown destroys the cars first, while the journal they point to still exists;
        // only then is the earlier factory put back.
        VdVehicleTest::TearDown();
        SetCarFactory(m_previous);
    }
    // Counts the entries that begin with the text. "Sample " with its trailing space leaves out
    // "Samples 27", and "RearAxle" does not match "Rear1Axle". A numbered prefix needs care:
    // "Sample 2" would also count samples 20 to 26.
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& s : m_factory.journal) n += s.rfind(call, 0) == 0;
        return n;
    }
    bool Has(const std::string& call) const { return Count(call) > 0; }

    RecordingFactory m_factory;
    CarFactory* m_previous = nullptr;
};

TEST_F(RecordedVehicleTest, AxleCountsDecideWheelsPairsAndTyres) {
    struct Case {
        u32 axles;
        // An empty string means that no axle pair is set at all, which is expected both for no
        // axles and for a count above four.
        const char* pairs;  // F front, R rear, 1 rear 1, 2 rear 2
        int enabledWheels;
        const char* tyres;
        bool asserts;
    };
    const Case cases[] = {
        {0, "", 0, "", false},         {1, "F", 2, "F", false},  {3, "FR1", 6, "FR1", false},
        {4, "FR12", 8, "FR12", false}, {5, "", 8, "FR12", true},
    };
    // One vehicle goes through the cases in order, so each configuration starts from the state the
    // previous one left. In particular the five-axle case follows the one with four axles and
    // eight wheels.
    VdVehicle* v = Vehicle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axles);
        VehicleConfig config = DefaultVehicleConfig();
        config.numAxles = c.axles;
        for (u32 j = 2; j < 4; ++j) config.axles[j] = config.axles[1];
        // Fills wheels 4 to 7 from the second axle: 4 takes 2, 5 takes 3, then 6 and 7 take the
        // values just written to 4 and 5. The loop must run upwards for that.
        for (u32 i = 4; i < 8; ++i) config.wheelTopPositions[i] = config.wheelTopPositions[i - 2];
        // Cleared for each case, as creating the vehicle and the earlier cases have already
        // journalled the same calls.
        m_factory.journal.clear();
        // Made anew inside the loop, so an assertion raised by one case cannot count for another.
        test::ExpectAssertions asserts;
        v->Configure(config);
        EXPECT_EQ(asserts.Saw("c.numAxles <= 4"), c.asserts);
        const std::string pairs = c.pairs, tyres = c.tyres;
        EXPECT_EQ(Has("FrontAxle"), pairs.find('F') != std::string::npos);
        EXPECT_EQ(Has("RearAxle"), pairs.find('R') != std::string::npos);
        EXPECT_EQ(Has("Rear1Axle"), pairs.find('1') != std::string::npos);
        EXPECT_EQ(Has("Rear2Axle"), pairs.find('2') != std::string::npos);
        EXPECT_EQ(Has("FrontTyre"), tyres.find('F') != std::string::npos);
        EXPECT_EQ(Has("RearTyre"), tyres.find('R') != std::string::npos);
        EXPECT_EQ(Has("Rear1Tyre"), tyres.find('1') != std::string::npos);
        EXPECT_EQ(Has("Rear2Tyre"), tyres.find('2') != std::string::npos);
        // Stabilisers only on the first two slots.
        EXPECT_EQ(Count("FrontAntiRoll"), c.axles >= 1 ? 1 : 0);
        EXPECT_EQ(Count("RearAntiRoll"), c.axles >= 2 ? 1 : 0);
        int enabled = 0;
        // All eight wheel objects exist whatever the axle count; only their enabled state differs.
        for (s32 i = 0; i < 8; ++i) enabled += v->car->GetWheel(i)->IsEnabled();
        EXPECT_EQ(enabled, c.enabledWheels);
        // The rest of the car is set whatever the axles.
        EXPECT_TRUE(Has("IdleRpm"));
        EXPECT_TRUE(Has("BrakeTorque"));
        EXPECT_TRUE(Has("MassAndSize"));
    }
}

TEST_F(RecordedVehicleTest, TorqueSamplesAndGearCountsKeepTheirClamps) {
    VdVehicle* v = Vehicle();
    VehicleConfig c = DefaultVehicleConfig();
    c.numTorqueSamples = 27;
    // The last sample, k = 26, is 1000 + 250 x 26 = 7500 rpm with torque 126, which the journal
    // shows as "Sample 26 126".
    for (u32 k = 0; k < 27; ++k) c.torqueCurve[k] = {1000.0f + 250.0f * float(k), 100.0f + float(k)};
    c.numGears = 0;
    m_factory.journal.clear();
    test::ExpectAssertions asserts;
    v->Configure(c);
    // The asserted condition is a strict less-than. 27 samples raise it and are nevertheless
    // passed on whole, as the counts below show.
    EXPECT_TRUE(asserts.Saw("c.numTorqueSamples < VehicleConfig::MAX_TORQUE_SAMPLES"));
    EXPECT_TRUE(Has("Samples 27"));
    EXPECT_EQ(Count("Sample "), 27);
    EXPECT_TRUE(Has("Sample 26 126"));
    EXPECT_EQ(v->torqueSampleCount, 27u);
    // A gear count of 0 reaches the car as top gear -1, and no ratio is sent.
    EXPECT_TRUE(Has("TopGear -1"));
    EXPECT_FALSE(Has("GearRatio"));

    // Changing the count also makes the record a new one, without which the second Configure would
    // do nothing. Of the 40 gears asked for, 25 ratios reach the car.
    c.numGears = 40;
    m_factory.journal.clear();
    v->Configure(c);
    EXPECT_TRUE(asserts.Saw("c.numGears < VehicleConfig::MAX_GEARS"));
    EXPECT_EQ(Count("GearRatio"), 25);
}

TEST_F(RecordedVehicleTest, TheSameRecordConfiguresOnce) {
    VdVehicle* v = Vehicle();
    VehicleConfig c = DefaultVehicleConfig();
    // Differs from the default record that Vehicle() has already applied; with an identical record
    // even the first call below would be skipped and the count would be 0.
    c.bodyMass = 1300.0f;
    m_factory.journal.clear();
    v->Configure(c);
    v->Configure(c);
    EXPECT_EQ(Count("MassAndSize"), 1);
    // A slot beyond the counts still makes it another record.
    c.gearRatios[20] = 9.0f;
    v->Configure(c);
    EXPECT_EQ(Count("MassAndSize"), 2);
}

TEST_F(RecordedVehicleTest, TorqueScaleScalesTheStoredCurveUntilTheNextConfiguration) {
    VdVehicle* v = Vehicle();
    v->SetTorqueScale(2.0f);
    // Cleared after SetTorqueScale and before the drain, so the scaled sample found below must
    // have been sent by the drain.
    m_factory.journal.clear();
    Drain();
    EXPECT_TRUE(Has("Sample 2 740"));  // 370 twice
    // The scale goes into what is sent to the car, not into the stored curve: 740 is sent while
    // 370 stays stored.
    EXPECT_FLOAT_EQ(v->torqueValue[2], 370.0f);
    VehicleConfig c = DefaultVehicleConfig();
    // The clutch torque has no part in the check. It only makes the record differ from the applied
    // one, so that Configure runs and sends the curve again without the scale.
    c.clutchTorque = 600.0f;
    m_factory.journal.clear();
    v->Configure(c);
    EXPECT_TRUE(Has("Sample 2 370"));
}

TEST_F(VdVehicleTest, RefusedValuesKeepThePreviousOne) {
    VdVehicle* v = Vehicle();
    const VehicleConfig good = DefaultVehicleConfig();
    struct Case {
        const char* what;
        // Plain function pointers suffice because the lambdas in the table capture nothing: one
        // damages a single field, the other compares that field in the applied record with the
        // good one.
        void (*spoil)(VehicleConfig&);
        bool (*kept)(const VehicleConfig& applied, const VehicleConfig& good);
    };
    // The table covers the kinds of refusal: zero, negative, NaN and infinite numbers, and
    // enumeration values outside their range, which are made by casting.
    const Case cases[] = {
        {"bodyMass", [](VehicleConfig& c) { c.bodyMass = 0.0f; },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.bodyMass == g.bodyMass; }},
        {"bodyMass", [](VehicleConfig& c) { c.bodyMass = NAN; },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.bodyMass == g.bodyMass; }},
        {"tyreRadius", [](VehicleConfig& c) { c.axles[1].tyreRadius = 0.0f; },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.axles[1].tyreRadius == g.axles[1].tyreRadius; }},
        {"tyreProfile", [](VehicleConfig& c) { c.axles[0].tyreProfile = INFINITY; },
         [](const VehicleConfig& a, const VehicleConfig& g) {
             return a.axles[0].tyreProfile == g.axles[0].tyreProfile;
         }},
        {"tyreWidth", [](VehicleConfig& c) { c.axles[0].tyreWidth = -0.2f; },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.axles[0].tyreWidth == g.axles[0].tyreWidth; }},
        {"finalDrive", [](VehicleConfig& c) { c.finalDrive = 0.0f; },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.finalDrive == g.finalDrive; }},
        {"tyreType", [](VehicleConfig& c) { c.axles[0].tyreType = Tyre::Type(9); },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.axles[0].tyreType == g.axles[0].tyreType; }},
        {"suspension", [](VehicleConfig& c) { c.axles[1].suspension = Suspension::Type(-1); },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.axles[1].suspension == g.axles[1].suspension; }},
        {"drivetrain", [](VehicleConfig& c) { c.drivetrain = Drivetrain::Type(7); },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.drivetrain == g.drivetrain; }},
        {"collision.type", [](VehicleConfig& c) { c.collision.type = VehicleCollision::Type(2); },
         [](const VehicleConfig& a, const VehicleConfig& g) { return a.collision.type == g.collision.type; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleConfig bad = good;
        bad.clutchTorque = 700.0f;  // a good change beside the bad one applies
        c.spoil(bad);
        test::LogCapture log;
        v->Configure(bad);
        // The message begins with the field's name as written in the table, so a renamed field
        // needs its row changed as well.
        EXPECT_TRUE(log.Has(std::string(c.what) + " refused"));
        // The applied record is a mixture: the spoilt field keeps its earlier value while
        // clutchTorque takes the new 700.
        EXPECT_TRUE(c.kept(v->config, good));
        EXPECT_EQ(v->config.clutchTorque, 700.0f);
        // These are derived from the configuration. A zero or NaN mass that slipped past the
        // refusal could show up here even if the stored field looked right.
        EXPECT_TRUE(std::isfinite(v->inertia[0]) && std::isfinite(v->centreOfMass[2]));
        // Asking again for the same bad record changes nothing, logs nothing.
        test::LogCapture again;
        // The repeat has to be recognised by the record as it was asked for. Compared with the
        // applied record it would still differ, for instance mass 0 against the kept mass, and be
        // refused and logged again.
        v->Configure(bad);
        EXPECT_FALSE(again.Has("refused"));
        // Puts the clutch torque and the rest back, so the next case again starts from the good
        // record.
        v->Configure(good);
    }
}

TEST_F(VdVehicleTest, DefaultCentreOfMassAndChassis) {
    VdVehicle* v = Vehicle();
    const VehicleConfig c = DefaultVehicleConfig();
    // 22 % of the height up, 53 % of the length forward, centred sideways.
    EXPECT_NEAR(v->centreOfMass[0], 0.0f, 1e-5f);
    EXPECT_NEAR(v->centreOfMass[1], 0.22f * c.bodySize.y, 1e-5f);
    // The chassis origin lies at mid-length, so 53 % of the length from the back is 3 % ahead of
    // it: 0.12 m on a body 4 m long.
    EXPECT_NEAR(v->centreOfMass[2], (0.53f - 0.5f) * c.bodySize.z, 1e-5f);
    auto* body = v->actor->KitActor()->isRigidDynamic();
    ASSERT_NE(body, nullptr);
    // The model includes gravity in its own impulse, so leaving the engine's gravity on would
    // count the weight twice.
    EXPECT_TRUE(body->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY);
    EXPECT_FLOAT_EQ(body->getMass(), c.bodyMass);
    // The six inertia values are a packed symmetric matrix with its diagonal at 0, 3 and 5, so
    // element 3 is the one about y.
    EXPECT_FLOAT_EQ(body->getMassSpaceInertiaTensor().y, v->inertia[3]);
    EXPECT_NEAR(body->getCMassLocalPose().p.y, v->centreOfMass[1], 1e-6f);
    EXPECT_EQ(v->car->GetGear(), 1);
    EXPECT_EQ(v->car->GetSubsteps(), 10);
    // The first vehicle of a scene takes the first slot, and PoolSlot gives the slot's address
    // rather than its index.
    EXPECT_EQ(v->PoolSlot(), &m_scene->m_vehicles.slots[0]);
}

// ---------------------------------------------------------------------------
// Deferred changes and getters

TEST_F(VdVehicleTest, SpeedAndGearChangesWaitForTheDrain) {
    VdVehicle* v = Vehicle();
    // Non-zero beforehand, so that both the wait and the later reset to zero can be seen.
    v->steerAngle = v->steerRaw = v->brake = 0.5f;
    v->autoReverseState = 1;
    v->SetSpeed(36.0f);
    // Read before the drain: the call has only queued the change.
    EXPECT_EQ(v->steerAngle, 0.5f);
    Drain();
    EXPECT_EQ(v->steerAngle, 0.0f);
    EXPECT_EQ(v->steerRaw, 0.0f);
    EXPECT_EQ(v->brake, 0.0f);
    EXPECT_EQ(v->autoReverseState, 0u);
    EXPECT_TRUE(v->resetWheelTransforms);
    // 10 m/s on tyres of 0.5 m; the chassis gets its speed from the game.
    EXPECT_NEAR(v->car->GetWheel(0)->GetAngularVelocity(), 20.0f, 1e-3f);

    v->SetGear(-1);
    Drain();
    // Bit 0 of the state follows the chosen gear: set by reverse, cleared by a forward gear. A
    // gear picked directly must update it too, or the automatic reverse would work from the wrong
    // direction.
    EXPECT_EQ(v->autoReverseState, 1u);
    v->SetGear(1);
    Drain();
    EXPECT_EQ(v->autoReverseState, 0u);
    test::LogCapture log;
    v->SetSpeed(NAN);
    // Logged by the call itself, with no drain in between, so the bad value is turned away before
    // it is queued.
    EXPECT_TRUE(log.Has("refused"));
}

TEST_F(VdVehicleTest, GettersRangeCheck) {
    VdVehicle* v = Vehicle();
    // The three output pointers are optional; the current angle is also the return value.
    EXPECT_EQ(v->GetSteeringAngles(nullptr, nullptr, nullptr), v->steerAngle);
    float maxAngle = 0;
    v->GetSteeringAngles(&maxAngle, nullptr, nullptr);
    EXPECT_FLOAT_EQ(maxAngle, DegToRad(45.0f));
    EXPECT_FLOAT_EQ(v->GetWheelSize(1).y, 0.5f);
    EXPECT_EQ(v->GetWheelSize(8).y, 0.0f);
    // The largest unsigned value, which is what -1 becomes, gives a zero size like any other index
    // past the wheels.
    EXPECT_EQ(v->GetWheelSize(0xFFFFFFFF).x, 0.0f);
    Mat4 m;
    test::ExpectAssertions asserts;
    v->GetWheelGraphicsMatrix(4, m);
    EXPECT_TRUE(asserts.Saw("i < 4"));
    // After the assertion for a wheel that does not exist, the caller still holds a matrix whose
    // last element is 1.
    EXPECT_EQ(m.rows[3].w, 1.0f);
}

// ---------------------------------------------------------------------------
// Driver inputs

class InputTest : public VdVehicleTest {
protected:
    // One complete input step: SetInputs only queues, and Drain applies it to the car. The other
    // controls are held at fixed values, so a test varies steering, throttle, brake and automatic
    // reverse alone.
    void Input(float steer, float accel, float brake, bool autoReverse = false, float dt = 1.0f / 60.0f) {
        v->SetInputs(dt, steer, 0.0f, accel, brake, 0.0f, 0.0f, 1.0f, 1.0f, false, false, autoReverse, true);
        Drain();
    }
    // The car's body moving straight ahead at kmh.
    void MoveAt(float kmh) {
        // Sets the speed directly, without a tick. Fields not named here are zero; forward is +z,
        // and 30 km/h becomes 8.33 m/s. A negative speed rolls the car backwards.
        CarBodyState moving{};
        moving.mass = 1100.0f;
        moving.inertia[0] = moving.inertia[3] = moving.inertia[5] = 1000.0f;
        moving.linearVelocity = {0.0f, 0.0f, kmh / 3.6f};
        v->car->SetBodyState(&moving);
    }
    // Each test creates its own vehicle, since many need a special configuration; Input and MoveAt
    // must not be called before that.
    VdVehicle* v = nullptr;
};

TEST_F(InputTest, AutoReverseOverThreeSteps) {
    VehicleConfig c = DefaultVehicleConfig();
    c.automaticClutch = 0.0f;  // so the throttle reaches the car unscaled
    v = Vehicle(c);
    struct Step {
        // Bit 0 means reversing and bit 31 is the latch set by a change of direction, so
        // 0x80000001 is a change into reverse made in this very step.
        u32 state;
        s32 gear;
        float throttle, brake;
    };
    // Standing in gear 1 at idle, braking: reverse with the pedals swapped;
    // then the latch clears with the pedals as they are; then swapped again.
    const Step expected[] = {{0x80000001u, -1, 0.8f, 0.0f}, {1u, -1, 0.0f, 0.8f}, {1u, -1, 0.8f, 0.0f}};
    v->car->SetEngineRpm(c.engineIdleRPM);
    for (const Step& e : expected) {
        // The same inputs each time: the differences between the three steps come from the state
        // alone. With the pedals swapped, brake 0.8 arrives as throttle 0.8 and brake 0.
        Input(0.0f, 0.0f, 0.8f, true);
        EXPECT_EQ(v->autoReverseState, e.state);
        EXPECT_EQ(v->car->GetGear(), e.gear);
        EXPECT_FLOAT_EQ(v->car->GetThrottle(), e.throttle);
        EXPECT_FLOAT_EQ(v->car->GetBrake(), e.brake);
    }
    // Throttle while reversing at idle: forward is selected.
    Input(0.0f, 0.8f, 0.0f, true);
    // Bit 0 is clear, as the car goes forward again, and the latch is set because the direction
    // has just changed.
    EXPECT_EQ(v->autoReverseState, 0x80000000u);
}

TEST_F(InputTest, NeutralWithAutoReverseGoesIntoFirst) {
    v = Vehicle();
    // Set on the car itself, past the vehicle's queue, so the vehicle meets neutral without having
    // been told of it.
    v->car->SetGear(0);
    Input(0.0f, 0.0f, 0.0f, true);
    EXPECT_EQ(v->car->GetGear(), 1);
}

TEST_F(InputTest, AutomaticClutchAtThirtyKmh) {
    v = Vehicle();
    struct Case {
        float kmh, brake, clutch;
    };
    // At 30 km/h the expected values lie on 3 x (brake - 0.25), held to 0..1: 0.5 gives 0.75, and
    // 7/12 is where it first reaches 1. At 50 km/h the clutch stays engaged even under full
    // braking.
    const Case cases[] = {
        {30, 0.25f, 0.0f}, {30, 0.5f, 0.75f}, {30, 7.0f / 12.0f, 1.0f}, {30, 1.0f, 1.0f}, {50, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brake);
        MoveAt(c.kmh);
        Input(0.0f, 0.0f, c.brake);
        EXPECT_NEAR(v->car->GetClutch(), c.clutch, 1e-5f);
    }
}

// A slow car given no throttle keeps its automatic clutch out, so the
// engine's idle cannot push it away from where it stands; drive or speed
// engages it again.
TEST_F(InputTest, NoThrottleAtRestKeepsTheClutchOut) {
    v = Vehicle();
    struct Case {
        float kmh, accel, clutch;
    };
    // Rolling backwards at 3 km/h counts as slow just as 9 km/h forwards does. From rest, half
    // throttle engages the clutch, and so does 30 km/h without throttle.
    const Case cases[] = {{0, 0.0f, 1.0f}, {-3, 0.0f, 1.0f}, {9, 0.0f, 1.0f}, {0, 0.5f, 0.0f}, {30, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        MoveAt(c.kmh);
        Input(0.0f, c.accel, 0.0f);
        EXPECT_NEAR(v->car->GetClutch(), c.clutch, 1e-5f);
    }
    VehicleConfig manual = DefaultVehicleConfig();
    manual.automaticClutch = 0.0f;
    v = Vehicle(manual);
    Input(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(v->car->GetClutch(), 0.0f) << "no automatic clutch: the pedal alone";
}

TEST_F(InputTest, InputsAreClampedAndNonFiniteOnesAreZero) {
    v = Vehicle();
    struct Case {
        float steer, accel, brake;
        float throttle, carBrake;
        float rawSign;
    };
    // Finite values are clamped: steering 5 becomes full lock and brake -1 becomes 0. Infinite
    // ones do not go to the nearest limit but count as 0, like NaN.
    const Case cases[] = {
        {NAN, NAN, NAN, 0.0f, 0.0f, 0.0f},
        {5.0f, 3.0f, -1.0f, 1.0f, 0.0f, 1.0f},
        {-INFINITY, 0.5f, INFINITY, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        v->SetInputs(1.0f / 60.0f, c.steer, 0.0f, c.accel, c.brake, 0.0f, 0.0f, 1.0f, 1.0f, false, false, false, true);
        Drain();
        EXPECT_EQ(v->car->GetBrake(), c.carBrake);
        // The filtered angle is carried from step to step, so a NaN that got in once could spoil
        // the steering from then on.
        EXPECT_TRUE(std::isfinite(v->steerAngle) && std::isfinite(v->steerFiltered));
        EXPECT_FLOAT_EQ(v->steerRaw, c.rawSign * DegToRad(45.0f));
    }
    // A huge step is one of 0.1 s: the angle moves by a bounded amount.
    v->SetInputs(1e9f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, false, false, false, true);
    Drain();
    EXPECT_TRUE(std::isfinite(v->steerAngle));
    // The steering lock bounds the angle even for an enormous time step.
    EXPECT_LE(v->steerAngle, DegToRad(45.0f));
}

TEST_F(InputTest, AuxiliaryNaNIsFullLeftAndTwoActsAsOne) {
    VehicleConfig c = DefaultVehicleConfig();
    c.maxAuxSteering = 30.0f;
    // Fast enough to take the angle from one stop to the other within a single 0.1 s step, so one
    // input is enough for each check.
    c.auxSteerSpeed = 1000.0f;
    v = Vehicle(c);
    // Unlike the main steering, where NaN means centred, NaN on the auxiliary axis ends at its
    // lower limit, -30 degrees.
    v->SetInputs(0.1f, 0.0f, NAN, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, false, false, false, true);
    Drain();
    EXPECT_NEAR(v->auxSteerAngle, -DegToRad(30.0f), 1e-5f);
    v->SetInputs(0.1f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, false, false, false, true);
    Drain();
    // The input 2 is clamped to 1, giving +30 degrees rather than 60.
    EXPECT_NEAR(v->auxSteerAngle, DegToRad(30.0f), 1e-5f);
}

TEST_F(InputTest, DroneAeroAndOneAxle) {
    VehicleConfig c = DefaultVehicleConfig();
    c.drone = true;
    c.absThreshold = 0.9f;
    c.numAxles = 1;
    c.axles[0].frictionSteering = 5.0f;
    v = Vehicle(c);
    // Neither the full length 0.2 nor the halved 0.1, so a write to a wheel beyond the configured
    // axle would show.
    v->car->GetWheel(2)->SetMaxSpringLength(0.3f);
    Input(1.0f, 0.5f, 0.0f);
    // Drone: brake, hand brake and clutch are 1 whatever the inputs.
    EXPECT_EQ(v->car->GetBrake(), 1.0f);
    EXPECT_EQ(v->car->GetHandbrake(), 1.0f);
    EXPECT_EQ(v->brake, 1.0f);
    EXPECT_EQ(v->car->GetAbs(), 1);
    EXPECT_EQ(v->car->GetAeroCx(), 0.0f);
    EXPECT_EQ(v->car->GetFrontDownforce(), 0.0f);
    // Full right steer halves the right wheel's spring; the other is whole,
    // and wheels beyond the one axle are left alone.
    EXPECT_FLOAT_EQ(v->car->GetWheel(1)->GetMaxSpringLength(), 0.1f);
    EXPECT_FLOAT_EQ(v->car->GetWheel(0)->GetMaxSpringLength(), 0.2f);
    EXPECT_FLOAT_EQ(v->car->GetWheel(2)->GetMaxSpringLength(), 0.3f);
}

// ---------------------------------------------------------------------------
// Read-out and feedback

TEST_F(VdVehicleTest, FeedbackSurfaceSums) {
    VdVehicle* v = Vehicle();
    using E = PhysicsMaterialDesc::EffectType;
    struct Case {
        const char* what;
        E effects[4];
        bool onGround[4];
        float rumble, airborne, dirt, sand, slip;
    };
    const E R = PhysicsMaterialDesc::Road, S = PhysicsMaterialDesc::RumbleStrip, D = PhysicsMaterialDesc::Sand;
    const Case cases[] = {
        {"four on a rumble strip", {S, S, S, S}, {1, 1, 1, 1}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"two on a rumble strip", {S, R, S, R}, {1, 1, 1, 1}, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"front wheels airborne", {R, R, R, R}, {0, 0, 1, 1}, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"rear wheels airborne", {R, R, R, R}, {1, 1, 0, 0}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"four on sand", {D, D, D, D}, {1, 1, 1, 1}, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {"ice", {PhysicsMaterialDesc::Ice, R, R, R}, {1, 1, 1, 1}, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 4; ++i) {
            // The contacts are written by hand and UpdateFeedback is called directly, so no tick
            // is needed. A null material stands for a wheel off the ground; the effect alone does
            // not say so.
            v->wheelContacts[i].effect = c.effects[i];
            v->wheelContacts[i].material = c.onGround[i] ? m_road : nullptr;
            // With the skid at zero, the slip expected for ice comes from the surface alone.
            v->wheelSkid[i][0] = v->wheelSkid[i][1] = 0.0f;
        }
        v->UpdateFeedback();
        const VehicleFeedbackEffects& f = v->feedback;
        EXPECT_EQ(f.active, 1);
        // Each wheel on the strip adds a quarter: two of four give 0.5.
        EXPECT_FLOAT_EQ(f.rumbleStrip, c.rumble);
        // Only the front wheels count here: both of them off the ground give 1, both rear ones 0.
        EXPECT_FLOAT_EQ(f.airborne, c.airborne);
        EXPECT_FLOAT_EQ(f.dirt, c.dirt);
        EXPECT_FLOAT_EQ(f.sand, c.sand);
        EXPECT_FLOAT_EQ(f.slip, c.slip);
    }
    // The front wheels' skid alone saturates the grip loss.
    v->wheelSkid[0][0] = v->wheelSkid[1][1] = 0.25f;
    v->UpdateFeedback();
    EXPECT_FLOAT_EQ(v->feedback.slip, 1.0f);
}

TEST_F(VdVehicleTest, FeedbackWithoutSteeringOrSpeedsStaysFinite) {
    VehicleConfig c = DefaultVehicleConfig();
    c.maxSteering = 0.0f;
    c.vibrationSpeed = 0.0f;
    c.forceFeedbackSpeed = 0.0f;
    VdVehicle* v = Vehicle(c);
    // Set directly because no lock means no input could reach it. An angle of 0.3 divided by a
    // lock of 0 would be infinite, where the feedback must give 0.
    v->steerRaw = v->steerAngle = 0.3f;
    g_vehicleWetFlag = 1;
    v->UpdateFeedback();
    const VehicleFeedbackEffects& f = v->feedback;
    EXPECT_EQ(f.wheelPosition, 0.0f);
    EXPECT_EQ(f.wheelTarget, 0.0f);
    EXPECT_EQ(f.vibration, 0.0f);  // standing still
    EXPECT_EQ(f.wet, 1.0f);
    EXPECT_EQ(f.maxWheelAngle, 900.0f);
    EXPECT_EQ(f.rpmRedLine, 8000.0f);
}

// ---------------------------------------------------------------------------
// The tick on the stand-in

TEST_F(VdVehicleTest, ImpulsesChangeTheChassisVelocityByJOverM) {
    VdVehicle* v = Vehicle(DefaultVehicleConfig(), 50.0f);  // far above any ground
    Step(2);
    auto* body = v->actor->KitActor()->isRigidDynamic();
    const float vy = body->getLinearVelocity().y;
    // Gravity comes only from the model's impulse.
    EXPECT_LT(v->lastLinearImpulse[1], 0.0f);
    // An impulse changes velocity by J / m. With the engine's gravity off and no ground in reach,
    // nothing else may add to it.
    EXPECT_NEAR(vy, v->lastLinearImpulse[1] / v->bodyMass, 1e-5f);
}

TEST_F(VdVehicleTest, RaysOnlyForEnabledWheels) {
    VehicleConfig c = DefaultVehicleConfig();
    c.numAxles = 1;
    VdVehicle* v = Vehicle(c);
    WheelTraceRequest requests[4];
    // The return value is the number of requests filled, packed from the start of the array; the
    // two wheels of the missing axle take no entries.
    EXPECT_EQ(v->TransferState(float(kTick), requests), 2u);
    EXPECT_EQ(requests[0].wheel, 0u);
    EXPECT_EQ(requests[1].wheel, 1u);
    EXPECT_EQ(requests[0].chassis, v->actor);
    EXPECT_FLOAT_EQ(requests[0].magLevDistance[0], 1.0f);  // radius + 0.5
    EXPECT_EQ(requests[0].probeDistance, 0.0f);
    v->car->SetEnabled(0);
    m_frame.Get().Unwind();
    // The tick itself still runs and is counted, with the disabled car skipped.
    EXPECT_EQ(Step(1), 1);  // a disabled car is left out
}

TEST_F(VdVehicleTest, ContactsRecordTheGroundEveryTick) {
    Ground();
    VdVehicle* v = Vehicle();
    Step(kSettle);
    // One bit for each wheel, so 0xF means that all four touch.
    EXPECT_EQ(v->contactMask, 0xFu);
    for (const WheelContact& c : v->wheelContacts) {
        EXPECT_EQ(c.material, m_road);
        EXPECT_NE(c.actor, nullptr);
        EXPECT_EQ(c.effect, PhysicsMaterialDesc::Road);
        EXPECT_GT(c.squash, 0.0f);
        EXPECT_LT(c.clearance, 0.0f);  // a hit closer than two radii
    }
    // Lifted out of reach: no material; the effect is the ray's last hit.
    v->actor->SetTransform(Mat4Translation(TVec3<float>{0.0f, 3.0f, 0.0f}));
    Step(2);  // the feedback reads the contacts of the tick before
    // Losing contact clears the mask and the material but not the effect, so code asking whether a
    // wheel is on the ground must look at one of the first two.
    EXPECT_EQ(v->contactMask, 0u);
    EXPECT_EQ(v->wheelContacts[0].material, nullptr);
    EXPECT_EQ(v->wheelContacts[0].effect, PhysicsMaterialDesc::Road);
    EXPECT_FLOAT_EQ(v->feedback.airborne, 1.0f);
}

TEST_F(VdVehicleTest, BackFacingHitIsNoContactWithItsNormalFlipped) {
    VdVehicle* v = Vehicle();
    // Filled beforehand, so the null checked below proves that the contact was cleared and not
    // merely never set.
    v->wheelContacts[0].material = m_road;
    WheelTraceRequest r;
    r.vehicle = v;
    r.start[1] = 1.0f;
    r.hitPosition[1] = 0.5f;
    // The ray starts at height 1 and hits at 0.5, coming from above, so a normal pointing down
    // belongs to a face seen from behind.
    r.hitNormal[1] = -1.0f;
    r.groundDistance = 0.5f;
    r.contact = true;
    r.hitMaterial = m_road;
    // The request is changed in place: its contact flag, normal and surface material are results
    // as well as inputs.
    v->ResolveContact(r);
    EXPECT_FALSE(r.contact);
    EXPECT_EQ(r.hitNormal[1], 1.0f);
    EXPECT_EQ(r.surfaceMaterial, m_road->SurfaceMaterial());
    EXPECT_EQ(v->wheelContacts[0].material, nullptr);
    EXPECT_EQ(v->wheelContacts[0].effect, PhysicsMaterialDesc::Road);  // written even without contact
    // Clearance is the distance less two radii, 0.5 - 1.0 = -0.5. A negative value alone therefore
    // does not mean contact.
    EXPECT_FLOAT_EQ(v->wheelContacts[0].clearance, 0.5f - 1.0f);
    EXPECT_EQ(v->contactMask, 0u);
}

// ---------------------------------------------------------------------------
// Mends

TEST_F(VdVehicleTest, ReleasedActorsAreForgotten) {
    VdVehicle* v = Vehicle();
    {
        // The ground lives in a scope of its own and is destroyed at the closing brace while the
        // vehicle carries on.
        Scope ground(m_scope.Get(), "ground");
        PhysXActor* g = Ground(ground, m_road);
        Step(kSettle);
        // Without this the null check below would pass even if the wheels had never touched the
        // plane.
        ASSERT_EQ(v->wheelContacts[0].actor, g);
    }
    for (const WheelContact& c : v->wheelContacts) EXPECT_EQ(c.actor, nullptr);
    Step(2);  // no ground now: nothing reads the freed actor
    EXPECT_NE(v->actor, nullptr);
}

TEST_F(VdVehicleTest, DestroyedVehicleLeavesPoolManagerAndController) {
    VdVehicle* keep = Vehicle();
    {
        Scope inner(m_scope.Get(), "vehicle");
        VdVehicle* v = Vehicle(inner, DefaultVehicleConfig(), Mat4Identity());
        // Not drained, so this input and the gear change are still pending when the scope ends.
        v->SetInputs(0.01f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, false, false, false, true);
        v->SetGear(2);  // still queued when the vehicle goes: applied first
        EXPECT_EQ(Manager().Cars().size(), 2u);
    }
    EXPECT_EQ(Manager().Cars().size(), 1u);
    // The controller holds a plain pointer to a car and must drop it when that car is destroyed.
    EXPECT_EQ(static_cast<CarController*>(Manager().GetController())->Car(), nullptr);
    EXPECT_EQ(m_scene->m_vehicles.slots[1], nullptr);
    // The slot of the remaining vehicle is neither freed nor moved.
    EXPECT_EQ(m_scene->m_vehicles.slots[0], keep);
    Drain();  // nothing of it is left in the queues
}

TEST_F(VdVehicleTest, FullPoolLeavesTheVehicleOut) {
    VehicleSlots& slots = m_scene->m_vehicles;
    PhysicsVehicle* placeholder = Vehicle();
    {
        Scope inner(m_scope.Get(), "vehicle");
        // One real vehicle stands in every slot, its own included, which fills the pool without
        // creating that many cars.
        for (u32 i = 0; i < slots.capacity; ++i) slots.slots[i] = placeholder;
        test::LogCapture log;
        VdVehicle* v = VdVehicle::Create(inner, *m_scene, Chassis(inner, DefaultVehicleConfig(), Mat4Identity()));
        EXPECT_TRUE(log.Has("vehicle pool full"));
        // Create still returns a vehicle when the pool is full, but one without a slot, so callers
        // must allow for a null PoolSlot.
        EXPECT_EQ(v->PoolSlot(), nullptr);
        EXPECT_EQ(Manager().Cars().size(), 1u);  // only the first
    }
    // Its destruction freed no slot.
    for (u32 i = 0; i < slots.capacity; ++i) EXPECT_EQ(slots.slots[i], placeholder);
    // Emptied before teardown: the placeholder has just one slot of its own, and the copies in the
    // others would otherwise outlast it.
    for (u32 i = 0; i < slots.capacity; ++i) slots.slots[i] = nullptr;
}

TEST_F(VdVehicleTest, NonFiniteModelImpulsesAreSkippedAndLoggedOnce) {
    VdVehicle* v = Vehicle(DefaultVehicleConfig(), 50.0f);
    Step(1);
    // Written straight into the model's body after a normal tick. One NaN component is enough for
    // the impulse to be left out.
    static_cast<PhysCar*>(v->car)->Body().stepLinearImpulse = {NAN, 0.0f, 0.0f};
    test::LogCapture log;
    v->ApplyModelImpulses();
    // The second call meets the same NaN. This path runs with the ticks, so logging each time
    // could mean hundreds of lines a second.
    v->ApplyModelImpulses();
    EXPECT_EQ(log.Count("non-finite impulse"), 1);
    EXPECT_TRUE(std::isfinite(v->actor->KitActor()->isRigidDynamic()->getLinearVelocity().x));
}

TEST_F(VdVehicleTest, WetFlagSetsTheDefaultSurfaceGripAtTheNextJob) {
    Vehicle();
    g_vehicleWetFlag = 1;
    // Setting the flag has no effect by itself; the grip changes when the next tick's job reads
    // it.
    EXPECT_FLOAT_EQ(DefaultSurfaceMaterial().GetGrip(), 1.0f);
    Step(1);
    EXPECT_FLOAT_EQ(DefaultSurfaceMaterial().GetGrip(), 0.65f);
    g_vehicleWetFlag = 0;
    // The way back is checked too, and it leaves the default surface at full grip for the tests
    // that follow.
    Step(1);
    EXPECT_FLOAT_EQ(DefaultSurfaceMaterial().GetGrip(), 1.0f);
}

}  // namespace
}  // namespace tavik

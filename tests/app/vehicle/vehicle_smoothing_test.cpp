// Network corrections and table restores: offsets that keep the shown pose
// across a re-prediction (glides, snaps beyond 30 m and 90 degrees, rows
// whose validity changes in between), and the restore of rows read from a
// stream (packed fields, damaged orientations, rows without a body, the
// frozen display pool, three driving cars read into a second scene, and two
// scenes restored from one stream stepping alike).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/vehicle/game_vehicle_scene_fixture.h"
#include "support/harness.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/replication/serialize.h"
#include "vehicle/game_vehicle_reflect.h"
#include "vehicle/vehicle_records_stream.h"

namespace tavik {
namespace {

// Checks how vehicles are shown and rebuilt when their simulated state is replaced. For
// corrections, a read-back fixes the shown poses, BeginCorrectionSmoothing records them, the test
// moves the bodies, and EndCorrectionSmoothing turns the difference into visual offsets. For
// restores, OnPostRead marks a row and PostDeserializeTable rebuilds the body's pose, velocities
// and car state from the row's packed fields. The last fixture sends driving cars through a bit
// stream into further scenes that share its packing bounds.
constexpr float kSmoothDeg = 0.017453292519943295f;

Mat4 SmoothPose(float yawDegrees, const TVec3<float>& at) {
    Mat4 m = Mat4RotationY(yawDegrees * kSmoothDeg);
    // Row 3 is the translation, so the turn does not move the position.
    m[3] = {at.x, at.y, at.z, 1.0f};
    return m;
}

void ExpectNearSmoothMat(const Mat4& a, const Mat4& b, float tolerance, const char* what) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

class CorrectionSmoothingTest : public test::VehicleSceneTest {
protected:
    void SetUp() override {
        VehicleSceneTest::SetUp();
        // The base fixture leaves the table without its scene; these tests do not instantiate the
        // scene, so it is set by hand.
        m_system->m_physicsScene = m_scene;
    }
    // A shown row on a stand-in body, valid after one read-back.
    GameVehicleId Shown(const Mat4& pose) {
        // The row has a 1 kg box but no physics vehicle, which lets a test set the pose directly.
        // It counts as shown only once OnSimOverride has read the body back.
        const GameVehicleId id = AddVehicle();
        StandInBody(id, pose);
        return id;
    }
    Mat4 Displayed(GameVehicleId id) {
        Mat4 m;
        m_system->GetTransform(id, m);
        return m;
    }
};

TEST_F(CorrectionSmoothingTest, SmoothingOffKeepsNoBackupsAndAppliesNothing) {
    const GameVehicleId id = Shown(SmoothPose(0, {10, 0, 0}));
    // A value left from an earlier correction, to show that beginning with a time of zero clears
    // it.
    m_system->m_correctionSmoothing = 0.5f;
    m_system->OnSimOverride(0.0f, nullptr);
    EXPECT_EQ(m_system->BeginCorrectionSmoothing(m_frame.Get(), 0.0f), nullptr);
    EXPECT_EQ(m_system->m_correctionSmoothing, 0.0f);
    Row(id).m_body->SetTransform(SmoothPose(0, {15, 0, 0}));
    // A null backup is what Begin returned, so End must accept it and leave the offsets at no
    // shift and no turn.
    m_system->EndCorrectionSmoothing(nullptr);
    EXPECT_EQ(Row(id).m_visualPositionOffset.x, 0.0f);
    EXPECT_EQ(Row(id).m_visualRotationOffset.w, 1.0f);
    m_system->OnSimOverride(0.01f, nullptr);
    // The body went from 10 to 15, and the next read-back shows 15 at once instead of gliding
    // there.
    EXPECT_EQ(Row(id).m_physicsResult.transform[3].x, 15.0f);
}

TEST_F(CorrectionSmoothingTest, CorrectionsGlideUnlessTooFarOrTooMuchTurned) {
    struct Case {
        const char* name;
        float move;  // metres along x
        float turn;  // degrees about y
        bool keepsPosition;
        bool keepsRotation;
    };
    // Position and rotation are judged apart: 31 m drops only the position offset and 100 degrees
    // only the rotation offset. The last case shows that the size of the turn counts and not its
    // sign.
    const Case cases[] = {
        {"29 m", 29.0f, 0.0f, true, true},
        {"31 m", 31.0f, 0.0f, false, true},
        {"100 degrees", 5.0f, 100.0f, true, false},
        {"80 degrees", 5.0f, 80.0f, true, true},
        {"-100 degrees", 0.0f, -100.0f, true, false},
    };
    const GameVehicleId id = Shown(SmoothPose(20, {10, 1, -5}));
    GameVehicle& v = Row(id);
    for (const Case& c : cases) {
        // Offsets left by the previous case would be part of the shown pose and so of the next
        // backup.
        v.m_visualPositionOffset = {};
        v.m_visualRotationOffset = {0, 0, 0, 1};
        const Mat4 before = SmoothPose(20, {10, 1, -5});
        v.m_body->SetTransform(before);
        // A step of zero time brings the row's result up to the body's pose, which Begin then
        // records.
        m_system->OnSimOverride(0.0f, nullptr);

        VehicleBackups* backups = m_system->BeginCorrectionSmoothing(m_frame.Get(), 0.1f);
        ASSERT_NE(backups, nullptr);
        EXPECT_EQ(backups->used, 1u);
        const Mat4 after = SmoothPose(20 + c.turn, {10 + c.move, 1, -5});
        v.m_body->SetTransform(after);
        m_system->EndCorrectionSmoothing(backups);

        // The offset is the old position minus the new one: in the 29 m case 10 - 39 = -29. A
        // dropped offset is zero.
        EXPECT_NEAR(v.m_visualPositionOffset.x, c.keepsPosition ? -c.move : 0.0f, 1e-4f) << c.name;
        Mat4 shown = after;
        v.ApplyVisualOffset(shown);
        const Mat4 expectedRotation = c.keepsRotation ? before : after;
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(shown[r][k], expectedRotation[r][k], 1e-5f) << c.name;
        // The whole pose can match the old one only if both offsets were kept; otherwise the loop
        // above has checked the rotation alone.
        if (c.keepsPosition && c.keepsRotation) ExpectNearSmoothMat(Displayed(id), before, 1e-4f, c.name);
        // The backups were made in the frame scope and end here, so the pointer must not be used
        // after this.
        m_frame.Get().Unwind();
    }
}

TEST_F(CorrectionSmoothingTest, AfterTheEndEveryRowShowsThePoseItShowedBefore) {
    const GameVehicleId a = Shown(SmoothPose(0, {0, 0, 0}));
    const GameVehicleId b = Shown(SmoothPose(45, {20, 0, 30}));
    // a is still gliding from an earlier correction.
    Row(a).m_visualPositionOffset = {0.5f, 0.0f, -0.25f};
    // A quaternion holds half the angle, so this is a turn of 10 degrees about x.
    Row(a).m_visualRotationOffset = {std::sin(5 * kSmoothDeg), 0.0f, 0.0f, std::cos(5 * kSmoothDeg)};
    m_system->m_correctionSmoothing = 0.1f;
    m_system->OnSimOverride(0.0f, nullptr);
    // Taken after the read-back, so the shown pose of a already includes its earlier offset.
    const Mat4 shownA = Displayed(a), shownB = Displayed(b);

    VehicleBackups* backups = m_system->BeginCorrectionSmoothing(m_frame.Get(), 0.1f);
    // The backup holds the pose as displayed, not the body's. Otherwise a would jump by its
    // remaining offset when the new correction starts.
    ExpectNearSmoothMat(backups->backups[0].transform, shownA, 1e-6f, "backup");
    // Both rows move a few metres and turn by 30 degrees or less, well inside the limits, so both
    // must glide.
    Row(a).m_body->SetTransform(SmoothPose(-30, {3, 0.5f, -2}));
    Row(b).m_body->SetTransform(SmoothPose(60, {21, 0, 28}));
    m_system->EndCorrectionSmoothing(backups);
    ExpectNearSmoothMat(Displayed(a), shownA, 1e-4f, "a");
    ExpectNearSmoothMat(Displayed(b), shownB, 1e-4f, "b");
    m_system->OnSimOverride(0.0f, nullptr);  // the read-back shows the same
    ExpectNearSmoothMat(Row(b).m_physicsResult.transform, shownB, 1e-4f, "b's result");
}

TEST_F(CorrectionSmoothingTest, ARowWhoseValidityChangesInBetweenTakesNoOtherRowsOffset) {
    const GameVehicleId a = Shown(SmoothPose(0, {0, 0, 0}));
    const GameVehicleId b = Shown(SmoothPose(0, {100, 0, 0}));
    const GameVehicleId c = Shown(SmoothPose(0, {200, 0, 0}));
    const GameVehicleId d = Shown(SmoothPose(0, {300, 0, 0}));
    // Set before the read-back, so d gets no valid result and no backup, which leaves the three
    // backups to a, b and c.
    Row(d).m_activeVisual = false;
    m_system->OnSimOverride(0.0f, nullptr);
    VehicleBackups* backups = m_system->BeginCorrectionSmoothing(m_frame.Get(), 0.1f);
    EXPECT_EQ(backups->used, 3u);

    // The re-prediction hides b and shows d; everything moves 1 m.
    Row(b).m_physicsResult.valid = false;
    Row(d).m_physicsResult.valid = true;
    // A leftover offset that has to be cleared: d was not shown before, so it must appear at its
    // new pose.
    Row(d).m_visualPositionOffset = {7.0f, 0.0f, 0.0f};
    for (GameVehicleId id : {a, b, c, d}) {
        Mat4 m = Row(id).m_body->GetTransform();
        m[3].x += 1.0f;
        Row(id).m_body->SetTransform(m);
    }
    // Three rows are valid before and three after, but not the same three, so equal counts prove
    // nothing. Matching by order would give c, now at 201, the backup of b at 100. That is 101 m
    // away, which would snap to 0 instead of giving the expected -1.
    m_system->EndCorrectionSmoothing(backups);
    EXPECT_NEAR(Row(a).m_visualPositionOffset.x, -1.0f, 1e-4f);
    EXPECT_NEAR(Row(c).m_visualPositionOffset.x, -1.0f, 1e-4f);  // not b's pose
    EXPECT_EQ(Row(b).m_visualPositionOffset.x, 0.0f);
    EXPECT_EQ(Row(d).m_visualPositionOffset.x, 0.0f);  // nothing to glide from
}

// ---- Restore

class TableRestoreTest : public test::VehicleSceneTest {
protected:
    void SetUp() override {
        VehicleSceneTest::SetUp();
        m_system->m_physicsScene = m_scene;
        // The packed positions are fractions of this box, so the corners and the centre expected
        // below follow from these numbers.
        m_system->m_minPosition = {-100.0f, -10.0f, -1000.0f};
        m_system->m_maxPosition = {100.0f, 10.0f, 1000.0f};
    }
};

// Twelve bits for each component, x lowest. Nothing is masked, so an argument above 4095 would
// spill into its neighbour. The value 2047 stands for 0, and 2047 + 1447 for 1447 / 2047, about
// 0.707.
u64 PackRestoreOrientation(u64 x, u64 y, u64 z, u64 w) { return x | y << 12 | z << 24 | w << 36; }

TEST_F(TableRestoreTest, RowsRebuildTheirPoseFromThePackedFields) {
    struct Case {
        const char* name;
        TVec3<float> packed;
        u64 orientation;
        TVec3<float> position;
        TVec4<float> rotation;  // expected, unit
    };
    // 16777216 is the upper end of a packed axis and 8388608 its middle, which lies at 0 in this
    // box. An orientation word of 0 means no rotation, not four components at their lowest value.
    // In the last case x and y are both about 1, so the length is about 1.41 and each comes out as
    // 0.707.
    const Case cases[] = {
        {"no rotation at the lower corner", {0, 0, 0}, 0, {-100, -10, -1000}, {0, 0, 0, 1}},
        {"upper corner", {16777216, 16777216, 16777216}, 0, {100, 10, 1000}, {0, 0, 0, 1}},
        // 1447 / 2047 is the field nearest to sin 45 degrees.
        {"90 degrees about y in the middle",
         {8388608, 8388608, 8388608},
         PackRestoreOrientation(2047, 2047 + 1447, 2047, 2047 + 1447),
         {0, 0, 0},
         {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
        // Damaged streams: every field at zero, and components far from unit.
        {"zero quaternion", {0, 0, 0}, PackRestoreOrientation(2047, 2047, 2047, 2047), {-100, -10, -1000}, {0, 0, 0, 1}},
        {"not unit", {0, 0, 0}, PackRestoreOrientation(4095, 4095, 2047, 2047), {-100, -10, -1000},
         {std::sqrt(0.5f), std::sqrt(0.5f), 0, 0}},
    };
    const GameVehicleId id = AddVehicle();
    // Starts at a place that no case expects, so a restore that did nothing would fail.
    PhysXDynamicActor* body = StandInBody(id, Mat4Translation(TVec3<float>{5, 5, 5}));
    InterpolatedTransformPool& pool = m_scene->m_transforms;
    for (const Case& c : cases) {
        GameVehicle& v = Row(id);
        v.m_physicsResult.packedPosition = c.packed;
        v.m_physicsResult.packedOrientation = c.orientation;
        v.m_physicsResult.velocity = {1, 2, 3};
        v.m_physicsResult.avelocity = {0.25f, -0.5f, 0.125f};
        // Marks the row as freshly read; PostDeserializeTable restores it and clears the mark.
        v.OnPostRead();
        m_system->PostDeserializeTable();
        EXPECT_FALSE(v.m_restorePending);

        Mat4 expected = Mat4::FromQuat(c.rotation);
        expected[3] = {c.position.x, c.position.y, c.position.z, 1.0f};
        const Mat4 got = body->GetTransform();
        ExpectNearSmoothMat(got, expected, 2e-3f, c.name);
        ExpectNearSmoothMat(v.m_physicsResult.transform, got, 1e-5f, c.name);
        // The rotation rows must have length 1, since a quaternion used without normalising would
        // leave scale or shear in the body's matrix.
        for (u32 r = 0; r < 3; ++r) {
            const float len = std::sqrt(got[r].x * got[r].x + got[r].y * got[r].y + got[r].z * got[r].z);
            EXPECT_NEAR(len, 1.0f, 1e-5f) << c.name;
        }
        // No interpolation from the old pose: both step buffers hold the new one.
        ExpectNearSmoothMat(pool.m_transforms[0][body->TransformSlot()], got, 1e-5f, c.name);
        ExpectNearSmoothMat(pool.m_transforms[1][body->TransformSlot()], got, 1e-5f, c.name);
        EXPECT_NEAR(Velocity(body).y, 2.0f, 1e-6f) << c.name;
        EXPECT_NEAR(AngularVelocity(body).x, 0.25f, 1e-6f) << c.name;
    }
}

// A row read from a stream and packed again stores the code it was read
// from, on every axis and over the whole packing volume: the network game's
// reprediction and every restore write back the image they restored. The
// volumes are ones a float resolves to a code everywhere (a track's bounds
// around its origin).
TEST_F(TableRestoreTest, ARestoredRowPacksBackToTheCodeItWasReadFrom) {
    using Ranges = VehiclePhysicsResultRanges;
    const GameVehicleId id = AddVehicle();
    StandInBody(id, Mat4Translation(TVec3<float>{5, 5, 5}));
    const struct {
        TVec3<float> min, max;
    } volumes[] = {{{-100.0f, -10.0f, -1000.0f}, {100.0f, 10.0f, 1000.0f}},
                   {{-2812.5f, -200.25f, -3190.0f}, {2704.0f, 250.75f, 2950.5f}},
                   {{0.0f, 0.0f, 0.0f}, {1.0f, 4096.0f, 65536.0f}}};
    // The highest code of the field, with all of its bits set; it corresponds to the upper end of
    // the stored range.
    const u64 top = BitMask(Ranges::packedPosition.bits);
    const float range = Ranges::packedPosition.max.Stored() - Ranges::packedPosition.min.Stored();
    for (const auto& volume : volumes) {
        m_system->m_minPosition = volume.min;
        m_system->m_maxPosition = volume.max;
        u32 wrong = 0;
        // The first 4096 codes are tried one by one. The stride is then 4093 until fewer than 4096
        // codes are left, and 1 again from there. As the stride is shorter than that remainder,
        // the loop cannot jump over the top code.
        for (u64 code = 0; code <= top; code += code < 4096 || top - code < 4096 ? 1 : 4093) {
            // What the stream's reader makes of the code.
            const float packed = float(double(code) / double(top) * range + Ranges::packedPosition.min.Stored());
            GameVehicle& v = Row(id);
            // The same value goes to all three axes, so one pass tries it against three different
            // extents.
            v.m_physicsResult.packedPosition = {packed, packed, packed};
            v.m_physicsResult.packedOrientation = 0;
            v.OnPostRead();
            m_system->PostDeserializeTable();
            const TVec3<float> again = m_system->PackPosition(v.m_physicsResult.transform);
            // Every mismatch is counted, but only the first five are printed.
            for (u32 a = 0; a < 3; ++a)
                if (QuantizeExact("packedPosition", Ranges::packedPosition, again[a]) != code && wrong++ < 5)
                    ADD_FAILURE() << "code " << code << " axis " << a << " came back as "
                                  << QuantizeExact("packedPosition", Ranges::packedPosition, again[a]);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(TableRestoreTest, OnlyMarkedRowsAreRestoredAndAFrozenPoolKeepsItsSlots) {
    const GameVehicleId marked = AddVehicle();
    const GameVehicleId untouched = AddVehicle();
    PhysXDynamicActor* body = StandInBody(marked, Mat4Translation(TVec3<float>{5, 5, 5}));
    PhysXDynamicActor* other = StandInBody(untouched, Mat4Translation(TVec3<float>{7, 7, 7}));
    // Packed zero would put this row at -100 if it were restored. It is not marked, so its body
    // has to stay at 7.
    Row(untouched).m_physicsResult.packedPosition = {0, 0, 0};
    Row(marked).m_physicsResult.packedPosition = {16777216, 16777216, 16777216};
    Row(marked).OnPostRead();
    InterpolatedTransformPool& pool = m_scene->m_transforms;
    const Mat4 held = pool.m_transforms[0][body->TransformSlot()];
    // With the pool frozen the body still moves to 100, but the displayed transforms must keep the
    // bytes copied above.
    pool.m_frozen = true;
    m_system->PostDeserializeTable();
    pool.m_frozen = false;
    EXPECT_EQ(body->GetTransform()[3].x, 100.0f);
    EXPECT_EQ(std::memcmp(&pool.m_transforms[0][body->TransformSlot()], &held, sizeof(Mat4)), 0);
    EXPECT_EQ(other->GetTransform()[3].x, 7.0f);
}

TEST_F(TableRestoreTest, ARowWithoutABodyGetsOnlyItsResultsTransform) {
    const GameVehicleId id = AddVehicle();
    GameVehicle& v = Row(id);
    v.m_physicsResult.packedPosition = {16777216, 0, 16777216};
    // There is a saved car state but no car to take it, so the restore has to pass it over and
    // still rebuild the transform.
    v.m_physicsResult.stateBackup->num_wheels = 4;
    v.OnPostRead();
    m_system->PostDeserializeTable();
    EXPECT_EQ(v.m_physicsResult.transform[3].x, 100.0f);
    EXPECT_EQ(v.m_physicsResult.transform[3].y, -10.0f);
    EXPECT_EQ(v.m_physicsResult.transform[3].z, 1000.0f);
    EXPECT_TRUE(v.m_physicsResult.valid);  // the read-back ran
}

// ---- Restore of driving cars through the stream

class StreamRestoreTest : public test::GameVehicleSceneTest {
protected:
    static constexpr u32 kCars = 3;
    // Room for the three rows in 64-bit words; running out would show as the stream's error in
    // Write or Read.
    static constexpr u32 kWords = 1024;

    struct Rig {
        PhysXScene* scene = nullptr;
        GameVehicleSystem* system = nullptr;
        GameVehicleId ids[kCars];
    };

    void SetUp() override {
        GameVehicleSceneTest::SetUp();
        m_system->m_physicsScene = m_scene;
        Ground();
        // Each car has its own yaw and place: 0, 30 and 60 degrees at x = 0, 8 and 16. Rows
        // swapped on the way would therefore be noticed.
        for (u32 i = 0; i < kCars; ++i) m_a.ids[i] = AddCar(SmoothPose(30.0f * float(i), {8.0f * float(i), 0.8f, 0.0f}));
        m_a.scene = m_scene;
        m_a.system = m_system;
    }

    // Another scene with a ground and three cars at rest elsewhere, read
    // back once as a running scene would have.
    Rig NewRig() {
        Rig r;
        Scope& s = m_scope.Get();
        PhysXScene* const own = m_scene;
        // Ground and Vehicle build into m_scene, so the member points at the new scene until the
        // cars are made and is put back afterwards.
        r.scene = m_scene = s.New<PhysXScene>(s, *m_api, nullptr, kTick, 0, 0.0, 10);
        Ground();
        r.system = s.New<GameVehicleSystem>(s, kCars, nullptr, nullptr, false);
        r.system->m_physicsScene = r.scene;
        // The stream carries positions relative to these bounds. A reader with other bounds would
        // decode the same codes to other places.
        r.system->m_minPosition = m_system->m_minPosition;
        r.system->m_maxPosition = m_system->m_maxPosition;
        for (u32 i = 0; i < kCars; ++i) {
            r.ids[i] = r.system->CreateVehicle(s);
            GameVehicle& v = *r.system->Find(r.ids[i]);
            v.m_vehicleConfig = DefaultVehicleConfig();
            v.m_configLoaded = true;
            VdVehicle* pv = Vehicle(s, v.m_vehicleConfig, SmoothPose(0, {-20.0f, 0.8f, 10.0f * float(i)}));
            v.m_physicsVehicle = pv;
            v.m_body = pv->actor;
        }
        m_scene = own;
        r.system->OnSimOverride(0.0f, nullptr);
        return r;
    }

    // Full throttle, the first car steering a little.
    void Drive(Rig& r, int ticks) {
        // Runs before each physics step, so the inputs are applied again on every tick;
        // simOverride then reads the bodies back into the rows.
        auto preTick = [&](double, float dt) {
            for (u32 i = 0; i < kCars; ++i) {
                VdVehicle* vd = static_cast<VdVehicle*>(r.system->Find(r.ids[i])->m_physicsVehicle.Get());
                vd->SetInputs(dt, i == 0 ? 0.3f : 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false,
                              true);
            }
        };
        auto simOverride = [&](double, float dt) { r.system->OnSimOverride(dt, nullptr); };
        PhysicsStepCallbacks callbacks;
        callbacks.onPreTick = preTick;
        callbacks.onSimOverride = simOverride;
        UpdatePhysics(*r.scene, m_frame.Get(), 0.0f, callbacks, false, ticks);
        m_frame.Get().Unwind();
    }

    void Write(Rig& r) {
        BitStream<1> s(m_words.data(), kWords);
        // Only the rows are written, one after the other and without their ids, so Read has to
        // visit them in the same order.
        for (GameVehicleId id : r.ids) SerializeObjectFramed(s, r.system->Find(id), bind::TypeOf<GameVehicle>());
        ASSERT_FALSE(s.error);
    }
    void Read(Rig& r) {
        BitStream<0> s(m_words.data(), kWords);
        for (GameVehicleId id : r.ids) DeserializeObjectFramed(s, r.system->Find(id), bind::TypeOf<GameVehicle>());
        ASSERT_FALSE(s.error);
        // Restores the rows once all of them have been read without an error. On an error the
        // ASSERT leaves only this helper, and the calling test goes on.
        r.system->PostDeserializeTable();
    }

    Rig m_a;
    std::vector<u64> m_words = std::vector<u64>(kWords);
};

TEST_F(StreamRestoreTest, DrivingCarsReadIntoASecondSceneKeepTheirPosesAndVelocities) {
    Drive(m_a, 200);
    Write(m_a);
    Rig b = NewRig();
    Read(b);

    const TVec3<float> extent{m_system->m_maxPosition.x - m_system->m_minPosition.x,
                              m_system->m_maxPosition.y - m_system->m_minPosition.y,
                              m_system->m_maxPosition.z - m_system->m_minPosition.z};
    // The tolerances are one step of each packed field: the value range divided by the number of
    // steps. For the velocity that is 556 / 65535, about 0.0085.
    const float orientationStep = 1.0f / 2047.0f;
    const float velocityStep = 556.0f / 65535.0f;
    const float angularStep = 84.0f / 4095.0f;
    for (u32 i = 0; i < kCars; ++i) {
        const GameVehicle& from = *m_a.system->Find(m_a.ids[i]);
        const GameVehicle& to = *b.system->Find(b.ids[i]);
        const Mat4 p = from.m_body->GetTransform();
        const Mat4 q = to.m_body->GetTransform();
        EXPECT_GT(from.m_physicsResult.speed, 5.0f) << i;  // they were driving
        // One quantum, plus what the float offset from the corner loses
        // when the sender packs it.
        for (u32 k = 0; k < 3; ++k) {
            const float offset = std::fabs(p[3][k] - m_system->m_minPosition[k]);
            // The distance to the next float above the offset. At an offset of 1000 that is about
            // 0.00006, beside a quantum of about 0.00012 for an extent of 2000, so it is too large
            // to ignore.
            const float spacing = std::nextafter(offset, 2.0f * offset + 1.0f) - offset;
            EXPECT_NEAR(q[3][k], p[3][k], std::ldexp(extent[k], -24) + spacing) << "car " << i << " axis " << k;
        }
        TVec4<float> qa = Quat::FromMat4(p), qb = Quat::FromMat4(q);
        // A quaternion and its negative are the same rotation, so a negative dot product flips the
        // sign before the components are compared.
        const float sign = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w < 0.0f ? -1.0f : 1.0f;
        for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(sign * qb[k], qa[k], orientationStep) << "car " << i << " q" << k;
        const physx::PxVec3 lin = Velocity(to.m_body.Get()), ang = AngularVelocity(to.m_body.Get());
        const float linear[3] = {lin.x, lin.y, lin.z}, angular[3] = {ang.x, ang.y, ang.z};
        for (u32 k = 0; k < 3; ++k) {
            // Compared with the sender's result record and not its body, because the record is
            // what the stream carries.
            EXPECT_NEAR(linear[k], from.m_physicsResult.velocity[k], velocityStep) << "car " << i;
            EXPECT_NEAR(angular[k], from.m_physicsResult.avelocity[k], angularStep) << "car " << i;
        }
        // The car model took the saved state.
        CarState now{};
        static_cast<VdVehicle&>(*to.m_physicsVehicle).car->GetState(&now, nullptr);
        EXPECT_EQ(now.num_wheels, 4) << i;
        // The engine speed may be off by one packed step, 5000 / 127 or about 39.
        EXPECT_NEAR(now.wEngine, from.m_physicsResult.stateBackup->wEngine, 5000.0f / 127.0f) << i;
    }
}

TEST_F(StreamRestoreTest, TwoScenesRestoredFromOneStreamStepAlike) {
    Drive(m_a, 120);
    Write(m_a);
    // Both rigs are built alike and read the same unchanged words, so any difference later comes
    // from the restore or the stepping.
    Rig b = NewRig();
    Rig c = NewRig();
    Read(b);
    Read(c);
    for (int tick = 0; tick < 60; ++tick) {
        // The scenes advance one tick at a time in turn, so the first tick on which they differ is
        // the one reported.
        Drive(b, 1);
        Drive(c, 1);
        for (u32 i = 0; i < kCars; ++i) {
            const GameVehicle& vb = *b.system->Find(b.ids[i]);
            const GameVehicle& vc = *c.system->Find(c.ids[i]);
            const Mat4 pb = vb.m_body->GetTransform(), pc = vc.m_body->GetTransform();
            // Compared bit for bit, without a tolerance: a difference in the last bit could grow
            // over later ticks.
            ASSERT_EQ(std::memcmp(&pb, &pc, sizeof(Mat4)), 0) << "tick " << tick << " car " << i;
            // Velocity, speed and engine state can differ before the pose does, so they are
            // compared on each tick as well.
            const float sb[3] = {vb.m_physicsResult.velocity.x, vb.m_physicsResult.speed,
                                 vb.m_physicsResult.stateBackup->wEngine};
            const float sc[3] = {vc.m_physicsResult.velocity.x, vc.m_physicsResult.speed,
                                 vc.m_physicsResult.stateBackup->wEngine};
            ASSERT_EQ(std::memcmp(sb, sc, sizeof(sb)), 0) << "tick " << tick << " car " << i;
        }
    }
}

TEST_F(StreamRestoreTest, ASavedStateOfOtherThanFourWheelsIsReportedAndNotApplied) {
    Drive(m_a, 10);
    GameVehicle& v = *m_system->Find(m_a.ids[0]);
    v.m_physicsResult.stateBackup->num_wheels = 3;
    // An easily recognised value: finding it in the car afterwards would mean that the refused
    // state had been applied.
    v.m_physicsResult.stateBackup->wEngine = 1234.0f;
    // The edits are made directly in the row, so it has to be marked by hand as if it had just
    // been read.
    v.OnPostRead();
    {
        test::ExpectAssertions expect;
        m_system->PostDeserializeTable();
        // Zero wheels is accepted beside four and raises no report; the three set here meet
        // neither.
        EXPECT_TRUE(expect.Saw("out.stateBackup->num_wheels == 4 || out.stateBackup->num_wheels == 0"));
    }
    CarState now{};
    static_cast<VdVehicle&>(*v.m_physicsVehicle).car->GetState(&now, nullptr);
    EXPECT_NE(now.wEngine, 1234.0f);
}

}  // namespace
}  // namespace tavik

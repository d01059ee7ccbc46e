// The tyre record: presets, the friction level and its floor, soft ground
// and the peak-slip estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "vehicle/model/phys_material.h"
#include "vehicle/model/tyre_model.h"

namespace tavik {
namespace {

TEST(TyreModel, PresetsScaleWithTheTyreSize) {
    const struct {
        s32 type;
        float a0, a1, a2, b0, b1, b2, b4, c5;
        std::vector<float> grip;
    } cases[] = {
        {0,
         1.5f,
         -109.0f * 0.99f,
         1280,
         1.45f,
         -105.0f * 0.99f,
         1300,
         533.3333f,
         0,
         {1, 0.6f, 0.6f, 0.6f, 0.25f, 0.1f}},
        {1, 1.6f, -85, 1550, 1.55f, -80, 1600, 383.3333f, 0.025f, {1, 0.5f, 0.4f, 0.4f, 0.2f, 0.1f}},
        {3, 1.8f, -80, 1900, 1.8f, -180, 3000, 383.3333f, 0.025f, {1, 0.5f, 0.4f, 0.4f, 0.2f, 0.1f}},
        {2,
         1.5f,
         -109.0f * 0.99f,
         1280,
         1.45f,
         -105.0f * 0.99f,
         1300,
         533.3333f,
         0,
         {0.8f, 0.7f, 0.7f, 0.7f, 0.3f, 0.1f}},
        {5,
         1.5f,
         -109.0f * 0.99f,
         1280,
         1.45f,
         -105.0f * 0.99f,
         1300,
         533.3333f,
         0,
         {0.7f, 0.7f, 0.7f, 0.7f, 0.3f, 0.25f}},
    };
    for (const auto& c : cases) {
        TyreModel t;
        // 225 mm at radius 0.27 is the size the coefficients are written for.
        SetTyreType(t, c.type, 225.0f, 45.0f, 0.27f);
        EXPECT_NEAR(t.sizeScale, 1.0f, 1e-5f);
        EXPECT_EQ(t.tyreType, c.type);
        EXPECT_EQ(t.a0, c.a0) << c.type;
        EXPECT_NEAR(t.a1, c.a1, 1e-3f) << c.type;
        EXPECT_EQ(t.a2, c.a2) << c.type;
        EXPECT_EQ(t.b0, c.b0) << c.type;
        EXPECT_EQ(t.b0Low, c.b0) << c.type;
        EXPECT_NEAR(t.b1, c.b1, 1e-3f) << c.type;
        EXPECT_EQ(t.b2High, c.b2) << c.type;
        EXPECT_NEAR(t.b4, c.b4, 1e-3f) << c.type;
        EXPECT_EQ(t.c[5], c.c5) << c.type;
        EXPECT_EQ(t.c[6], 0.0f);
        EXPECT_EQ(t.c[17], -1.1f);
        for (s32 i = 0; i < 6; ++i) EXPECT_EQ(t.surfaceGrip[i], c.grip[i]) << c.type << " " << i;
    }
    // Another size divides by its scale; a radius near 0 counts as 0.27.
    TyreModel wide;
    SetTyreType(wide, 0, 300.0f, 45.0f, 0.001f);
    EXPECT_NEAR(wide.sizeScale, 300.0f / 225.0f, 1e-4f);
    EXPECT_NEAR(wide.a3, 1910.0f * wide.sizeScale, 1e-2f);
    // A type without a preset only stores its number.
    TyreModel t;
    SetTyreType(t, 0, 225.0f, 45.0f, 0.27f);
    const TyreModel before = t;
    SetTyreType(t, 9, 300.0f, 60.0f, 0.4f);
    EXPECT_EQ(t.tyreType, 9);
    EXPECT_EQ(t.a1, before.a1);
    EXPECT_EQ(t.widthMm, 225.0f);
}

TEST(TyreModel, FrictionFallsWithLoadButNotBelowHalf) {
    const struct {
        float loadKN;
        float muX, muY;  // friction per kN (x 1000)
    } cases[] = {
        {1.0f, 1300.0f, 1280.0f},                                                    // below 1.5 x sizeScale: the base
        {3.0f, -105.0f * 0.99f * 1.5f + 1300.0f, -109.0f * 0.99f * 1.5f + 1280.0f},  // falling
        {20.0f, 650.0f, 640.0f},                                                     // the floor
    };
    for (const auto& c : cases) {
        TyreModel t;
        SetTyreType(t, 0, 225.0f, 45.0f, 0.27f);
        t.loadKN = c.loadKN;
        t.slipRatioPct = 5.0f;
        t.slipAngleDeg = 3.0f;
        EvaluateLongitudinal(t, nullptr);
        EvaluateLateral(t, nullptr);
        // Without a wheel the speed factor is 1.02.
        EXPECT_NEAR(t.peakFx, 1.02f * c.muX * c.loadKN, 0.5f) << c.loadKN;
        EXPECT_NEAR(t.peakFy, 1.02f * c.muY * c.loadKN, 0.5f) << c.loadKN;
    }
}

TEST(TyreModel, SoftGroundKeepsTheBaseFrictionAndScalesByItsGrip) {
    PhysMaterial* grass = PhysMaterial::Create();
    grass->SetSurfaceByName("grass");
    grass->SetGrip(0.5f);
    TyreModel t;
    SetTyreType(t, 0, 225.0f, 45.0f, 0.27f);
    t.frictionMultiplier = 2.0f;
    t.loadKN = 20.0f;
    EvaluateLongitudinal(t, grass);
    EvaluateLateral(t, grass);
    const float grip = 0.6f * 0.5f * 2.0f;
    EXPECT_NEAR(t.peakFx, 1.02f * 1300.0f * grip * 20.0f, 0.5f);
    // Lateral friction grows with load on soft ground.
    EXPECT_NEAR(t.peakFy, 1.02f * (1280.0f - 20.0f * t.a1) * grip * 20.0f, 1.0f);
    grass->Release();
}

TEST(TyreModel, FreshRecordNormalisesByTenAndSaturatesBeyondThePeak) {
    TyreModel t;
    SetTyreType(t, 0, 225.0f, 45.0f, 0.27f);
    t.loadKN = 4.0f;
    t.slipRatioPct = 5.0f;
    t.slipAngleDeg = -3.0f;
    Evaluate(t, nullptr);
    EXPECT_FLOAT_EQ(t.normLongSlip, 0.5f);
    EXPECT_FLOAT_EQ(t.normLatSlip, -0.3f);
    EXPECT_EQ(t.longitudinalSkid, 0.0f);
    EXPECT_GT(t.fx, 0.0f);
    EXPECT_LT(t.fy, 0.0f);
    // Far past the peak both skids saturate at 1.5.
    t.slipRatioPct = 500.0f;
    t.slipAngleDeg = 0.0f;
    Evaluate(t, nullptr);
    EXPECT_EQ(t.longitudinalSkid, 1.5f);
    EXPECT_EQ(t.lateralSkid, 1.5f);
    EXPECT_TRUE(std::isfinite(t.fx) && std::isfinite(t.mz));
}

TEST(TyreModel, PeakSlipStaysInItsRange) {
    const struct {
        float B, C, E, Sh;
    } cases[] = {{0.1f, 1.5f, -0.1f, 0.0f}, {100000.0f, 1.5f, 0.0f, 0.0f}, {0.001f, 1.5f, 0.5f, 1.0f},
                 {0.5f, 1.5f, 1.0f, 0.0f},  {0.0f, 1.5f, 0.2f, 0.0f},      {0.2f, 0.9f, -2.0f, -5.0f}};
    for (const auto& c : cases) {
        const float p = PeakSlip(c.B, c.C, c.E, c.Sh);
        EXPECT_GE(p, 0.001f) << c.B << " " << c.E;
        EXPECT_LE(p, 20.0f) << c.B << " " << c.E;
    }
    // E = 1 never bends over: the upper bound, not NaN.
    EXPECT_EQ(PeakSlip(0.5f, 1.5f, 1.0f, 0.0f), 20.0f);
}

std::vector<float> Outputs(const TyreModel& m) {
    return {m.fx,
            m.fy,
            m.mz,
            m.peakFx,
            m.peakFy,
            m.peakMz,
            m.peakSlipRatio,
            m.peakSlipAngle,
            m.slipRatioPct,
            m.slipAngleDeg,
            m.normLatSlip,
            m.normLongSlip,
            m.longitudinalSkid,
            m.lateralSkid};
}

// Records and replays need the same bits whatever was evaluated before on
// the thread: tyres of different shape factors in turn match each alone.
TEST(TyreModel, ResultsDoNotDependOnTheTyresEvaluatedBefore) {
    const s32 types[] = {0, 1, 3};
    constexpr u32 kTypes = 3;
    auto prepare = [](TyreModel& t, s32 type, u32 step) {
        SetTyreType(t, type, 225.0f, 45.0f, 0.27f);
        t.loadKN = 2.0f + float(step);
        t.slipRatioPct = 3.0f * float(step) - 4.0f;
        t.slipAngleDeg = 2.0f - 1.5f * float(step);
        t.camberDeg = 0.5f * float(step);
        if (step % 2) t.b0 = 1.7f;  // a normal-mode wheel's blended shape
    };
    TyreModel alone[kTypes][4];
    for (u32 k = 0; k < kTypes; ++k)
        for (u32 step = 0; step < 4; ++step)
            // A fresh thread: nothing evaluated before it.
            std::thread([&, k, step] {
                test::SetGameFloatingPointMode();
                prepare(alone[k][step], types[k], step);
                Evaluate(alone[k][step], nullptr);
            }).join();
    for (u32 step = 0; step < 4; ++step)
        for (u32 k = 0; k < kTypes; ++k) {
            TyreModel t;
            prepare(t, types[k], step);
            Evaluate(t, nullptr);
            const std::vector<float> got = Outputs(t), want = Outputs(alone[k][step]);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << "type " << types[k] << " step " << step;
        }
}

// A car evaluates its wheels' tyres in one call: each gets the bits it gets
// alone, whatever the batch's size (the arc tangents of several tyres share
// vector lanes, and more than a batch's worth go in turns).
TEST(TyreModel, TyresEvaluatedTogetherGiveTheBitsOfOneAtATime) {
    constexpr s32 kTyres = 11;
    constexpr s32 kTypes[5] = {0, 1, 3, 2, 5};
    constexpr float kLoads[4] = {0.0f, 1.0f, 4.5f, 9.0f};
    TyreModel tyres[kTyres];
    TyreSurface surfaces[kTyres];
    for (s32 i = 0; i < kTyres; ++i) {
        TyreModel& t = tyres[i];
        SetTyreType(t, kTypes[i % 5], 205.0f + 10.0f * float(i), 45.0f, 0.3f);
        t.loadKN = kLoads[i % 4] + 0.25f * float(i);
        // Some far past the peak (scaled back onto the friction ellipse).
        t.slipRatioPct = float(i % 3) * 14.0f - 9.0f;
        t.slipAngleDeg = 7.5f - 1.75f * float(i);
        t.camberDeg = float(i % 5) - 2.0f;
        surfaces[i].present = i % 2 == 0;
        surfaces[i].kind = i % 6;
        surfaces[i].grip = 0.8f;
        surfaces[i].diggable = i % 4 == 1 ? 0.5f : 0.0f;
    }
    for (const s32 n : {1, 3, 4, 8, kTyres}) {
        TyreModel alone[kTyres], together[kTyres];
        TyreModel* batch[kTyres];
        const TyreSurface* batchSurfaces[kTyres];
        for (s32 i = 0; i < n; ++i) {
            alone[i] = together[i] = tyres[i];
            Evaluate(alone[i], surfaces[i]);
            batch[i] = &together[i];
            batchSurfaces[i] = &surfaces[i];
        }
        Evaluate(batch, batchSurfaces, n);
        for (s32 i = 0; i < n; ++i) {
            const std::vector<float> got = Outputs(together[i]), want = Outputs(alone[i]);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << "tyre " << i << " of " << n;
        }
    }
}

}  // namespace
}  // namespace tavik

// The vehicle render model on synthetic cars: streaming through the pool,
// lamps and paint into the car's materials, the dissolve buffer and the
// per-frame posing of pivots, wheels, hubs and steering wheels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_model_rig.h"
#include "app/vehicle/vehicle_parts_fixture.h"
#include "gx/gx_fixture.h"
#include "gx/resource_list_d11.h"
#include "online/inventory.h"
#include "render/dynamic_probes.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/quat.h"

namespace tavik::test {
namespace {

using Flag = VehicleLightState::Flag;

// ---- Lamp flags ----

struct LampCase {
    const char* name;
    // A plain function pointer, so the case lambdas can't capture anything.
    void (*set)(VehicleData&);
    double time;
    // The flags that must be 1; a flag not named here must be 0.
    std::vector<Flag> lit;
};

TEST(GameVehicleModelLamps, FlagsFollowTheRecord) {
    // The brake and clutch limits are strict: 0.1 stays dark and 0.11 lights Brake. Blink needs an
    // indicator and is lit in the first half of each second, so 1.49 is lit and 0.5 is not. The
    // indicator's own flag stays on through the dark half. Only the sign of the indicator picks
    // the side, as -2 shows.
    const LampCase cases[] = {
        {"nothing", [](VehicleData&) {}, 0.0, {}},
        {"brake 0.1", [](VehicleData& v) { v.brake = 0.1f; }, 0.0, {}},
        {"brake 0.11", [](VehicleData& v) { v.brake = 0.11f; }, 0.0, {Flag::Brake}},
        {"clutch 0.1", [](VehicleData& v) { v.clutch = 0.1f; }, 0.0, {}},
        {"clutch 0.11", [](VehicleData& v) { v.clutch = 0.11f; }, 0.0, {Flag::Brake}},
        {"reverse gear", [](VehicleData& v) { v.gear = -1; }, 0.0, {Flag::Reverse}},
        {"first gear", [](VehicleData& v) { v.gear = 1; }, 0.0, {}},
        {"engine off", [](VehicleData& v) { v.engineRpm = 0.0f; }, 0.0, {}},
        {"engine running", [](VehicleData& v) { v.engineRpm = 800.0f; }, 0.0, {Flag::DrivingLamp}},
        {"headlight level 1", [](VehicleData& v) { v.widgetMode = 1; }, 0.0, {Flag::Headlight}},
        {"headlight level 2", [](VehicleData& v) { v.widgetMode = 2; }, 0.0, {Flag::Headlight, Flag::HighBeam}},
        {"third state", [](VehicleData& v) { v.heldButton = 7; }, 0.0, {Flag::Headlight, Flag::HighBeam}},
        {"indicator + at 0", [](VehicleData& v) { v.indicator = 1; }, 0.0, {Flag::Blink, Flag::IndicatorPlus}},
        {"indicator + at 0.49", [](VehicleData& v) { v.indicator = 1; }, 0.49, {Flag::Blink, Flag::IndicatorPlus}},
        {"indicator + at 0.5", [](VehicleData& v) { v.indicator = 1; }, 0.5, {Flag::IndicatorPlus}},
        {"indicator + at 0.99", [](VehicleData& v) { v.indicator = 1; }, 0.99, {Flag::IndicatorPlus}},
        {"indicator + at 1", [](VehicleData& v) { v.indicator = 1; }, 1.0, {Flag::Blink, Flag::IndicatorPlus}},
        {"indicator + at 1.49", [](VehicleData& v) { v.indicator = 1; }, 1.49, {Flag::Blink, Flag::IndicatorPlus}},
        {"indicator - at 1.25", [](VehicleData& v) { v.indicator = -2; }, 1.25, {Flag::Blink, Flag::IndicatorMinus}},
        {"no indicator at 0", [](VehicleData&) {}, 0.25, {}},
    };
    HeapScope scope{1 << 16};
    GameVehicleModel model(scope, false);
    model.m_tint = {0.5f, 0.25f, 0.125f, 1.0f};
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleData v;
        // Every ratio row gets the same pair, 2 at index 0 and 3 at index 1. The expected 2, 3, 2,
        // 3 therefore proves the order within a row, but can't tell one row from another.
        for (auto& row : v.axleRatios) row[0] = 2.0f, row[1] = 3.0f;
        c.set(v);
        const VehicleLightState s = model.LightState(v, c.time);
        u8 expected[8] = {};
        for (Flag f : c.lit) expected[f] = 1;
        // Compares all eight flag bytes, so a lamp lit by mistake fails as surely as a missing
        // one.
        EXPECT_EQ(std::memcmp(s.flags, expected, 8), 0);
        EXPECT_EQ(std::memcmp(s.zero, "\0\0\0\0\0\0\0\0", 8), 0);
        EXPECT_EQ(s.tint.y, 0.25f);
        EXPECT_EQ((std::vector<float>(s.wheelScale, s.wheelScale + 4)), (std::vector<float>{2, 3, 2, 3}));
    }
}

// ---- Cars on the pool ----

class GameVehicleModelTest : public VehicleModelRigTest {
protected:
    // Each test starts from a fresh default car, which it may alter until it calls WriteCar.
    void SetUp() override {
        VehicleModelRigTest::SetUp();
        m_car = DefaultSyntheticCar();
    }
    // The order matters: the rig ends first, while the buffers its cars were given still exist,
    // and the buffers go back while the device is still up. GxFixture's TearDown is called by
    // name, so none of VehicleModelRigTest would run, which is why EndRig is called here.
    void TearDown() override {
        EndRig();
        for (ConstantBufferId id : m_buffers) m_device->ReleaseConstantBuffer(id);
        GxFixture::TearDown();
    }

    // Writes the car's models; the tests change m_car first when they need to.
    void WriteCar() { ASSERT_EQ(m_rig->AddModels(m_car), ""); }
    // Needs WriteCar first, since the rig streams the models named by m_car.config. A failed load
    // is reported, but the test goes on with the car.
    GameVehicleModel& LoadedCar(const VehicleData& v = ShownVehicleData()) {
        GameVehicleModel& car = m_rig->NewCar();
        EXPECT_TRUE(m_rig->Load(car, v, m_car.config));
        return car;
    }
    // time drives only the blinking here, and timeStep the damping of the dissolve values. A test
    // that leaves out dissolve passes null.
    void Update(GameVehicleModel& car, const VehicleData& v, double time = 0.0, float timeStep = 1.0f / 60.0f,
                const VehicleDisintegrationEffectVisual* dissolve = nullptr) {
        m_rig->Update(car, v, m_car.config, time, timeStep, dissolve);
    }

    // The constants of the first material under key: colour, emissive,
    // wheel scale; empty without one.
    std::vector<float> KeyConstants(const GameVehicleModel& car, u32 key) {
        const ArrayView<MaterialCollection::MaterialNode* const> nodes = car.m_materials->Materials(key);
        if (nodes.Size() == 0) return {};
        // The cast is not checked, so key must be one that holds VehicleMaterial.
        const auto* m = static_cast<const VehicleMaterial*>(nodes[0]->material.Get());
        if (m->ConstantBuffers().Size() == 0) return {};
        const ConstantBufferId id = m->ConstantBuffers()[0]->Id();
        // Values 0 to 3 are the colour with the emissive last, and 4 and 5 are the two wheel
        // scales.
        std::vector<float> out(6);
        std::memcpy(out.data(), m_device->MapPersistentUnsynchronized(id), out.size() * 4);
        return out;
    }
    // Valid only once the slot has been requested; an id of 0 means it has no model.
    gx::ModelId Model(const GameVehicleModel& car, u32 slot) { return gx::ModelId(car.bodyModelIds[slot]); }
    ConstantBufferId NewDissolveBuffer() {
        const ConstantBufferId id =
            m_device->CreateConstantBuffer({"dissolve"}, nullptr, 192, gx::UsageFlags::GpuRead | 0x40);
        // TearDown releases the buffers listed here, so a test that creates one need not.
        m_buffers.push_back(id);
        return id;
    }

    SyntheticCar m_car;
    std::vector<ConstantBufferId> m_buffers;
};

// Lamps: the paint and the lamp values reach their keys; an unchanged state
// writes nothing, even after the lamp values changed.
TEST_F(GameVehicleModelTest, LampsAndPaintReachTheirKeysWhenTheStateChanges) {
    WriteCar();
    // Not LoadedCar: paint and lamp values are written when the state changes, so they have to be
    // set before the first loaded update writes them.
    GameVehicleModel& car = m_rig->NewCar();
    PaintGradients paints;
    CosGradient g;
    g.offset = {0.5f, 0.25f, 0.0f};
    paints.push_back({g, 1.0f});
    VehicleLightsConfig lights;
    TVec4<float>* values = &lights.brakeOn;
    // Gives each of the twelve lamp values its own numbers, such as {0, 0.5, 0.25, 10} for the
    // first and {11, 11.5, 0.25, 21} for the last, so an "on" value that lands under the wrong key
    // can't pass. It relies on the twelve lying one after another from brakeOn.
    for (u32 i = 0; i < 12; ++i) values[i] = {float(i), float(i) + 0.5f, 0.25f, 10.0f + float(i)};
    car.SetLightsAndPaint(paints, lights);
    VehicleData v = ShownVehicleData();
    v.brake = 1.0f;
    v.indicator = 1;
    ASSERT_TRUE(m_rig->Load(car, v, m_car.config));
    // 0.25 falls into the lit half of the second, so the plus indicator shows its "on" value while
    // the minus one stays off.
    Update(car, v, 0.25);

    struct Expect {
        u32 key;
        TVec4<float> value;
    };
    auto check = [&](const std::vector<Expect>& expects) {
        for (const Expect& e : expects) {
            SCOPED_TRACE(e.key);
            const std::vector<float> c = KeyConstants(car, e.key);
            ASSERT_EQ(c.size(), 6u);
            // Exact equality is right here, because the values are only copied and never computed.
            EXPECT_EQ((std::vector<float>{c[0], c[1], c[2], c[3]}),
                      (std::vector<float>{e.value.x, e.value.y, e.value.z, e.value.w}));
        }
    };
    const TVec4<float> paint{0.5f, 0.25f, 0.0f, 0.0f};
    check({{VehicleMaterialKey::Body, paint},
           {VehicleMaterialKey::Brake, lights.brakeOn},
           {VehicleMaterialKey::Reverse, lights.reverseOff},
           {VehicleMaterialKey::IndicatorPlus, lights.indicatorOn},
           {VehicleMaterialKey::IndicatorMinus, lights.indicatorOff},
           {VehicleMaterialKey::DrivingLamp, lights.drivingLampOff},
           {VehicleMaterialKey::Headlight, lights.headlightOff},
           {VehicleMaterialKey::HighBeam, lights.highBeamOff}});

    // New lamp values alone change nothing...
    car.m_lights.brakeOn = {9, 9, 9, 9};
    car.m_lights.reverseOn = {7, 7, 7, 7};
    // Same record and same half of the blink, so the state equals the last one and the old brake
    // value stays in the buffer.
    Update(car, v, 0.25);
    check({{VehicleMaterialKey::Brake, lights.brakeOn}});
    // ...until a flag changes: then every key takes the new values.
    v.gear = -1;
    // Two flags change here: the gear lights Reverse, and 0.75 lies in the dark half. The
    // indicator falls back to its "off" value although it is still set, while the brake, whose
    // flag did not change, takes its new value too.
    Update(car, v, 0.75);
    check({{VehicleMaterialKey::Brake, {9, 9, 9, 9}},
           {VehicleMaterialKey::Reverse, {7, 7, 7, 7}},
           {VehicleMaterialKey::IndicatorPlus, lights.indicatorOff}});
}

// The tyre's wheel scale: radius over rim ratio of its axle, on the mesh
// its node links to; 1 for a rim ratio of 0.
TEST_F(GameVehicleModelTest, WheelScaleReachesTheMeshTheTyreLinksTo) {
    WriteCar();
    VehicleData v = ShownVehicleData();
    GameVehicleModel& car = LoadedCar(v);
    gx::ModelGroup& group = *car.m_group;
    // Node 2 of the exterior is the mesh and node 3 the tyre's root that links to it. The material
    // key is built from the mesh node, so a scale written under the tyre's own node would not be
    // found.
    const u32 tyreMesh = group.NodeAt(Model(car, CarConfig::Exterior), 2).Value();
    ASSERT_EQ(car.m_corners[0].partRootNodes[CarConfig::Tyre], group.NodeAt(Model(car, CarConfig::Exterior), 3));

    struct Case {
        float rim, radius, scale;
    };
    // The scale is radius over rim: 3 / 2 = 1.5 and 1 / 4 = 0.25. A rim ratio of 0 would divide by
    // zero and gives 1 instead. These results are exact in binary, so plain equality holds.
    for (const Case& c : {Case{2.0f, 3.0f, 1.5f}, Case{0.0f, 3.0f, 1.0f}, Case{4.0f, 1.0f, 0.25f}}) {
        SCOPED_TRACE(c.rim);
        v.axleRatios[VehicleData::RimRatio][0] = c.rim;
        v.axleRatios[VehicleData::RadiusRatio][0] = c.radius;
        // The ratios are part of the light state, so changing them is enough to have the constants
        // written again, with no lamp touched.
        Update(car, v);
        const std::vector<float> k = KeyConstants(car, VehicleMaterialKey::Wheel + tyreMesh);
        ASSERT_EQ(k.size(), 6u);
        EXPECT_EQ(k[4], c.scale);
        EXPECT_EQ(k[5], c.scale);
    }
}

// Streaming: nothing requested, loading, loaded; a new parts hash releases
// the group and requests the next in the same call.
TEST_F(GameVehicleModelTest, StreamingGoesFromNothingToLoadedAndRestartsOnANewConfiguration) {
    // Names wings as a plain asset, which must be passed over: the slot's id is expected to stay 0
    // below.
    m_car.config.bodyAssets.push_back({CarConfig::Wings, AssetName("wings.mdl")});
    WriteCar();
    GameVehicleModel& car = m_rig->NewCar();
    StreamingModelPool& pool = *m_rig->m_pool;
    EXPECT_FALSE(car.IsStreaming(&pool));
    // 0 stands for no group requested.
    EXPECT_EQ(car.StreamingGroupId(), 0u);

    car.AcquireStreamingAssets(&pool, m_car.config, nullptr);
    const u32 first = car.StreamingGroupId();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(car.IsStreaming(&pool));
    EXPECT_NE(car.bodyModelIds[CarConfig::Exterior], 0u);
    EXPECT_EQ(car.bodyModelIds[CarConfig::Wings], 0u) << "Wings come only from the catalogue";
    for (const VehicleModelCorner& corner : car.m_corners) EXPECT_NE(corner.partModelIds[CarConfig::Tyre], 0u);
    // Corners get models of their own even for the same kind of part.
    EXPECT_NE(car.m_corners[0].partModelIds[CarConfig::Tyre], car.m_corners[1].partModelIds[CarConfig::Tyre]);

    VehicleData v = ShownVehicleData();
    // An update while the models are still loading must leave the car without a group, so nothing
    // is posed yet.
    Update(car, v);
    EXPECT_EQ(car.m_group, nullptr);
    EXPECT_FALSE(car.m_initialised);
    ASSERT_TRUE(m_rig->RunFrames([&] { return !car.IsStreaming(&pool); }));
    // The end of streaming alone does not set m_group; the car picks the group up in its next
    // update.
    Update(car, v);
    ASSERT_NE(car.m_group, nullptr);
    EXPECT_TRUE(car.m_initialised);
    EXPECT_EQ(car.StreamingGroupId(), first) << "an unchanged configuration requests nothing";
    EXPECT_EQ(pool.NumGroups(), 1u);

    // The hash alone decides about a restart; the assets listed in the configuration are the same
    // as before.
    m_car.config.partsHash += 1;
    car.AcquireStreamingAssets(&pool, m_car.config, nullptr);
    EXPECT_NE(car.StreamingGroupId(), 0u);
    EXPECT_NE(car.StreamingGroupId(), first);
    // For a while the pool holds both groups, so the count reaches 2 before it falls back to 1.
    EXPECT_EQ(pool.NumGroups(), 2u) << "the old group waits for its release";
    EXPECT_NE(car.bodyModelIds[CarConfig::Exterior], 0u);
    EXPECT_TRUE(car.IsStreaming(&pool));
    // The car must let go of the old group at once and not go on drawing it while the new one
    // loads.
    Update(car, v);
    EXPECT_EQ(car.m_group, nullptr);
    EXPECT_FALSE(car.m_initialised);
    // Update has to run inside the loop: it is what picks up the new group. The wait ends only
    // when the old group has left the pool as well.
    ASSERT_TRUE(m_rig->RunFrames([&] {
        Update(car, v);
        return car.m_group && pool.NumGroups() == 1;
    }));
}

// A Wings item of the catalogue is requested by its asset's hashed name.
TEST_F(GameVehicleModelTest, CatalogueWingsAreRequested) {
    // The model's first node is called "wings", which lets the test tell later which file the slot
    // was filled from.
    m_car.models.push_back({"m.model.lua", {{"wings"}, {"aero_pivot", 0, SyntheticTranslation(0, 1, -2)}}});
    m_car.config.bodyItems.push_back({CarConfig::Wings, 200});
    m_car.config.bodyItems.push_back({CarConfig::Extra1, 999});  // no definition: skipped
    WriteCar();
    HeapScope scope{4 << 20};
    FakeWorkers workers{1};
    FakeLoader loader;
    AssetRoot* root = AssetRoot::New(scope, nullptr, 64, 4);
    internal::SetAssetRequestSinkForTest(*root, &loader.sink);
    AssetScope* assets = scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(1), *root, "GameSystems");
    Inventory* inventory = scope.Get().New<Inventory>(scope);
    VehicleParts* parts = scope.Get().New<VehicleParts>(scope, *assets, *inventory);
    std::string catalogue = "[" + PartJson("200", "Wings") + "]";
    // Part 200 gets its definition from this text, while 999 is in no catalogue.
    parts->LoadPartDefs(scope, catalogue.data());
    ASSERT_NE(parts->GetPartDef(200), nullptr);

    {
        GameVehicleModel& car = m_rig->NewCar();
        // Passing parts lets the car turn the item ids of the configuration into assets. Item 999
        // gets no model, yet the load as a whole still succeeds.
        EXPECT_TRUE(m_rig->Load(car, ShownVehicleData(), m_car.config, parts));
        ASSERT_NE(car.bodyModelIds[CarConfig::Wings], 0u);
        EXPECT_EQ(car.bodyModelIds[CarConfig::Extra1], 0u);
        // A nonzero id only shows that something was requested; the node's name shows that it was
        // the wings model.
        const gx::MdlNode* first = car.m_group->NodeInfo(gx::FirstNode(Model(car, CarConfig::Wings)));
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->Name(), "wings");
    }
    auto asWorker = workers.Use(0);
    assets->Close();
    // The definitions came from the string above, so this empty answer serves only to let the
    // asset scope finish loading and then release what it holds.
    loader.Complete(0, workers, {"[]"});
    EXPECT_GT(RoundsUntilLoaded(*assets, workers), 0);
    EXPECT_TRUE(ReleaseAll(*assets, workers));
}

// A car that goes inactive, or is hidden, is hidden once and then left
// alone; only the hidden one keeps streaming. An inactive car that was
// never requested does nothing.
TEST_F(GameVehicleModelTest, InactiveAndHiddenCarsAreHiddenOnceThenLeftAlone) {
    WriteCar();
    {
        GameVehicleModel& idle = m_rig->NewCar();
        VehicleData v = ShownVehicleData();
        v.activeVisual = false;
        // An inactive car stops before it asks the pool for anything, so neither the car nor the
        // pool has a group.
        Update(idle, v);
        EXPECT_EQ(idle.StreamingGroupId(), 0u);
        EXPECT_EQ(m_rig->m_pool->NumGroups(), 0u);
    }
    // Both rounds end with the same hidden car and differ only in whether a new parts hash is
    // still requested.
    for (bool inactive : {true, false}) {
        SCOPED_TRACE(inactive ? "inactive" : "hideVisuals");
        VehicleData v = ShownVehicleData();
        GameVehicleModel& car = LoadedCar(v);
        Update(car, v);
        ASSERT_NE(car.m_group, nullptr);
        gx::ModelGroup& group = *car.m_group;
        const gx::ModelId exterior = Model(car, CarConfig::Exterior);
        // One bit for each view, so 0xFF is visible in all eight and 0 in none.
        EXPECT_EQ(car.m_lastVisibleViews, 0xFF);
        EXPECT_EQ(group.m_modelVisible[gx::ModelIndex(exterior)], 0xFF);

        (inactive ? v.activeVisual : v.hideVisuals) = inactive ? false : true;
        // This is the one update that hides the models; the updates after it must not touch them.
        Update(car, v);
        EXPECT_EQ(car.m_lastVisibleViews, 0);
        for (u32 slot : {CarConfig::Exterior, CarConfig::Interior, CarConfig::Chassis, CarConfig::AeroInner})
            EXPECT_EQ(group.m_modelVisible[gx::ModelIndex(Model(car, slot))], 0) << slot;
        // Corner parts are kept apart from the body slots, so one of them is checked as well.
        EXPECT_EQ(group.m_modelVisible[gx::ModelIndex(gx::ModelId(car.m_corners[2].partModelIds[CarConfig::Hub]))],
                  0);

        // Later frames move nothing.
        const Mat4 marker = Mat4Translation(TVec3<float>{5.0f, 6.0f, 7.0f});
        // Puts the first node at x = 5 behind the car's back. A car that still posed its nodes
        // would move it towards the body's x = 1, so a 5 at the end proves that nothing was
        // written.
        group.SetNodeWorld(gx::FirstNode(exterior), marker, true);
        v.bodyTransform = Mat4Translation(TVec3<float>{1.0f, 0.0f, 0.0f});
        const u32 id = car.StreamingGroupId();
        // The new hash tells the two cases apart: the hidden car requests a group for it and the
        // inactive one keeps its old id.
        m_car.config.partsHash += 1;
        Update(car, v);
        // In the hidden round the car has already asked for another group, yet this reads the old
        // one. That works because a replaced group stays in the pool until its release.
        EXPECT_EQ(group.GetNodeWorld(gx::FirstNode(exterior))[3].x, 5.0f);
        if (inactive)
            EXPECT_EQ(car.StreamingGroupId(), id) << "an inactive car requests nothing";
        else
            EXPECT_NE(car.StreamingGroupId(), id) << "a hidden car keeps streaming";
        // Disposes of the car here, so the next round does not share the rig with it.
        m_rig->Dispose(car);
    }
}

// The dissolve values: every value starts from 1.0 on the first loaded
// frame, damps towards its target, and a falling value under 0.001 drops
// to 0; the 192 bytes reach the buffer with the tuning fields.
TEST_F(GameVehicleModelTest, DissolveDampsAndUploadsTheWholeRecord) {
    WriteCar();
    VehicleDisintegrationEffectVisual visual;
    visual.constantBuffer = NewDissolveBuffer();
    // The record has room for 6 planes, so the count must be cut from 9 to 6, or a reader would
    // run past the array.
    visual.clippingPlanes.numPlanes = 9;  // more than the record holds
    for (u32 p = 0; p < 6; ++p) visual.clippingPlanes.planes[p][3] = float(p + 1);
    // Only this first value is the target, and all eight values of the car damp towards it.
    visual.clippingPlanes.viewFade[0] = 0.0f;  // the blend value: fully shown
    m_rig->m_dissolveSettings.disintegrate_grid = 0.0f;
    m_rig->m_dissolveSettings.disintegrate_end = 7.0f;

    GameVehicleModel& car = m_rig->NewCar();
    VehicleData v = ShownVehicleData();
    // Stops at the first frame with a group, so exactly one damping step has run when the values
    // are checked. A second step would leave 0.25 instead of 0.5.
    ASSERT_TRUE(m_rig->RunFrames([&] {
        Update(car, v, 0.0, 0.1f, &visual);
        return car.m_group != nullptr;
    }));
    // 2^-(10 x 0.1) of the way from 1.0 to 0.
    for (u32 j = 0; j < 8; ++j) EXPECT_EQ(car.m_clippingPlanes.viewFade[j], 0.5f) << j;
    EXPECT_EQ(car.m_clippingPlanes.numPlanes, 6u);
    EXPECT_EQ(car.m_clippingPlanes.planes[5][3], 6.0f);
    EXPECT_EQ(car.m_clippingPlanes.reserved[0], 0u);

    // Reads the bytes of the buffer itself, so the test covers the upload and not only the car's
    // own copy.
    const void* bytes = d3d11shim::BufferBytes(D11().m_constantBuffers[visual.constantBuffer.Value()]->buffer);
    ASSERT_NE(bytes, nullptr);
    CB_ClippingPlanes uploaded;
    std::memcpy(&uploaded, bytes, sizeof(uploaded));
    EXPECT_EQ(std::memcmp(&uploaded, &car.m_clippingPlanes, 192), 0);
    EXPECT_EQ(uploaded.disintegrate_scale, 1.0f);
    EXPECT_EQ(uploaded.disintegrate_end, 7.0f);
    EXPECT_EQ(uploaded.disintegrate_gridInv, 0.0f) << "no infinity for a zero grid";

    struct Case {
        const char* name;
        float previous, target, expected;
    };
    // A step of 0.1 seconds covers half the distance. 0.0015 falls to 0.00075, which is under the
    // limit and becomes 0. 0.0002 rises to 0.00055 and is kept, or a slow rise could never leave
    // 0. 0.0005 with the same target does not fall and stays, and 0.01 falls to 0.005, still above
    // the limit.
    const Case cases[] = {
        {"falling under 0.001", 0.0015f, 0.0f, 0.0f},
        {"rising under 0.001", 0.0002f, 0.0009f, 0.00055f},
        {"holding under 0.001", 0.0005f, 0.0005f, 0.0005f},
        {"falling above 0.001", 0.01f, 0.0f, 0.005f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites all eight values, so a case does not start from the result of the one before.
        for (float& f : car.m_clippingPlanes.viewFade) f = c.previous;
        visual.clippingPlanes.viewFade[0] = c.target;
        Update(car, v, 0.0, 0.1f, &visual);
        for (u32 j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(car.m_clippingPlanes.viewFade[j], c.expected) << j;
    }
}

// Inner pivots: with under 2 wing records they keep their rest pose, with 2
// to 5 they turn a quarter of the way towards the aimed pose, with 6 or more
// they take it.
TEST_F(GameVehicleModelTest, InnerPivotsTurnByTheNumberOfWingRecords) {
    WriteCar();
    VehicleData v = ShownVehicleData();
    // Moves the car off the origin, so the position check below also shows that the pivot follows
    // the body.
    v.bodyTransform = Mat4Translation(TVec3<float>{0.0f, 0.0f, 3.0f});
    GameVehicleModel& car = LoadedCar(v);
    ASSERT_NE(car.m_innerPivotNodes[0].Value(), 0u);
    const float quarter = 0.25f * 3.14159265f / 2.0f;
    struct Case {
        u32 wings;
        float angle;
    };
    // The counts sit on both sides of each limit: 1 and 2, then 5 and 6. The cases run on one car,
    // and 5 gives the same angle as 2, so the turn starts from the rest pose every frame and does
    // not add up.
    for (const Case& c : {Case{0, 0.0f}, Case{1, 0.0f}, Case{2, quarter}, Case{5, quarter},
                          Case{6, 3.14159265f / 2.0f}}) {
        SCOPED_TRACE(c.wings);
        // Every wing aims its second axis along +x: a quarter turn about y.
        std::vector<VehicleWing> wings(c.wings, VehicleWing{{}, {}, 1.0f, {0, 1, 0}, 1.0f, {1, 0, 0}});
        // Only a view of the vector, which must therefore live until Update has returned.
        v.wings = ArrayView<const VehicleWing>(wings.data(), u32(wings.size()));
        Update(car, v);
        const Mat4 world = car.m_group->GetNodeWorld(car.m_innerPivotNodes[0]);
        // The trace of a rotation is 1 + 2 cos(angle), which gives the angle whatever the axis: a
        // trace of 1 gives acos(0), a quarter turn.
        const float trace = world[0].x + world[1].y + world[2].z;
        // Rounding can push the cosine just above 1, where acos returns NaN; fmin holds it at 1.
        // The angle has no sign, so this does not show the direction of the turn.
        EXPECT_NEAR(std::acos(std::fmin(1.0f, (trace - 1.0f) * 0.5f)), c.angle, 1e-3f);
        EXPECT_NEAR(world[1].y, 1.0f, 1e-5f) << "turned about y only";
        // The rest offset of "aero_pivot_l" on the moved car.
        EXPECT_NEAR(world[3].x, -0.5f, 1e-5f);
        EXPECT_NEAR(world[3].y, 0.5f, 1e-5f);
        EXPECT_NEAR(world[3].z, 3.0f, 1e-5f);
    }
}

// Wheel meshes turn +π/2 on the left corners and −π/2 on the right; hubs
// turn π on the rear corners of cars and the right corners of drones.
TEST_F(GameVehicleModelTest, WheelsAndHubsTurnByCorner) {
    WriteCar();
    VehicleData v = ShownVehicleData();
    GameVehicleModel& car = LoadedCar(v);
    // The same car runs through both kinds, so the turn must follow the record on each update and
    // not be fixed when the car is loaded.
    for (bool drone : {false, true}) {
        SCOPED_TRACE(drone ? "drone" : "car");
        v.tableDriven = drone;
        Update(car, v);
        for (u32 k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const VehicleModelCorner& corner = car.m_corners[k];
            ASSERT_NE(corner.partRootNodes[CarConfig::Rim].Value(), 0u);
            ASSERT_NE(corner.partRootNodes[CarConfig::Hub].Value(), 0u);
            const Mat4 rim = car.m_group->GetNodeWorld(corner.partRootNodes[CarConfig::Rim]);
            // Even corners are the left ones: a turn of +π/2 takes the x axis to -z, hence -1, and
            // the right ones get +1.
            EXPECT_NEAR(rim[0].z, k % 2 == 0 ? -1.0f : 1.0f, 1e-5f) << "RotY(±π/2) takes x to ∓z";
            // The turn must not shift the wheel, whose place still comes from its wheel transform.
            EXPECT_NEAR(rim[3].z, v.wheelTransforms[k][3].z, 1e-5f);
            const Mat4 hub = car.m_group->GetNodeWorld(corner.partRootNodes[CarConfig::Hub]);
            // For corners 0 to 3 a car turns 2 and 3, a drone 1 and 3. Corner 3 is turned in both,
            // so 1 and 2 tell the two rules apart.
            const bool turned = drone ? k % 2 == 1 : k >= 2;
            // A half turn about y flips x to -1 and leaves y at 1. A flip about another level axis
            // would turn the hub upside down, which the next check rules out.
            EXPECT_NEAR(hub[0].x, turned ? -1.0f : 1.0f, 1e-5f);
            EXPECT_NEAR(hub[1].y, 1.0f, 1e-5f) << "kept upright";
        }
    }
}

// The steering wheels turn by −½ × range × steering / maximum about y, and
// not at all for a maximum of 0.
TEST_F(GameVehicleModelTest, SteeringWheelsTurnByTheSteeringShare) {
    WriteCar();
    VehicleData v = ShownVehicleData();
    GameVehicleModel& car = LoadedCar(v);
    ASSERT_NE(car.m_interiorSteeringWheel.Value(), 0u);
    struct Case {
        float steer, max, range, angle;
    };
    // Worked through: -0.5 x 2 x 0.2 / 0.4 = -0.5, and -0.5 x 1 x -0.4 / 0.4 = 0.5. The last case
    // would divide by zero and must leave the wheel at its rest angle.
    for (const Case& c : {Case{0.2f, 0.4f, 2.0f, -0.5f}, Case{-0.4f, 0.4f, 1.0f, 0.5f}, Case{0.3f, 0.0f, 2.0f, 0.0f}}) {
        SCOPED_TRACE(c.angle);
        v.steeringAngle = c.steer;
        v.maxSteeringAngle = c.max;
        v.steeringWheelRange = c.range;
        Update(car, v);
        // The steering wheel is a node inside the interior, so the hierarchy is flushed before its
        // world matrix is read.
        car.m_group->FlushModelHierarchy(Model(car, CarConfig::Interior));
        const Mat4 world = car.m_group->GetNodeWorld(car.m_interiorSteeringWheel);
        EXPECT_NEAR(world[0].x, std::cos(c.angle), 1e-5f);
        // The cosine is the same for both directions, so only this check sees a wheel that turns
        // the wrong way.
        EXPECT_NEAR(world[0].z, -std::sin(c.angle), 1e-5f);
        EXPECT_NEAR(world[3].y, 0.8f, 1e-5f) << "on its rest place";
    }
}

// A probe-lit car takes a probe on its first loaded frame, anchored to its
// root model's first node, and its lighting list carries the probe's
// texture; without probe lighting, or without probes to ask, it takes none.
TEST_F(GameVehicleModelTest, ProbeLitCarsTakeAProbeAndListItsTexture) {
    WriteCar();
    DynamicProbes probes(GetScope());
    probes.Initialize(GetScope(), *m_device);
    VehicleData v = ShownVehicleData();
    GameVehicleModel& plain = LoadedCar(v);
    GameVehicleModel& lit = m_rig->NewCar(true);
    ASSERT_TRUE(m_rig->Load(lit, v, m_car.config));
    // The first loaded frame of this car comes without probes; it must do without and still be
    // able to take one later.
    m_rig->Update(lit, v, m_car.config);
    EXPECT_EQ(lit.m_probeSlot, 0u) << "no probes given";
    // Two frames, so a car that took a new probe on each update would push the count above 1.
    for (int frame = 0; frame < 2; ++frame) {
        m_rig->Update(plain, v, m_car.config, 0.0, 1.0f / 60.0f, nullptr, &probes);
        m_rig->Update(lit, v, m_car.config, 0.0, 1.0f / 60.0f, nullptr, &probes);
    }
    EXPECT_EQ(plain.m_probeSlot, 0u);
    EXPECT_EQ(probes.NumProbes(), 1u);
    // Slot 0 means no probe, so it can't be used for the lookups below.
    ASSERT_NE(lit.m_probeSlot, 0u);
    EXPECT_EQ(lit.m_probeTexture, probes.ProbeTexture(lit.m_probeSlot));
    EXPECT_TRUE(lit.m_probeTexture.IsValid());
    const DynamicProbes::Probe* probe = probes.Find(lit.m_probeSlot);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->node, gx::FirstNode(Model(lit, CarConfig::Chassis)).Value()) << "the chassis is the root model";
    EXPECT_EQ(probe->offset.y, 4.0f);
    ASSERT_TRUE(lit.m_lightingList.Get().IsValid());
    const gx::ResourceListImpl* list = D11().m_resourceLists[lit.m_lightingList.Get().Value()];
    ASSERT_NE(list, nullptr);
    // The probe's texture is the only entry, so the list can be checked by its first item.
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->Items()[0].Value(), lit.m_probeTexture.Value());
    // The probes are a local of this test and are gone before TearDown runs, so the rig is shut
    // down here, before the probes release the graphics objects that the lit car refers to.
    m_rig->Shutdown();
    probes.DisposeGraphics(*m_device);
}

}  // namespace
}  // namespace tavik::test

// Actors, shapes, triggers, collision groups and materials of the engine's
// physics scene over the stand-in.
#include <cmath>
#include <limits>

#include "phys/phys_scene_fixture.h"
#include "tavik/rendering/gx_debug_draw.h"

using namespace physx;

namespace tavik {
namespace {

using test::At;
using test::PhysSceneTest;

// Does nothing when called. That an actor has a callback at all is enough to change its filter
// words.
void NoCallback(PhysicsDynamicActor*, PhysicsActor*) {}

TEST_F(PhysSceneTest, ShapesGetTheFilterWordsOfTheirActor) {
    PhysicsBox box;
    MovablePhysicsShapeGroup three;
    // The same box three times, to tell what the first shape of an actor gets from what the later
    // ones get.
    for (int i = 0; i < 3; ++i) three.shapes.push_back(&box);
    auto* group = m_scope.Get().New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnStaticGroup);
    group->SetCollidesWith(0xF0);
    // Asks for a back side as well, which is why the trigger made from this mesh has two shapes.
    PhysXTriMesh* mesh = Square(0, 5, true);
    ASSERT_NE(mesh->backMesh, nullptr);

    auto* plainStatic = m_scope.Get().New<PhysXActor>(*m_scene, box, *m_material, Mat4Identity(), nullptr);
    auto* groupStatic = m_scope.Get().New<PhysXActor>(*m_scene, box, *m_material, Mat4Identity(), group);
    auto* withCallback = m_scope.Get().New<PhysXDynamicActor>(*m_scene, three, *m_material, At(0, 3, 0), 1.0f, nullptr,
                                                              nullptr, &NoCallback, nullptr);
    auto* without = m_scope.Get().New<PhysXDynamicActor>(*m_scene, box, *m_material, At(0, 3, 0), 1.0f, nullptr,
                                                         nullptr, nullptr, nullptr);
    PhysXTrigger* boxTrigger = Trigger(box, false);
    PhysXTrigger* meshTrigger = Trigger(*mesh, true);

    constexpr u32 kSim = PxShapeFlag::eSIMULATION_SHAPE, kQuery = PxShapeFlag::eSCENE_QUERY_SHAPE,
                  kTrig = PxShapeFlag::eTRIGGER_SHAPE, kSwept = 64;
    struct Row {
        const char* name;
        const PhysicsActor* actor;
        u32 shape;
        // Word 0 holds the actor's own group bits and word 1 the mask of groups it collides with.
        // 0xFFFFFFFC leaves out bits 1 and 2, so plain statics and triggers ignore each other and
        // their own kind. Word 2 differs by shape: in a dynamic actor 4 marks the first shape and
        // 2 an actor with a callback, so the first shape with a callback has 4 | 2 = 6 and its
        // later shapes 2.
        PxFilterData words;
        // A flag in neither mask goes unchecked: the row for the grouped static, for example, says
        // nothing about kSwept.
        u32 flagsSet, flagsClear;
    };
    // PhysX does not take triangle meshes as trigger shapes. A mesh trigger is therefore a
    // simulation shape with 1 in word 2, while a box trigger uses the real trigger flag.
    const Row rows[] = {
        {"static", plainStatic, 0, {2, 0xFFFFFFFC, 0, 0}, kSim | kQuery | kSwept, kTrig},
        {"static in a group", groupStatic, 0, {8 | 2, 0xF0, 0, 0}, kSim | kQuery, kTrig},
        {"dynamic, first shape", withCallback, 0, {4, ~0u, 6, 0}, kSim | kQuery | kSwept, kTrig},
        {"dynamic, second shape", withCallback, 1, {4, ~0u, 2, 0}, kSim | kQuery, kTrig},
        {"dynamic, third shape", withCallback, 2, {4, ~0u, 2, 0}, kSim | kQuery, kTrig},
        {"dynamic without callback", without, 0, {4, ~0u, 4, 0}, kSim | kQuery, kTrig},
        {"box trigger", boxTrigger, 0, {1, 0xFFFFFFFC, 0, 0}, kTrig, kSim | kQuery},
        {"mesh trigger, front", meshTrigger, 0, {1, 0xFFFFFFFC, 1, 0}, kSim, kQuery | kTrig | kSwept},
        {"mesh trigger, back", meshTrigger, 1, {1, 0xFFFFFFFC, 1, 0}, kSim, kQuery | kTrig | kSwept},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<PxShape*> shapes = Shapes(*r.actor);
        // Fetched from the kit actor in creation order, so the mesh trigger's front is shape 0 and
        // its back shape 1.
        ASSERT_LT(r.shape, shapes.size());
        EXPECT_EQ(shapes[r.shape]->getSimulationFilterData(), r.words);
        const u32 flags = u32(PxU8(shapes[r.shape]->getFlags()));
        EXPECT_EQ(flags & r.flagsSet, r.flagsSet);
        EXPECT_EQ(flags & r.flagsClear, 0u);
    }
    EXPECT_EQ(Shapes(*withCallback).size(), 3u);
    EXPECT_EQ(Shapes(*meshTrigger).size(), 2u);
    EXPECT_EQ(boxTrigger->Type(), PhysicsActorType::Trigger);
    EXPECT_EQ(meshTrigger->Type(), PhysicsActorType::FakeTrigger);
    // Trigger slots follow the actor slots in one numbering. This is the first trigger made, so it
    // has index 0 in its own pool and slot kActorSlots + 0.
    EXPECT_EQ(boxTrigger->TransformSlot(), PhysXScene::kActorSlots);
    EXPECT_EQ(plainStatic->KitActor()->userData, plainStatic);
}

TEST_F(PhysSceneTest, OwnGroupsTakeTheLowestFreeBitUntilThereIsNone) {
    Scope& s = m_scope.Get();
    // A fixed group uses a predefined bit and takes none of the own ones, so the first own group
    // below still gets 8.
    auto* fixed = s.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::DynamicGroup);
    EXPECT_EQ(fixed->Bits(), 4u);
    EXPECT_EQ(fixed->CollidesWith(), ~0u);
    const struct {
        CollisionGroupType type;
        u32 bits;
    } firsts[] = {{CollisionGroupType::OwnGroup, 8},
                  {CollisionGroupType::OwnStaticGroup, 16 | 2},
                  {CollisionGroupType::OwnDynamicGroup, 32 | 4},
                  {CollisionGroupType::OwnTriggerGroup, 64 | 1}};
    // An own group of a given kind carries its own bit and the bit of that kind: the second one
    // made is 16 | 2 = 18, so whatever collides with statics also collides with it.
    for (const auto& f : firsts) EXPECT_EQ(s.New<PhysXCollisionGroup>(*m_scene, f.type)->Bits(), f.bits);

    // The group holding bit 16 goes: the next own group takes 16 again.
    {
        // The end of this scope destroys the group and frees its bit, so the next own group gets
        // 128 again and not 256.
        Scope inner(s, "inner");
        // Made after the others in a child scope so it can go first.
        auto* extra = inner.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnGroup);
        EXPECT_EQ(extra->Bits(), 128u);
    }
    EXPECT_EQ(s.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnGroup)->Bits(), 128u);

    // Bits 3-31 are 29 groups; five are alive, so 24 more fit.
    for (int i = 0; i < 24; ++i) s.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnGroup);
    // Set up after the 24 groups, so that it watches only the creation that finds no free bit.
    test::ExpectAssertions asserts;
    test::LogCapture log;
    auto* thirtieth = s.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnStaticGroup);
    EXPECT_TRUE(asserts.Saw("allBits"));
    EXPECT_TRUE(log.Has("You created thirty collision groups?"));
    // With no own bit left, only the bit of its kind remains: the group still exists but acts like
    // the fixed static group.
    EXPECT_EQ(thirtieth->Bits(), 2u);
}

TEST_F(PhysSceneTest, EnabledFakeTriggersAreListedAndCollectTheirTouchesPerStep) {
    PhysXTriMesh* mesh = Square(0, 5, false);
    PhysXTrigger* fake = Trigger(*mesh, true);
    // A new fake trigger is enabled and listed from the start, without a call to SetEnabled.
    ASSERT_EQ(m_scene->m_triggers.size(), 1u);
    EXPECT_EQ(m_scene->m_triggers[0], fake);

    // Disabling removes it; disabling again changes nothing.
    fake->SetEnabled(false);
    EXPECT_TRUE(m_scene->m_triggers.empty());
    fake->SetEnabled(false);
    EXPECT_TRUE(m_scene->m_triggers.empty());
    fake->SetEnabled(true);

    int triggerCalls = 0;
    // The callback captures nothing, so it reaches the local counter through a static pointer,
    // which has to be set before the first step can call it.
    static int* s_calls;
    s_calls = &triggerCalls;
    // Placed low enough to touch the mesh in the very first step.
    PhysXDynamicActor* box = Box(At(0, 0.4f, 0), nullptr, [](PhysicsDynamicActor*, PhysicsActor*) { ++*s_calls; });
    Step(1);
    // Stops the test here if the list is empty, because the next line reads its first element.
    ASSERT_FALSE(fake->Touching().empty());
    EXPECT_EQ(fake->Touching()[0], box);
    EXPECT_GT(triggerCalls, 0);
    // Not resolved: the box falls through the mesh.
    Step(60);
    EXPECT_LT(box->GetTransform().rows[3].y, -1.0f);
    EXPECT_TRUE(fake->Touching().empty());
    // An actor that never touched it cannot end a touch: skipped.
    PhysicsBox shape;
    PhysXTrigger* real = Trigger(shape, false);
    test::ExpectAssertions asserts;
    real->OnTouchEnd(box);
    EXPECT_TRUE(asserts.Saw("it != end()"));
    EXPECT_TRUE(real->Touching().empty());
}

TEST_F(PhysSceneTest, AFullSlotPoolRefusesTheActor) {
    std::vector<u32> taken;
    // Drains the pool until Alloc returns kNone, keeping the slots so they can be handed back
    // later.
    for (u32 slot; (slot = m_scene->m_actorSlots.Alloc()) != SlotFreeList::kNone;) taken.push_back(slot);
    ASSERT_EQ(taken.size(), PhysXScene::kActorSlots);
    test::LogCapture log;
    PhysXDynamicActor* box = Box(At(0, 1, 0));
    // A refused actor is still an object: the caller holds a non-null pointer and has to ask
    // IsValid. The force and the step below show that it can stay around in a running scene.
    EXPECT_FALSE(box->IsValid());
    EXPECT_FALSE(box->IsEnabled());
    EXPECT_EQ(box->TransformSlot(), PhysicsActor::kNoSlot);
    EXPECT_TRUE(log.Has("No free actor slot (640 in use): the actor is not created"));
    box->AddForce({1, 0, 0});
    Step(1);
    // Returns exactly the drained slots; the refused box holds kNoSlot and has none to give back.
    for (u32 slot : taken) m_scene->m_actorSlots.Free(slot);

    // The trigger pool likewise: the trigger keeps the kit actor, never joins.
    for (u32 i = 0; i < PhysXScene::kTriggerSlots; ++i) m_scene->m_triggerSlots.Alloc();
    PhysicsBox shape;
    PhysXTrigger* trigger = Trigger(shape, false);
    EXPECT_FALSE(trigger->IsEnabled());
    EXPECT_EQ(trigger->KitActor()->getScene(), nullptr);
    // The results of Alloc were not kept: a full pool has every index in use, so freeing 0 to
    // kTriggerSlots - 1 returns them all.
    for (u32 i = 0; i < PhysXScene::kTriggerSlots; ++i) m_scene->m_triggerSlots.Free(i);
    // Freeing a free slot is reported and ignored.
    test::ExpectAssertions asserts;
    m_scene->m_triggerSlots.Free(3);
    EXPECT_TRUE(asserts.Saw("index < capacity && in use"));
}

TEST_F(PhysSceneTest, AHullIsABoxAroundItsSpheresPlusTheSpheres) {
    // One sphere as x, y, z and radius: centre (1, 2, 3), radius 0.5.
    const float one[1][4] = {{1, 2, 3, 0.5f}};
    PhysicsMultiSphereHull hull(one, 1);
    // Has to be set before the actor is made, because the shapes are built during its
    // construction.
    hull.offset[0] = 10;
    auto* actor = m_scope.Get().New<PhysXActor>(*m_scene, hull, *m_material, Mat4Identity(), nullptr);
    const std::vector<PxShape*> shapes = Shapes(*actor);
    ASSERT_EQ(shapes.size(), 2u);
    PxBoxGeometry box;
    ASSERT_TRUE(shapes[0]->getBoxGeometry(box));
    // Around a single sphere the box's half extents equal the radius. Its centre is the sphere's
    // centre plus the offset, 1 + 10 = 11 in x.
    EXPECT_EQ(box.halfExtents, PxVec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(shapes[0]->getLocalPose().p, PxVec3(11, 2, 3));
    PxSphereGeometry sphere;
    ASSERT_TRUE(shapes[1]->getSphereGeometry(sphere));
    EXPECT_FLOAT_EQ(sphere.radius, 0.5f);

    PhysicsMultiSphereHull empty(nullptr, 0);
    test::ExpectAssertions asserts;
    auto* none = m_scope.Get().New<PhysXActor>(*m_scene, empty, *m_material, Mat4Identity(), nullptr);
    EXPECT_TRUE(asserts.Saw("hull.numSpheres"));
    // An empty hull is reported, but the kit actor is still created, just without shapes.
    EXPECT_EQ(none->KitActor()->getNbShapes(), 0u);
}

TEST_F(PhysSceneTest, DamagedMeshDataMakesNoMeshAndNoShape) {
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    const u32 good[6] = {0, 1, 2, 1, 3, 2};
    const u32 past[6] = {0, 1, 2, 1, 9, 2};
    const u16 small[6] = {0, 1, 2, 1, 3, 2};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[3][3] = {{0, 0, 0}, {nan, 0, 0}, {0, 0, 1}};
    struct Case {
        const char* fault;  // null: a mesh is made
        u32 count, stride;
        const void* vertices;
        u32 triangles, indexSize;
        const void* indices;
    };
    // The first two rows describe the same square, once with 4-byte and once with 2-byte indices.
    // With 4 vertices the highest valid index is 3, so 9 is refused, and a stride of 8 cannot hold
    // the 12 bytes of three floats.
    const Case cases[] = {
        {nullptr, 4, 12, points, 2, 4, good},
        {nullptr, 4, 12, points, 2, 2, small},
        {"index past the last vertex", 4, 12, points, 2, 4, past},
        {"index size is neither 2 nor 4", 4, 12, points, 2, 3, good},
        {"vertex stride below 12 bytes", 4, 8, points, 2, 4, good},
        {"no vertex or index data", 4, 12, nullptr, 2, 4, good},
        {"fewer than 3 vertices or no triangle", 2, 12, points, 0, 4, good},
        {"vertex not finite", 3, 12, bad, 1, 4, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "good");
        test::LogCapture log;
        auto* mesh = m_scope.Get().New<PhysXTriMesh>(m_scope.Get(), *m_api, c.count, c.stride, c.vertices, c.triangles,
                                                     c.indexSize, c.indices, false);
        // The mesh object exists either way; a null frontMesh is what tells users that the data
        // was refused.
        EXPECT_EQ(mesh->frontMesh != nullptr, c.fault == nullptr);
        if (c.fault) {
            EXPECT_TRUE(log.Has(std::string("Damaged triangle mesh: ") + c.fault));
        }
        // Built on the damaged meshes as well: such an actor is created and merely has no shape to
        // collide with.
        auto* actor = m_scope.Get().New<PhysXActor>(*m_scene, *mesh, *m_material, Mat4Identity(), nullptr);
        EXPECT_EQ(actor->KitActor()->getNbShapes(), c.fault ? 0u : 1u);
    }
}

TEST_F(PhysSceneTest, ForcesWithANaNAreNotApplied) {
    Ground();
    PhysXDynamicActor* box = Box(At(0, 3, 0));
    auto* body = box->KitActor()->isRigidDynamic();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // No step runs until the second count, so the pending forces are exactly the calls that were
    // let through: three here, and still three after the bad ones.
    box->AddForce({0, 10, 0});
    box->AddLocalImpulseAtLocalPosition({0, 1, 0}, {1, 0, 0});
    box->AddTorqueImpulse({0, 1, 0});
    EXPECT_EQ(body->shimStats().pendingForces, 3u);
    test::ExpectAssertions asserts;
    box->AddForce({nan, 0, 0});
    // Here the impulse is valid and only the position holds the NaN; the whole call is dropped all
    // the same.
    box->AddImpulseAtPosition({0, 1, 0}, {0, nan, 0});
    box->AddTorque({0, 0, nan});
    EXPECT_TRUE(asserts.Saw("!isnan(force[0]) && !isnan(force[1]) && !isnan(force[2])"));
    EXPECT_TRUE(asserts.Saw("!isnan(pos[0]) && !isnan(pos[1]) && !isnan(pos[2])"));
    EXPECT_TRUE(asserts.Saw("!isnan(torque[0]) && !isnan(torque[1]) && !isnan(torque[2])"));
    EXPECT_EQ(body->shimStats().pendingForces, 3u);
    Step(1);
    // NaN never equals itself, so this fails if one has reached the body's height.
    EXPECT_TRUE(box->GetTransform().rows[3].y == box->GetTransform().rows[3].y);
}

TEST_F(PhysSceneTest, TeleportsResetTheDisplayTransform) {
    PhysXDynamicActor* box = Box(At(0, 3, 0));
    box->SetTransform(At(4, 5, 6));
    EXPECT_FLOAT_EQ(box->GetTransform().rows[3].x, 4);
    const u32 slot = box->TransformSlot();
    // The new position goes into both transform buffers, so blending between them cannot show the
    // box sliding from 0 to 4.
    EXPECT_FLOAT_EQ(m_scene->m_transforms.m_transforms[0][slot].rows[3].x, 4);
    EXPECT_FLOAT_EQ(m_scene->m_transforms.m_transforms[1][slot].rows[3].x, 4);
    box->SetTransformAndVelocity(At(1, 5, 6), {2, 0, 0}, {0, 0, 0}, false);
    EXPECT_FLOAT_EQ(m_scene->m_transforms.m_transforms[m_scene->m_transforms.m_current][slot].rows[3].x, 1);
    EXPECT_FLOAT_EQ(box->KitActor()->isRigidDynamic()->getLinearVelocity().x, 2);
}

TEST_F(PhysSceneTest, KinematicBodiesFollowTheirTargetsAndShowThemAtOnce) {
    PhysXDynamicActor* box = Box(At(0, 3, 0));
    const u32 slot = box->TransformSlot();
    // The product keeps the translation (1, 2, 3), which the checks of x and y below rely on.
    const Mat4 target = MulMat4(At(1, 2, 3), Mat4RotationY(0.5f));
    // Not kinematic yet: the kit refuses the target and the display stays.
    box->SetKinematicTarget(target);
    EXPECT_FALSE(box->IsKinematic());
    EXPECT_FLOAT_EQ(box->GetInterpolatedTransform().rows[3].x, 0);
    box->SetKinematic(true);
    EXPECT_TRUE(box->IsKinematic());
    box->SetKinematicTarget(target);
    // The display transform changes as soon as the target is set. The body itself gets there only
    // with the next step, which is why its own pose is compared after that.
    EXPECT_FLOAT_EQ(m_scene->m_transforms.m_transforms[m_scene->m_transforms.m_current][slot].rows[3].x, 1);
    Step(1);
    const Mat4 reached = box->GetTransform();
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_NEAR(reached.rows[r].x, target.rows[r].x, 1e-5f);
        EXPECT_NEAR(reached.rows[r].y, target.rows[r].y, 1e-5f);
        EXPECT_NEAR(reached.rows[r].z, target.rows[r].z, 1e-5f);
    }
    // Without gravity's pull: a kinematic body stays where its last target put it.
    Step(5);
    // The target was set once, and five more steps leave the height at the target's 2.
    EXPECT_NEAR(box->GetTransform().rows[3].y, 2, 1e-5f);
    // Out of the scene the kit refuses targets again.
    box->SetEnabled(false);
    box->SetKinematicTarget(At(9, 9, 9));
    EXPECT_NEAR(box->GetTransform().rows[3].x, 1, 1e-5f);
    box->SetKinematic(false);
    EXPECT_FALSE(box->IsKinematic());
}

TEST_F(PhysSceneTest, MaterialsCopyTheirNameAndAskTheVehicleModelForASurface) {
    static int s_made, s_gone;
    static float s_bumpScale;
    // Statics keep their values if the test runs again in the same process, so they start from
    // zero here.
    s_made = s_gone = 0;
    static const VehicleModelHooks hooks = {[](const PhysicsMaterialDesc& d) -> VehicleSystemMaterial* {
                                                ++s_made;
                                                s_bumpScale = d.bumpScale;
                                                // Only a non-null token for the test: the hooks
                                                // never look behind the pointer, and no material of
                                                // that type exists.
                                                return reinterpret_cast<VehicleSystemMaterial*>(&s_made);
                                            },
                                            [](VehicleSystemMaterial*) { ++s_gone; }, nullptr};
    // Has to be set before the first material is made and stay set until the inner scope has
    // ended, or the made and gone counts would not match.
    m_api->SetVehicleModel(&hooks);
    {
        Scope inner(m_scope.Get(), "materials");
        char name[] = "mud";
        PhysicsMaterialDesc desc;
        desc.name = name;
        desc.bumpScale = 0.5f;
        desc.restitution = 0.3f;
        auto* named = inner.New<PhysicsMaterial>(*m_api, desc);
        name[0] = 'b';  // the caller's text may change or go
        EXPECT_STREQ(named->Name(), "mud");
        EXPECT_STREQ(named->Desc().name, "mud");
        EXPECT_FLOAT_EQ(named->KitMaterial()->getRestitution(), 0.3f);
        EXPECT_EQ(named->KitMaterial()->userData, named);
        EXPECT_NE(named->SurfaceMaterial(), nullptr);
        // Checked before the next material is made, because its hook call overwrites the value
        // with that material's scale.
        EXPECT_FLOAT_EQ(s_bumpScale, 0.5f);
        auto* unnamed = inner.New<PhysicsMaterial>(*m_api, PhysicsMaterialDesc());
        // A description without a name gives "?" and not null, so callers can always print it. It
        // still asks for a surface, which makes the count 2.
        EXPECT_STREQ(unnamed->Name(), "?");
    }
    EXPECT_EQ(s_made, 2);
    EXPECT_EQ(s_gone, 2);
    // Taken out only after both materials are gone, since their destruction still calls the second
    // hook.
    m_api->SetVehicleModel(nullptr);
}

TEST_F(PhysSceneTest, DebugDrawingDrawsBoxesAndSpheres) {
    PhysicsBox box;
    PhysicsSphere sphere;
    MovablePhysicsShapeGroup both;
    both.shapes.push_back(&box);
    both.shapes.push_back(&sphere);
    PhysXDynamicActor* body = m_scope.Get().New<PhysXDynamicActor>(*m_scene, both, *m_material, At(0, 3, 0), 1.0f,
                                                                   nullptr, nullptr, nullptr, nullptr);
    DebugDrawContext& context = *m_scope.Get().New<GxDebugDrawContext>();
    // Nothing may be waiting beforehand, otherwise the check after drawing would prove nothing.
    ASSERT_FALSE(context.HasPendingDraws());
    body->DrawDebug(context);
    EXPECT_TRUE(context.HasPendingDraws());
}

TEST(TempOutputStream, GathersScatteredWritesIntoOneBlock) {
    LocalScope<4096> scope;
    {
        TempOutputStream stream(scope);
        // Before the first write there is no data, and the pointer is null.
        EXPECT_EQ(stream.GetData(), nullptr);
        stream.write("abc", 3);
        stream.write("def", 3);
        EXPECT_EQ(memcmp(stream.GetData(), "abcdef", 6), 0);
    }
    // Writes that outgrow the scope's block land in overflow blocks: the
    // stream copies them into one.
    LocalScope<256> small;
    TempOutputStream scattered(small);
    std::vector<u8> bytes(600);
    // Multiples of 7 cut to a byte repeat only after 256 entries, so parts joined in the wrong
    // order would show: the three parts start with 0, 120 and 240.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = u8(i * 7);
    for (int part = 0; part < 3; ++part) scattered.write(bytes.data() + part * 200, 200);
    const u8* data = scattered.GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(scattered.Size(), 600u);
    EXPECT_EQ(memcmp(data, bytes.data(), 600), 0);

    // Reads straight from the stream's block, so the stream's scope has to outlive it.
    MemoryInputData input(600, data);
    std::vector<u8> out(700);
    EXPECT_EQ(input.read(out.data(), 500), 500u);
    // Only 600 - 500 = 100 bytes are left, so the read is cut short and returns what it delivered.
    EXPECT_EQ(input.read(out.data() + 500, 200), 100u);
    EXPECT_EQ(memcmp(out.data(), bytes.data(), 600), 0);
    input.seek(999);
    // A seek past the end stops at the size, and reading from there returns 0.
    EXPECT_EQ(input.tell(), 600u);
    EXPECT_EQ(input.read(out.data(), 1), 0u);
}

}  // namespace
}  // namespace tavik

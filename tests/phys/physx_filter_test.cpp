// The scene's filter shader: asked once per shape pair when two actors first
// overlap, its verdict decides whether they collide, whether they are pushed
// apart and which contact and trigger reports fetchResults delivers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "phys/physx_fixture.h"

using namespace physx;

namespace tavik::test {
namespace {

constexpr float kFilterDt = 1.0f / 60;

int g_shaderCalls = 0;

// The game's rules: groups that do not accept each other are killed;
// trigger pairs report found and lost; report-only shapes (word2 bit 0)
// touch without being resolved and report found and persists; word2 bit 1
// adds every touch report to a resolved pair; word2 bit 2 asks for the swept
// flag beside resolving; word3 1 asks for suppression.
PxFilterFlags GameLikeShader(PxFilterObjectAttributes attributesA, PxFilterData a, PxFilterObjectAttributes attributesB,
                             PxFilterData b, PxPairFlags& flags, const void*, PxU32) {
    ++g_shaderCalls;
    if (!(a.word0 & b.word1) || !(b.word0 & a.word1)) return PxFilterFlag::eKILL;
    if ((a.word3 | b.word3) & 1) return PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eRESOLVE_CONTACTS;
    if ((a.word2 | b.word2) & 4) flags = PxPairFlags(PxU16(0x201));  // resolve, swept
    if ((a.word2 | b.word2) & 2)
        flags |= PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_FOUND) | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                 PxPairFlag::eNOTIFY_TOUCH_LOST;
    if ((attributesA | attributesB) & PxFilterObjectFlag::eTRIGGER)
        flags = PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_FOUND) | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else if ((a.word2 | b.word2) & 1)
        flags = PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_FOUND) | PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    return PxFilterFlag::eDEFAULT;
}

struct ContactEvent {
    PxActor* actors[2];
    PxU16 headerFlags;
    PxU16 pairFlags;
    PxU16 events;
    PxU16 contactCount;
};
struct TriggerEvent {
    PxShape* trigger;
    PxShape* other;
    PxPairFlag::Enum status;
    PxU8 flags;
};

// Keeps every report; optionally tries to change the scene from inside one.
class FilterRecorder : public PxSimulationEventCallback {
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override {
        for (PxU32 i = 0; i < count; ++i)
            contacts.push_back({{header.actors[0], header.actors[1]},
                                PxU16(header.flags),
                                PxU16(pairs[i].flags),
                                PxU16(pairs[i].events),
                                pairs[i].contactCount});
        if (intruder) scene->removeActor(*intruder);
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override {
        for (PxU32 i = 0; i < count; ++i)
            triggers.push_back({pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, PxU8(pairs[i].flags)});
    }
    // The events of the contact reports, in order.
    std::vector<PxU16> Events() const {
        std::vector<PxU16> out;
        for (const ContactEvent& c : contacts) out.push_back(c.events);
        return out;
    }

    std::vector<ContactEvent> contacts;
    std::vector<TriggerEvent> triggers;
    PxScene* scene = nullptr;
    PxActor* intruder = nullptr;
};

constexpr PxU16 kFound = PxPairFlag::eNOTIFY_TOUCH_FOUND;
constexpr PxU16 kPersists = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
constexpr PxU16 kLost = PxPairFlag::eNOTIFY_TOUCH_LOST;

class FilterTest : public PhysXTest {
protected:
    void SetUp() override {
        PhysXTest::SetUp();
        g_shaderCalls = 0;
        PxSceneDesc desc(m_physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.8f, 0);
        desc.filterShader = &GameLikeShader;
        desc.cpuDispatcher = &m_dispatcher;
        desc.simulationEventCallback = &m_recorder;
        m_scene = m_physics->createScene(desc);
        ASSERT_NE(m_scene, nullptr);
        m_recorder.scene = m_scene;
        // Ground: top face at y = 0.
        m_ground = m_physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        m_ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *m_material)
            ->setSimulationFilterData(PxFilterData(2, ~3u, 0, 0));
        m_scene->addActor(*m_ground);
    }
    void TearDown() override {
        m_scene->release();
        m_ground->release();
        PhysXTest::TearDown();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            m_scene->simulate(kFilterDt);
            ASSERT_TRUE(m_scene->fetchResults(true));
        }
    }
    static void SetFilter(PxRigidActor& actor, const PxFilterData& data) {
        PxShape* shape = nullptr;
        actor.getShapes(&shape, 1);
        shape->setSimulationFilterData(data);
    }
    // A box resting on the ground, all its touches reported.
    PxRigidDynamic* RestingBox(float x = 0) {
        PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(x, 0.5f, 0)), PxVec3(0.5f), 10);
        SetFilter(*box, PxFilterData(4, ~0u, 2, 0));
        return box;
    }
    FilterRecorder m_recorder;
    PxScene* m_scene = nullptr;
    PxRigidStatic* m_ground = nullptr;
};

TEST_F(FilterTest, TheShaderDecidesWhetherABoxRestsOrFallsThrough) {
    struct Case {
        const char* name;
        PxFilterData box;
        bool rests;
    };
    const Case cases[] = {
        {"resolved", PxFilterData(4, ~0u, 0, 0), true},
        {"resolved and swept (0x201)", PxFilterData(4, ~0u, 4, 0), true},
        {"killed by the box's mask", PxFilterData(4, 1, 0, 0), false},
        {"killed by the ground's mask", PxFilterData(1, ~0u, 0, 0), false},
        {"suppressed", PxFilterData(4, ~0u, 0, 1), false},
        {"reported, not resolved", PxFilterData(4, ~0u, 1, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_shaderCalls = 0;
        PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 0.6f, 0)), PxVec3(0.5f), 10);
        SetFilter(*box, c.box);
        Steps(90);
        const float y = box->getGlobalPose().p.y;
        if (c.rests)
            EXPECT_NEAR(y, 0.5f, 0.05f);
        else
            EXPECT_LT(y, -3.0f);
        // Asked once for the one shape pair, not per step.
        EXPECT_EQ(g_shaderCalls, 1);
        box->release();
    }
    // Pairs that ended are forgotten.
    EXPECT_EQ(m_scene->shimFilteredPairs(), 0u);
}

TEST_F(FilterTest, ThePairIsFilteredAnewWhenItOverlapsAgain) {
    PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 0.6f, 0)), PxVec3(0.5f), 10);
    SetFilter(*box, PxFilterData(4, ~0u, 0, 0));
    Steps(30);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
    EXPECT_EQ(g_shaderCalls, 1);
    EXPECT_EQ(m_scene->shimFilteredPairs(), 1u);
    // Lifted clear of the ground and dropped again.
    box->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    box->setLinearVelocity(PxVec3(0));
    Steps(5);
    EXPECT_EQ(m_scene->shimFilteredPairs(), 0u);
    Steps(240);
    EXPECT_EQ(g_shaderCalls, 2);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
    box->release();
}

TEST_F(FilterTest, EveryShapePairIsAskedAndOneResolvingPairIsEnough) {
    // Two shapes: one the ground rejects, one it accepts.
    PxRigidDynamic* body = m_physics->createRigidDynamic(PxTransform(PxVec3(0, 0.6f, 0)));
    body->createShape(PxBoxGeometry(PxVec3(0.5f)), *m_material)->setSimulationFilterData(PxFilterData(1, ~0u, 0, 0));
    body->createShape(PxBoxGeometry(PxVec3(0.5f)), *m_material, PxTransform(PxVec3(2, 0, 0)))
        ->setSimulationFilterData(PxFilterData(4, ~0u, 0, 0));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 10);
    m_scene->addActor(*body);
    Steps(60);
    EXPECT_EQ(g_shaderCalls, 2);
    EXPECT_GT(body->getGlobalPose().p.y, -1.0f);
    body->release();
}

TEST_F(FilterTest, ContactsAreFoundPersistAndLostOverABounce) {
    PxRigidDynamic* box = RestingBox();
    Steps(10);
    ASSERT_GE(m_recorder.contacts.size(), 2u);
    const ContactEvent& first = m_recorder.contacts[0];
    EXPECT_EQ(first.events, kFound);
    EXPECT_EQ(first.pairFlags, PxU16(PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH));
    EXPECT_GT(first.contactCount, 0);
    // The ground was added first.
    EXPECT_EQ(first.actors[0], m_ground);
    EXPECT_EQ(first.actors[1], box);
    std::vector<PxU16> expected(10, kPersists);
    expected[0] = kFound;
    EXPECT_EQ(m_recorder.Events(), expected);

    // Thrown up: lost once in the air, found again on landing.
    m_recorder.contacts.clear();
    box->setLinearVelocity(PxVec3(0, 4, 0));
    Steps(120);
    std::vector<PxU16> events = m_recorder.Events();
    // The step of the throw still touches.
    const size_t lost = std::find(events.begin(), events.end(), kLost) - events.begin();
    ASSERT_LT(lost + 1, events.size());
    EXPECT_EQ(std::count(events.begin(), events.begin() + lost, kPersists), PxI32(lost));
    EXPECT_EQ(m_recorder.contacts[lost].pairFlags, PxU16(PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH));
    EXPECT_EQ(m_recorder.contacts[lost].contactCount, 0);
    EXPECT_EQ(events[lost + 1], kFound);
    EXPECT_EQ(events.back(), kPersists);
    EXPECT_EQ(std::count(events.begin(), events.end(), kLost), std::count(events.begin(), events.end(), kFound));
    box->release();
}

TEST_F(FilterTest, ReportOnlyPairsTouchWithoutResolvingAndNeverLoseTouch) {
    PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 0.6f, 0)), PxVec3(0.5f), 10);
    SetFilter(*box, PxFilterData(4, ~0u, 1, 0));
    Steps(90);
    EXPECT_LT(box->getGlobalPose().p.y, -3.0f);
    std::vector<PxU16> events = m_recorder.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], kFound);
    EXPECT_EQ(std::count(events.begin(), events.end(), kPersists), PxI32(events.size()) - 1);
    box->release();
}

TEST_F(FilterTest, ATriggerReportsFoundAndLostOnce) {
    PxRigidStatic* trigger = m_physics->createRigidStatic(PxTransform(PxVec3(0, 3, 0)));
    PxShape* zone = trigger->createShape(PxBoxGeometry(PxVec3(1)), *m_material);
    zone->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    zone->setSimulationFilterData(PxFilterData(1, ~3u, 0, 0));
    m_scene->addActor(*trigger);
    PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 6, 0)), PxVec3(0.25f), 10);
    SetFilter(*box, PxFilterData(4, ~0u, 0, 0));
    PxShape* boxShape = nullptr;
    box->getShapes(&boxShape, 1);
    Steps(150);
    // It fell through the trigger and rests on the ground.
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.25f, 0.05f);
    ASSERT_EQ(m_recorder.triggers.size(), 2u);
    EXPECT_EQ(m_recorder.triggers[0].trigger, zone);
    EXPECT_EQ(m_recorder.triggers[0].other, boxShape);
    EXPECT_EQ(m_recorder.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(m_recorder.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(m_recorder.triggers[1].flags, 0);
    // The ground and the trigger, both static, never meet.
    EXPECT_TRUE(m_recorder.contacts.empty());
    box->release();
    trigger->release();
}

TEST_F(FilterTest, ARemovedActorSendsLostWithTheRemovedBits) {
    PxRigidStatic* trigger = m_physics->createRigidStatic(PxTransform(PxVec3(0, 0.5f, 0)));
    PxShape* zone = trigger->createShape(PxBoxGeometry(PxVec3(2)), *m_material);
    zone->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    zone->setSimulationFilterData(PxFilterData(1, ~3u, 0, 0));
    m_scene->addActor(*trigger);
    PxRigidDynamic* box = RestingBox();
    Steps(5);
    m_recorder.contacts.clear();
    ASSERT_EQ(m_recorder.triggers.size(), 1u);
    m_recorder.triggers.clear();

    m_scene->removeActor(*box);
    Steps(1);
    ASSERT_EQ(m_recorder.contacts.size(), 1u);
    const ContactEvent& lost = m_recorder.contacts[0];
    EXPECT_EQ(lost.events, kLost);
    EXPECT_EQ(lost.actors[1], box);
    EXPECT_EQ(lost.headerFlags, PxU16(PxContactPairHeaderFlag::eDELETED_ACTOR_1));
    EXPECT_EQ(lost.pairFlags, PxU16(PxContactPairFlag::eDELETED_SHAPE_1 | PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH));
    ASSERT_EQ(m_recorder.triggers.size(), 1u);
    EXPECT_EQ(m_recorder.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(m_recorder.triggers[0].flags, PxU8(PxTriggerPairFlag::eDELETED_SHAPE_OTHER));
    box->release();
    trigger->release();
}

TEST_F(FilterTest, TheSceneRefusesChangesFromInsideAReport) {
    PxRigidDynamic* box = RestingBox();
    m_recorder.intruder = box;
    m_errors.Clear();
    Steps(1);
    EXPECT_EQ(m_recorder.contacts.size(), 1u);
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    EXPECT_EQ(box->getScene(), m_scene);
    m_recorder.intruder = nullptr;
    box->release();
}

TEST_F(FilterTest, AnActorsTriggerShapesReportWhileItsBodyCollides) {
    // A body with a box that collides and a trigger sphere around it.
    PxRigidDynamic* mixed = MakeBox(*m_scene, PxTransform(PxVec3(0, 0.5f, 0)), PxVec3(0.5f), 10);
    SetFilter(*mixed, PxFilterData(4, ~0u, 2, 0));
    PxShape* zone = mixed->createShape(PxSphereGeometry(1.5f), *m_material);
    zone->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    zone->setSimulationFilterData(PxFilterData(1, ~3u, 0, 0));
    // A box falling into the zone beside the body.
    PxRigidDynamic* visitor = MakeBox(*m_scene, PxTransform(PxVec3(1.2f, 3, 0)), PxVec3(0.25f), 1);
    SetFilter(*visitor, PxFilterData(4, ~0u, 0, 0));
    PxShape* visitorShape = nullptr;
    visitor->getShapes(&visitorShape, 1);
    Steps(120);
    // Both rest on the ground: the zone pushed nothing.
    EXPECT_NEAR(mixed->getGlobalPose().p.y, 0.5f, 0.05f);
    EXPECT_NEAR(mixed->getGlobalPose().p.x, 0, 0.01f);
    EXPECT_NEAR(visitor->getGlobalPose().p.y, 0.25f, 0.05f);
    EXPECT_NEAR(visitor->getGlobalPose().p.x, 1.2f, 0.01f);
    ASSERT_EQ(m_recorder.triggers.size(), 1u);
    EXPECT_EQ(m_recorder.triggers[0].trigger, zone);
    EXPECT_EQ(m_recorder.triggers[0].other, visitorShape);
    EXPECT_EQ(m_recorder.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    // The body's own box reports its ground contact; nothing else does.
    ASSERT_FALSE(m_recorder.contacts.empty());
    for (const ContactEvent& c : m_recorder.contacts) {
        EXPECT_EQ(c.actors[0], m_ground);
        EXPECT_EQ(c.actors[1], mixed);
    }
    // Out of the zone: lost once.
    visitor->setGlobalPose(PxTransform(PxVec3(8, 0.25f, 0)));
    Steps(2);
    ASSERT_EQ(m_recorder.triggers.size(), 2u);
    EXPECT_EQ(m_recorder.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // A ray sees the body once, not its zone's object.
    PxRaycastHit hit;
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(0, 5, 0), PxVec3(0, -1, 0), 10, PxSceneQueryFlags(), hit));
    EXPECT_EQ(&hit.shape->getActor(), mixed);
    visitor->release();
    mixed->release();
}

TEST_F(FilterTest, ATeleportedBodyDoesNotRememberWhereItCameFrom) {
    // Two histories end with the same teleport and push: what follows is
    // bit-equal. Resting 5 mm away, Bullet would keep the old contacts and
    // their impulses; resting 30 cm away, it would not.
    auto run = [&](float startX) {
        PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(startX, 0.5f, 0)), PxVec3(0.5f), 10);
        SetFilter(*box, PxFilterData(4, ~0u, 0, 0));
        Steps(30);
        box->setGlobalPose(PxTransform(PxVec3(0.105f, 0.5f, 0)));
        box->setLinearVelocity(PxVec3(0));
        box->setAngularVelocity(PxVec3(0));
        box->addForce(PxVec3(30, 0, 10), PxForceMode::eIMPULSE);
        Steps(20);
        const PxTransform pose = box->getGlobalPose();
        box->release();
        return pose;
    };
    const PxTransform a = run(0.1f), b = run(0.4f);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_GT(a.p.x, 0.2f);
}

TEST_F(FilterTest, ASweptBoxAt80MetresPerSecondDoesNotPassAThinWall) {
    // A wall 4 cm thick across x = 10.
    PxRigidStatic* wall = m_physics->createRigidStatic(PxTransform(PxVec3(10, 2, 0)));
    wall->createShape(PxBoxGeometry(PxVec3(0.02f, 2, 2)), *m_material)
        ->setSimulationFilterData(PxFilterData(2, ~3u, 0, 0));
    m_scene->addActor(*wall);
    for (const bool swept : {false, true}) {
        SCOPED_TRACE(swept ? "swept" : "not swept");
        PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 2, 0)), PxVec3(0.1f), 1);
        SetFilter(*box, PxFilterData(4, ~0u, 0, 0));
        box->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        PxShape* shape = nullptr;
        box->getShapes(&shape, 1);
        shape->setFlag(PxShapeFlag::eUSE_SWEPT_BOUNDS, swept);
        box->setLinearVelocity(PxVec3(80, 0, 0));
        Steps(20);
        // 1.33 m per step: without sweeping it jumps the wall.
        if (swept)
            EXPECT_LT(box->getGlobalPose().p.x, 10.0f);
        else
            EXPECT_GT(box->getGlobalPose().p.x, 10.0f);
        box->release();
    }
    wall->release();
}

TEST_F(FilterTest, TwoIdenticalRunsGiveBitEqualPoses) {
    auto run = [&] {
        std::vector<PxRigidDynamic*> boxes;
        for (int i = 0; i < 6; ++i) {
            boxes.push_back(
                MakeBox(*m_scene, PxTransform(PxVec3(0.3f * i, 0.6f + 1.1f * i, 0.1f * i)), PxVec3(0.5f), 5));
            SetFilter(*boxes.back(), PxFilterData(4, ~0u, 0, 0));
        }
        Steps(120);
        std::vector<PxTransform> poses;
        for (PxRigidDynamic* box : boxes) {
            poses.push_back(box->getGlobalPose());
            box->release();
        }
        return poses;
    };
    const std::vector<PxTransform> a = run();
    const std::vector<PxTransform> b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(PxTransform)), 0);
    // The pile moved: the comparison is not of untouched starting poses.
    EXPECT_LT(a.back().p.y, 0.6f + 1.1f * 5 - 1);
}

}  // namespace
}  // namespace tavik::test

// The upgrade models in a real model group: the nodes the initializer finds
// for each row, the models left out when upgrades are not shown on the
// vehicle, and what the scene update places, shows and hides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "contentpack/model_writer.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "gx/model_group_rig.h"
#include "scene/upgrade_views.h"
#include "support/harness.h"
#include "tavik/core/math/mat4.h"

namespace tavik {
namespace {

// The parent is an index into the model's node list, and -1 marks the root. Describe gives each
// later node parent 0, so these models are one level deep.
content::NodeSource UpgradesNode(const char* name, s32 parent) {
    content::NodeSource node;
    node.name = name;
    node.parent = parent;
    return node;
}

// SetUp writes three small models and allocates a row without any graphics. Build must run before
// Shown or Update, because m_group stays null until then. Anything that changes which models are
// listed, such as m_showOnVehicleUpgrades, has to be set before Build.
class UpgradesSceneTest : public test::ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the models would be written into a half-built rig.
        if (HasFatalFailure()) return;
        Describe(UpgradesSystem::kTyreModel, {"tyre_root", "tyre_upgrades", "tyre_rr_upgrade_stage1",
                                               "tyre_rr_upgrade_stage2", "tyre_rr_upgrade_stage3"});
        Describe(UpgradesSystem::kBoostModel,
                 {"boost_root", "boost_upgrade_stage_1", "boost_upgrade_stage_2", "boost_upgrade_stage_3",
                  "effect_boost_stage_0", "effect_boost_stage_1", "effect_boost_stage_2", "effect_boost_stage_3"});
        Describe(UpgradesSystem::kCapacitorModel,
                 {"capacitor_root", "capacitor_stage_0", "capacitor_stage_1", "capacitor_stage_2",
                  "capacitor_stage_3", "Capacitor_Stage_1"});
        // The scene's views: the top boost effect takes its hologram material.
        m_system = GetScope().New<UpgradesSystem>(GetScope(), 2, &SceneUpgradeViews());
        // Allocated without links or targets, so the vehicle link and the slot types have to be
        // filled in by hand below.
        m_row = m_system->Allocate();
        UpgradesComponent& c = Row();
        c.links.vehicle = GameVehicleId(1);
        // The tests write levels by slot number and rely on this order: 0 boost, 1 wheels, 2
        // capacitor. Slot 3 holds a track ability, which has no node in these models.
        c.installedUpgrades[0].type = AbilityConfig::VehicleBoost;
        c.installedUpgrades[1].type = AbilityConfig::VehicleWheels;
        c.installedUpgrades[2].type = AbilityConfig::VehicleCapacitor;
        c.installedUpgrades[3].type = AbilityConfig::TrackAbility;
    }

    // A model of a root and its children, under its name.
    void Describe(const char* name, std::vector<const char*> nodes) {
        content::ModelDescription d;
        d.model.emplace();
        d.model->name = name;
        d.model->materialPack = "sample.mat";
        // The first name becomes the root and the others its direct children, so the order of the
        // list passed in matters only for its first entry.
        for (u32 i = 0; i < nodes.size(); ++i) d.model->nodes.push_back(UpgradesNode(nodes[i], i ? 0 : -1));
        d.model->lods.emplace_back().lodSize = 1.0f;
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
    }

    // The three models loaded, the rows' instances listed and the group built.
    gx::ModelGroup& Build() {
        // The results come back in the order asked for; the three assignments below depend on
        // tyre, boost, capacitor.
        const std::vector<const gx::ModelAsset*> models =
            Load({UpgradesSystem::kTyreModel, UpgradesSystem::kBoostModel, UpgradesSystem::kCapacitorModel});
        m_system->m_tyreModel = models[0];
        m_system->m_boostModel = models[1];
        m_system->m_capacitorModel = models[2];
        // Four places are what one row needs: the tyre model twice, for the two rear wheels, then
        // boost and capacitor.
        gx::ModelList list(Scene().AllocLayer(), 4);
        // The model pointers must be set before this call, which lists instances of them and
        // records their ids in the row.
        m_system->InitializeGraphics(list);
        m_numModels = list.NumModels();
        // Building the group runs the node initializer, so the row's node ids are valid from here
        // on and not earlier.
        m_group = AddGroup(list, 0, true);
        return *m_group;
    }
    UpgradesComponent& Row() { return *m_system->Find(m_row); }
    bool Shown(u32 node) const {
        // A node id packs the model instance and the node within it; both halves are needed to
        // index the visibility table. The id is not checked first, so pass only nodes that were
        // found.
        const gx::NodeId id(node);
        return m_group->m_nodeVisible[gx::ModelIndex(id)][gx::NodeIndex(id)] != 0;
    }
    // Tyre stages, boost stages, boost effects, capacitor stages: 1 shown.
    std::string ShownText(const UpgradesComponent& c) const {
        // The text has 6, 3, 4 and 4 digits with spaces between. The six tyre digits are three
        // stages of the first tyre, then three of the second.
        std::string out;
        for (const auto& tyre : c.tyreStageNode)
            for (u32 n : tyre) out += Shown(n) ? '1' : '0';
        out += ' ';
        for (u32 n : c.boostStageNode) out += Shown(n) ? '1' : '0';
        out += ' ';
        for (u32 n : c.boostEffectNode) out += Shown(n) ? '1' : '0';
        out += ' ';
        for (u32 n : c.capacitorStageNode) out += Shown(n) ? '1' : '0';
        return out;
    }
    void Update(const VehicleData& d) {
        // Exporting afresh on each call picks up levels a test has just written into the row. No
        // energy system is passed, since purchase progress plays no part in what is placed or
        // shown.
        const UpgradesVisual* visual = m_system->ExportVisualData(GetScope(), nullptr);
        m_system->UpdateScene(*m_device->GetImmediateContext(), *m_group, *visual, {&d, 1});
    }

    UpgradesSystem* m_system = nullptr;
    UpgradesComponentId m_row;
    gx::ModelGroup* m_group = nullptr;
    u32 m_numModels = 0;
};

TEST_F(UpgradesSceneTest, EveryNamedNodeOfTheRowsModelsIsFound) {
    gx::ModelGroup& group = Build();
    const UpgradesComponent& c = Row();
    EXPECT_EQ(m_numModels, 4u);
    for (u32 model : {c.tyreModel[0], c.tyreModel[1], c.boostModel, c.capacitorModel}) EXPECT_NE(model, 0u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_STREQ(group.NodeInfo(gx::NodeId(c.tyreNode[i]))->Name(), "tyre_upgrades");
        EXPECT_STREQ(group.NodeInfo(gx::NodeId(c.tyreStageNode[i][2]))->Name(), "tyre_rr_upgrade_stage3");
        // Both tyres are instances of one model with the same node names, so the names cannot tell
        // them apart. Clearing the node bits leaves the instance id and proves that tyre i found
        // its own nodes.
        EXPECT_EQ(c.tyreNode[i] & ~gx::kNodeMask, c.tyreModel[i]);
    }
    // There is no boost stage 0 node, so index 0 holds stage 1; the effect and capacitor arrays
    // start at stage 0 instead.
    EXPECT_STREQ(group.NodeInfo(gx::NodeId(c.boostStageNode[0]))->Name(), "boost_upgrade_stage_1");
    EXPECT_STREQ(group.NodeInfo(gx::NodeId(c.boostEffectNode[3]))->Name(), "effect_boost_stage_3");
    // Names are compared exactly: "Capacitor_Stage_1" is not stage 1.
    EXPECT_STREQ(group.NodeInfo(gx::NodeId(c.capacitorStageNode[1]))->Name(), "capacitor_stage_1");
    EXPECT_STREQ(group.NodeInfo(gx::NodeId(c.capacitorStageNode[0]))->Name(), "capacitor_stage_0");
}

TEST_F(UpgradesSceneTest, HiddenUpgradesPlaceOnlyTheBoostModel) {
    // Cleared before Build because the model list is made there; afterwards the tyres and
    // capacitor would already be placed.
    m_system->m_showOnVehicleUpgrades = false;
    Build();
    const UpgradesComponent& c = Row();
    EXPECT_EQ(m_numModels, 1u);
    EXPECT_EQ(c.tyreModel[0], 0u);
    EXPECT_EQ(c.tyreModel[1], 0u);
    EXPECT_EQ(c.capacitorModel, 0u);
    EXPECT_NE(c.boostModel, 0u);
    EXPECT_NE(c.boostEffectNode[2], 0u);
    // Boost stages need the upgrades shown; the engaged effect does not.
    Row().installedUpgrades[0].upgradeLevel = 2;
    VehicleData d;
    d.activeVisual = true;
    d.isBoosting = true;
    Update(d);
    std::string boost;
    for (u32 n : c.boostStageNode) boost += Shown(n) ? '1' : '0';
    for (u32 n : c.boostEffectNode) boost += Shown(n) ? '1' : '0';
    // Three hidden boost stages, then effects 0 to 3 with the one at index 2 lit for level 2.
    EXPECT_EQ(boost, "0000010");
}

TEST_F(UpgradesSceneTest, LevelsAndFlagsShowTheirStages) {
    Build();
    struct Case {
        const char* what;
        u32 boost, wheel, capacitor;
        bool active, boosting, fusion, capacitorFlag;
        const char* shown;
    };
    // Wheel and boost stages add up, so wheel level 2 lights stages 1 and 2 on both tyres: 110110.
    // The effect and capacitor groups light a single node. Fusion picks effect 3 even at boost
    // level 1, and an inactive vehicle hides everything whatever its levels.
    const Case cases[] = {
        {"wheel level 2", 0, 2, 0, true, false, false, false, "110110 000 0000 0000"},
        {"boost 1 engaged", 1, 0, 0, true, true, false, false, "000000 100 0100 0000"},
        {"fusion", 1, 0, 0, true, false, true, false, "000000 100 0001 0000"},
        {"capacitor 3", 0, 0, 3, true, false, false, true, "000000 000 0000 0001"},
        {"inactive", 3, 3, 3, false, true, true, true, "000000 000 0000 0000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The same row and group serve every case, so a pass also shows that nodes lit by the
        // previous case are hidden again.
        UpgradesComponent& c = Row();
        c.installedUpgrades[0].upgradeLevel = k.boost;
        c.installedUpgrades[1].upgradeLevel = k.wheel;
        c.installedUpgrades[2].upgradeLevel = k.capacitor;
        VehicleData d;
        d.activeVisual = k.active;
        d.isBoosting = k.boosting;
        d.isFusionOn = k.fusion;
        d.hasSeparateCapacitor = k.capacitorFlag;
        Update(d);
        EXPECT_EQ(ShownText(c), k.shown);
    }
}

TEST_F(UpgradesSceneTest, TyresFollowTheRearWheelsTurnedOutwards) {
    Build();
    VehicleData d;
    d.activeVisual = true;
    d.bodyTransform = Mat4Translation(TVec3<float>{0.0f, 1.0f, 2.0f});
    // The x of a wheel is its index, which makes a tyre attached to the wrong wheel show up as a
    // wrong position.
    for (u32 k = 0; k < 4; ++k) d.wheelTransforms[k] = Mat4Translation(TVec3<float>{float(k), 0.5f, -1.0f});
    Update(d);
    const UpgradesComponent& c = Row();
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Tyre 0 follows wheel 2 and tyre 1 wheel 3, with quarter turns in opposite directions so
        // both face away from the car.
        const Mat4 expected = MulMat4(Mat4RotationY(i == 0 ? 1.5707964f : -1.5707964f), d.wheelTransforms[i + 2]);
        Mat4 world;
        ASSERT_TRUE(m_group->GetNodeWorld(gx::NodeId(c.tyreNode[i]), world));
        for (u32 r = 0; r < 4; ++r) {
            EXPECT_NEAR(world.rows[r].x, expected.rows[r].x, 1e-5f) << r;
            EXPECT_NEAR(world.rows[r].z, expected.rows[r].z, 1e-5f) << r;
            EXPECT_NEAR(world.rows[r].w, expected.rows[r].w, 1e-5f) << r;
        }
    }
    for (u32 model : {c.boostModel, c.capacitorModel}) {
        Mat4 world;
        ASSERT_TRUE(m_group->GetNodeWorld(gx::NodeId(model), world));
        // Row 3 holds the translation. A z of 2 is the body's; the wheels are at -1, so this tells
        // the two sources apart.
        EXPECT_EQ(world.rows[3].z, 2.0f);
    }
}

// A node of a model that is none of the row's is reported and changes nothing.
TEST_F(UpgradesSceneTest, AForeignNodeIsReportedAndIgnored) {
    Build();
    // Copied after Build, so the comparison is against node ids that were really found and not
    // against zeros.
    const UpgradesComponent before = Row();
    test::ExpectAssertions asserts;
    // The nodes carry the real boost names, yet must be refused: the initializer goes by the model
    // instance the row recorded, not by name alone.
    NewGroup({m_system->m_boostModel}, 0, false, {&UpgradesSystem::NodeInitializer, &Row()});
    EXPECT_TRUE(asserts.Saw("Wasn't the wheel, boost, boost fx or capacitor?"));
    EXPECT_EQ(std::memcmp(&before.boostEffectNode, &Row().boostEffectNode, sizeof(before.boostEffectNode)), 0);
}

}  // namespace
}  // namespace tavik

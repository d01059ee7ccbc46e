#pragma once
// The hub's vehicle pages over a real vehicle table and physics scene: preset
// rows with stand-in bodies, owned part cars and fixed vehicles from a small
// inventory, a platform at rest and the hub vehicle on it.
#include <iterator>
#include <memory>
#include <string>

#include "app/menu/menu_time.h"
#include "app/vehicle/vehicle_parts_fixture.h"
#include "app/vehicle/game_vehicle_scene_fixture.h"
#include "menu/hub_platform.h"
#include "menu/hub_vehicle.h"
#include "vehicle/vehicle_disintegration.h"
#include "vehicle/fixed_vehicles.h"

namespace tavik::test {

// The part catalogue and inventory of the vehicle tests, owned by a scene test.
struct HubPartsRig : VehiclePartsFixture {
    void TestBody() override {}
    // Chassis kinds by their type words, and the body parts a race needs.
    enum : u32 { kTwoWordChassis = 110, kThreeWordChassis = 111, kFirstRacePart = 400 };
    static constexpr const char* kRaceSlots[] = {"BodyBottom", "BodyTop",  "BodyInt", "BodyGlass",
                                                 "EngInner",   "EngOuter", "EngConnector", "CapFront",
                                                 "CapMid",     "CapBack",  "CapConnector"};
    // The sample catalogue, two typed chassis and one part per race slot.
    void LoadRaceCatalogue() {
        std::string json = "[" + PartJson("100", "Chassis", "Chassis") + "," + PartJson("200", "Wings") + "," +
                           PartJson("300", "SwingarmHinge") + "," + PartJson("301", "Swingarm") + "," +
                           PartJson("302", "Hub") + "," + PartJson("303", "Rim") + "," + PartJson("304", "Tyre") +
                           "," + PartJson("110", "Chassis", "Korvo Racer") + "," +
                           PartJson("111", "Chassis", "Korvo Racer Mk II");
        u32 def = kFirstRacePart;
        for (const char* slot : kRaceSlots) json += "," + PartJson(std::to_string(def++), slot);
        LoadCatalogue(json + "]");
    }
    // OwnCar's parts on a chassis of that kind; ready adds every race part.
    void OwnBuilt(int chassis, const char* name, bool ready, u32 kind = kChassis) {
        OwnCar(chassis, name);
        for (InventoryItem& item : inventory->m_items)
            if (item.m_id == InstanceId(chassis)) item.m_definition = kind;
        if (!ready) return;
        for (u32 i = 0; i < std::size(kRaceSlots); ++i) Own(kFirstRacePart + i, chassis + 60 + int(i), chassis);
    }
    FixedVehicles* fixed = scope.Get().New<FixedVehicles>(scope, *assets, *inventory);
};

class HubVehicleTest : public GameVehicleSceneTest {
protected:
    HubVehicleTest() : GameVehicleSceneTest(8) {}

    void SetUp() override {
        VehicleSceneTest::SetUp();
        m_rig = std::make_unique<HubPartsRig>();
        m_rig->LoadRaceCatalogue();
        Scope& s = m_scope.Get();
        m_platform = s.New<HubPlatform>(s);
        m_vehicle = s.New<HubVehicle>(s, *m_platform, nullptr);
        m_vehicle->m_spawnTransform = Mat4Translation(TVec3<float>{5.0f, 0.0f, 0.0f});
    }
    // The rig's worker stands in for this thread until it goes: it goes first.
    void TearDown() override {
        m_rig.reset();
        VehicleSceneTest::TearDown();
    }
    // A rig without its catalogue in place of the fixture's.
    void BareRig() {
        m_rig.reset();
        m_rig = std::make_unique<HubPartsRig>();
    }

    HubVehicleServices Services() const {
        HubVehicleServices s;
        s.vehicleParts = m_rig->parts;
        s.fixedVehicles = m_rig->fixed;
        return s;
    }
    // A preset: a configured car and a dissolve effect.
    GameVehicleId AddPreset(const char* configName, const char* make = "Korvo") {
        const GameVehicleId id = AddCar(Mat4Translation(TVec3<float>{0.0f, 0.8f, 0.0f}));
        Row(id).m_configName = configName;
        Row(id).m_carConfig.make = make;
        Row(id).m_carConfig.model = configName;
        Row(id).m_disintegration = m_scope.Get().New<VehicleDisintegrationEffect>();
        return id;
    }
    // A row in use that is not listed: the slot a fixed or built vehicle is
    // configured into.
    GameVehicleId AddSlot() {
        const GameVehicleId id = m_system->CreateVehicle(m_scope.Get());
        Row(id).m_disintegration = m_scope.Get().New<VehicleDisintegrationEffect>();
        return id;
    }
    // Presets, then spare rows up to the table's capacity; the hub vehicle ready.
    bool Ready(std::initializer_list<const char*> presets, rde::string* message = nullptr) {
        for (const char* name : presets) AddPreset(name);
        while (m_system->Count() < m_capacity) AddSlot();
        rde::string text;
        const bool failed = m_vehicle->OnReady(m_scope.Get(), Services(), *m_system, text);
        if (message) *message = text;
        return failed;
    }
    static FrameTimeSample At(double time) {
        FrameTimeSample t = MenuDt(1.0f / 60.0f);
        t.time = time;
        return t;
    }

    std::unique_ptr<HubPartsRig> m_rig;
    HubPlatform* m_platform = nullptr;
    HubVehicle* m_vehicle = nullptr;
};

}  // namespace tavik::test

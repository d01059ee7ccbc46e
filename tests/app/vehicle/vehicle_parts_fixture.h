#pragma once
// A VehicleParts over a fake asset root and a small inventory: owned items
// are seeded directly with their RAM records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/inventory_fixture.h"
#include "core/asset_test_support.h"
#include "online/inventory.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "vehicle/vehicle_parts.h"

namespace tavik::test {

// One catalogue entry of "vehicleparts.json".
inline std::string PartJson(const std::string& id, const std::string& slot, const std::string& type = "",
                            const std::string& parents = "", const std::string& name = "N",
                            const std::string& series = "S") {
    return "{\"itemdefid\":" + id + ",\"body_part\":\"" + slot + "\",\"name_english\":\"" + name +
           "\",\"description_english\":\"D\",\"model_asset\":\"m.model\",\"type\":\"" + type +
           "\",\"parent_types\":\"" + parents + "\",\"series\":\"" + series + "\"}";
}

// Instance ids are small numbers written into the id's bytes; 0 is none.
inline ItemInstanceId InstanceId(int n) {
    ItemInstanceId id;
    if (n) std::snprintf(reinterpret_cast<char*>(id.bytes), sizeof id.bytes, "item-%d", n);
    return id;
}

class VehiclePartsFixture : public ::testing::Test {
public:
    // Item definitions of the sample catalogue.
    enum Def : u32 {
        kChassis = 100,
        kWings = 200,
        kWingsB = 201,
        kBodyTop = 202,
        kExterior = 203,
        kHinge = 300,
        kSwingarm = 301,
        kHub = 302,
        kRim = 303,
        kTyre = 304,
        kUnknown = 999,
    };

    VehiclePartsFixture() { internal::SetAssetRequestSinkForTest(*root, &loader.sink); }
    // The claim is met and given back, so the root ends empty.
    ~VehiclePartsFixture() override {
        if (released) return;
        assets->Close();
        loader.Complete(0, workers, {"[]"});
        loader.requests.clear();
        EXPECT_GT(test::RoundsUntilLoaded(*assets, workers), 0);
        EXPECT_TRUE(test::ReleaseAll(*assets, workers));
    }

    // The catalogue borrows from the text, which the fixture keeps.
    void LoadCatalogue(const std::string& json) {
        m_texts.push_back(std::make_unique<std::string>(json));
        parts->LoadPartDefs(scope, m_texts.back()->data());
    }
    void LoadSampleCatalogue() {
        LoadCatalogue("[" + PartJson("100", "Chassis", "Chassis") + "," + PartJson("200", "Wings", "", "", "Wing A") +
                      "," + PartJson("201", "Wings", "", "", "Wing B") + "," + PartJson("202", "BodyTop") + "," +
                      PartJson("203", "Exterior") + "," + PartJson("300", "SwingarmHinge") + "," +
                      PartJson("301", "Swingarm") + "," + PartJson("302", "Hub") + "," + PartJson("303", "Rim") +
                      "," + PartJson("304", "Tyre") + "]");
        ASSERT_EQ(parts->PartDefs().Size(), 10u);
    }

    // An owned part item; parent 0 and no name leave it without RAM.
    void Own(u32 def, int id, int parent = 0, const char* name = "", const char* loadout = "") {
        InventoryItem item;
        item.m_id = InstanceId(id);
        item.m_definition = def;
        item.m_type = InventoryItemType::Part;
        if (parent || *name || *loadout) {
            PartInstance data;
            data.parentId = InstanceId(parent);
            data.name = name;
            data.loadout = loadout;
            EncodeRam(data, item.m_ram);
        }
        inventory->m_items.push_back(std::move(item));
    }
    // A vehicle item of its own definition, with that definition's texts.
    void OwnVehicle(u32 def, const char* name, const char* partList, const char* loadout = "L") {
        InventoryItem item;
        item.m_id = InstanceId(int(def));
        item.m_definition = def;
        item.m_type = InventoryItemType::Vehicle;
        item.m_name = name;
        item.m_loadout = loadout;
        item.m_parts = partList;
        inventory->m_items.push_back(std::move(item));
    }
    // A chassis with a full wheel corner on each of its four hinges.
    void OwnCar(int chassis, const char* name = "") {
        Own(kChassis, chassis, 0, name, "loadout");
        Own(kWings, chassis + 1, chassis);
        for (int corner = 0; corner < 4; ++corner) {
            const int base = chassis + 10 + corner * 10;
            Own(kHinge, base, chassis);
            Own(kSwingarm, base + 1, base);
            Own(kHub, base + 2, base + 1);
            Own(kRim, base + 3, base + 2);
            Own(kTyre, base + 4, base + 3);
        }
    }

    // Loads the vehicles and checks what every load must leave behind.
    bool Load() {
        const bool loaded = parts->LoadVehicles();
        if (loaded) CheckInvariants();
        return loaded;
    }
    // Taking a chassis off the shelf may leave the id of another shelved
    // chassis of its kind in the spare list; anyOfKind allows that.
    void CheckInvariants(bool anyOfKind = false) const;

    // Every collected record as "def:id<-parent name/loadout", in list order.
    static std::vector<std::string> Records(const rde::vector<PartProperties>& list) {
        std::vector<std::string> out;
        for (const PartProperties& entry : list)
            for (const PartInstance& i : entry.instances)
                out.push_back(std::to_string(entry.itemDefId) + ":" + std::to_string(IdNumber(i.id)) + "<-" +
                              std::to_string(IdNumber(i.parentId)) + " " + i.name.c_str() + "/" + i.loadout.c_str());
        return out;
    }

    const VehiclePart* Vehicle(const char* name) const {
        for (const VehiclePart* v : *parts->Vehicles())
            if (v->m_name == rde::string(name)) return v;
        return nullptr;
    }
    const VehiclePart* VehicleById(int id) const {
        for (const VehiclePart* v : *parts->Vehicles())
            if (v->m_id == InstanceId(id)) return v;
        return nullptr;
    }
    // The instance ids of the spare list, as their numbers.
    std::vector<int> SpareIds(u32 def) const {
        std::vector<int> out;
        for (const SparePart* s : *parts->SpareParts())
            if (s->m_partDef->m_itemDefId == def)
                for (const ItemInstanceId& id : s->m_instances) out.push_back(IdNumber(id));
        return out;
    }
    static int IdNumber(const ItemInstanceId& id) {
        int n = 0;
        return std::sscanf(reinterpret_cast<const char*>(id.bytes), "item-%d", &n) == 1 ? n : 0;
    }
    // The corner chain under a hinge slot, as item definitions.
    static std::vector<u32> Chain(const VehiclePart& chassis, u32 corner) {
        std::vector<u32> out;
        for (const VehiclePart* p = chassis.Child(CarConfig::BodyPartModel_NumOf + corner); p; p = p->Child(0))
            out.push_back(p->m_partDef->m_itemDefId);
        return out;
    }

    // Saves without a platform write the cache file: this test's own.
    InventoryUserFolder userFolder;
    bool released = false;
    test::HeapScope scope{4 << 20};
    test::FakeWorkers workers{1};
    std::unique_ptr<test::AsWorker> asWorker0 = workers.Use(0);
    test::FakeLoader loader;
    AssetRoot* root = AssetRoot::New(scope, nullptr, 2048, 16);
    AssetScope* assets = scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(1), *root, "GameSystems");
    Inventory* inventory = scope.Get().New<Inventory>(scope);
    VehicleParts* parts = scope.Get().New<VehicleParts>(scope, *assets, *inventory);

private:
    std::vector<std::unique_ptr<std::string>> m_texts;
};

// Every load leaves proper trees, each owned instance once in a tree or the
// spare list (unless its definition is unknown), and shelved chassis listed
// in both.
inline void VehiclePartsFixture::CheckInvariants(bool anyOfKind) const {
    const VehicleParts::VehicleList* vehicles = parts->Vehicles();
    const VehicleParts::SpareList* spares = parts->SpareParts();
    ASSERT_NE(vehicles, nullptr);
    ASSERT_NE(spares, nullptr);
    std::vector<int> seen;
    auto see = [&](const ItemInstanceId& id) {
        const int n = IdNumber(id);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), n), 0) << "item " << n << " is listed twice";
        seen.push_back(n);
    };
    std::vector<u32> spareDefs;
    for (const SparePart* spare : *spares) {
        EXPECT_FALSE(spare->m_instances.empty());
        EXPECT_EQ(std::count(spareDefs.begin(), spareDefs.end(), spare->m_partDef->m_itemDefId), 0);
        spareDefs.push_back(spare->m_partDef->m_itemDefId);
    }
    for (const VehiclePart* v : *vehicles) {
        EXPECT_EQ(v->m_partDef->m_bodyPartId, CarConfig::Chassis);
        ASSERT_EQ(v->ChildSlots(), VehicleParts::kChassisSlots);
        see(v->m_id);
        bool filled = false;
        for (u32 slot = 0; slot < v->ChildSlots(); ++slot) {
            const VehiclePart* child = v->Child(slot);
            if (!child) continue;
            filled = true;
            if (slot < CarConfig::BodyPartModel_NumOf) {
                EXPECT_TRUE(slot == CarConfig::Wings || slot > CarConfig::Chassis) << slot;
                EXPECT_EQ(child->m_partDef->m_bodyPartId, static_cast<s32>(slot));
                EXPECT_EQ(child->ChildSlots(), 0u);
                see(child->m_id);
                continue;
            }
            s32 position = 0;
            for (const VehiclePart* p = child; p; p = p->Child(0), ++position) {
                EXPECT_EQ(p->m_partDef->m_cornerPartId, position);
                // The editor fits a tyre without a slot.
                if (position < CarConfig::Tyre || p->ChildSlots() != 0) {
                    EXPECT_EQ(p->ChildSlots(), 1u);
                }
                see(p->m_id);
            }
        }
        int listedSpare = 0;
        for (const SparePart* spare : *spares)
            listedSpare += static_cast<int>(std::count(spare->m_instances.begin(), spare->m_instances.end(), v->m_id));
        if (!anyOfKind) {
            EXPECT_EQ(listedSpare, v->m_name.empty() ? 1 : 0) << "chassis " << IdNumber(v->m_id);
        }
        EXPECT_LE(listedSpare, 1) << "chassis " << IdNumber(v->m_id);
        if (v->m_name.empty()) {
            EXPECT_FALSE(filled) << "a shelved chassis has no parts";
        }
    }
    // Per chassis kind: as many spare ids as shelved chassis, each one of
    // that kind's chassis.
    for (const SparePart* spare : *spares) {
        if (spare->m_partDef->m_bodyPartId != CarConfig::Chassis) continue;
        const u32 def = spare->m_partDef->m_itemDefId;
        size_t shelved = 0;
        for (const VehiclePart* v : *vehicles)
            shelved += v->m_partDef->m_itemDefId == def && v->m_name.empty();
        EXPECT_EQ(spare->m_instances.size(), shelved) << "chassis kind " << def;
        for (const ItemInstanceId& id : spare->m_instances) {
            const bool ofKind = std::any_of(vehicles->begin(), vehicles->end(), [&](const VehiclePart* v) {
                return v->m_id == id && v->m_partDef->m_itemDefId == def;
            });
            EXPECT_TRUE(ofKind) << "spare chassis " << IdNumber(id);
        }
    }
    for (const VehiclePart* v : *vehicles) {
        if (!v->m_name.empty()) continue;
        const bool kindListed = std::any_of(spares->begin(), spares->end(), [&](const SparePart* s) {
            return s->m_partDef->m_itemDefId == v->m_partDef->m_itemDefId;
        });
        EXPECT_TRUE(kindListed) << "shelved chassis " << IdNumber(v->m_id);
    }
    for (const SparePart* spare : *spares) {
        if (spare->m_partDef->m_bodyPartId == CarConfig::Chassis) continue;
        for (const ItemInstanceId& id : spare->m_instances) see(id);
    }
    for (const InventoryItem& item : inventory->m_items) {
        const bool known = parts->GetPartDef(static_cast<u32>(item.m_definition)) != nullptr;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), IdNumber(item.m_id)), known ? 1 : 0)
            << "item " << IdNumber(item.m_id);
    }
}

}  // namespace tavik::test

// The tuning records as scripts and the property view see them: member
// names in their listing order, member kinds, nested records and the value
// lists of the enumerations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vehicle/vehicle_config.h"
#include "support/bind_records.h"
#include "tavik/phys/vehicle_system.h"

namespace tavik {
namespace {

// Members are matched by the text of their names in a linear scan. The result points into the
// binding's own list, and an unknown name gives null, so callers must check it before
// dereferencing.
const bind::DataBinding* Member(const bind::TypeBinding& type, const char* name) {
    for (const bind::DataBinding& m : type.members)
        if (strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

// The names keep the order of the binding's member list, so an index into the result is the
// member's position in the listing.
std::vector<std::string> Names(const bind::TypeBinding& type) {
    std::vector<std::string> names;
    for (const bind::DataBinding& m : type.members) names.push_back(m.name);
    return names;
}

// Pairing each name with its number in list order lets one comparison with a literal list check
// spelling, value, order and count together. A type without enumeration values gives an empty
// list.
std::vector<std::pair<std::string, s32>> Values(const bind::TypeBinding& type) {
    std::vector<std::pair<std::string, s32>> values;
    for (const bind::EnumMemberBinding& e : type.enumMembers) values.emplace_back(e.name, e.value);
    return values;
}

// Each row of the table is one record. The member and enumeration counts are literals, so adding
// or removing a bound member means changing the number here as well as the positions in the
// listing test below. The sizes come from sizeof and follow the struct without an edit.
TEST(VehicleConfigReflection, RecordsHaveTheirNamesCountsAndConstructors) {
    struct Case {
        const bind::TypeBinding* type;
        const char* name;
        size_t members;
        // Not zero for two of the records: VehicleCollision and PhysicsMaterialDesc list
        // enumeration values in their own binding, next to their data members.
        size_t enumValues;
        u32 size;
    };
    const Case cases[] = {
        {&bind::TypeOf<VehicleConfig>(), "VehicleConfig", 56, 0, sizeof(VehicleConfig)},
        {&bind::TypeOf<AxleConfig>(), "AxleConfig", 43, 0, sizeof(AxleConfig)},
        {&bind::TypeOf<TorqueSample>(), "TorqueSample", 2, 0, sizeof(TorqueSample)},
        {&bind::TypeOf<VehicleCollision>(), "VehicleCollision", 5, 2, sizeof(VehicleCollision)},
        {&bind::TypeOf<VehicleControl>(), "VehicleControl", 5, 0, sizeof(VehicleControl)},
        {&bind::TypeOf<PhysicsMaterialDesc>(), "PhysicsMaterialDesc", 10, 11, sizeof(PhysicsMaterialDesc)},
    };
    for (const Case& c : cases) {
        // The rows share the same expectation lines, so the trace is what tells which record a
        // failure belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type->name, c.name);
        EXPECT_EQ(c.type->members.Size(), c.members);
        EXPECT_EQ(c.type->enumMembers.Size(), c.enumValues);
        EXPECT_EQ(c.type->size, c.size);
        EXPECT_TRUE(c.type->methods.Empty());
        EXPECT_TRUE(c.type->functions.Empty());
        // This has to be fatal because the next two lines index entries 0 and 1. A failure here
        // leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(c.type->constructors.Size(), 2u);
        EXPECT_STREQ(c.type->constructors[0].name, "[default]");
        EXPECT_STREQ(c.type->constructors[1].name, "[copy]");
        // Tuning is local to a machine: nothing replicates.
        EXPECT_EQ(c.type->replicatedFieldCount, 0u);
        EXPECT_EQ(c.type->replicatedSubObjectCount, 0u);
        // The count above covers the type as a whole; this loop asks each member's format as well,
        // and names the one that is marked for replication.
        for (const bind::DataBinding& m : c.type->members) EXPECT_FALSE(m.format.Replicate()) << m.name;
    }
}

// Positions count from zero, so the 56 members of VehicleConfig run from 0 to 55 and the 43 of
// AxleConfig from 0 to 42. A member inserted in the middle shifts every later position, and the
// indexes below must move with it.
TEST(VehicleConfigReflection, ListingOrderPutsSteeringBeforeAxlesAndVisualSizesLast) {
    const std::vector<std::string> config = Names(bind::TypeOf<VehicleConfig>());
    // Fatal, because indexes up to 55 are read from the vector without a bounds check.
    ASSERT_EQ(config.size(), 56u);
    EXPECT_EQ(config[3], "collision");
    // The steering block is pinned by its two ends, positions 4 and 15, with numAxles following
    // directly at 16.
    EXPECT_EQ(config[4], "maxSteering");
    EXPECT_EQ(config[15], "forceFeedbackScale");
    EXPECT_EQ(config[16], "numAxles");
    EXPECT_EQ(config[18], "wheelTopPositions");
    EXPECT_EQ(config[53], "absThreshold");
    EXPECT_EQ(config[54], "tractionControl");
    EXPECT_EQ(config[55], "automaticClutch");
    const std::vector<std::string> axle = Names(bind::TypeOf<AxleConfig>());
    ASSERT_EQ(axle.size(), 43u);
    EXPECT_EQ(axle[14], "tyreDampForceLimit");
    EXPECT_EQ(axle[15], "toeIn");
    EXPECT_EQ(axle[39], "espMaxForce");
    // With 43 names these are positions 40 to 42, right after espMaxForce at 39. The size
    // assertion above also keeps end() - 3 inside the vector.
    EXPECT_EQ((std::vector<std::string>(axle.end() - 3, axle.end())),
              (std::vector<std::string>{"visualTyreWidth", "visualTyreRadius", "visualRimRadius"}));
}

// Checks the layout that bindings report against the real structs. Offsets mostly come from
// offsetof, while many sizes are written out so that a changed array length or element type shows
// up. An array member reports the kind of its element but the size of the whole array: gearRatios
// is Float with 25 * 4 = 100 bytes, and torqueCurve is Structure with 27 * 8 = 216.
TEST(VehicleConfigReflection, MemberKindsOffsetsAndElementRecords) {
    const bind::TypeBinding& config = bind::TypeOf<VehicleConfig>();
    struct Case {
        const bind::TypeBinding* type;
        const char* member;
        s32 primitive;
        u32 offset;
        u32 size;
        // A Structure kind does not imply an element record: bodySize, wheelTopPositions and the
        // type member of VehicleCollision are Structure with null here, whereas axles and
        // drivetrain name a binding of their own.
        const bind::TypeBinding* element;  // null: none
    };
    const Case cases[] = {
        {&config, "bodyMass", bind::DataBinding::Float, offsetof(VehicleConfig, bodyMass), 4, nullptr},
        {&config, "bodySize", bind::DataBinding::Structure, offsetof(VehicleConfig, bodySize), 16, nullptr},
        {&config, "numAxles", bind::DataBinding::U32, offsetof(VehicleConfig, numAxles), 4, nullptr},
        {&config, "axles", bind::DataBinding::Structure, offsetof(VehicleConfig, axles), 4 * sizeof(AxleConfig),
         &bind::TypeOf<AxleConfig>()},
        {&config, "wheelTopPositions", bind::DataBinding::Structure, offsetof(VehicleConfig, wheelTopPositions), 8 * 16,
         nullptr},
        {&config, "torqueCurve", bind::DataBinding::Structure, offsetof(VehicleConfig, torqueCurve), 27 * 8,
         &bind::TypeOf<TorqueSample>()},
        {&config, "collision", bind::DataBinding::Structure, offsetof(VehicleConfig, collision),
         sizeof(VehicleCollision), &bind::TypeOf<VehicleCollision>()},
        {&config, "drivetrain", bind::DataBinding::Structure, offsetof(VehicleConfig, drivetrain), 4,
         &bind::TypeOf<Drivetrain::Type>()},
        {&config, "gearRatios", bind::DataBinding::Float, offsetof(VehicleConfig, gearRatios), 25 * 4, nullptr},
        {&config, "automaticShifting", bind::DataBinding::Bool, offsetof(VehicleConfig, automaticShifting), 1, nullptr},
        {&config, "numTorqueSamples", bind::DataBinding::U32, offsetof(VehicleConfig, numTorqueSamples), 4, nullptr},
        {&bind::TypeOf<AxleConfig>(), "tyreType", bind::DataBinding::Structure, offsetof(AxleConfig, tyreType), 4,
         &bind::TypeOf<Tyre::Type>()},
        {&bind::TypeOf<AxleConfig>(), "suspension", bind::DataBinding::Structure, offsetof(AxleConfig, suspension), 4,
         &bind::TypeOf<Suspension::Type>()},
        {&bind::TypeOf<VehicleCollision>(), "type", bind::DataBinding::Structure, 0, 4, nullptr},
        {&bind::TypeOf<PhysicsMaterialDesc>(), "name", bind::DataBinding::Pointer, 0, 8, nullptr},
        {&bind::TypeOf<PhysicsMaterialDesc>(), "diggable", bind::DataBinding::Float,
         offsetof(PhysicsMaterialDesc, diggable), 4, nullptr},
        {&bind::TypeOf<PhysicsMaterialDesc>(), "effect", bind::DataBinding::Structure,
         offsetof(PhysicsMaterialDesc, effect), 4, nullptr},
        {&bind::TypeOf<VehicleControl>(), "autoClutch", bind::DataBinding::Bool, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const bind::DataBinding* m = Member(*c.type, c.member);
        // Member returns null for a name that is not bound, and the following lines dereference
        // the result, so the test must stop here.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->primitive, c.primitive);
        EXPECT_EQ(m->offset, c.offset);
        EXPECT_EQ(m->size, c.size);
        // This compares addresses: the member has to refer to the very binding object that TypeOf
        // returns, not to another one with equal contents.
        EXPECT_EQ(m->type, c.element);
    }
}

// The expected numbers are literals instead of the C++ enumerators, so renumbering or reordering
// an enumeration fails here even though the C++ code would still compile.
TEST(VehicleConfigReflection, EnumerationsCarryTheScriptsValues) {
    using V = std::vector<std::pair<std::string, s32>>;
    // The binding of a nested enumeration carries the name of the enclosing type, "Tyre" for
    // Tyre::Type, while AxleName is bound under its own name.
    EXPECT_STREQ(bind::TypeOf<Tyre::Type>().name, "Tyre");
    EXPECT_EQ(Values(bind::TypeOf<Tyre::Type>()),
              (V{{"Sport", 0}, {"Racing", 1}, {"AllSeason", 2}, {"Drag", 3}, {"Snow", 4}, {"MagLev", 5}}));
    EXPECT_STREQ(bind::TypeOf<Suspension::Type>().name, "Suspension");
    EXPECT_EQ(Values(bind::TypeOf<Suspension::Type>()), (V{{"McFerson", 0}, {"Dependent", 1}, {"DoubleWishbone", 2}}));
    EXPECT_STREQ(bind::TypeOf<Drivetrain::Type>().name, "Drivetrain");
    EXPECT_EQ(Values(bind::TypeOf<Drivetrain::Type>()), (V{{"Gear0WD", 0},
                                                           {"GearFWD", 1},
                                                           {"GearRWD", 2},
                                                           {"Gear4WD", 3},
                                                           {"GearAWD", 4},
                                                           {"Gear4WDR1", 5},
                                                           {"Gear4WDR2", 6}}));
    EXPECT_STREQ(bind::TypeOf<AxleName>().name, "AxleName");
    EXPECT_EQ(Values(bind::TypeOf<AxleName>()), (V{{"Front", 0}, {"Rear", 1}, {"Rear1", 2}, {"Rear2", 3}}));
    for (const bind::TypeBinding* e : {&bind::TypeOf<Tyre::Type>(), &bind::TypeOf<Suspension::Type>(),
                                       &bind::TypeOf<Drivetrain::Type>(), &bind::TypeOf<AxleName>()}) {
        // Four bytes is also the size the member table above expects for tyreType, suspension and
        // drivetrain, the members that hold three of these enumerations.
        EXPECT_EQ(e->size, 4u) << e->name;
        EXPECT_TRUE(e->members.Empty()) << e->name;
    }
    // These values sit in the binding of the record itself, not in a separate enumeration binding.
    EXPECT_EQ(Values(bind::TypeOf<VehicleCollision>()), (V{{"Box", 0}, {"SmoothBox", 1}}));
    const V effects = Values(bind::TypeOf<PhysicsMaterialDesc>());
    // Fatal, because front(), index 9 and back() below need a filled list. With 11 entries back()
    // is index 10, which also carries the value 10.
    ASSERT_EQ(effects.size(), 11u);
    EXPECT_EQ(effects.front(), (std::pair<std::string, s32>{"Default", 0}));
    EXPECT_EQ(effects[9], (std::pair<std::string, s32>{"Metal", 9}));
    EXPECT_EQ(effects.back(), (std::pair<std::string, s32>{"RumbleStrip", 10}));
}

TEST(VehicleConfigReflection, RecordsPassTheConsistencyCheck) { test::ExpectConsistentRecords(); }

}  // namespace
}  // namespace tavik

// The replicated members of track effects, abilities, areas of effect and
// death zones, and the unreplicated track-effect tuning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gameplay/area_of_effect_system.h"
#include "gameplay/deathzone_system.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_system.h"
#include "member_rows.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

using namespace member_rows;
using bind::DataBinding;

// Compares the member descriptors of the effect types with hand-written rows, then serializes
// objects and checks the bits. The small builders make rows for the shapes of member that recur
// here, and the rows must stand in member order because the stream follows it. The later tests
// rest on the same descriptors: they work out image sizes from the member widths, read images
// back, and probe the limits of counts, strings, quantised floats and byte-wide members.
MemberRow EffectEnum(const char* name, const bind::TypeBinding& type, double max) {
    MemberRow r = Ranged(name, DataBinding::Structure, 1, 0, max);
    r.refersTo = &type;
    return r;
}
MemberRow EffectByte(const char* name) { return {name, DataBinding::U8, 1, 1, 0x80308, 0, 255, nullptr}; }
// The upper bound is the capacity of the id array that the count governs, so the two rows must
// change together: numShapes with shapes at 16, numInstances with instances at 32.
MemberRow EffectCount(const char* name, s32 kind, u32 bytes, double capacity) {
    return {name, kind, bytes, 1, 0xD0320, 0, capacity, nullptr};
}
// The capacity appears twice, as the element count and in the format word from bit 19 up. For 16
// that is 0x8310 | 0x800000 = 0x808310.
MemberRow EffectIds(const char* name, u32 capacity) {
    return {name, DataBinding::Structure, 2, capacity, 0x8310 | (capacity << 19), 0, 65535, nullptr};
}

// EffectEnum keeps the address of the record it is given, so these pass on the reference from
// TypeOf and not a copy.
const bind::TypeBinding& EffectTypeRecord() { return bind::TypeOf<TrackEffect::Type>(); }
const bind::TypeBinding& EffectShapeRecord() { return bind::TypeOf<TrackEffectShape::Type>(); }

std::vector<MemberRow> DescriptionRows() {
    std::vector<MemberRow> rows = {
        EffectEnum("effectType", EffectTypeRecord(), 4),
        EffectEnum("shapeType", EffectShapeRecord(), 8),
        {"iconTexture", DataBinding::Structure, 32, 1, 0x82108, 0, 0, nullptr},
    };
    // Runs of members with the same format are appended in loops. touchLimit is a U32 between
    // floats, so it splits the floats into two runs; merging them would break the order.
    for (const char* name : {"cooldown", "energyCost", "lifetimeLimit", "usageTimeLimit", "usageLimit"})
        rows.push_back(Whole(name, DataBinding::Float));
    rows.push_back(Whole("touchLimit", DataBinding::U32));
    for (const char* name : {"abilityMultiplier", "sizeMultiplier"}) rows.push_back(Whole(name, DataBinding::Float));
    rows.push_back(Ranged("maxInstances", DataBinding::U32, 4, 0, 32));
    for (const char* name : {"allowNeutralSectors", "allowOwnedSectors", "allowEnemySectors", "reactToCaptures",
                             "spreadWithinSector", "spreadToNeighbors", "spreadEverywhere", "applyFriends",
                             "applyEnemies", "replaceOldest", "highPriorityPaint", "requireWheelsDown"})
        rows.push_back(Flag(name));
    return rows;
}

TEST(EffectMembers, DescriptorsInStreamOrder) {
    std::vector<MemberRow> effect = {Time("spawnedAtTime")};
    for (const char* name : {"lifetimeLimit", "usageTimeLimit", "usageLimit", "usageTime", "usage"})
        effect.push_back(Whole(name, DataBinding::Float));
    effect.push_back(EffectByte("touchLimit"));
    effect.push_back(EffectByte("touches"));
    effect.push_back(Quantised("despawnAnimation", 0, 1, 8));
    effect.push_back(Whole("abilityMultiplier", DataBinding::Float));
    effect.push_back(Whole("sizeMultiplier", DataBinding::Float));
    effect.push_back(EffectEnum("effectType", EffectTypeRecord(), 4));
    effect.push_back(EffectEnum("shapeType", EffectShapeRecord(), 8));
    effect.push_back(Id("ownerVehicle"));
    effect.push_back(Id("ownerEnergy"));
    effect.push_back(Ranged("ownerTeam", DataBinding::U8, 1, 0, 7));
    effect.push_back(EffectCount("numShapes", DataBinding::U32, 4, 16));
    effect.push_back(EffectIds("shapes", 16));
    effect.push_back(Object("billboardInstance", bind::TypeOf<BillboardInstanceId>()));
    ExpectMemberRows(bind::TypeOf<TrackEffectComponent>(), effect);

    ExpectMemberRows(bind::TypeOf<TrackEffectDescription>(), DescriptionRows());
    ExpectMemberRows(bind::TypeOf<TrackAbilityComponent>(),
                     {Object("desc", bind::TypeOf<TrackEffectDescription>()), Time("lastUseTime"),
                      EffectCount("numInstances", DataBinding::U32, 4, 32), EffectIds("instances", 32)});
    ExpectMemberRows(bind::TypeOf<AreaOfEffectComponent>(),
                     {Object("shape", bind::TypeOf<AreaOfEffectShape>()), Time("spawnedAtTime"), Id("owner"),
                      EffectEnum("effectType", EffectTypeRecord(), 4), Ranged("ownerTeam", DataBinding::U8, 1, 0, 7),
                      Ranged("teamMask", DataBinding::U8, 1, 0, 255), Ranged("flags", DataBinding::U8, 1, 0, 1),
                      Ranged("sectorKeyMask", DataBinding::U32, 4, 0, 65535)});
    // Both end points share this row and differ only in name: three elements of 4 bytes each.
    const MemberRow point{"", DataBinding::Structure, 4, 3, 0x180320, 0, -1, nullptr};
    MemberRow a = point, b = point;
    a.name = "pointA";
    b.name = "pointB";
    ExpectMemberRows(bind::TypeOf<AreaOfEffectShape>(),
                     {a, Whole("radius", DataBinding::Float), b,
                      {"shaderData", DataBinding::U32, 4, 1, 0x80308, 0, 255, nullptr}});
    ExpectMemberRows(bind::TypeOf<DeathzoneComponent>(), {Id("vehicle"), Flag("hitDeathzone"), Flag("despawn")});

    // The tuning is described but never replicated: nine floats per shape
    // time, one value for every other member.
    const bind::TypeBinding& config = bind::TypeOf<TrackEffectConfig>();
    ASSERT_EQ(config.members.Size(), 29u);
    for (const DataBinding& d : config.members) {
        SCOPED_TRACE(d.name);
        const bool times = strcmp(d.name, "spawnTime") == 0 || strcmp(d.name, "despawnTime") == 0;
        EXPECT_FALSE(d.format.Replicate());
        EXPECT_EQ(d.format.Flags(), 0u);
        EXPECT_EQ(d.elementSize, 4u);
        // Nine floats of 4 bytes make the 36 bytes of the two time arrays.
        EXPECT_EQ(d.size, times ? 36u : 4u);
    }
    EXPECT_EQ(config.replicatedFieldCount + config.replicatedSubObjectCount, 0u);
}

TEST(EffectMembers, ImagesInBits) {
    // Two points of 3 * 32 bits, 32 for the radius and 8 for the shader word: 192 + 32 + 8 = 232.
    EXPECT_EQ(ZeroImageBits(bind::TypeOf<AreaOfEffectShape>()), 232u);
    // The nested shape takes its 232 bits plus 128 of framing, the time 64, the owner id 16, and
    // the five ranged members 32 each: 360 + 64 + 16 + 160 = 600.
    EXPECT_EQ(ZeroImageBits(bind::TypeOf<AreaOfEffectComponent>()), 600u);
    // A 16-bit vehicle id and two flags of one bit each.
    EXPECT_EQ(ZeroImageBits(bind::TypeOf<DeathzoneComponent>()), 18u);
    TrackEffectConfig config;
    EXPECT_EQ(MemberImage(&config, bind::TypeOf<TrackEffectConfig>()).bits, 0u);

    // The framed icon id is 64 + 32 + 64 bits; only numShapes ids travel.
    for (u32 shapes : {0u, 1u, 16u}) {
        TrackEffectComponent effect;
        effect.numShapes = shapes;
        const MemberImage image(&effect, bind::TypeOf<TrackEffectComponent>());
        EXPECT_FALSE(image.failed);
        // The 472 fixed bits are 64 for the time, 7 * 32 for plain floats, 2 * 8 for the touch
        // bytes, 8 for the animation, 2 * 32 for the enums, 2 * 16 for the owner ids, and 32 each
        // for team and count. With 16 shapes the image is 472 + 256 + 160 = 888 bits.
        EXPECT_EQ(image.bits, 472u + 16u * shapes + 160u) << shapes;
    }

    TrackEffectDescription desc;
    const u64 described = MemberImage(&desc, bind::TypeOf<TrackEffectDescription>()).bits;
    // With an empty icon name: 2 * 32 for the enums, 8 for the string length, 7 * 32 for floats, 2
    // * 32 for touchLimit and maxInstances, and 12 flags, which makes 372.
    EXPECT_EQ(described, 372u);
    TrackAbilityComponent ability;
    ability.numInstances = 3;
    // The nested description adds 128 bits of framing to its own 372. With the time, the count and
    // three ids the sum is 500 + 64 + 32 + 48 = 644.
    EXPECT_EQ(MemberImage(&ability, bind::TypeOf<TrackAbilityComponent>()).bits, 128u + described + 64 + 32 + 3 * 16);
}

// The ids past the count are neither written nor read: the reader keeps
// what the row held.
TEST(EffectMembers, IdsPastTheCountStayAsTheyWere) {
    const bind::TypeBinding& t = bind::TypeOf<TrackEffectComponent>();
    TrackEffectComponent sent;
    sent.numShapes = 2;
    sent.shapes[0] = AreaOfEffectComponentId(7);
    sent.shapes[1] = AreaOfEffectComponentId(9);
    // Lies past the count of 2, so 11 must not turn up on the reading side.
    sent.shapes[2] = AreaOfEffectComponentId(11);
    const MemberImage image(&sent, t);
    TrackEffectComponent got;
    // None of the sent ids is 5, so a slot that still holds 5 was not written by the reader.
    for (AreaOfEffectComponentId& id : got.shapes) id = AreaOfEffectComponentId(5);
    BitStream<0> in = image.Reader();
    DeserializeObject(in, &got, t);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(got.numShapes, 2u);
    EXPECT_EQ(got.shapes[0].Value(), 7);
    EXPECT_EQ(got.shapes[1].Value(), 9);
    for (u32 i = 2; i < TrackEffectComponent::kMaxShapes; ++i) EXPECT_EQ(got.shapes[i].Value(), 5) << i;
}

TEST(EffectMembers, IconTextureLengths) {
    const bind::TypeBinding& t = bind::TypeOf<TrackEffectDescription>();
    // The length travels in 8 bits, so 255 is the longest name that fits and 256 the first that
    // must fail.
    for (u32 length : {0u, 255u, 256u}) {
        SCOPED_TRACE(length);
        TrackEffectDescription desc;
        desc.iconTexture = std::string(length, 'x').c_str();
        // 512 words hold 32768 bits, while 256 characters would need only 372 + 2048 = 2420. The
        // failure at 256 therefore comes from the string limit and not from a full buffer.
        u64 words[512] = {};
        BitStream<1> out(words, 512);
        SerializeObject(out, &desc, t);
        if (length > 255) {
            EXPECT_TRUE(out.error) << "the stream is failed";
            continue;
        }
        EXPECT_FALSE(out.error);
        EXPECT_EQ(out.BitPosition(), 372u + 8u * length);
        TrackEffectDescription back;
        BitStream<0> in(words, 512);
        DeserializeObject(in, &back, t);
        EXPECT_FALSE(in.error);
        EXPECT_EQ(back.iconTexture.length(), length);
    }
}

TEST(EffectMembers, DespawnAnimationCodes) {
    const bind::TypeBinding* effect = &bind::TypeOf<TrackEffectComponent>();
    // Codes run from 0 to 255: 0.5 * 255 = 127.5 rounds up to 128, which reads back as 128 / 255 =
    // 0.50196. The value 1.5 is held at the top code and reads back as 1.
    const QuantisedCase cases[] = {
        {effect, "despawnAnimation", 0.5f, 128, 0.50196081f, false},
        {effect, "despawnAnimation", 1.0f, 255, 1.0f, false},
        {effect, "despawnAnimation", 1.5f, 255, 1.0f, true},
    };
    for (const QuantisedCase& c : cases) ExpectQuantisedCase(c);
}

TEST(EffectMembers, ByteMembersInTheirWidths) {
    // Only the low 8 bits of the shader word travel, with the bit-limit line.
    AreaOfEffectShape shape;
    // 0x12A needs 9 bits; cut to 8 it leaves 0x2A.
    shape.shaderData = 0x100 | 0x2A;
    // The capture must exist before the image is built, since the line is logged while the member
    // is written.
    LogCapture log;
    const MemberImage image(&shape, OneMemberOf(bind::TypeOf<AreaOfEffectShape>(), "shaderData"));
    BitStream<0> in = image.Reader();
    EXPECT_EQ(image.bits, 8u);
    EXPECT_EQ(in.ReadBits(8), 0x2Au);
    EXPECT_EQ(log.Count("Member shaderData (12A - 9 bits) out of declared replication bit limit 8"), 1);

    // A 1-byte member with a declared range takes 32 bits.
    AreaOfEffectComponent area;
    area.flags = AreaOfEffectComponent::kHighPriority;
    const MemberImage flags(&area, OneMemberOf(bind::TypeOf<AreaOfEffectComponent>(), "flags"));
    BitStream<0> read = flags.Reader();
    // The range 0 to 1 would fit in one bit, but it does not narrow the member on the wire.
    EXPECT_EQ(flags.bits, 32u);
    EXPECT_EQ(read.ReadBits(32), 1u);
}

}  // namespace
}  // namespace tavik::test

// The replicated members of the energy-economy rows: energy, plasma, boost,
// KERS, fusion, glider and wind.
#include <gtest/gtest.h>

#include <cstring>

#include "gameplay/booster_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/glider_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/wind_system.h"
#include "member_rows.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

using namespace member_rows;
using bind::DataBinding;

// A member's place, range and bit width together fix the stream layout, so a change to any binding
// has to be matched by the same change in its list here.
TEST(EnergyMembers, DescriptorsInStreamOrder) {
    // The booster, fusion and glider rows share this member. As a whole S32 it accounts for 32
    // bits in each of their totals below.
    const MemberRow controller = Whole("controllerId", DataBinding::S32);
    ExpectMemberRows(bind::TypeOf<EnergyComponent>(),
                     {Id("vehicle"), Quantised("energystore", 0, 4, 9), Quantised("maxEnergy", 0, 4, 3),
                      Ranged("gain", DataBinding::S32, 4, -1, 1), Quantised("recentSectorGain", 0, 1, 7),
                      Quantised("recentKersGain", 0, 1, 7), Flag("kers")});
    ExpectMemberRows(bind::TypeOf<PlasmaComponent>(), {Id("vehicle"), Quantised("plasma", 0, 4, 9)});
    ExpectMemberRows(bind::TypeOf<BoosterComponent>(),
                     {controller, Id("energyComponent"), Id("fusionComponent"), Flag("isBoosting"), Flag("boostInput"),
                      Quantised("boostMultplier", 0, 4, 9), Quantised("burnMultplier", 0, 4, 9), Id("vehicle")});
    ExpectMemberRows(bind::TypeOf<KersComponent>(),
                     {Id("energyComponent"), Id("vehicle"), Quantised("tyre_heat", 0, 20, 9, 4),
                      Quantised("brakingGenerationRate", 2.0 / 100000000, 4.0 / 10000000, 9),
                      Quantised("skidGeneration", 5.0 / 100, 3.0 / 10, 9), Quantised("minSkidApplied", 0.5, 10, 9)});
    ExpectMemberRows(bind::TypeOf<FusionComponent>(),
                     {controller, Id("plasmaComponent"), Flag("isFusionOn"), Quantised("ignitionTimer", 0, 4, 9),
                      Quantised("fusionTime", 0, 4, 9), Flag("fusionInput"), Flag("prevFusionInput"), Id("vehicle")});
    ExpectMemberRows(bind::TypeOf<GliderComponent>(),
                     {Id("vehicle"), Id("energy"), controller, Flag("airmodeFromJumpZone"), Flag("isAirmode"),
                      Flag("isDrsActive"), Quantised("airTime", 0, 4, 9), Quantised("touchTime", 0, 1, 9),
                      Quantised("timeSinceAirModePressed", 0, 0.25, 9), Flag("manualAirModeState"),
                      Flag("prepareForJump"), Quantised("ollieCountdown", 0, 0.5, 9)});
    ExpectMemberRows(bind::TypeOf<WindComponent>(), {Id("vehicle"), Id("energyComponent")});

    // The stream order is not the declaration order of the energy row, and
    // the glider's reflected members follow its unreflected state.
    const bind::TypeBinding& energy = bind::TypeOf<EnergyComponent>();
    // Index 2 is maxEnergy and index 6 is kers in the list above, so a walk over the members by
    // rising offset would give a different stream.
    EXPECT_GT(energy.members[2].offset, energy.members[6].offset) << "maxEnergy is declared last";
    // Member 0 is vehicle. Its non-zero offset means that the row's own address cannot stand in
    // for the address of its first streamed member.
    EXPECT_GT(bind::TypeOf<GliderComponent>().members[0].offset, 0u);
}

template <class T>
u64 EnergyRowBits(const T& row) {
    // State outside the binding adds no bits. The check on a failed image is non-fatal, so the
    // count is still returned for the caller to compare.
    const MemberImage image(&row, bind::TypeOf<T>());
    EXPECT_FALSE(image.failed);
    return image.bits;
}

TEST(EnergyMembers, RowImagesAreTheSumOfTheirWidths) {
    // An id takes 16 bits and a flag 1. The sum is 16 + 9 + 3 + 32 + 7 + 7 + 1 = 75, so gain goes
    // out as a full 32-bit integer in spite of its declared range.
    EXPECT_EQ(EnergyRowBits(EnergyComponent{}), 75u);
    EXPECT_EQ(EnergyRowBits(PlasmaComponent{}), 25u);
    EXPECT_EQ(EnergyRowBits(BoosterComponent()), 100u);
    // Two ids, four tyre heats and three rates: 2 * 16 + 4 * 9 + 3 * 9 = 95.
    EXPECT_EQ(EnergyRowBits(KersComponent{}), 95u);
    EXPECT_EQ(EnergyRowBits(FusionComponent()), 85u);
    EXPECT_EQ(EnergyRowBits(GliderComponent()), 105u);
    EXPECT_EQ(EnergyRowBits(WindComponent{}), 32u);
}

TEST(EnergyMembers, QuantisedValuesAndTheirCodes) {
    const bind::TypeBinding* energy = &bind::TypeOf<EnergyComponent>();
    const bind::TypeBinding* kers = &bind::TypeOf<KersComponent>();
    // A code is the value's place in its range, scaled to the highest code and rounded. With 9
    // bits over 0 to 4, 2.0 gives 2 / 4 * 511 = 255.5, hence 256, which reads back as 256 / 511 *
    // 4 = 2.0039. The ends of a range are exact, its middle is not. The last column is true for
    // the two inputs outside their range, 5.0 and 0.0, which are clamped to the nearer end.
    const QuantisedCase cases[] = {
        {energy, "energystore", 2.0f, 256, 2.0039139f, false},
        {energy, "energystore", 4.0f, 511, 4.0f, false},
        {energy, "energystore", 5.0f, 511, 4.0f, true},
        {energy, "maxEnergy", 1.0f, 2, 1.1428572f, false},
        {energy, "maxEnergy", 3.0f, 5, 2.8571429f, false},
        {energy, "maxEnergy", 4.0f, 7, 4.0f, false},
        {energy, "recentSectorGain", 0.5f, 64, 0.50393701f, false},
        {kers, "brakingGenerationRate", 1e-7f, 108, 1.00313116e-7f, false},
        {kers, "brakingGenerationRate", 0.0f, 0, 2e-8f, true},
    };
    for (const QuantisedCase& c : cases) ExpectQuantisedCase(c);
}

TEST(EnergyMembers, EachTyreHeatIsItsOwnCode) {
    KersComponent row{};
    const float heat[4] = {0.0f, 5.0f, 10.0f, 20.0f};
    memcpy(row.tyre_heat, heat, sizeof heat);
    // Narrowing the binding to one member puts the first heat at bit 0; in the whole row two ids
    // would come before it.
    const MemberImage image(&row, OneMemberOf(bind::TypeOf<KersComponent>(), "tyre_heat"));
    EXPECT_EQ(image.bits, 36u);
    BitStream<0> in = image.Reader();
    // 5 of 20 scales to 127.75 and rounds to 128. Four different heats make a wrong order or a
    // repeated element show.
    for (u64 code : {0u, 128u, 256u, 511u}) EXPECT_EQ(in.ReadBits(9), code);
}

TEST(EnergyMembers, GainOutsideItsRangeTravelsUnchanged) {
    // -1 is the low end of the declared range and 5 lies beyond its high end; both must survive
    // the round trip.
    for (s32 gain : {-1, 5}) {
        EnergyComponent row{}, back{};
        row.gain = gain;
        LogCapture log;
        const MemberImage image(&row, bind::TypeOf<EnergyComponent>());
        BitStream<0> in = image.Reader();
        DeserializeObject(in, &back, bind::TypeOf<EnergyComponent>());
        EXPECT_FALSE(in.error);
        EXPECT_EQ(back.gain, gain);
        // The capture was opened before the image was built, so it covers writing as well as
        // reading.
        EXPECT_EQ(log.Count("out of declared replication"), 0);
    }
}

}  // namespace
}  // namespace tavik::test

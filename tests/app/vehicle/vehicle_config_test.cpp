// The vehicle configuration records: zero in every byte when constructed,
// and the built-in configuration byte for byte against its field table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "vehicle/vehicle_config.h"

namespace tavik {
namespace {

// One expected float. The offset counts from the start of the record the field belongs to, so the
// same entry can serve several copies of that record; the name is used in failure messages.
struct Field {
    const char* name;
    size_t offset;
    float value;
};
// The member argument may be a path such as torqueCurve[1].torque: it is turned into text for the
// message and passed to offsetof for the position, so the two cannot drift apart.
#define TQ_FIELD(record, member, value) \
    Field { #member, offsetof(record, member), value }

// The record's bytes with `fields` written over zeros.
void WriteFields(unsigned char* bytes, size_t base, const Field* fields, size_t count) {
    // memcpy stores the float's bytes at any position of a plain byte buffer. Bytes outside the
    // listed fields are not touched, so the caller must pass a zeroed buffer large enough for base
    // plus the largest offset plus four.
    for (size_t i = 0; i < count; ++i) std::memcpy(bytes + base + fields[i].offset, &fields[i].value, sizeof(float));
}

// Default construction leaves no byte unset, padding included, whatever the
// memory held before: the records are compared byte for byte.
TEST(VehicleConfigTest, ConstructedRecordsAreZeroInEveryByte) {
    // Placement new needs storage aligned for the record, which a plain byte array does not
    // promise. The buffer is reused for AxleConfig and VehicleCollision, which fit because
    // VehicleConfig contains both.
    alignas(VehicleConfig) unsigned char storage[sizeof(VehicleConfig)];
    // A non-zero pattern makes each byte that construction skips visible in the comparison.
    std::memset(storage, 0xA5, sizeof(storage));
    // There are no parentheses after the type on purpose of the check: with them, a type lacking a
    // user-provided constructor would be zeroed by the language first, and a member without an
    // initializer would go unnoticed.
    const VehicleConfig* c = new (storage) VehicleConfig;
    const unsigned char zero[sizeof(VehicleConfig)] = {};
    EXPECT_EQ(std::memcmp(c, zero, sizeof(zero)), 0);
    // The object built before left zeros here, so the pattern has to be written again or the next
    // comparison would pass without the constructor doing anything.
    std::memset(storage, 0xA5, sizeof(AxleConfig));
    new (storage) AxleConfig;
    EXPECT_EQ(std::memcmp(storage, zero, sizeof(AxleConfig)), 0);
    std::memset(storage, 0xA5, sizeof(VehicleCollision));
    new (storage) VehicleCollision;
    EXPECT_EQ(std::memcmp(storage, zero, sizeof(VehicleCollision)), 0);
}

// An expected image of the whole record is assembled in a zeroed buffer: floats first, then the
// axles, the four-byte integers and the flags. It is then compared with the real record, so a
// field that is in none of the tables is required to be zero. A new non-zero default therefore
// needs an entry here.
TEST(VehicleConfigTest, DefaultMatchesItsFieldTableAndIsZeroElsewhere) {
    using V = VehicleConfig;
    const Field fields[] = {
        TQ_FIELD(V, bodyMass, 1100.0f),
        TQ_FIELD(V, bodySize.x, 2.27f),
        TQ_FIELD(V, bodySize.y, 0.6575f),
        TQ_FIELD(V, bodySize.z, 4.0665f),
        TQ_FIELD(V, bodyBalance.x, 0.50f),
        TQ_FIELD(V, bodyBalance.y, 0.220f),
        TQ_FIELD(V, bodyBalance.z, 0.53f),
        TQ_FIELD(V, wheelTopPositions[0].x, 0.9345f),
        TQ_FIELD(V, wheelTopPositions[0].y, -0.1747f),
        TQ_FIELD(V, wheelTopPositions[0].z, 1.4955f),
        TQ_FIELD(V, wheelTopPositions[1].x, -0.9345f),
        TQ_FIELD(V, wheelTopPositions[1].y, -0.1747f),
        TQ_FIELD(V, wheelTopPositions[1].z, 1.4955f),
        TQ_FIELD(V, wheelTopPositions[2].x, 0.9769f),
        TQ_FIELD(V, wheelTopPositions[2].y, -0.1305f),
        TQ_FIELD(V, wheelTopPositions[2].z, -1.7331f),
        TQ_FIELD(V, wheelTopPositions[3].x, -0.9769f),
        TQ_FIELD(V, wheelTopPositions[3].y, -0.1305f),
        TQ_FIELD(V, wheelTopPositions[3].z, -1.7331f),
        TQ_FIELD(V, maxSteering, 45.0f),
        TQ_FIELD(V, steerAssist, 1.0f),
        TQ_FIELD(V, auxSteerAssist, 1.0f),
        TQ_FIELD(V, steerSpeed, 1.0f),
        TQ_FIELD(V, auxSteerSpeed, 1.0f),
        TQ_FIELD(V, physicalWheelRange, 900.0f),
        TQ_FIELD(V, engineCutRPM, 300.0f),
        TQ_FIELD(V, engineIdleRPM, 500.0f),
        TQ_FIELD(V, engineRPMLimiter, 8000.0f),
        TQ_FIELD(V, engineRPMLimiterPenalty, 0.02f),
        TQ_FIELD(V, starterMaxRPM, 800.0f),
        TQ_FIELD(V, engineBrakeTorqueRatio, 0.07f),
        TQ_FIELD(V, engineInertiaRatio, 1.0f),
        TQ_FIELD(V, torqueCurve[0].rpm, 1000.0f),
        TQ_FIELD(V, torqueCurve[0].torque, 129.5f),
        TQ_FIELD(V, torqueCurve[1].rpm, 2000.0f),
        TQ_FIELD(V, torqueCurve[1].torque, std::nextafter(222.0f, 1000.0f)),
        TQ_FIELD(V, torqueCurve[2].rpm, 4000.0f),
        TQ_FIELD(V, torqueCurve[2].torque, 370.0f),
        TQ_FIELD(V, torqueCurve[3].rpm, 8000.0f),
        TQ_FIELD(V, torqueCurve[3].torque, 259.0f),
        TQ_FIELD(V, clutchTorque, 555.0f),
        TQ_FIELD(V, gearRatios[0], 3.9f),
        TQ_FIELD(V, gearRatios[1], 5.2f),
        TQ_FIELD(V, gearRatios[2], 3.9f),
        TQ_FIELD(V, gearRatios[3], 2.6f),
        TQ_FIELD(V, gearRatios[4], 1.3f),
        TQ_FIELD(V, gearRatios[5], 0.91f),
        TQ_FIELD(V, gearRatios[6], 0.65f),
        TQ_FIELD(V, finalDrive, 5.42f),
        TQ_FIELD(V, gearUpLimitRPM, 3500.0f),
        TQ_FIELD(V, gearDownLimitRPM, 2000.0f),
        TQ_FIELD(V, gearChangeTargetRPM, 3000.0f),
        TQ_FIELD(V, automaticClutch, 6.0f),
        TQ_FIELD(V, brakeTorque, 2000.0f),
        TQ_FIELD(V, brakeFrontBalance, 0.6f),
        TQ_FIELD(V, viscousDifferentialCoefficient, 10.0f),
        TQ_FIELD(V, tcSlipThreshold, 1.2f),
        TQ_FIELD(V, tcSlipScale, 0.5f),
        TQ_FIELD(V, tcMaxFuelRestriction, 0.3f),
        TQ_FIELD(V, tcKmhThreshold, 1.0f),
        TQ_FIELD(V, absThreshold, 0.5f),
        TQ_FIELD(V, aeroCx, 0.35f),
        TQ_FIELD(V, aeroSx, 2.2f),
        TQ_FIELD(V, aeroDownforceKmhLimit, 9000.0f),
    };
    // Both axles in use share these values, so the offsets are relative to AxleConfig and the loop
    // below adds the position of each axle.
    const Field axleFields[] = {
        TQ_FIELD(AxleConfig, tyreProfile, 0.45f),
        TQ_FIELD(AxleConfig, tyreWidth, 0.225f),
        TQ_FIELD(AxleConfig, tyreRadius, 0.5f),
        TQ_FIELD(AxleConfig, tyreMass, 20.0f),
        TQ_FIELD(AxleConfig, tyrePressure, 200000.0f),
        TQ_FIELD(AxleConfig, frictionMultiplier, 1.0f),
        TQ_FIELD(AxleConfig, normalForceLimit, 20000.0f),
        TQ_FIELD(AxleConfig, tyreDampForceLimit, 2000.0f),
        TQ_FIELD(AxleConfig, stabilizerSpringCoefficient, 20000.0f),
        TQ_FIELD(AxleConfig, maxSpringLength, 0.2f),
        TQ_FIELD(AxleConfig, springCoefficient, 10000.0f),
        TQ_FIELD(AxleConfig, slowBump, 2000.0f),
        TQ_FIELD(AxleConfig, fastBump, 1000.0f),
        TQ_FIELD(AxleConfig, slowRebound, 4000.0f),
        TQ_FIELD(AxleConfig, fastRebound, 2000.0f),
        TQ_FIELD(AxleConfig, magLevRange, 1.0f),
        TQ_FIELD(AxleConfig, magLevFade, 1.0f),
        TQ_FIELD(AxleConfig, magLevTouchMultiplier, 1.0f),
    };

    alignas(VehicleConfig) unsigned char expected[sizeof(VehicleConfig)] = {};
    WriteFields(expected, 0, fields, std::size(fields));
    // Axle 1 is written sizeof(AxleConfig) bytes after axle 0. Entries of the axles array from
    // index 2 on stay zero in the expected image.
    for (size_t axle = 0; axle < 2; ++axle)
        WriteFields(expected, offsetof(V, axles) + axle * sizeof(AxleConfig), axleFields, std::size(axleFields));
    // These are written as integers, since the float table would store another bit pattern: 2 as
    // u32 is not the bytes of 2.0f. The drivetrain enumeration is four bytes wide and fits the
    // same table. The counts agree with the rows above, four torque samples and gearRatios 0 to 6.
    const u32 counts[][2] = {{offsetof(V, numAxles), 2},
                             {offsetof(V, numTorqueSamples), 4},
                             {offsetof(V, numGears), 7},
                             {offsetof(V, drivetrain), Drivetrain::GearFWD}};
    for (const auto& c : counts) std::memcpy(expected + c[0], &c[1], sizeof(u32));
    // The flags are single bytes, so a four-byte write here would spill into their neighbours.
    expected[offsetof(V, automaticShifting)] = 1;
    expected[offsetof(V, abs)] = 1;

    const VehicleConfig c = DefaultVehicleConfig();
    const unsigned char* actual = reinterpret_cast<const unsigned char*>(&c);
    // This pass exists for its messages, as it names the top-level float that differs. The byte
    // loop after it covers everything else, including axles, counts, flags and padding, but can
    // report only an offset. Comparing bytes allows no tolerance and would tell -0.0f from 0.0f.
    for (const Field& f : fields) EXPECT_EQ(std::memcmp(actual + f.offset, expected + f.offset, 4), 0) << f.name;
    for (size_t i = 0; i < sizeof(VehicleConfig); ++i) {
        if (actual[i] != expected[i]) {
            // The failure is not fatal, and stopping at the first difference keeps one shifted
            // field from flooding the log.
            ADD_FAILURE() << "first differing byte at offset " << i;
            break;
        }
    }
    // The second torque is the float just above 222, not 222 itself.
    EXPECT_NE(c.torqueCurve[1].torque, 222.0f);
    // Floats near 222 are about 0.0000153 apart, so this literal rounds to the neighbour directly
    // above 222. The product 0.6f * 370.0f gives the same float: 0.6f is slightly more than 0.6,
    // which puts the exact product near 222.0000088, past the midpoint.
    EXPECT_EQ(c.torqueCurve[1].torque, 222.00002f);
    // The counts fit the record's tables.
    EXPECT_LT(c.numTorqueSamples, VehicleConfig::MAX_TORQUE_SAMPLES);
    EXPECT_LT(c.numGears, VehicleConfig::MAX_GEARS);
}

}  // namespace
}  // namespace tavik

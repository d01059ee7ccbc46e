// The game's start-up state (app/demo): version text, control contexts,
// sector patterns and the bump-noise table. Here until the game has a test
// area of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "camera/track_camera.h"
#include "gameplay/user_input.h"
#include "track/sector_barrier_patterns.h"
#include "hud/results_animation.h"
#include "menu/hub_textures.h"
#include "support/harness.h"
#include "tavik/core/bind.h"
#include "tavik/core/hash.h"
#include "tavik/gx/texture_name.h"
#include "tavik/input/input_context.h"
#include "tavik/input/joystick_database.h"
#include "tavik/rendering/pipeline_assets.h"
#include "vehicle/model/bump_noise.h"
#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_material.h"
#include "vehicle/model/vd_world.h"
#include "version.h"

namespace tavik::test {
// The u8 base and the value 0xFF are chosen for the record test below: the C++ type is one byte
// wide, so a record size of 4 cannot come from sizeof, and 0xFF would turn into -1 if the value
// were sign-extended on its way into the record.
enum class SmallEnum : u8 { Disabled = 0xFF, Standard = 0, Deinterleave_2 = 1 };
}  // namespace tavik::test
// The order of the enumerators matters, because the record test reads Disabled as member 0 and
// expects three members in all.
tqREFLECT(tavik::test::SmallEnum, "enum tavik::test::SmallEnum", tqENUMERATOR(Disabled), tqENUMERATOR(Standard),
          tqENUMERATOR(Deinterleave_2));

namespace tavik {
namespace {

TEST(StartupConstants, AssetAndTextureNamesAreHashedAtCompileTime) {
    // Every unit's copy of a pipeline constant holds the same hash.
    static_assert(kPipelineEffectAsset.name == 0xF1D06823u && kTestShaderFormatAsset.name == 0xB9B5EB39u);
    // Both names are constexpr, so the build itself fails if the composing function can no longer
    // run at compile time. Two files give rgb from the first and alpha from the red channel of the
    // second; one file gives all four channels.
    static constexpr TextureName kHolo = GetTextureDxt5("holo_screen_bkg_c.png", "holo_screen_bkg_a.png");
    static constexpr TextureName kClouds = GetTextureDxt5("clouds.tga");
    EXPECT_STREQ(kHolo.text, "rgb=holo_screen_bkg_c.png.rgb&a=holo_screen_bkg_a.png.r&dxt5.tex");
    EXPECT_STREQ(kClouds.text, "rgba=clouds.tga.rgba&dxt5.tex");
    // The asset id is the hash of the whole composed text, so a change to its wording or to the
    // order of its parts gives the texture another id.
    EXPECT_EQ(kClouds.Asset().name, Fnv32a("rgba=clouds.tga.rgba&dxt5.tex"));
    EXPECT_STREQ(kClouds.Asset().strName, kClouds.text);
    EXPECT_FALSE(kHolo.cut);
}

// An enumeration's record is 4 bytes whatever its underlying type, and keeps
// its values as written.
TEST(StartupConstants, EnumerationRecordsHaveSizeFour) {
    const bind::TypeBinding& t = bind::TypeOf<test::SmallEnum>();
    EXPECT_EQ(t.size, 4u);
    EXPECT_EQ(t.alignment, 4u);
    ASSERT_EQ(t.enumMembers.Size(), 3u);
    EXPECT_STREQ(t.enumMembers[0].name, "Disabled");
    EXPECT_EQ(t.enumMembers[0].value, 0xFF);
    EXPECT_EQ(t.constructors.Size(), 0u);
    EXPECT_EQ(t.luaFlags, 0u);
}

TEST(StartupConstants, HubTexturesNameTheConvertedImages) {
    // The texts repeat those of the compile-time test above, which ties the menu's constants to
    // the same composing rule: the hash covers the full conversion text and not the image file
    // name alone.
    EXPECT_EQ(kHoloScreenBackground.Hash(), Fnv32a("rgb=holo_screen_bkg_c.png.rgb&a=holo_screen_bkg_a.png.r&dxt5.tex"));
    EXPECT_EQ(kHoloClouds.Hash(), Fnv32a("rgba=clouds.tga.rgba&dxt5.tex"));
}

TEST(StartupConstants, ResultsAnimationTables) {
    // Each row lists only the start values of the plain records; the last six records are alike in
    // all three tables and are checked against tail instead. The sizes follow from this: 13 + 6 =
    // 19, 19 + 6 = 25 and 17 + 6 = 23.
    const struct {
        const ElementAnimation* table;
        u32 size;
        std::vector<float> starts;  // the plain records ahead of the flagged six
    } cases[] = {
        {kResultsAnimationFirst.data(), 19, {1, 0.5f, 0.5f, 0, 0, 0, 0, -0.5f, -0.5f, -1, -1, -1, -1}},
        {kResultsAnimationSecond.data(), 25, {1, 1, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {kResultsAnimationThird.data(), 23, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -0.5f, -0.5f, -1, -1}},
    };
    const u8 tail[6][2] = {{1, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}};
    for (const auto& c : cases) {
        // Guards the indexing below: with a wrong count, t could run past the six rows of tail.
        ASSERT_EQ(c.starts.size() + 6, c.size);
        for (u32 i = 0; i < c.size; ++i) {
            const ElementAnimation& a = c.table[i];
            EXPECT_EQ(a.rate, 8.0f);
            EXPECT_EQ(a.scale, 1.0f);
            // For a plain record this unsigned subtraction wraps to a huge number, so t may be
            // used only in the else branch. In the first table, i = 14 gives t = 1, one of the two
            // tail records with the shorter time of 0.1.
            const u32 t = i - static_cast<u32>(c.starts.size());
            if (i < c.starts.size()) {
                EXPECT_EQ(a.start, c.starts[i]) << i;
                EXPECT_EQ(a.time, 0.12f);
                EXPECT_EQ(a.flags[0] | a.flags[1], 0);
            } else {
                EXPECT_EQ(a.start, -1.0f);
                EXPECT_EQ(a.time, t == 1 || t == 4 ? 0.1f : 0.12f) << i;
                EXPECT_EQ(a.flags[0], tail[t][0]);
                EXPECT_EQ(a.flags[1], tail[t][1]);
            }
        }
    }
}

TEST(AppVersion, TextIsVersionDateHashAndDescription) {
    const char* date = "Feb  8 2021";
    const u32 hash = AppBuildHash(date, "Sat Feb  6 20:21:16 2021", "15:19:28", "AppVersionString::AppVersionString");
    // One hash over the stamp written end to end, from the build seed.
    EXPECT_EQ(hash,
              Fnv32a("Feb  8 2021Sat Feb  6 20:21:16 202115:19:28AppVersionString::AppVersionString", 191627034u));
    // The same text hashed from the default FNV basis must differ, which shows that the seed
    // really enters the result.
    EXPECT_NE(hash, Fnv32a("Feb  8 2021Sat Feb  6 20:21:16 202115:19:28AppVersionString::AppVersionString"));

    char text[84];
    FormatAppVersion(text, date, 0x4C3EEFB6u);
    EXPECT_STREQ(text, "v0.41j Feb  8 2021 4C3EEFB6 Steam Demo D3D11 Linux x64");

    // The program's own record follows the same layout with its own hash.
    char expected[84];
    // The date is cut out of the finished text: "v0.41j " takes 7 characters and a compiler date
    // such as "Feb  8 2021" takes 11. A version string of another length moves the date, and the 7
    // must then change with it. The temporary string lives until the call returns, so its c_str()
    // is valid throughout.
    FormatAppVersion(expected, std::string(g_appVersion.text + 7, 11).c_str(), g_appVersion.buildHash);
    EXPECT_STREQ(g_appVersion.text, expected);
}

struct ContextCase {
    const char* shortName;
    const char* name;
    ArrayView<const InputField> fields;
    u32 recordSize;
};

// Reads the process-wide registry without adding to it, so the entries must already be there when
// the test starts. Both the number of contexts and their order are fixed here.
TEST(ControlContexts, ThreeContextsRegisteredBeforeMainInOrder) {
    const ContextCase cases[] = {
        {"Vehicle", "Vehicle", VehicleUserInput::kFields, sizeof(VehicleUserInput)},
        {"Dev", "Developer", DevUserInput::kFields, sizeof(DevUserInput)},
        {"Menu", "Menu", MenuUserInput::kFields, sizeof(MenuUserInput)},
    };
    const ControlContextRegistry& registry = ControlContextRegistry::Get();
    ASSERT_EQ(registry.Count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const ControlContextInfo& info = registry.Entries()[i];
        EXPECT_STREQ(info.shortName, cases[i].shortName);
        EXPECT_STREQ(info.name, cases[i].name);
        ASSERT_NE(info.fields, nullptr);
        EXPECT_EQ(info.fields->Size(), cases[i].fields.Size());
        // Compares addresses, not contents: the registry must refer to the structure's own field
        // table and not to a copy.
        EXPECT_EQ(info.fields->Data(), cases[i].fields.Data());
        // Slots lie after the header, inside the record, each taken once.
        std::set<u32> taken;
        // The lower bound is checked first because the next subtraction is unsigned. Together the
        // checks place each slot on a slot boundary after the header and wholly inside the record,
        // and insert() reports false when two fields claim the same offset.
        for (const InputField& f : *info.fields) {
            EXPECT_GE(f.offset, sizeof(UserInputStructure)) << f.key;
            EXPECT_EQ((f.offset - sizeof(UserInputStructure)) % sizeof(InputSlot), 0u) << f.key;
            EXPECT_LE(f.offset + sizeof(InputSlot), cases[i].recordSize) << f.key;
            EXPECT_TRUE(taken.insert(f.offset).second) << f.key;
        }
    }
}

// Fields are picked by index, so inserting or reordering entries in a field table breaks this test
// even if every entry is right in itself. The offsets come from offsetof and follow the structure
// by themselves.
TEST(ControlContexts, FieldsCarryTheirSlotOffsetsKindsAndLimits) {
    const struct {
        const InputField& field;
        const char* key;
        const char* name;
        u32 kind;
        u32 mode;
        size_t offset;
        float maxValue;
    } cases[] = {
        {VehicleUserInput::kFields[0], "accel", "Accelerator", InputField::kRange, InputField::kUnipolar,
         offsetof(VehicleUserInput, accel), 1.0f},
        {VehicleUserInput::kFields[2], "hmdReset", "VR Position Reset", InputField::kAction, InputField::kPressed,
         offsetof(VehicleUserInput, hmdReset), 0.0f},
        {VehicleUserInput::kFields[18], "steer", "Steer / Yaw", InputField::kRange, InputField::kBipolar,
         offsetof(VehicleUserInput, steer), 1.0f},
        {VehicleUserInput::kFields[30], "upgrade4", "Upgrade #4", InputField::kAction, InputField::kPressed,
         offsetof(VehicleUserInput, upgrade4), 0.0f},
        {DevUserInput::kFields[4], "z", "Free-Camera Forward", InputField::kRange, InputField::kBipolar,
         offsetof(DevUserInput, z), kUnbounded},
        {DevUserInput::kFields[20], "minUpgrades", "Min Upgrades", InputField::kAction, InputField::kPressed,
         offsetof(DevUserInput, minUpgrades), 0.0f},
        {MenuUserInput::kFields[13], "cheat", "Cheat", InputField::kAction, InputField::kHeld,
         offsetof(MenuUserInput, cheat), 0.0f},
        {MenuUserInput::kFields[14], "unlockCell", "Cheat unlock", InputField::kAction, InputField::kPressed,
         offsetof(MenuUserInput, unlockCell), 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.field.key, c.key);
        EXPECT_STREQ(c.field.name, c.name);
        EXPECT_EQ(c.field.kind, c.kind) << c.key;
        EXPECT_EQ(c.field.mode, c.mode) << c.key;
        EXPECT_EQ(c.field.offset, c.offset) << c.key;
        // The limit is compared for range fields only; the 0.0f in the action rows is a filler
        // that nothing checks.
        if (c.field.kind == InputField::kRange) {
            EXPECT_EQ(c.field.maxValue, c.maxValue) << c.key;
        }
        EXPECT_EQ(c.field.consumesInput, 0) << c.key;
    }
}

TEST(ControlContexts, SixtyFifthContextIsDroppedAfterItsAssertion) {
    // A local registry keeps the filler entries out of the process-wide one, whose count of three
    // another test relies on.
    ControlContextRegistry registry;
    static const ArrayView<const InputField> noFields;
    for (u32 i = 0; i < ControlContextRegistry::MAX_COUNT; ++i) EXPECT_TRUE(registry.Add({"c", "C", &noFields}));
    test::ExpectAssertions expect;
    EXPECT_FALSE(registry.Add({"late", "Late", &noFields}));
    EXPECT_TRUE(expect.Saw("count < MAX_COUNT"));
    EXPECT_EQ(registry.Count(), ControlContextRegistry::MAX_COUNT);
    // The last slot still holds a filler entry, so the refused context did not overwrite it.
    EXPECT_STREQ(registry.Entries()[63].shortName, "c");
}

TEST(SectorBarrierPatterns, FirstGroupIsTheSectorDigit) {
    const struct {
        SectorBarrierPattern pattern;
        const char* node;
        const char* digit;
    } cases[] = {
        {kBarrierPattern, "barrier_s3_left", "3"},
        {kTrackSectorPattern, "track_s1_bottom_lod0", "1"},
        {kTrackCentreParallaxPattern, "track_centre_parallax_s7", "7"},
        {kUpgradePadChargePattern, "upgrade_pad_s2_charge01", "2"},
        {kUpgradePadDischargePattern, "upgrade_pad_s4_discharge", "4"},
        {kUpgradePadPlasmaPattern, "upgrade_pad_s0_plasma", "0"},
    };
    // regex_match must consume the whole name, which is why one extra letter after "s7" is refused
    // further down. Group 1 has to stay the sector digit in every pattern, whatever else a pattern
    // captures.
    for (const auto& c : cases) {
        std::cmatch m;
        ASSERT_TRUE(std::regex_match(c.node, m, g_sectorBarrierPatterns[c.pattern])) << c.node;
        EXPECT_EQ(m[1].str(), c.digit);
    }
    EXPECT_FALSE(std::regex_match("track_s1_middle", g_sectorBarrierPatterns[kTrackSectorPattern]));
    EXPECT_FALSE(std::regex_match("track_centre_parallax_s7x", g_sectorBarrierPatterns[kTrackCentreParallaxPattern]));
}

TEST(SurfaceMaterial, DefaultMaterialHoldsTheNewSurfaceValues) {
    const PhysMaterial& m = DefaultSurfaceMaterial();
    EXPECT_EQ(sizeof(PhysMaterial), 56u);
    EXPECT_EQ(m.RefCount(), 1);
    const float expected[] = {0.01f, 0.0f, 0.0f, 30.0f, 0.6f, 0.5f, 0.2f, 0.0f, 1.0f, 0.0f};
    float actual[10];
    // Copies the ten values as one run of floats, so their order in the structure is part of the
    // test. They start at byte 16 and take 40 bytes, which makes up the full 56 bytes checked
    // above.
    memcpy(actual, &m.values, sizeof(actual));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(actual[i], expected[i]) << "field " << i;
    EXPECT_EQ(reinterpret_cast<const char*>(&m.values) - reinterpret_cast<const char*>(&m), 16);
}

TEST(VehicleModel, ProcessManagerAndFrameStartWithTheirDefaults) {
    // g_vdWorld starts as this; a physics scene of an earlier test in the
    // same process may have set it since.
    const VdWorldFrame w{};
    EXPECT_EQ(w.right.x, 1.0f);
    EXPECT_EQ(w.up.z, 1.0f);
    EXPECT_EQ(w.forward.y, 1.0f);
    EXPECT_EQ(w.handedness, 1);
    EXPECT_EQ(w.extendedModel, 1);
    // This manager is shared by the whole process: the checks for no cars and zero gravity hold
    // only while no earlier test leaves either behind.
    CarManager& manager = GetCarManager();
    EXPECT_TRUE(manager.Cars().empty());
    EXPECT_EQ(Length(manager.Gravity()), 0.0f);
    EXPECT_FLOAT_EQ(manager.GetCamera()->GetFieldOfView(), 50.0f);
    EXPECT_FLOAT_EQ(manager.GetCamera()->GetLensValue(), 0.1f);
    manager.GetController()->SetDirect(1.0f);
    // Full direct input gives 0.5235988 radians, which is 30 degrees. The input is put back to
    // zero afterwards because the controller outlives the test.
    EXPECT_FLOAT_EQ(manager.GetController()->GetAngle(), 0.5235988f);
    manager.GetController()->SetDirect(0.0f);
}

TEST(StartupPatterns, OutroCamerasAndJoystickKeys) {
    std::cmatch m;
    ASSERT_TRUE(std::regex_match("outro_camera_12_x", m, g_outroCameraPattern));
    // Joining both groups checks the whole number without fixing how its digits are split between
    // them.
    EXPECT_EQ(m[1].str() + m[2].str(), "12");
    EXPECT_TRUE(std::regex_match("outro_camera_vr_34", m, g_outroCameraVrPattern));
    EXPECT_FALSE(std::regex_match("outro_camera_vr_34", g_outroCameraPattern));

    // A key opens with four hex digits in either case for the vendor; an underscore and four more
    // give the product, and other text may follow. "ABCDthing" has a vendor only, so product stays
    // 0 and hasProduct false. When parsing fails, the outputs are not checked.
    const struct {
        const char* key;
        bool ok;
        u32 vendor, product;
        bool hasProduct;
    } keys[] = {{"046d_c29b wheel", true, 0x046D, 0xC29B, true},
                {"ABCDthing", true, 0xABCD, 0, false},
                {"04x6_c29b", false, 0, 0, false},
                {"", false, 0, 0, false}};
    for (const auto& k : keys) {
        u32 vendor = 0, product = 0;
        bool hasProduct = false;
        EXPECT_EQ(ParseJoystickKey(k.key, &vendor, &product, &hasProduct), k.ok) << k.key;
        if (!k.ok) continue;
        EXPECT_EQ(vendor, k.vendor);
        EXPECT_EQ(product, k.product);
        EXPECT_EQ(hasProduct, k.hasProduct);
    }
    EXPECT_FALSE(ParseJoystickKey(nullptr, nullptr, nullptr, nullptr));
}

TEST(BumpNoise, GeneratorIsTheRuntimeLibrarysLinearCongruentialOne) {
    LcgRandom random(0);
    // The expected order matters, as each call advances the state. From state 0, the step state *
    // 214013 + 2531011 gives 2531011, whose bits 16 to 30 are 38; stepping again gives 7719.
    for (s32 expected : {38, 7719, 21238, 2437, 8855}) EXPECT_EQ(random.Next(), expected);
}

TEST(BumpNoise, NegativeIndicesWrapOneCellShortOfATrueWrap) {
    const struct {
        s32 k, wrapped;
    } cases[] = {{0, 0}, {127, 127}, {128, 0}, {300, 44}, {-1, 126}, {-128, 127}, {-129, 126}, {INT32_MIN, 127}};
    // Negative results fit 127 + k % 128 with C++'s truncating remainder: -1 gives 126 where a
    // true wrap gives 127, and -128 gives 127 where a true wrap gives 0. INT32_MIN is listed
    // because it cannot be negated without overflow.
    for (const auto& c : cases) EXPECT_EQ(BumpNoiseTable::Wrap(c.k, 128), c.wrapped) << c.k;
}

// Cells from a double-precision rendering of the same construction.
TEST(BumpNoise, GoldenCells) {
    const BumpNoiseTable& table = GetBumpNoiseTable();
    const struct {
        s32 row, column;
        double value;
    } cases[] = {{0, 0, 0.005532806709494239}, {0, 127, 0.004649496348080994},   {127, 0, 0.0003845338982334821},
                 {64, 64, 0.5985165642825859}, {10, 100, 0.0007167272916905746}, {100, 10, 0.06097046361230145},
                 {37, 91, 0.28368133731815276}};
    // The mirrored pairs (0, 127) and (127, 0), and (10, 100) and (100, 10), hold different
    // values, so swapping row and column is noticed.
    for (const auto& c : cases) EXPECT_NEAR(table.Cell(c.row, c.column), c.value, 1e-5) << c.row << "," << c.column;
    double sum = 0;
    // Both start outside the range 0 to 1, so the first cell replaces them. The exact comparisons
    // below require the table to reach both ends of that range.
    float lo = 2, hi = -1;
    for (s32 i = 0; i < BumpNoiseTable::kSize * BumpNoiseTable::kSize; ++i) {
        sum += table.Cells()[i];
        lo = std::fmin(lo, table.Cells()[i]);
        hi = std::fmax(hi, table.Cells()[i]);
    }
    EXPECT_NEAR(sum, 7948.407176509028, 0.05);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
}

TEST(BumpNoise, SamplingInterpolatesWrappedCellsIntoTheOutputRange) {
    const BumpNoiseTable& table = GetBumpNoiseTable();
    BumpSampling sampling;
    sampling.bumpMin = 0.25f;
    sampling.bumpMax = 0.75f;
    // The centre of cell (r, c) samples exactly that cell.
    const float cell = sampling.extentX / BumpNoiseTable::kSize;
    // The first coordinate picks the column and the second the row, hence Cell(20, 10). The
    // half-cell offset puts the sample on the cell's centre, where neighbours have no weight, and
    // the cell value is then scaled by 0.75 - 0.25 and raised by 0.25.
    const float centre = table.Sample((10 + 0.5f) * cell, (20 + 0.5f) * cell, sampling);
    EXPECT_NEAR(centre, 0.25f + 0.5f * table.Cell(20, 10), 1e-5f);
    // One tile over (on the positive side) gives the same value.
    EXPECT_NEAR(table.Sample((10 + 0.5f) * cell + 30.0f, (20 + 0.5f) * cell + 60.0f, sampling), centre, 1e-4f);
    // Across zero the integer rule is kept as it is: -1 reads cell 126, so
    // the tile does not repeat there.
    EXPECT_NEAR(table.Sample(-0.5f * cell, (20 + 0.5f) * cell, sampling), 0.25f + 0.5f * table.Cell(20, 126), 1e-5f);
    // Far outside the integer range or NaN: stays finite and in range.
    for (float far : {table.Sample(1e30f, -1e30f, sampling), table.Sample(NAN, INFINITY, sampling),
                      table.Sample(-2147483648.0f * cell, 0.0f, sampling)}) {
        // NaN fails every ordered comparison, so these two bounds also prove that the result is a
        // number.
        EXPECT_GE(far, 0.25f);
        EXPECT_LE(far, 0.75f);
    }
}

// FNV-1a over the raw bytes of the cells, so two tables match only if they agree bit for bit; even
// 0.0 and -0.0 would differ. The unsigned product wraps by design.
u32 TableHash(const BumpNoiseTable& table) {
    u32 h = kFnv32aOffsetBasis;
    const u8* bytes = reinterpret_cast<const u8*>(table.Cells());
    for (size_t i = 0; i < sizeof(float) * BumpNoiseTable::kSize * BumpNoiseTable::kSize; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// The child run prints its table's hash; the parent compares with its own.
TEST(BumpNoise, TableIsIdenticalAcrossProcesses) {
    // This branch must come first: without the early return the child would start a child of its
    // own, and so on without end.
    if (getenv("TAVIK_BUMP_NOISE_CHILD")) {
        printf("bump-noise-hash %08X\n", TableHash(GetBumpNoiseTable()));
        return;
    }
    char self[4096];
    // readlink does not terminate its result, so one byte is held back for the zero written below.
    // The check on length also covers the -1 of a failed call.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    // The variable is set for the child only. The quotes keep a path with spaces in one piece, and
    // the filter limits the child to this one test.
    const std::string command = std::string("TAVIK_BUMP_NOISE_CHILD=1 '") + self +
                                "' --gtest_filter=BumpNoise.TableIsIdenticalAcrossProcesses 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char line[256];
    unsigned childHash = 0;
    bool found = false;
    // The child's output also carries the test framework's own lines, so the hash line is searched
    // for. Reading to the end lets the child finish writing before pclose waits for it.
    while (fgets(line, sizeof(line), child))
        if (sscanf(line, "bump-noise-hash %X", &childHash) == 1) found = true;
    EXPECT_EQ(pclose(child), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(childHash, TableHash(GetBumpNoiseTable()));
    // A table built now equals the one built before main.
    BumpNoiseTable fresh;
    EXPECT_EQ(TableHash(fresh), TableHash(GetBumpNoiseTable()));
}

}  // namespace
}  // namespace tavik

tqREGISTER_TYPE(tavik::test::SmallEnum);

// Hero shots: the shot file read from a real pack (what is accepted, what
// rejects the whole file and says so once), the shot choice, generated
// shots, the headset's frozen view and the fades.
#include <string>
#include <vector>

#include "blob/blob_support.h"
#include "camera/motion_hero.h"
#include "camera_fixture.h"
#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "tavik/core/blob/file_pack.h"

namespace tavik::test {
namespace {

using camera::motion::GenerateHeroShot;
using camera::motion::Hero;
using camera::motion::HeroShot;
using camera::motion::HeroShotList;

// One shot with every member; the named member's text replaced when given.
std::string HeroShotJson(const std::string& member = "", const std::string& value = "", float fov = 50.0f) {
    struct Member {
        const char* name;
        std::string value;
    };
    // The numbers are written with a decimal point because the loader rejects integers. FOV keeps
    // to this too, since std::to_string(50.0f) gives "50.000000".
    std::vector<Member> members = {{"Position", "[1.0, 2.0, 3.0, 0.0]"}, {"Offset", "[0.5, 0.0, 0.0, 0.0]"},
                                   {"TargetA", "[0.0, 0.0, 1.0, 0.0]"},  {"TargetB", "[0.0, 0.0, -1.0, 0.0]"},
                                   {"Up", "[0.0, 1.0, 0.0, 0.0]"},       {"FOV", std::to_string(fov)},
                                   {"ShotDuration", "6.0"}};
    std::string out = "{";
    for (const Member& m : members) {
        // Naming a member without a value drops it, so HeroShotJson("TargetB") writes six members.
        // With the default arguments no name matches "" and all seven stay.
        if (m.name == member && value.empty()) continue;  // left out
        // The length is tested rather than the loop position, so no stray comma appears when the
        // first member, Position, is the one left out.
        if (out.size() > 1) out += ", ";
        // The value goes in without quotes, so a caller can supply any JSON: "50" becomes an
        // integer, and "\"wide\"" becomes a string.
        out += std::string("\"") + m.name + "\": " + (m.name == member ? value : m.value);
    }
    return out + "}";
}

// The file pack "game" holding the given files.
class HeroPack {
public:
    explicit HeroPack(const std::vector<std::pair<std::string, std::string>>& files) {
        content::Content c;
        content::Pack pack{"game", {}};
        for (const auto& f : files) pack.files.push_back({f.first, std::vector<u8>(f.second.begin(), f.second.end())});
        // Keeps the pack from being empty when files is empty, so the "no file" case looks for a
        // missing entry in a pack that did open.
        pack.files.push_back({"other.txt", {u8('x')}});
        c.packs.push_back(pack);
        // A constructor cannot use gtest's ASSERT macros, so a failed write just leaves m_pack
        // null. Tests must check Get() before using the pack.
        if (!m_blobs.Write(c, false)) return;
        m_pack = m_blobs.Make(Form(false)).OpenPack("game");
    }
    ~HeroPack() {
        // The destructor body runs before the members are destroyed, so the pack is released while
        // m_blobs still exists.
        if (m_pack) m_pack->Release();
    }
    // The pointer is borrowed: it is valid only while this HeroPack lives, and the caller must not
    // release it.
    FilePack* Get() const { return m_pack; }

private:
    BlobFixture m_blobs;
    FilePack* m_pack = nullptr;
};

// FixedClock takes no argument, so the time it reports, in milliseconds, has to live at file
// level.
s64 s_fixedClockMs = 0;
s64 FixedClock() { return s_fixedClockMs; }

class HeroTest : public CameraRig {
protected:
    void SetUp() override {
        CameraRig::SetUp();
        // Set again for each test, and before the clock is swapped, so a time chosen by one test
        // never carries over into the next.
        s_fixedClockMs = 1700000000000;
        m_previousClock = os::SetUnixTimeClock(&FixedClock);
    }
    void TearDown() override {
        // The clock is process-wide, so the one found in SetUp goes back before the base fixture
        // is torn down, in the reverse of the setup order.
        os::SetUnixTimeClock(m_previousClock);
        CameraRig::TearDown();
    }

    // Builds a list with one shot per given FOV and otherwise equal members. The list object comes
    // from the test's scope, its shot array from the global heap.
    HeroShotList* MakeList(const std::vector<float>& fovs) {
        HeroShotList* list = m_scope.Get().New<HeroShotList>();
        list->count = u32(fovs.size());
        list->shots = static_cast<HeroShot*>(AlignedMalloc(fovs.size() * sizeof(HeroShot), 16, GlobalHeapTag()));
        for (size_t i = 0; i < fovs.size(); ++i) {
            // AlignedMalloc returns raw memory, so each shot is constructed in place before its
            // members are assigned.
            HeroShot& s = *new (list->shots + i) HeroShot();
            // The fourth component is 0 because the car's position is added separately; with 1,
            // transforming by the car's matrix would add it a second time.
            s.Position = {0.0f, 1.0f, 5.0f, 0.0f};
            s.Offset = {2.0f, 0.0f, 0.0f, 0.0f};
            s.TargetA = {0.0f, 0.0f, -1.0f, 0.0f};
            s.TargetB = {0.0f, 0.0f, 1.0f, 0.0f};
            s.Up = {0.0f, 1.0f, 0.0f, 0.0f};
            s.FOV = fovs[i];  // tells the shots apart
            s.ShotDuration = 1.0f;
        }
        return list;
    }
    // The FOVs of the shots the motion starts over the updates.
    std::vector<float> PlayedShots(Hero& hero, int updates, float dt) {
        std::vector<float> played;
        for (int i = 0; i < updates; ++i) {
            // A new shot starts in the step that begins with the timer run out. The timer
            // therefore has to be read before Step, and the chosen shot's FOV after it.
            const bool starts = !(hero.m_shotTimer > 0.0f);
            hero.Step(dt, m_context, m_config);
            if (starts) played.push_back(hero.m_shot.FOV);
        }
        return played;
    }

    os::UnixTimeClock m_previousClock = nullptr;
};

TEST_F(HeroTest, LoadAcceptsOnlyWholeFilesOfFiniteDoubles) {
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        u32 shots;         // 0: rejected
        bool warns;
    };
    const std::string one = HeroShotJson();
    // The range cases differ in kind: 1e300 is a valid double that no float can hold, and 1e39
    // lies just past the largest float, about 3.4e38. "not an array" is a good shot without its
    // brackets. The 100000 open brackets check that deep nesting ends in an ordinary rejection.
    const Case cases[] = {
        {"one shot", "[" + one + "]", 1, false},
        {"three shots", "[" + one + "," + one + "," + one + "]", 3, false},
        {"no file", "", 0, false},
        {"integer in a vector", "[" + HeroShotJson("Position", "[1, 2.0, 3.0, 0.0]") + "]", 0, true},
        {"integer FOV", "[" + HeroShotJson("FOV", "50") + "]", 0, true},
        {"three components", "[" + HeroShotJson("Up", "[0.0, 1.0, 0.0]") + "]", 0, true},
        {"vector not an array", "[" + HeroShotJson("Offset", "0.5") + "]", 0, true},
        {"member missing", "[" + HeroShotJson("TargetB") + "]", 0, true},
        {"zero duration", "[" + HeroShotJson("ShotDuration", "0.0") + "]", 0, true},
        {"negative duration", "[" + HeroShotJson("ShotDuration", "-1.0") + "]", 0, true},
        {"duration beyond a float", "[" + HeroShotJson("ShotDuration", "1e300") + "]", 0, true},
        {"vector beyond a float", "[" + HeroShotJson("TargetA", "[0.0, 1e39, 0.0, 0.0]") + "]", 0, true},
        {"one bad shot of two", "[" + one + "," + HeroShotJson("FOV", "\"wide\"") + "]", 0, true},
        {"element not an object", "[" + one + ", 3]", 0, true},
        {"not an array", one, 0, true},
        {"empty array", "[]", 0, true},
        {"broken JSON", "[" + one, 0, true},
        {"deep nesting", std::string(100000, '['), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> files;
        if (!c.text.empty()) files.push_back({"hero_cams.json", c.text});
        HeroPack pack(files);
        ASSERT_NE(pack.Get(), nullptr);
        // Created per case, after the pack is built, so the count below starts at zero and covers
        // this one load.
        LogCapture log;
        const HeroShotList* list = camera::motion::LoadHeroCams(m_scope.Get(), pack.Get(), false);
        if (c.shots) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count, c.shots);
            EXPECT_EQ(list->shots[0].FOV, 50.0f);
            EXPECT_EQ(list->shots[0].ShotDuration, 6.0f);
            ExpectNearVec(list->shots[0].Position, {1.0f, 2.0f, 3.0f, 0.0f});
        } else {
            // Holds for "one bad shot of two" as well: one bad element discards the list, and the
            // good shots are not returned on their own.
            EXPECT_EQ(list, nullptr);
        }
        // A missing file gives null without this message. A file that is present but bad is
        // reported exactly once, with the detail switch off.
        EXPECT_EQ(log.Count("Hero cams file hero_cams.json rejected"), c.warns ? 1 : 0);
        // The loader's own messages stay behind its switch.
        EXPECT_FALSE(log.Has("Loading cams file"));
    }
}

TEST_F(HeroTest, HeadsetReadsItsOwnFileAndTheSwitchShowsTheMessages) {
    // Only the headset file has integers in Position, so it must fail while the other loads. The
    // two results therefore prove which file each flag reads.
    HeroPack pack({{"hero_cams.json", "[" + HeroShotJson() + "]"},
                   {"hero_cams_vr.json", "[" + HeroShotJson("Position", "[1, 2, 3, 0]") + "]"}});
    ASSERT_NE(pack.Get(), nullptr);
    EXPECT_NE(camera::motion::LoadHeroCams(m_scope.Get(), pack.Get(), false), nullptr);
    camera::motion::g_heroCamsLog.Set(true);
    LogCapture log;
    EXPECT_EQ(camera::motion::LoadHeroCams(m_scope.Get(), pack.Get(), true), nullptr);
    // The switch is global. Left on, it would break the check in the load test that "Loading cams
    // file" is not logged.
    camera::motion::g_heroCamsLog.Set(false);
    EXPECT_TRUE(log.Has("Loading cams file: hero_cams_vr.json"));
    EXPECT_TRUE(log.Has("Vector not all doubles! "));
    EXPECT_TRUE(log.Has("Failed to load Position"));
    EXPECT_EQ(log.Count("Hero cams file hero_cams_vr.json rejected"), 1);
    EXPECT_EQ(camera::motion::LoadHeroCams(m_scope.Get(), nullptr, false), nullptr);
}

TEST_F(HeroTest, OneShotRepeatsAndMoreNeverTwiceInARow) {
    m_config.hero_generate = false;
    for (const u32 count : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(count);
        std::vector<float> fovs;
        // Every shot gets its own FOV, so comparing FOVs is the same as comparing list indices.
        for (u32 i = 0; i < count; ++i) fovs.push_back(30.0f + float(i));
        Hero hero(MakeList(fovs), m_car, 0.0f);
        EXPECT_LT(hero.m_shotIndex, count);
        // Gives the motion full weight at once. The shot timer holds during a blend in, so
        // otherwise the first shot would never end.
        hero.BlendTo(1.0f, 0.0f);
        const std::vector<float> played = PlayedShots(hero, 400, 0.25f);
        // 400 updates of 0.25 s make 100 s, room for about 100 one-second shots. The floor makes
        // sure the comparisons below have enough shots to work on.
        ASSERT_GE(played.size(), 90u);
        for (size_t i = 0; i < played.size(); ++i) {
            if (count == 1) {
                EXPECT_EQ(played[i], 30.0f);
            } else if (i > 0) {
                // With two shots this forces strict alternation: 30, 31, 30 and so on.
                EXPECT_NE(played[i], played[i - 1]) << "shot " << i;
            }
        }
    }
}

TEST_F(HeroTest, TheClockSeedsTheFirstShot) {
    const std::vector<float> fovs = {30.0f, 31.0f, 32.0f, 33.0f, 34.0f, 35.0f, 36.0f, 37.0f};
    HeroShotList* list = MakeList(fovs);
    std::vector<u32> firstIndex;
    // The first time comes back after a different one, so equal results at both ends show that the
    // choice depends on the clock and not on earlier draws. The middle index is not compared,
    // because two seeds may pick the same shot.
    for (const s64 seconds : {1000, 2000, 1000}) {
        s_fixedClockMs = seconds * 1000;
        Hero hero(list, m_car, 0.0f);
        firstIndex.push_back(hero.m_shotIndex);
    }
    EXPECT_EQ(firstIndex[0], firstIndex[2]);
    // Repeats the constructor's choice by hand. The seed is the clock in whole seconds, so 1000000
    // ms becomes 1000, and no other draw may come between SeedRand and Rand.
    SeedRand(1000);
    // 7 is the last index of the eight shots. A draw of 16383 gives 114681 / 32767, which
    // truncates to 3; only a draw of 32767 reaches 7.
    EXPECT_EQ(firstIndex[0], u32(s64(Rand()) * 7 / 32767));
}

TEST_F(HeroTest, GenerateSettingIgnoresTheFileAndGeneratedShotsStayInRange) {
    m_config.hero_generate = true;
    // FOVs of 10 and 11 lie outside the generated range of 30 to 70, so a single shot taken from
    // the list would fail the check below.
    Hero hero(MakeList({10.0f, 11.0f}), m_car, 4.0f);
    hero.BlendTo(1.0f, 0.0f);
    for (const float fov : PlayedShots(hero, 200, 0.5f)) EXPECT_TRUE(fov >= 30.0f && fov <= 70.0f) << fov;

    for (const float e : {0.0f, 4.0f}) {
        for (int i = 0; i < 500; ++i) {
            const HeroShot s = GenerateHeroShot(e);
            EXPECT_TRUE(s.ShotDuration >= 5.0f && s.ShotDuration <= 7.0f) << s.ShotDuration;
            EXPECT_TRUE(s.FOV >= 30.0f && s.FOV <= 70.0f) << s.FOV;
            // Distance in the ground plane only. The argument e moves the whole band outward, from
            // 2..4 at 0 to 6..8 at 4, and the 1e-3 allows for rounding.
            const float flat = std::sqrt(s.Position.x * s.Position.x + s.Position.z * s.Position.z);
            EXPECT_TRUE(flat >= 2.0f + e - 1e-3f && flat <= 4.0f + e + 1e-3f) << flat;
            const TVec4<float> start = Vec4Add(s.Position, s.Offset);
            EXPECT_GE(start.y, -0.8f - 1e-5f);
            // A dot product of at most 0 means the target is not on the eye's side of the car's
            // origin, so the shot looks towards or past the car.
            EXPECT_LE(Dot(start, s.TargetA), 0.0f);
            EXPECT_LE(Dot(start, s.TargetB), 0.0f);
            EXPECT_TRUE(FiniteVec(s.Offset) && s.Position.w == 0.0f && s.Offset.w == 0.0f && s.Up.y == 1.0f);
        }
    }
}

TEST_F(HeroTest, ShotMovesFadesAndHoldsWhileBlendingIn) {
    Place({10.0f, 0.0f, 0.0f});
    Hero hero(MakeList({40.0f}), m_car, 0.0f);
    hero.m_shotIndex = 0;
    hero.m_weight = 0.5f;
    // Blending in: the timer holds at the full duration... of a 1 s shot.
    HeroShotList* longShot = MakeList({40.0f});
    longShot->shots[0].ShotDuration = 6.0f;
    // Swapped in before the first Step, so the first shot started is the six-second one.
    hero.m_shots = longShot;
    // These steps add up to 5 s, yet the timer must still read 6 because the weight is only 0.5.
    for (int i = 0; i < 10; ++i) hero.Step(0.5f, m_context, m_config);
    EXPECT_FLOAT_EQ(hero.m_shotTimer, 6.0f);
    // At the start of the shot the eye is at Position + Offset, at the end at Position.
    ExpectNearVec(hero.m_position, {10.0f + 2.0f, 1.0f + 1.0f, 5.0f, 1.0f});
    EXPECT_FLOAT_EQ(hero.m_fov, 40.0f);

    hero.BlendTo(1.0f, 0.0f);
    struct Fade {
        float dt;
        float timer;
        float blackout;
    };
    // Timer after the update and the fade it gives.
    const Fade fades[] = {{0.5f, 5.5f, 0.25f}, {2.0f, 3.5f, 1.0f}, {2.5f, 1.0f, 0.5f}, {0.75f, 0.25f, 0.125f}};
    for (const Fade& f : fades) {
        hero.Step(f.dt, m_context, m_config);
        EXPECT_FLOAT_EQ(hero.m_shotTimer, f.timer);
        EXPECT_FLOAT_EQ(hero.m_blackout, f.blackout);
    }
    // The share of the shot still to run, about 0.042. It scales the remaining offset, so the
    // eye's x is about 10.083 and reaches 10 at the end.
    const float d = 0.25f / 6.0f;
    ExpectNearVec(hero.m_position, {10.0f + 2.0f * d, 2.0f, 5.0f, 1.0f});
    // The target travels from TargetB at z = 1 to TargetA at z = -1, so with d left it is at -1 +
    // 2d, about -0.917. Its height is raised by 0.1.
    ExpectNearVec(hero.m_target, {10.0f, 0.1f, -1.0f + 2.0f * d, 1.0f});
    EXPECT_TRUE(FiniteOutput(hero));
}

TEST_F(HeroTest, HeadsetShowsTheEndPoseLevel) {
    Mat4 tilted = MulMat4(Mat4RotationX(0.3f), Mat4RotationY(0.5f));
    tilted[3] = {3.0f, 1.0f, -2.0f, 1.0f};
    Body().transform = tilted;
    Hero hero(MakeList({40.0f}), m_car, 0.0f);
    // The 31 steps of 0.1 s below take 3.1 s, so six seconds keep them all inside one shot; a cut
    // would blur what is being checked.
    hero.m_shots->shots[0].ShotDuration = 6.0f;
    hero.m_vr = true;
    hero.BlendTo(1.0f, 0.0f);
    hero.Step(0.1f, m_context, m_config);
    const TVec4<float> first = hero.m_position;
    for (int i = 0; i < 30; ++i) {
        hero.Step(0.1f, m_context, m_config);
        ExpectNearVec(hero.m_position, first);
        // The target shares the eye's height and up is the world's, so the horizon stays level
        // although the car's matrix is tilted.
        EXPECT_FLOAT_EQ(hero.m_target.y, hero.m_position.y);
        ExpectNearVec(hero.m_up, {0.0f, 1.0f, 0.0f, 0.0f});
    }
    // The end pose: Position without the offset.
    ExpectNearVec(first, Vec4Add(Vec4Add(tilted[3], tilted[1]), TransformVec4(tilted, {0.0f, 1.0f, 5.0f, 0.0f})));
    EXPECT_LT(hero.m_blackout, 1.0f + 1e-6f);
}

// The sample's shots are placed in the car's frame: a shot whose eye were a
// point there (fourth component 1) would add the car's position twice and
// look at the track from twice as far from the origin as the car.
TEST_F(HeroTest, TheSampleShotsKeepTheEyeNearTheCarFarFromTheOrigin) {
    m_config.hero_generate = false;
    for (const bool headset : {false, true}) {
        const std::string name = headset ? "hero_cams_vr.json" : "hero_cams.json";
        SCOPED_TRACE(name);
        HeroPack pack({{name, ReadFile(std::string(TAVIK_SAMPLE_SOURCE) + "/packs/game/" + name)}});
        ASSERT_NE(pack.Get(), nullptr);
        HeroShotList* list = camera::motion::LoadHeroCams(m_scope.Get(), pack.Get(), headset);
        ASSERT_NE(list, nullptr);
        // About 135 units from the origin. Adding the car's position twice would put the eye
        // roughly that far from the car, well past the limit of 15.
        Place({130.0f, 0.6f, 36.0f}, 1.0f);
        Hero hero(list, m_car, 0.0f);
        hero.BlendTo(1.0f, 0.0f);
        // 200 updates of 0.25 s cover 50 s, so later moments of the shots are checked as well as
        // the opening pose.
        for (int i = 0; i < 200; ++i) {
            hero.Step(0.25f, m_context, m_config);
            const TVec4<float> car = Body().transform[3];
            const float dx = hero.m_position.x - car.x, dy = hero.m_position.y - car.y, dz = hero.m_position.z - car.z;
            ASSERT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 15.0f) << "update " << i;
        }
    }
}

}  // namespace
}  // namespace tavik::test

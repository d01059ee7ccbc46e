// The audio system over a real "audio_data" pack: what construction asks of
// FMOD, the listeners, the file callbacks and the Lua audio types driven by a
// test "GameAudio".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/audio/audio_pack_rig.h"
#include "fmod/fmod_studio.hpp"
#include "fmodbank/bank_writer.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/lua/bindlua.h"

namespace tavik::test {
namespace {

// Turns bank source text into the bytes of a bank file, so a test can state its banks as readable
// lines. A source that does not parse fails the test with the parser's message but does not stop
// it, and the bytes then come from whatever was parsed.
std::string AudioBank(const char* source) {
    fmodbank::Bank bank;
    std::string error;
    EXPECT_TRUE(fmodbank::ParseBankSource(source, bank, error)) << error;
    return fmodbank::WriteBank(bank);
}

// The script side the audio system calls into. New gives an instance that finds its methods
// through __index, PreCache leaves the two FMOD proxies in gStudio and gSystem for later chunks,
// and Update records its listeners argument in gListeners. TryGetGlobal uses rawget, so an absent
// name gives nil without running a metamethod of _G.
constexpr const char* kGameAudio = R"(
function TryGetGlobal(name) return rawget(_G, name) end
GameAudio = {}
function GameAudio.New(self) return setmetatable({ name = "instance" }, { __index = GameAudio }) end
function GameAudio.PreCache(self, studio, system) gStudio, gSystem = studio, system end
function GameAudio.Update(self, listeners) gListeners = listeners end
)";

// An audio system over a pack made for the test, with a script whose
// "PreCache" keeps the two systems in globals.
class AudioSystemTest : public ::testing::Test, protected AudioPackRig {
protected:
    void SetUp() override {
        Start({{"desktop/master.bank", AudioBytes(AudioBank("bank master\nbus bus:/music\n"
                                                            "event event:/ui/confirm 250\n"
                                                            "event event:/music/loop loop\n"))},
               {"desktop/vehicles.bank",
                AudioBytes(AudioBank("bank vehicles\nevent event:/vehicle/engine loop rpm=0:12000:800\n"))},
               {"desktop/broken.bank", AudioBytes(AudioBank("bank broken\nevent event:/broken loop x=2:1:1\n"))},
               {"desktop/loop.raw", AudioBytes(std::string(4800, '\0'))},
               {"desktop/ten.txt", AudioBytes("0123456789")}},
              kGameAudio);
    }
    void TearDown() override { Stop(); }
    // make_unique builds the new system before the assignment destroys the old one, so a test that
    // makes several calls audio.reset() in between. A null capture asks for ordinary output.
    void Make(const char* capture = nullptr) {
        audio = std::make_unique<AudioSystem>(*lua, blobs.Loader(), nullptr, capture, 60.0f);
    }
    // Globals a chunk assigns stay in the Lua state, which is how one Run hands objects to the
    // next and to Global and IsNil.
    bool Run(const char* chunk) { return LuaDoString(*lua, chunk, "test"); }
    // The FMOD object behind a Lua global of a proxy type.
    template <class T>
    T* Global(const char* name) {
        // Gives null when the global is not a full userdata, such as nil after a failed call. The
        // object pointer is cast without a check of the proxy's type, so T must be the FMOD class
        // the script really stored there. The pop keeps the Lua stack balanced.
        lua_getglobal(lua->L, name);
        void* object = nullptr;
        if (lua_type(lua->L, -1) == LUA_TUSERDATA)
            object = static_cast<LuaPointerHeader*>(lua_touserdata(lua->L, -1))->object;
        lua_pop(lua->L, 1);
        return static_cast<T*>(object);
    }
    // True as well for a name that was never assigned, so a check for nil means something only
    // after the chunk that assigns it has run successfully.
    bool IsNil(const char* name) {
        lua_getglobal(lua->L, name);
        const bool nil = lua_isnil(lua->L, -1);
        lua_pop(lua->L, 1);
        return nil;
    }
};

TEST_F(AudioSystemTest, ConstructionSetsUpFmodForTheGame) {
    struct Case {
        const char* name;
        int reported;  // software channels FMOD starts with
        bool capture;
        int channels;  // after construction
    };
    // 64 channels are below the game's minimum and become 128, while 200 are above it and must not
    // be lowered. The third case repeats the first with a capture, to show that the output changes
    // and the channel count does not.
    const Case cases[] = {
        {"raised to 128", 64, false, 128}, {"more stays", 200, false, 200}, {"capture", 64, true, 128}};
    const std::string wav = blobs.Root() + "capture.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before Make, since construction reads this count to decide whether to raise
        // it.
        FMOD_StandIn_SetSoftwareChannels(c.reported);
        // A frame's samples an update, so the capture's length is exact.
        FMOD_StandIn_SetClockStep(c.capture ? 800 : 0);
        Make(c.capture ? wav.c_str() : nullptr);
        FMOD_StandIn_SetSoftwareChannels(64);
        FMOD_StandIn_SetClockStep(0);
        ASSERT_TRUE(audio->IsAvailable());
        FMOD::System* core = audio->LowLevel();
        ASSERT_NE(core, nullptr);
        int channels = 0;
        EXPECT_EQ(core->getSoftwareChannels(&channels), FMOD_OK);
        EXPECT_EQ(channels, c.channels);
        FMOD_ADVANCEDSETTINGS settings{};
        // FMOD uses cbSize to tell which version of the structure the caller has, so it is filled
        // in before the call.
        settings.cbSize = sizeof(settings);
        EXPECT_EQ(core->getAdvancedSettings(&settings), FMOD_OK);
        EXPECT_FLOAT_EQ(settings.vol0virtualvol, 0.001f);
        FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_UNKNOWN;
        unsigned int length = 0;
        int buffers = 0;
        EXPECT_EQ(core->getOutput(&output), FMOD_OK);
        EXPECT_EQ(core->getDSPBufferSize(&length, &buffers), FMOD_OK);
        EXPECT_EQ(output, c.capture ? FMOD_OUTPUTTYPE_WAVWRITER_NRT : FMOD_OUTPUTTYPE_AUTODETECT);
        // 800 samples are one sixtieth of a second at 48000 Hz, so with a single buffer each
        // capture block is exactly one frame.
        EXPECT_EQ(length, c.capture ? 800u : 1024u);
        EXPECT_EQ(buffers, c.capture ? 1 : 4);
        int maxChannels = 0;
        unsigned int studioFlags = 0, flags = 0;
        EXPECT_EQ(core->getInitSettings(&maxChannels, &studioFlags, &flags), FMOD_OK);
        EXPECT_EQ(maxChannels, 4000);
        EXPECT_EQ(studioFlags, 2u);
        EXPECT_EQ(flags, 0x20304u);
        float doppler = 0, distance = 0, rolloff = 0;
        EXPECT_EQ(core->get3DSettings(&doppler, &distance, &rolloff), FMOD_OK);
        EXPECT_EQ(doppler + distance + rolloff, 3.0f);
        void* user = nullptr;
        EXPECT_EQ(core->getUserData(&user), FMOD_OK);
        // FMOD hands this pointer to the file callbacks as their userdata, and FmodFileOpen
        // refuses a null one. Both the core and the studio object must therefore carry the pack.
        EXPECT_EQ(user, audio->Pack());
        EXPECT_EQ(audio->Studio()->getUserData(&user), FMOD_OK);
        EXPECT_EQ(user, audio->Pack());
        EXPECT_NE(audio->Pack(), nullptr);
        EXPECT_FALSE(IsNil("gStudio")) << "PreCache got the systems";
        if (c.capture) {
            // 60 updates of 800 frames make 48000 frames. The system is destroyed before the file
            // is examined, because the sizes in the WAV header are final only once the writer has
            // closed.
            for (int i = 0; i < 60; ++i) audio->Update();
            audio.reset();
            EXPECT_EQ(std::filesystem::file_size(wav), 44u + 48000u * 4u) << "one second of 16-bit stereo frames";
            const std::string bytes = ReadFile(wav);
            ASSERT_GE(bytes.size(), 44u);
            u32 riff = 0, data = 0;
            memcpy(&riff, bytes.data() + 4, 4);
            memcpy(&data, bytes.data() + 40, 4);
            // The RIFF size leaves out the first 8 bytes of the file: 192044 - 8 = 192036, which
            // is 36 + 192000. The data size at offset 40 counts the samples alone.
            EXPECT_EQ(riff, 36u + 48000u * 4u);
            EXPECT_EQ(data, 48000u * 4u);
        }
        audio.reset();
    }
}

TEST_F(AudioSystemTest, AFailedStepIsReportedAndConstructionGoesOn) {
    ExpectAssertions expect;
    ::testing::internal::CaptureStdout();
    // The failure is switched on for construction alone, so initialize is the one step that fails.
    FMOD_StandIn_SetOutputFailure(true);
    Make();
    FMOD_StandIn_SetOutputFailure(false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(expect.Saw("r==FMOD_OK && \"fmod->initialize(4000, studioFlags, flags, extraDriverData)\""));
    EXPECT_EQ(expect.Count(), 1);
    const std::string line = "FMOD_RESULT == " + std::to_string(int(FMOD_ERR_OUTPUT_INIT)) + "!\n";
    // Stops the test before the subtraction below can wrap around and make substr throw on output
    // that is too short.
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line) << "after the assertion's own report";
    float doppler = 0;
    EXPECT_EQ(audio->LowLevel()->get3DSettings(&doppler, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(doppler, 1.0f) << "the later steps ran";
    EXPECT_FALSE(IsNil("gStudio"));
    // A system that never started is not asked again each frame.
    const FMOD_3D_ATTRIBUTES a = {{5, 6, 7}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        audio->SetListenerAttributes(0, a);
        audio->Update();
    }
    // The count still stands at the one report from construction, so neither the listener calls
    // nor the updates added another.
    EXPECT_EQ(expect.Count(), 1);
}

// A capture that cannot be written is refused before FMOD sees it, once,
// with the path and the reason; the game's sound goes on without it.
TEST_F(AudioSystemTest, ACaptureThatCannotBeWrittenIsRefusedOnce) {
    // A folder whose name ends in .wav passes the check of the name and fails at the attempt to
    // write, which gives a different reason from a wrong ending.
    const std::string folder = blobs.Root() + "taken.wav";
    std::filesystem::create_directories(folder);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"/nonexistent-folder/capture.wav", "No such file or directory"},
        {folder, "Is a directory"},
        {"1", "not a file name ending in .wav"},  // a bare -audiocapture
        {blobs.Root() + "capture.txt", "not a file name ending in .wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectAssertions expect;
        LogCapture log;
        std::error_code error;
        // The taken folder exists beforehand and the other paths do not, so the later check
        // compares with this state instead of expecting absence. The error_code overload reports
        // trouble without throwing.
        const bool existed = std::filesystem::exists(c.path, error);
        Make(c.path.c_str());
        // Several updates, then destruction, before the log is counted: a refusal repeated each
        // frame or at shutdown would raise the count above 1.
        for (int i = 0; i < 5; ++i) audio->Update();
        audio.reset();
        EXPECT_EQ(expect.Count(), 0);
        EXPECT_EQ(log.Count(" : ERROR : "), 1);
        EXPECT_TRUE(log.Has("ERROR : Fmod : Audio capture refused: " + c.path + ": " + c.reason));
        EXPECT_EQ(std::filesystem::exists(c.path, error), existed) << "no file made";
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the folder is left as it was";
    // Refused, the output is the default one, not the WAV writer.
    Make("/nonexistent-folder/capture.wav");
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_UNKNOWN;
    EXPECT_EQ(audio->LowLevel()->getOutput(&output), FMOD_OK);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_AUTODETECT);
    EXPECT_EQ(audio->ExtraDriverData(), nullptr);
    // A folder that can be written to is fine, and leaves no file of the check behind.
    audio.reset();
    const std::string wav = blobs.Root() + "fine.wav";
    FMOD_StandIn_SetClockStep(800);
    Make(wav.c_str());
    FMOD_StandIn_SetClockStep(0);
    audio->Update();
    audio.reset();
    int files = 0;
    // Counts every name that begins with fine.wav, so a leftover probe file with something added
    // to the name would make it 2.
    for (const auto& entry : std::filesystem::directory_iterator(blobs.Root()))
        files += entry.path().filename().string().rfind("fine.wav", 0) == 0;
    EXPECT_EQ(files, 1);
    // One update wrote one block: 44 + 800 * 4 = 3244 bytes.
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 800u * 4u);
}

TEST_F(AudioSystemTest, NoListenersTellsFmodOneAndSetsNone) {
    Make();
    // The audio system keeps its own count of 0 while FMOD is told 1. The rest of the test looks
    // at both sides: the listener's position is refused and stays at the origin, and the script is
    // given 0.
    audio->SetNumListeners(0);
    int n = 0;
    EXPECT_EQ(audio->Studio()->getNumListeners(&n), FMOD_OK);
    EXPECT_EQ(n, 1);
    const FMOD_3D_ATTRIBUTES a = {{5, 6, 7}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    EXPECT_FALSE(audio->SetListenerAttributes(0, a));
    FMOD_3D_ATTRIBUTES back{};
    EXPECT_EQ(audio->Studio()->getListenerAttributes(0, &back), FMOD_OK);
    EXPECT_EQ(back.position.x, 0.0f);
    audio->Update();
    lua_getglobal(lua->L, "gListeners");
    // The type is checked first because lua_tointeger also gives 0 for nil, which would hide an
    // Update that never ran.
    EXPECT_EQ(lua_type(lua->L, -1), LUA_TNUMBER);
    EXPECT_EQ(lua_tointeger(lua->L, -1), 0);
    lua_pop(lua->L, 1);
}

TEST_F(AudioSystemTest, FileCallbacksReadThePackAndGiveTheirMemoryBack) {
    // Taken before Make, so the comparison at the end covers everything FMOD allocated, from
    // construction through the bank load to release.
    const s64 baseline = GetMemoryUsage(memory_tags::kFMOD.id);
    Make();
    FilePack* pack = audio->Pack();
    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(FmodFileOpen("desktop/ten.txt", &size, &handle, pack), FMOD_OK);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    // The reads continue through the 10 bytes: 4 leaves 6, asking for 100 gets those 6, and the
    // next read gets 0. The end of the file shows in the count and not in the result, which stays
    // FMOD_OK.
    const struct { unsigned int ask, got; } reads[] = {{4, 4}, {100, 6}, {10, 0}};
    for (const auto& r : reads) {
        // Starts at a value no read here can give, so a callback that leaves the count unwritten
        // fails the check.
        unsigned int got = 99;
        EXPECT_EQ(FmodFileRead(handle, buffer, r.ask, &got, pack), FMOD_OK);
        EXPECT_EQ(got, r.got) << r.ask;
    }
    // Seeking to 20 in a file of 10 bytes is accepted, and the following read then reports 0
    // bytes.
    EXPECT_EQ(FmodFileSeek(handle, 20, pack), FMOD_OK);
    unsigned int got = 99;
    EXPECT_EQ(FmodFileRead(handle, buffer, 4, &got, pack), FMOD_OK);
    EXPECT_EQ(got, 0u) << "past the end";
    EXPECT_EQ(FmodFileClose(handle, pack), FMOD_OK);

    LogCapture log;
    EXPECT_EQ(FmodFileOpen("desktop/none.bank", &size, &handle, pack), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(int(FMOD_ERR_FILE_NOTFOUND), 18);
    EXPECT_TRUE(log.Has("File not found: desktop/none.bank"));
    {
        ExpectAssertions expect;
        // A missing pack and a missing handle are both refused as invalid parameters, each with an
        // assertion of its own.
        EXPECT_EQ(FmodFileOpen("desktop/ten.txt", &size, &handle, nullptr), FMOD_ERR_INVALID_PARAM);
        EXPECT_EQ(FmodFileClose(nullptr, pack), FMOD_ERR_INVALID_PARAM);
        EXPECT_TRUE(expect.Saw("userdata"));
        EXPECT_TRUE(expect.Saw("userdata && handle"));
    }
    // Loads a bank through FMOD itself, so the memory comparison also covers a bank that is still
    // loaded when the system is released.
    ASSERT_TRUE(Run("bank = gStudio:LoadBankFile('master.bank', 0)"));
    audio.reset();
    EXPECT_EQ(GetMemoryUsage(memory_tags::kFMOD.id), baseline) << "FMOD's memory is back after release";
}

TEST_F(AudioSystemTest, TheScriptDrivesEventsBusesAndSounds) {
    Make();
    // The script names files without a folder, and the audio system looks them up under desktop/
    // in the pack.
    ASSERT_TRUE(
        Run("master = gStudio:LoadBankFile('master.bank', 0)\n"
            "vehicles = gStudio:LoadBankFile('vehicles.bank', 0)\n"
            "e = gStudio:CreateEventInstance('event:/music/loop')\n"
            "bus = gStudio:GetMasterBus()\n"
            "sound = gSystem:CreateSound('loop.raw', 7)\n"
            "channel = gSystem:PlaySound(sound, false)\n"));
    for (const char* name : {"master", "vehicles", "e", "bus", "sound", "channel"}) EXPECT_FALSE(IsNil(name)) << name;
    // The raw FMOD objects let the test ask FMOD what it holds, independently of the Lua methods
    // that set it.
    auto* e = Global<FMOD::Studio::EventInstance>("e");
    auto* bus = Global<FMOD::Studio::Bus>("bus");
    auto* channel = Global<FMOD::Channel>("channel");
    ASSERT_TRUE(e && bus && channel);

    // An event's volume is clamped to 0..1 with NaN becoming 0, while buses and channels get the
    // script's number as it is: 1.5 gives 1 on the event and 1.5 on the other two. In Lua 0/0 is
    // NaN.
    const struct {
        const char* value;
        float event, other;
    } volumes[] = {{"1.5", 1.0f, 1.5f}, {"-0.2", 0.0f, -0.2f}, {"0/0", 0.0f, NAN}, {"0.5", 0.5f, 0.5f}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.value);
        ExpectAssertions expect;  // FMOD refuses a negative or NaN bus volume
        ASSERT_TRUE(Run((std::string("e:SetVolume(") + v.value + ") bus:SetVolume(" + v.value + ") channel:SetVolume(" +
                         v.value + ")")
                            .c_str()));
        float got = -1;
        EXPECT_EQ(e->getVolume(&got), FMOD_OK);
        EXPECT_EQ(got, v.event);
        // Written as a negated >= because every comparison with NaN is false: this way both -0.2
        // and NaN count as refused, where v.other < 0 would miss NaN.
        EXPECT_EQ(expect.Saw("r==FMOD_OK && \"This().setVolume(f)\""), !(v.other >= 0.0f))
            << "the value passed on unchanged";
        if (v.other >= 0.0f) {
            EXPECT_EQ(bus->getVolume(&got), FMOD_OK);
            EXPECT_EQ(got, v.other);
            EXPECT_EQ(channel->getVolume(&got), FMOD_OK);
            EXPECT_EQ(got, v.other);
        }
    }

    {
        ExpectAssertions expect;
        ASSERT_TRUE(Run("e:SetOcclusion(0.5, 0.5)"));
        EXPECT_TRUE(expect.Saw("r==FMOD_OK && \"This().getChannelGroup(&group)\"")) << "no group before it plays";
    }
    ASSERT_TRUE(Run("e:Start()"));
    // The event gets its channel group once it has been started and updated, so the same
    // SetOcclusion call that was reported above now succeeds.
    audio->Update();
    ASSERT_TRUE(Run("e:SetOcclusion(0.5, 0.25)"));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(e->getChannelGroup(&group), FMOD_OK);
    float direct = 0, reverb = 0;
    EXPECT_EQ(group->get3DOcclusion(&direct, &reverb), FMOD_OK);
    EXPECT_EQ(direct + reverb, 0.75f);

    // Release stops it at once; later calls reach FMOD's handle check, not freed memory.
    ASSERT_TRUE(Run("e:Release()"));
    FMOD_STUDIO_PLAYBACK_STATE state;
    EXPECT_EQ(e->getPlaybackState(&state), FMOD_ERR_INVALID_HANDLE);
    {
        ExpectAssertions expect;
        // The chunk itself succeeds: a call on a released instance is reported as a failed FMOD
        // result and does not raise a Lua error, and GetParameter gives nil.
        ASSERT_TRUE(Run("e:Start() e:SetVolume(1) p = e:GetParameter('rpm')"));
        EXPECT_TRUE(expect.Saw("r==FMOD_OK && \"This().start()\""));
        EXPECT_TRUE(IsNil("p"));
    }

    // Parameters: NaN is 0, not the default.
    ASSERT_TRUE(
        Run("engine = gStudio:CreateEventInstance('event:/vehicle/engine')\n"
            "rpm = engine:GetParameter('rpm') rpm:SetValue(0/0)"));
    auto* rpm = Global<FMOD::Studio::ParameterInstance>("rpm");
    ASSERT_NE(rpm, nullptr);
    float value = -1;
    EXPECT_EQ(rpm->getValue(&value), FMOD_OK);
    // The bank gives rpm the range 0 to 12000 and the default 800, so 0 shows that the NaN was
    // replaced and that the value was really set.
    EXPECT_EQ(value, 0.0f);
}

TEST_F(AudioSystemTest, FailuresGiveNilOrErrors) {
    Make();
    {
        ExpectAssertions expect;
        ASSERT_TRUE(Run("none = gStudio:CreateEventInstance('event:/none')"));
        EXPECT_TRUE(IsNil("none"));
        EXPECT_TRUE(expect.Saw("result"));
    }
    {
        ExpectAssertions expect;
        LogCapture log;
        ASSERT_TRUE(Run("missing = gStudio:LoadBankFile('missing.bank', 0)"));
        EXPECT_TRUE(IsNil("missing"));
        EXPECT_TRUE(log.Has("File not found: desktop/missing.bank")) << "FMOD's own name is not used";
        EXPECT_TRUE(expect.Saw("r==FMOD_OK && \"This().loadBankCustom(&info, flags, &result)\""));
        EXPECT_TRUE(log.Has("Bank desktop/missing.bank not loaded: File not found."));
    }
    {
        // A damaged bank: FMOD's line names the field, the game's the bank.
        ExpectAssertions expect;
        LogCapture log;
        ASSERT_TRUE(Run("broken = gStudio:LoadBankFile('broken.bank', 0)"));
        EXPECT_TRUE(IsNil("broken"));
        EXPECT_TRUE(log.Has("Bank refused: event event:/broken: parameter x's bounds 2..1, default 1"));
        EXPECT_TRUE(log.Has("Bank desktop/broken.bank not loaded: Error loading file."));
    }
    // Each pair is the longest name that fits and the first that does not. With the 8 characters
    // of desktop/ in front, 119 gives 127 and 503 gives 511, so one more character makes 128 or
    // 512. A name that fits gets as far as the pack lookup and fails there as not found.
    const struct {
        const char* call;
        size_t length;
        bool opened;
    } names[] = {{"LoadBankFile", 119, true},
                 {"LoadBankFile", 120, false},
                 {"CreateSound", 503, true},
                 {"CreateSound", 504, false}};
    for (const auto& n : names) {
        SCOPED_TRACE(std::string(n.call) + " " + std::to_string(n.length));
        ExpectAssertions expect;
        LogCapture log;
        const std::string target = n.call[0] == 'L' ? "gStudio" : "gSystem";
        ASSERT_TRUE(Run(
            ("long = " + target + ":" + n.call + "(string.rep('a', " + std::to_string(n.length) + "), 0)").c_str()));
        EXPECT_TRUE(IsNil("long"));
        // A name cut to fit would still be looked up and logged with this beginning, so its
        // absence shows that the long name was refused whole.
        EXPECT_EQ(log.Has("File not found: desktop/aaa"), n.opened) << "a name that does not fit is not cut";
        EXPECT_EQ(log.Has("name too long"), !n.opened);
    }
    {
        ExpectAssertions expect;  // the binding layer's own report of the count
        // Called with a dot, so gStudio is passed by hand as self and the 1 is a second argument.
        // The expected count of 1 in the message includes self.
        ASSERT_TRUE(Run("ok, message = pcall(gStudio.GetMasterBus, gStudio, 1)"));
    }
    lua_getglobal(lua->L, "message");
    // lua_tostring gives null for a value that is neither string nor number, and a std::string
    // must not be built from null.
    EXPECT_NE(std::string(lua_tostring(lua->L, -1) ? lua_tostring(lua->L, -1) : "").find("Expected 1 args, received 2"),
              std::string::npos);
    lua_pop(lua->L, 1);
}

TEST_F(AudioSystemTest, ANonBlockingBankArrivesAtALaterUpdate) {
    Make();
    ASSERT_TRUE(Run("late = gStudio:LoadBankFile('vehicles.bank', 1)"));
    auto* bank = Global<FMOD::Studio::Bank>("late");
    // The bank's object is there as soon as the call returns, before its contents are loaded.
    ASSERT_NE(bank, nullptr);
    FMOD_STUDIO_LOADING_STATE state = FMOD_STUDIO_LOADING_STATE_LOADING;
    // Polls with an update each time and a 1 ms sleep while still loading. The limit of 2000 turns
    // a load that never finishes into a failed check instead of a hang.
    for (int i = 0; i < 2000 && state == FMOD_STUDIO_LOADING_STATE_LOADING; ++i) {
        audio->Update();
        ASSERT_EQ(bank->getLoadingState(&state), FMOD_OK);
        if (state == FMOD_STUDIO_LOADING_STATE_LOADING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(state, FMOD_STUDIO_LOADING_STATE_LOADED) << "read through FMOD's copy of the user block";
    // Creating an event from the bank shows that its contents are usable, beyond the state FMOD
    // reports.
    ASSERT_TRUE(Run("engine = gStudio:CreateEventInstance('event:/vehicle/engine')"));
    EXPECT_FALSE(IsNil("engine"));
}

// The built sample banks are what the bank writer makes of their sources and
// the synthesised sounds, and every event in them has its sound.
TEST(AudioSampleContent, BanksMatchTheirSourcesAndEveryEventSounds) {
    for (const char* name : {"master", "vehicles"}) {
        SCOPED_TRACE(name);
        const std::string source = ReadFile(std::string(TAVIK_SAMPLE_SOURCE "/../tools/fmodbank/samples/") + name +
                                            ".bank.txt");
        ASSERT_FALSE(source.empty());
        fmodbank::Bank bank;
        std::string error;
        // The last argument is the folder of synthesised sounds that the source refers to. The
        // banks built in SetUp leave it out, as their sources name no sound files.
        ASSERT_TRUE(fmodbank::ParseBankSource(source, bank, error, TAVIK_SAMPLE_DATA "/../audio_sounds")) << error;
        for (const fmodbank::Event& e : bank.events) EXPECT_TRUE(e.hasSound && !e.sound.samples.empty()) << e.path;
        const std::string built = ReadFile(std::string(TAVIK_SAMPLE_DATA "/../audio_banks/") + name + ".bank");
        // Compared byte for byte, so a change to a bank source, a sound or the writer's format
        // fails here until the sample banks are built again.
        EXPECT_EQ(built, fmodbank::WriteBank(bank));
    }
}

}  // namespace
}  // namespace tavik::test

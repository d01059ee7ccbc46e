// The FMOD stand-in's mix, measured in its capture: where a sound starts, a
// loop's seam, pitch, buses, distance and panning, fades, voice stealing,
// and the mixer thread's pace and heap.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/fmod_instance.h"
#include "fmod/fmod_studio.hpp"
#include "fmodbank/bank_writer.h"
#include "support/harness.h"
#include "tavik/core/heap.h"

namespace tavik::test::fmod_mix {
namespace {

constexpr unsigned int kStep = 4800;  // 100 ms an update
constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Sine(double frequency, unsigned int frames, double amplitude = 0.5, unsigned int rate = 48000) {
    std::vector<int16_t> s(frames);
    for (unsigned int i = 0; i < frames; ++i)
        s[i] = int16_t(std::lrint(amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * i / rate)));
    return s;
}

// A capture's left and right channels as floats.
struct Capture {
    std::vector<float> left, right;
    unsigned int dataBytes = 0;

    float Rms(const std::vector<float>& c, size_t from, size_t to) const {
        double sum = 0;
        to = std::min(to, c.size());
        for (size_t i = from; i < to; ++i) sum += double(c[i]) * c[i];
        return to > from ? float(std::sqrt(sum / double(to - from))) : 0.0f;
    }
    // The frequency of most power from 50 Hz to 6 kHz in steps of 10 Hz.
    double Dominant(size_t from, size_t to) const {
        double best = 0, bestPower = -1;
        for (double f = 50; f <= 6000; f += 10) {
            double re = 0, im = 0;
            for (size_t i = from; i < to && i < left.size(); ++i) {
                re += left[i] * std::cos(2 * kPi * f * double(i) / 48000.0);
                im += left[i] * std::sin(2 * kPi * f * double(i) / 48000.0);
            }
            if (re * re + im * im > bestPower) bestPower = re * re + im * im, best = f;
        }
        return best;
    }
};

Capture ReadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Capture c;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return c;
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(bytes.compare(8, 8, "WAVEfmt "), 0);
    memcpy(&c.dataBytes, bytes.data() + 40, 4);
    EXPECT_EQ(c.dataBytes, bytes.size() - 44) << "the sizes are patched at close";
    for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
        int16_t l, r;
        memcpy(&l, bytes.data() + i, 2);
        memcpy(&r, bytes.data() + i + 2, 2);
        c.left.push_back(l / 32768.0f);
        c.right.push_back(r / 32768.0f);
    }
    return c;
}

class FmodMix : public ::testing::Test {
protected:
    FmodMix() {
        wav = (std::filesystem::temp_directory_path() /
               ("fmod_mix_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
                  .string();
        FMOD_StandIn_SetAudioDevice(false);
    }
    ~FmodMix() override {
        if (studio) {
            EXPECT_EQ(studio->release(), FMOD_OK);
        }
        FMOD_StandIn_SetClockStep(0);
        FMOD_StandIn_SetAudioDevice(true);
        std::filesystem::remove(wav);
    }
    // A system writing its mix to wav; step 0 mixes in real time. Heard:
    // the software channels, 0 the stand-in's own count.
    void Start(unsigned int step = kStep, FMOD_INITFLAGS flags = 0, int heard = 0) {
        FMOD_StandIn_SetClockStep(step);
        ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
        FMOD::System* core = nullptr;
        ASSERT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);
        ASSERT_EQ(core->setOutput(FMOD_OUTPUTTYPE_WAVWRITER), FMOD_OK);
        if (heard) {
            ASSERT_EQ(core->setSoftwareChannels(heard), FMOD_OK);
        }
        ASSERT_EQ(studio->initialize(512, 0, flags, const_cast<char*>(wav.c_str())), FMOD_OK);
    }
    void Load(const fmodbank::Bank& bank) {
        const std::string bytes = fmodbank::WriteBank(bank);
        FMOD::Studio::Bank* b = nullptr;
        ASSERT_EQ(studio->loadBankMemory(bytes.data(), int(bytes.size()), FMOD_STUDIO_LOAD_MEMORY, 0, &b), FMOD_OK);
    }
    FMOD::Studio::EventInstance* Instance(const char* path) { return NewEventInstance(studio, path); }
    // A loop of half scale, placed between its distances, started.
    FMOD::Studio::EventInstance* StartCar(float minDistance, float maxDistance);
    void Updates(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(studio->update(), FMOD_OK);
    }
    Capture Finish() {
        EXPECT_EQ(studio->release(), FMOD_OK);
        studio = nullptr;
        return ReadCapture(wav);
    }

    std::string wav;
    FMOD::Studio::System* studio = nullptr;
};

// A bank of one event with the given sound.
fmodbank::Bank OneEvent(const char* path, bool loops, const fmodbank::Sound& sound, unsigned int lengthMs = 0) {
    fmodbank::Bank b;
    fmodbank::Event e;
    e.path = path;
    e.id = fmodbank::GuidFromText(path);
    e.lengthMs = loops ? 0 : lengthMs;
    e.hasSound = true;
    e.sound = sound;
    b.events.push_back(e);
    return b;
}

FMOD::Studio::EventInstance* FmodMix::StartCar(float minDistance, float maxDistance) {
    fmodbank::Sound s;
    s.samples.assign(4800, 16384);
    s.minDistance = minDistance;
    s.maxDistance = maxDistance;
    Load(OneEvent("event:/car", true, s));
    FMOD::Studio::EventInstance* e = Instance("event:/car");
    EXPECT_EQ(e->start(), FMOD_OK);
    return e;
}

TEST_F(FmodMix, AOneShotStartsAtTheFrameOfItsUpdate) {
    Start();
    fmodbank::Sound s;
    s.samples.assign(2400, 16384);  // 50 ms at half scale
    Load(OneEvent("event:/shot", false, s, 50));
    FMOD::Studio::EventInstance* e = Instance("event:/shot");
    Updates(2);
    ASSERT_EQ(e->start(), FMOD_OK);
    LogCapture log;
    Updates(3);
    const Capture c = Finish();
    ASSERT_EQ(c.left.size(), 5u * kStep);
    // Heard from the clock of the update after the start, which the log gives.
    const size_t onset = 2 * kStep;
    EXPECT_EQ(log.Count("Event started: event:/shot at 0.200 s"), 1);
    EXPECT_EQ(c.Rms(c.left, 0, onset), 0.0f);
    EXPECT_NEAR(c.left[onset], 0.5f, 1e-3f);
    EXPECT_NEAR(c.right[onset + 2399], 0.5f, 1e-3f);
    EXPECT_EQ(c.Rms(c.left, onset + 2400, c.left.size()), 0.0f) << "a one-shot plays once";
}

// On the mixer's own thread, however fast or slow the game's updates come:
// a one-shot is heard within one mixer block of the clock its log line gives.
TEST_F(FmodMix, AOneShotIsHeardFromTheClockOfItsUpdateAtAnyFrameRate) {
    for (const int fps : {10, 1000}) {
        SCOPED_TRACE(fps);
        Start(0);
        fmodbank::Sound s;
        s.samples.assign(4800, 16384);
        Load(OneEvent("event:/shot", false, s, 100));
        FMOD::Studio::EventInstance* e = Instance("event:/shot");
        const auto frame = std::chrono::microseconds(1000000 / fps);
        auto next = std::chrono::steady_clock::now();
        LogCapture log;
        for (int i = 0; i < fps * 6 / 10; ++i) {
            if (i == fps / 4) {
                ASSERT_EQ(e->start(), FMOD_OK);
            }
            ASSERT_EQ(studio->update(), FMOD_OK);
            next += frame;
            std::this_thread::sleep_until(next);
        }
        double at = -1;
        for (const std::string& line : log.Lines())
            if (line.find("Event started: event:/shot at ") != std::string::npos)
                at = std::stod(line.substr(line.find(" at ") + 4));
        const Capture c = Finish();
        ASSERT_GE(at, 0.0) << "the start is logged";
        size_t onset = 0;
        while (onset < c.left.size() && c.left[onset] == 0.0f) ++onset;
        const double logged = at * 48000.0;
        EXPECT_GE(double(onset), logged - 1.0);
        EXPECT_LE(double(onset), logged + 480.0) << "one block of the mixer";
        EXPECT_NEAR(c.left[onset + 100], 0.5f, 1e-3f);
        std::filesystem::remove(wav);
    }
}

TEST_F(FmodMix, ALoopHasNoSeam) {
    Start();
    fmodbank::Sound s;
    s.samples = Sine(480.0, 1000);  // ten cycles exactly
    s.loopStart = 200;
    s.loopEnd = 1000;
    Load(OneEvent("event:/loop", true, s));
    FMOD::Studio::EventInstance* e = Instance("event:/loop");
    ASSERT_EQ(e->start(), FMOD_OK);
    Updates(11);
    const Capture c = Finish();
    float ownStep = 0, step = 0;
    for (size_t i = 1; i < s.samples.size(); ++i)
        ownStep = std::max(ownStep, float(std::abs(s.samples[i] - s.samples[i - 1])) / 32768.0f);
    for (size_t i = kStep + 1; i < c.left.size(); ++i) step = std::max(step, std::fabs(c.left[i] - c.left[i - 1]));
    EXPECT_GT(c.Rms(c.left, kStep, c.left.size()), 0.3f) << "it plays all along";
    EXPECT_LE(step, ownStep + 2.0f / 32768.0f);
}

// The engine's shape: pitch from a parameter's curve, the instance's pitch,
// volume from another parameter.
TEST_F(FmodMix, PitchAndParametersShapeTheSound) {
    Start();
    fmodbank::Sound s;
    s.samples = Sine(500.0, 4800);
    s.curves.push_back({"rpm", 1, {{0, 0.5f}, {3000, 1}, {12000, 4}}});
    s.curves.push_back({"load", 0, {{0, 0.5f}, {1, 1}}});
    fmodbank::Bank b = OneEvent("event:/engine", true, s);
    b.events[0].parameters = {{"rpm", 0, 12000, 3000}, {"load", 0, 1, 1}};
    Load(b);
    struct Case {
        const char* name;
        float pitch, rpm, load;
        double frequency;
        float rms;  // of the sine at 0.5: 0.354
    };
    const Case cases[] = {
        {"as recorded", 1, 3000, 1, 500, 0.354f},  {"pitch 2 is an octave up", 2, 3000, 1, 1000, 0.354f},
        {"rpm doubles it too", 1, 6000, 1, 1000, 0.354f}, {"between breakpoints", 1, 1500, 1, 375, 0.354f},
        {"no load, half the volume", 1, 3000, 0, 500, 0.177f},
    };
    FMOD::Studio::EventInstance* e = Instance("event:/engine");
    FMOD::Studio::ParameterInstance *rpm = nullptr, *load = nullptr;
    ASSERT_EQ(e->getParameter("rpm", &rpm), FMOD_OK);
    ASSERT_EQ(e->getParameter("load", &load), FMOD_OK);
    ASSERT_EQ(e->start(), FMOD_OK);
    Updates(1);
    for (const Case& c : cases) {
        ASSERT_EQ(e->setPitch(c.pitch), FMOD_OK);
        ASSERT_EQ(rpm->setValue(c.rpm), FMOD_OK);
        ASSERT_EQ(load->setValue(c.load), FMOD_OK);
        Updates(2);
    }
    const Capture capture = Finish();
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        // The second block of each case: the first glides from the last gains.
        const size_t from = (2 + 2 * k) * kStep, to = from + kStep;
        EXPECT_NEAR(capture.Dominant(from, to), cases[k].frequency, 10.0);
        EXPECT_NEAR(capture.Rms(capture.left, from, to), cases[k].rms, 0.01f);
    }
}

TEST_F(FmodMix, AMutedOrPausedBusSilencesItsEventsOnly) {
    Start();
    fmodbank::Bank b;
    for (const char* name : {"a", "b"}) {
        fmodbank::Sound s;
        s.samples = Sine(name[0] == 'a' ? 500.0 : 1500.0, 4800, 0.25);
        s.bus = std::string("bus:/") + name;
        fmodbank::Bank one = OneEvent((std::string("event:/") + name).c_str(), true, s);
        b.events.push_back(one.events[0]);
        b.buses.push_back({s.bus, fmodbank::GuidFromText(s.bus)});
    }
    Load(b);
    FMOD::Studio::EventInstance* a = Instance("event:/a");
    FMOD::Studio::EventInstance* other = Instance("event:/b");
    ASSERT_EQ(a->start(), FMOD_OK);
    ASSERT_EQ(other->start(), FMOD_OK);
    FMOD::Studio::Bus *busA = nullptr, *master = nullptr;
    ASSERT_EQ(studio->getBus("bus:/a", &busA), FMOD_OK);
    ASSERT_EQ(studio->getBus("bus:/", &master), FMOD_OK);
    // Each change reaches the next block, which glides to it; the one after is steady.
    Updates(2);  // block 1: both
    ASSERT_EQ(busA->setMute(true), FMOD_OK);
    Updates(2);  // block 3: b only
    ASSERT_EQ(busA->setMute(false), FMOD_OK);
    ASSERT_EQ(busA->setPaused(true), FMOD_OK);
    Updates(2);  // block 5: b only
    ASSERT_EQ(busA->setPaused(false), FMOD_OK);
    ASSERT_EQ(master->setVolume(0), FMOD_OK);
    Updates(2);  // block 7: nothing
    const Capture c = Finish();
    auto power = [&](size_t block, double f) {
        double re = 0, im = 0;
        for (size_t i = block * kStep; i < (block + 1) * kStep; ++i) {
            re += c.left[i] * std::cos(2 * kPi * f * double(i) / 48000.0);
            im += c.left[i] * std::sin(2 * kPi * f * double(i) / 48000.0);
        }
        return std::sqrt(re * re + im * im) / kStep;
    };
    EXPECT_GT(power(1, 500), 0.1);
    EXPECT_GT(power(1, 1500), 0.1);
    for (size_t block : {3, 5}) {
        SCOPED_TRACE(block);
        EXPECT_LT(power(block, 500), 0.001);
        EXPECT_GT(power(block, 1500), 0.1);
    }
    ASSERT_EQ(c.left.size(), 8u * kStep);
    EXPECT_EQ(c.Rms(c.left, 7 * kStep, c.left.size()), 0.0f) << "the master bus at 0";
}

TEST_F(FmodMix, DistanceAttenuatesAndTheListenerPans) {
    Start();
    FMOD::Studio::EventInstance* e = StartCar(1, 11);
    // The listener looks along +z, up +y: +x is to its right.
    const FMOD_3D_ATTRIBUTES listener = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    ASSERT_EQ(studio->setListenerAttributes(0, &listener), FMOD_OK);
    struct Case {
        const char* name;
        FMOD_VECTOR at;
        float left, right;
    };
    const Case cases[] = {
        {"at the listener", {0, 0, 0}, 0.5f, 0.5f},       {"inside min distance", {0, 0, 1}, 0.5f, 0.5f},
        {"halfway, ahead", {0, 0, 6}, 0.25f, 0.25f},      {"at max distance", {0, 0, 11}, 0, 0},
        {"past it", {0, 50, 0}, 0, 0},                    {"to the right", {6, 0, 0}, 0, 0.25f},
        {"to the left", {-1, 0, 0}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        const FMOD_3D_ATTRIBUTES at = {c.at, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        ASSERT_EQ(e->set3DAttributes(&at), FMOD_OK);
        Updates(2);
    }
    const Capture capture = Finish();
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        // The second block of each case, steady at its gains.
        const size_t at = (1 + 2 * k) * kStep + kStep / 2;
        EXPECT_NEAR(capture.left[at], cases[k].left, 2e-3f);
        EXPECT_NEAR(capture.right[at], cases[k].right, 2e-3f);
    }
}

// The listener's right follows the init flags' handedness; the game's right-
// handed camera looks along its +z, with the view mirroring x.
TEST_F(FmodMix, TheInitFlagsHandednessSetsTheListenersRight) {
    struct Case {
        const char* name;
        FMOD_INITFLAGS flags;
        FMOD_VECTOR forward;
        float rightOfX;  // +1: a sound at +x is on the right
    };
    const Case cases[] = {
        {"left-handed, facing +z", 0, {0, 0, 1}, 1},
        {"right-handed, facing -z", FMOD_INIT_3D_RIGHTHANDED, {0, 0, -1}, 1},
        {"right-handed, facing +z", FMOD_INIT_3D_RIGHTHANDED, {0, 0, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kStep, c.flags);
        FMOD::Studio::EventInstance* e = StartCar(0, 10);
        const FMOD_3D_ATTRIBUTES listener = {{0, 0, 0}, {0, 0, 0}, c.forward, {0, 1, 0}};
        ASSERT_EQ(studio->setListenerAttributes(0, &listener), FMOD_OK);
        const FMOD_3D_ATTRIBUTES at = {{5, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        ASSERT_EQ(e->set3DAttributes(&at), FMOD_OK);
        Updates(1);
        const Capture capture = Finish();
        const float right = c.rightOfX > 0 ? capture.right[100] : capture.left[100];
        const float left = c.rightOfX > 0 ? capture.left[100] : capture.right[100];
        EXPECT_NEAR(right, 0.25f, 2e-3f) << "half way out, all on the right";
        EXPECT_EQ(left, 0.0f);
        std::filesystem::remove(wav);
    }
}

// With two listeners (split screen), a sound is heard from the nearer one.
TEST_F(FmodMix, TheNearestOfTheListenersHearsASound) {
    Start();
    FMOD::Studio::EventInstance* e = StartCar(0, 10);
    const FMOD_3D_ATTRIBUTES at = {{100, 0, 5}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    ASSERT_EQ(e->set3DAttributes(&at), FMOD_OK);
    ASSERT_EQ(studio->setNumListeners(2), FMOD_OK);
    const FMOD_3D_ATTRIBUTES listeners[2] = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                             {{100, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    for (int i = 0; i < 2; ++i) ASSERT_EQ(studio->setListenerAttributes(i, &listeners[i]), FMOD_OK);
    Updates(2);
    ASSERT_EQ(studio->setNumListeners(1), FMOD_OK);
    Updates(2);
    const Capture c = Finish();
    EXPECT_NEAR(c.left[kStep + 10], 0.25f, 2e-3f) << "half way to the second listener's max distance";
    EXPECT_EQ(c.Rms(c.left, 3 * kStep, 4 * kStep), 0.0f) << "out of the first's reach";
}

TEST_F(FmodMix, AFadeOutEndsInItsTime) {
    Start();
    fmodbank::Sound s;
    s.samples.assign(4800, 16384);
    Load(OneEvent("event:/hum", true, s));
    FMOD::Studio::EventInstance* e = Instance("event:/hum");
    ASSERT_EQ(e->start(), FMOD_OK);
    Updates(2);
    ASSERT_EQ(e->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT), FMOD_OK);
    Updates(1);
    FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_PLAYING;
    ASSERT_EQ(e->getPlaybackState(&state), FMOD_OK);
    EXPECT_EQ(state, FMOD_STUDIO_PLAYBACK_STOPPED);
    Updates(1);
    const Capture c = Finish();
    const size_t fade = 2 * kStep, length = FMOD::Studio::System::kFadeMilliseconds * 48;
    EXPECT_NEAR(c.left[fade - 1], 0.5f, 1e-3f);
    EXPECT_NEAR(c.left[fade + length / 2], 0.25f, 2e-3f) << "straight down";
    EXPECT_EQ(c.Rms(c.left, fade + length, c.left.size()), 0.0f);
}

TEST_F(FmodMix, ThreeHundredInstancesStealTheQuietestVoices) {
    Start(kStep, 0, 128);
    fmodbank::Sound s;
    s.samples.assign(4800, 100);
    Load(OneEvent("event:/many", true, s));
    std::vector<FMOD::Studio::EventInstance*> all;
    for (int i = 0; i < 300; ++i) {
        FMOD::Studio::EventInstance* e = Instance("event:/many");
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->setVolume(float(i + 1) / 300.0f), FMOD_OK);
        ASSERT_EQ(e->start(), FMOD_OK);
        all.push_back(e);
    }
    Updates(3);
    for (FMOD::Studio::EventInstance* e : all) ASSERT_EQ(e->release(), FMOD_OK);
    const Capture c = Finish();
    // The software channels' 128 loudest play: volumes 173/300 to 300/300.
    double loudest = 0;
    for (int i = 172; i < 300; ++i) loudest += (i + 1) / 300.0;
    EXPECT_NEAR(c.left[2 * kStep + 10], 100.0 / 32768.0 * loudest, 2e-4);
}

// A voice stolen by louder ones goes on along its timeline while it is not
// heard, and is heard from there when they end: a chirp, whose frequency
// tells the time it is at.
TEST_F(FmodMix, AStolenVoiceComesBackAtItsTimelinesPlace) {
    Start(kStep, 0, 128);
    fmodbank::Bank b;
    fmodbank::Sound chirp;  // 200 Hz rising 400 Hz a second, for 3 s
    for (unsigned int i = 0; i < 3 * 48000; ++i) {
        const double t = i / 48000.0;
        chirp.samples.push_back(int16_t(std::lrint(16384 * std::sin(2 * kPi * (200 * t + 200 * t * t)))));
    }
    b.events.push_back(OneEvent("event:/chirp", true, chirp).events[0]);
    fmodbank::Sound quiet;  // louder than the chirp to the mixer, silent to the ear
    quiet.samples.assign(480, 0);
    b.events.push_back(OneEvent("event:/loud", true, quiet).events[0]);
    Load(b);
    FMOD::Studio::EventInstance* e = Instance("event:/chirp");
    ASSERT_EQ(e->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(e->start(), FMOD_OK);
    Updates(6);  // heard from 0 s
    std::vector<FMOD::Studio::EventInstance*> loud;
    for (int i = 0; i < 128; ++i) {
        loud.push_back(Instance("event:/loud"));
        ASSERT_EQ(loud.back()->start(), FMOD_OK);
    }
    Updates(6);  // 128 louder voices from 0.6 s
    for (FMOD::Studio::EventInstance* l : loud) ASSERT_EQ(l->stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
    Updates(3);  // the chirp's again from 1.2 s
    const Capture c = Finish();
    EXPECT_NEAR(c.Dominant(3 * kStep, 4 * kStep), 200 + 400 * 0.35, 20) << "heard";
    EXPECT_EQ(c.Rms(c.left, 7 * kStep, 12 * kStep), 0.0f) << "stolen, after one block fading out";
    EXPECT_NEAR(c.Dominant(13 * kStep, 14 * kStep), 200 + 400 * 1.35, 20) << "at its kept time, 1.3 s in";
    EXPECT_NEAR(c.Rms(c.left, 13 * kStep, 14 * kStep), 0.177f, 0.01f);
}

// Gains and pitch are products of the script's values and the bank's
// curves: one voice whose product overflows neither silences the mix nor
// puts a value that is not finite into it.
TEST_F(FmodMix, AnOverflowingPitchCannotSpoilTheMix) {
    Start();
    fmodbank::Bank b;
    fmodbank::Sound tone;
    tone.samples = Sine(500.0, 4800);
    b.events.push_back(OneEvent("event:/tone", true, tone).events[0]);
    fmodbank::Sound wild;  // heard, but of silence: only its position can spoil the mix
    wild.samples.assign(4800, 0);
    wild.curves.push_back({"rpm", 1, {{0, 16}, {1, 16}}});
    b.events.push_back(OneEvent("event:/wild", true, wild).events[0]);
    b.events.back().parameters = {{"rpm", 0, 1, 0}};
    Load(b);
    FMOD::Studio::EventInstance* tonal = Instance("event:/tone");
    FMOD::Studio::EventInstance* overflow = Instance("event:/wild");
    ASSERT_EQ(tonal->start(), FMOD_OK);
    ASSERT_EQ(overflow->setPitch(3e38f), FMOD_OK);
    ASSERT_EQ(overflow->start(), FMOD_OK);
    Updates(3);
    const Capture c = Finish();
    EXPECT_NEAR(c.Rms(c.left, kStep, 3 * kStep), 0.354f, 0.01f) << "the tone plays on beside it";
    EXPECT_NEAR(c.Dominant(kStep, 2 * kStep), 500.0, 10.0);
}

TEST_F(FmodMix, AnEventWithoutSoundPlaysSilence) {
    Start();
    fmodbank::Bank b;
    std::string error;
    ASSERT_TRUE(fmodbank::ParseBankSource("event event:/old 200\nevent event:/oldloop loop\n", b, error)) << error;
    Load(b);
    for (const char* path : {"event:/old", "event:/oldloop"}) {
        FMOD::Studio::EventInstance* e = Instance(path);
        ASSERT_EQ(e->start(), FMOD_OK);
    }
    Updates(3);
    const Capture c = Finish();
    EXPECT_EQ(c.left.size(), 3u * kStep);
    EXPECT_EQ(c.Rms(c.left, 0, c.left.size()), 0.0f);
}

// The mixer thread: the capture grows with real time, not with updates, and
// mixing takes no heap block. Runs on a timer (no device).
std::atomic<long> g_rawAllocs{0};
internal::RawHeapHooks g_previousHooks;
void* CountingRawAlloc(u64 size) {
    ++g_rawAllocs;
    return g_previousHooks.alloc(size);
}
void ForwardRawFree(void* p) { g_previousHooks.free(p); }

TEST_F(FmodMix, TheThreadMixesAtTheClocksPaceWithoutTheHeap) {
    Start(0);
    fmodbank::Sound s;
    s.samples = Sine(440.0, 4800);
    Load(OneEvent("event:/tone", true, s));
    FMOD::Studio::EventInstance* e = Instance("event:/tone");
    ASSERT_EQ(e->start(), FMOD_OK);
    ASSERT_EQ(studio->update(), FMOD_OK);
    // Only the mixer's thread runs beside this one.
    g_previousHooks = internal::SetRawHeapHooks({&CountingRawAlloc, &ForwardRawFree});
    const long before = g_rawAllocs;
    const s64 fmodBefore = GetMemoryUsage(1);
    const auto start = std::chrono::steady_clock::now();
    // Updates far faster than the clock, as a headless game runs.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000)) {
        ASSERT_EQ(studio->update(), FMOD_OK);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const long allocs = g_rawAllocs - before;
    internal::SetRawHeapHooks(g_previousHooks);
    EXPECT_EQ(allocs, 0) << "heap blocks while mixing";
    EXPECT_EQ(GetMemoryUsage(1), fmodBefore);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Capture c = Finish();
    const double captured = double(c.left.size()) / 48000.0;
    EXPECT_GT(captured, seconds - 0.05);
    EXPECT_LT(captured, seconds + 0.3);
    EXPECT_NEAR(c.Dominant(c.left.size() / 2, c.left.size() / 2 + 4800), 440.0, 10.0);
}

}  // namespace
}  // namespace tavik::test::fmod_mix

// The FMOD stand-in's mixer thread beside the game's calls: instances
// started, shaped and stopped and a bank unloaded while the thread mixes
// them on its timer; the thread ends with the system.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fmod/fmod_studio.hpp"
#include "fmodbank/bank_writer.h"
#include "support.h"

namespace tavik {
namespace {

using test::Watchdog;

// Builds a bank in memory with a single event whose sound is 4800 equal samples. The id is derived
// from the path, and the rpm curve runs from 0.5 at 0 to 2 at 100.
std::string LoopBank(const char* name) {
    fmodbank::Bank b;
    fmodbank::Event e;
    e.path = std::string("event:/") + name;
    e.id = fmodbank::GuidFromText(e.path);
    e.hasSound = true;
    e.sound.samples.assign(4800, 3000);
    e.sound.maxDistance = 50;
    e.parameters.push_back({"rpm", 0, 100, 0});
    e.sound.curves.push_back({"rpm", 1, {{0, 0.5f}, {100, 2}}});
    b.events.push_back(e);
    return fmodbank::WriteBank(b);
}

TEST(FmodMixerThread, GameCallsRaceTheMixAndTheBankGoesWhilePlaying) {
    Watchdog watchdog(120);
    // A global setting, so it is turned on again after the last round.
    FMOD_StandIn_SetAudioDevice(false);
    // The second round creates a new system after the first was released, so a mixer thread that
    // did not end properly could disturb it.
    for (int round = 0; round < 2; ++round) {
        FMOD::Studio::System* studio = nullptr;
        ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
        ASSERT_EQ(studio->initialize(64, 0, 0, nullptr), FMOD_OK);
        const std::string bytes = LoopBank("hum");
        FMOD::Studio::Bank* bank = nullptr;
        ASSERT_EQ(studio->loadBankMemory(bytes.data(), int(bytes.size()), FMOD_STUDIO_LOAD_MEMORY, 0, &bank), FMOD_OK);
        FMOD_GUID id{};
        FMOD::Studio::EventDescription* d = nullptr;
        ASSERT_EQ(studio->lookupID("event:/hum", &id), FMOD_OK);
        ASSERT_EQ(studio->getEventByID(&id, &d), FMOD_OK);
        FMOD::Studio::EventInstance* e[8] = {};
        for (auto*& instance : e) ASSERT_EQ(d->createInstance(&instance), FMOD_OK);
        const auto start = std::chrono::steady_clock::now();
        // Runs for a fixed time and not a fixed number of calls, so that the mixer's timer gets to
        // fire among them.
        for (int n = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300); ++n) {
            FMOD::Studio::EventInstance* x = e[n % 8];
            if (n % 3 == 0) x->start();
            // Stops alternate between the two modes: n = 7 is immediate and n = 14 fades out. When
            // n is a multiple of 21, the instance is started and stopped in the same pass.
            if (n % 7 == 0) x->stop(n % 2 ? FMOD_STUDIO_STOP_IMMEDIATE : FMOD_STUDIO_STOP_ALLOWFADEOUT);
            // Cycles the pitch through 0.5 to 4.5 in steps of one.
            x->setPitch(0.5f + float(n % 5));
            FMOD::Studio::ParameterInstance* rpm = nullptr;
            if (x->getParameter("rpm", &rpm) == FMOD_OK) rpm->setValue(float(n % 100));
            const FMOD_3D_ATTRIBUTES at = {{float(n % 11), 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
            x->set3DAttributes(&at);
            ASSERT_EQ(studio->update(), FMOD_OK);
        }
        // Unloaded while its sounds are in the mixer's list: freed once it is past them.
        ASSERT_EQ(bank->unload(), FMOD_OK);
        // Further updates after the unload give the mixer time to move past the sounds and
        // exercise the system without its bank.
        for (int i = 0; i < 20; ++i) ASSERT_EQ(studio->update(), FMOD_OK);
        FMOD::System* core = nullptr;
        unsigned long long frames = 0;
        ASSERT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);
        ASSERT_EQ(core->getClockFrames(&frames), FMOD_OK);
        // 48000 / 5 is 9600 frames, or 0.2 seconds at 48 kHz. The loop above alone lasted 0.3
        // seconds, which leaves room for a late timer.
        EXPECT_GT(frames, 48000ull / 5) << "the clock ran with real time";
        ASSERT_EQ(studio->release(), FMOD_OK);
    }
    FMOD_StandIn_SetAudioDevice(true);
}

}  // namespace
}  // namespace tavik

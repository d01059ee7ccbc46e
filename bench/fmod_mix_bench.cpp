// The FMOD stand-in's mix: 64 voices (half positioned, half with their pitch
// moving) into 48 kHz stereo, one 10 ms update an iteration on this thread.
// "audio_s_per_cpu_s" is seconds of audio mixed per second of CPU time; its
// inverse is the share of a core the mix takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "fmod/fmod_studio.hpp"
#include "fmodbank/bank_writer.h"

namespace tavik {
namespace {

constexpr unsigned int kFrames = 480;

void BM_FmodMix64Voices(benchmark::State& state) {
    FMOD_StandIn_SetClockStep(kFrames);
    FMOD::Studio::System* studio = nullptr;
    FMOD::Studio::System::create(&studio);
    studio->initialize(512, 0, 0, nullptr);
    fmodbank::Bank bank;
    for (int k = 0; k < 2; ++k) {
        fmodbank::Event e;
        e.path = k ? "event:/positioned" : "event:/pitched";
        e.id = fmodbank::GuidFromText(e.path);
        e.hasSound = true;
        e.sound.samples.resize(24000);
        for (size_t i = 0; i < e.sound.samples.size(); ++i)
            e.sound.samples[i] = int16_t(8000 * std::sin(2 * 3.14159265 * 100.0 * double(i) / 48000.0));
        if (k) e.sound.minDistance = 1, e.sound.maxDistance = 100;
        bank.events.push_back(e);
    }
    const std::string bytes = fmodbank::WriteBank(bank);
    FMOD::Studio::Bank* b = nullptr;
    studio->loadBankMemory(bytes.data(), int(bytes.size()), FMOD_STUDIO_LOAD_MEMORY, 0, &b);
    FMOD::Studio::EventInstance* voices[64] = {};
    for (int i = 0; i < 64; ++i) {
        FMOD_GUID id{};
        FMOD::Studio::EventDescription* d = nullptr;
        studio->lookupID(i % 2 ? "event:/positioned" : "event:/pitched", &id);
        studio->getEventByID(&id, &d);
        d->createInstance(&voices[i]);
        voices[i]->setVolume(0.02f);
        voices[i]->start();
        const FMOD_3D_ATTRIBUTES at = {{float(i % 7) - 3.0f, 0, float(i)}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        voices[i]->set3DAttributes(&at);
    }
    studio->update();
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; i += 2) voices[i]->setPitch(0.5f + float((n + i) % 64) / 32.0f);
        studio->update();
        ++n;
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    studio->release();
    FMOD_StandIn_SetClockStep(0);
}
BENCHMARK(BM_FmodMix64Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik

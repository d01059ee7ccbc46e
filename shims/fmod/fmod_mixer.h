#pragma once
// The stand-in's mixer: the voices the Studio system hands over each update,
// mixed into 48 kHz stereo on its own thread at the output's pace (an SDL2
// audio device, else a timer), and written to the capture file.
//
// The game's side fills a voice list and publishes it through a triple
// buffer (one exchange, never a wait); the mixer takes the newest at each
// block. Sounds that a list may still point at are freed only once the
// mixer has taken a later list.
//
// A list holds every sounding instance, each in the slot it keeps while it
// sounds: the audible ones are mixed, the virtual ones (stolen, or beyond
// the audible count) only move along their timeline, so a voice that comes
// back plays from where it would have been.
#include <atomic>

#include "fmod_internal.h"

namespace fmod_standin {

constexpr unsigned int kBlockFrames = 480;  // 10 ms
constexpr unsigned int kRingBlocks = 8;
constexpr unsigned long long kNoFade = ~0ull;
// The largest source step a voice takes: its pitch is clamped below this
// times its rate's share, so no product of curves can make it infinite.
constexpr float kMaxPitch = 256.0f;

struct VoiceCommand {
    unsigned long long serial;  // a new serial in the slot starts the sound from its beginning
    const SoundData* sound;
    float gain[2];
    float step;         // source frames per output frame
    unsigned int slot;  // the voice's state in the mixer, below the mixer's capacity
    bool audible;       // false: virtual, its timeline kept but not heard
    bool paused;
    bool loops;
    unsigned long long fadeStart;  // clock of a fade-out's start, or kNoFade
    unsigned int fadeFrames;
};

class Mixer {
public:
    // A new mixer through the memory callbacks, for lists of up to capacity
    // voices. step > 0: no thread and no device; each Step mixes step frames
    // (the tests' clock).
    static Mixer* Create(unsigned int step, unsigned int capacity);
    static void Destroy(Mixer* mixer);

    // capture: the WAV file to write, or null; device: try an SDL2 device.
    FMOD_RESULT Start(const char* capture, bool device);
    // Joins the thread, closes the device and the capture.
    void Stop();

    unsigned long long Clock() const { return m_clock; }
    unsigned long long Underruns() const { return m_underruns; }

    // The game's side: fill Voices() (Capacity() of them at most), then
    // Publish how many.
    unsigned int Capacity() const { return m_capacity; }
    VoiceCommand* Voices() { return m_lists[m_back].voices; }
    void Publish(unsigned int count);
    // Mixes a step's frames when there is no thread.
    void Step();
    // The sound is freed once no list the mixer may read holds it.
    void Retire(SoundData* sound);
    void Collect();

private:
    struct VoiceList {
        unsigned long long generation;
        unsigned int count;
        VoiceCommand* voices;  // m_capacity of them
    };
    struct VoiceState {
        unsigned long long serial;
        double position;
        float gain[2];
        bool ended;
        bool seen;
    };

    static int ThreadEntry(void* arg, unsigned int);
    static void DeviceCallback(void* user, unsigned char* stream, int length);
    void Run();
    // One block of frames (at most kBlockFrames) into out, then the capture.
    void MixBlock(short* out, unsigned int frames);
    void MixVoice(const VoiceCommand& c, VoiceState& v, unsigned int frames);
    void WriteCapture(const short* frames, unsigned int count);
    bool OpenDevice();
    void CloseCapture();
    void LogUnderruns();

    unsigned int m_step = 0;
    unsigned int m_capacity = 0;
    // Triple buffer: m_back the game's, m_front the mixer's, the third in
    // m_middle (bit 4 set when it is newer than the mixer's).
    VoiceList m_lists[3] = {};
    int m_back = 0;
    int m_front = 1;
    std::atomic<int> m_middle{2};
    unsigned long long m_published = 0;
    std::atomic<unsigned long long> m_taken{0};
    SoundData* m_retired = nullptr;

    VoiceState* m_states = nullptr;  // by slot, m_capacity of them
    float m_accumulator[kBlockFrames * kChannels] = {};
    std::atomic<unsigned long long> m_clock{0};

    // The device's ring of mixed blocks.
    short m_ring[kRingBlocks][kBlockFrames * kChannels] = {};
    std::atomic<unsigned long long> m_mixedBlocks{0};
    std::atomic<unsigned long long> m_playedFrames{0};
    std::atomic<unsigned long long> m_underruns{0};
    unsigned long long m_loggedUnderruns = 0;
    double m_underrunLogTime = -1.0;
    unsigned int m_device = 0;
    bool m_audioInitialised = false;

    void* m_capture = nullptr;  // FILE*
    char* m_capturePath = nullptr;
    char* m_captureTemporary = nullptr;
    char* m_captureBuffer = nullptr;
    unsigned long long m_captured = 0;

    std::atomic<int> m_quit{0};
    void* m_thread = nullptr;  // the mixer's tavik::Thread and its scope
};

}  // namespace fmod_standin

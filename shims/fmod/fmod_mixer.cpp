// The mixer's thread, its device or timer, and the capture file.
#include "fmod_mixer.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/os/os.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"

namespace {

// Writes the low byte first whatever the machine's own byte order: 48000, or 0xBB80, becomes 80 BB
// 00 00.
void FmodPutU32(unsigned char* p, unsigned int v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A canonical 44-byte WAV header of 16-bit PCM; the sizes are fixed at close.
void FmodWavHeader(unsigned char (&h)[44], unsigned int dataBytes) {
    const int rate = fmod_standin::kSampleRate, channels = fmod_standin::kChannels;
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the other 36 of the header plus the data.
    FmodPutU32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    FmodPutU32(h + 16, 16);
    h[20] = 1, h[21] = 0;  // PCM
    h[22] = static_cast<unsigned char>(channels), h[23] = 0;
    FmodPutU32(h + 24, rate);
    // Bytes per second, 48000 * 2 * 2 = 192000; the next field is the 4 bytes of one frame.
    FmodPutU32(h + 28, rate * channels * 2);
    h[32] = static_cast<unsigned char>(channels * 2), h[33] = 0;
    h[34] = 16, h[35] = 0;
    memcpy(h + 36, "data", 4);
    FmodPutU32(h + 40, dataBytes);
}

// Copies b with its terminator, so an empty b makes a plain copy of a. The caller frees the
// result.
char* FmodJoin(const char* a, const char* b) {
    const size_t n = strlen(a), m = strlen(b);
    auto* out = static_cast<char*>(fmod_standin::Alloc(n + m + 1, "text"));
    if (!out) return nullptr;
    memcpy(out, a, n);
    memcpy(out + n, b, m + 1);
    return out;
}

// The steady clock does not jump when the system time is changed, which would stall the timer or
// make it race.
double FmodSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr unsigned int kCaptureBufferBytes = 1u << 16;

}  // namespace

namespace fmod_standin {

// The thread object is built inside storage, so its destructor must be called by hand. Its scope
// lives in the same block, so the block may be deleted only after the thread has been joined, as
// Stop does.
struct MixerThread {
    tavik::LocalScope<256> scope{"fmod mixer"};
    tavik::Thread* thread = nullptr;
    alignas(tavik::Thread) unsigned char storage[sizeof(tavik::Thread)];
};

Mixer* Mixer::Create(unsigned int step, unsigned int capacity) {
    if (capacity == 0) return nullptr;
    Mixer* m = New<Mixer>("mixer");
    if (!m) return nullptr;
    m->m_step = step;
    m->m_capacity = capacity;
    bool ok = true;
    for (VoiceList& list : m->m_lists) {
        // A failed allocation does not end the loop; Destroy then frees what was obtained, since
        // Free ignores null.
        list.voices = static_cast<VoiceCommand*>(Alloc(sizeof(VoiceCommand) * capacity, "voice list"));
        ok = ok && list.voices;
    }
    m->m_states = static_cast<VoiceState*>(Alloc(sizeof(VoiceState) * capacity, "voice states"));
    if (!ok || !m->m_states) {
        Destroy(m);
        return nullptr;
    }
    // Zeroed states have serial 0, the same mark MixBlock puts on a slot whose voice has gone.
    memset(m->m_states, 0, sizeof(VoiceState) * capacity);
    return m;
}

void Mixer::Destroy(Mixer* mixer) {
    if (!mixer) return;
    // Stop comes first because the mixer's thread reads the lists and states freed below.
    mixer->Stop();
    for (VoiceList& list : mixer->m_lists) Free(list.voices, "voice list");
    Free(mixer->m_states, "voice states");
    Delete(mixer, "mixer");
}

FMOD_RESULT Mixer::Start(const char* capture, bool device) {
    if (capture) {
        // The paths are copied, so the caller's string need not outlive the call. Samples go to
        // the .tmp file, and CloseCapture renames it, so the final path does not show a
        // half-written capture.
        m_capturePath = FmodJoin(capture, "");
        m_captureTemporary = FmodJoin(capture, ".tmp");
        m_captureBuffer = static_cast<char*>(Alloc(kCaptureBufferBytes, "capture buffer"));
        if (!m_capturePath || !m_captureTemporary || !m_captureBuffer) return FMOD_ERR_MEMORY;
        FILE* f = fopen(m_captureTemporary, "wb");
        if (!f) {
            tqLogError("FMOD", "Audio capture cannot be written: %s: %s", m_capturePath, strerror(errno));
            return FMOD_ERR_OUTPUT_INIT;
        }
        // The buffer must be set before the first write and must outlive the file, so CloseCapture
        // frees it after fclose.
        setvbuf(f, m_captureBuffer, _IOFBF, kCaptureBufferBytes);
        unsigned char header[44];
        FmodWavHeader(header, 0);
        m_capture = f;
        if (fwrite(header, 1, sizeof(header), f) != sizeof(header)) {
            CloseCapture();
            return FMOD_ERR_OUTPUT_INIT;
        }
    }
    // With a fixed step neither thread nor device is started: the blocks are mixed by whoever
    // calls Step.
    if (m_step) return FMOD_OK;
    // Told once a process: a later system plays the same way, and each line
    // would stay in the in-memory log.
    static std::atomic<bool> s_toldNoDevice{false};
    if ((!device || !OpenDevice()) && !s_toldNoDevice.exchange(true))
        tqLogInfo("FMOD", "No audio device: mixing on a timer");
    auto* t = New<MixerThread>("mixer thread");
    if (!t) return FMOD_ERR_MEMORY;
    // Stored before the thread is started, so Stop can clean up even if Started fails. OpenDevice
    // has already settled m_device by now, which Run uses to choose between ring and timer.
    m_thread = t;
    t->thread = new (t->storage) tavik::Thread(t->scope.Get(), &Mixer::ThreadEntry, this, "FMOD mixer");
    if (!t->thread->Started()) return FMOD_ERR_OUTPUT_INIT;
    // SDL opens a device paused; it is let go only once the thread that fills the ring exists.
    if (m_device) SDL_PauseAudioDevice(m_device, 0);
    return FMOD_OK;
}

bool Mixer::OpenDevice() {
    // ALSA on a machine without sound cards only prints its configuration's
    // errors; the sound servers are still tried. A driver the user names wins.
    std::error_code error;
    // The overload with an error code does not throw; a check that fails counts as no sound cards.
    if (!SDL_GetHint(SDL_HINT_AUDIODRIVER) && !std::filesystem::exists("/dev/snd", error))
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    m_audioInitialised = true;
    SDL_AudioSpec want = {}, have = {};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    // At 48000 Hz, 512 frames ask for about 10.7 ms per callback.
    want.samples = 512;
    want.callback = &Mixer::DeviceCallback;
    want.userdata = this;
    // The final 0 allows no changes to the format, so SDL converts for the hardware and
    // DeviceCallback can count on 16-bit stereo at 48000 Hz.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!m_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_audioInitialised = false;
        return false;
    }
    tqLogInfo("FMOD", "Audio device opened through %s", SDL_GetCurrentAudioDriver());
    return true;
}

// The order matters: the thread is joined first because it fills the ring and writes the capture,
// then the device closes so no callback runs, then the file is finished. Each step clears what it
// ended, so a second call, as from Destroy, finds nothing to do.
void Mixer::Stop() {
    if (auto* t = static_cast<MixerThread*>(m_thread)) {
        m_quit = 1;
        if (t->thread) t->thread->~Thread();  // joins
        Delete(t, "mixer thread");
        m_thread = nullptr;
    }
    if (m_device) SDL_CloseAudioDevice(m_device);
    m_device = 0;
    if (m_audioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audioInitialised = false;
    CloseCapture();
    // Nothing mixes any more: every retired sound can go.
    m_taken = ~0ull;
    Collect();
}

// Hands a filled list over without waiting. The low two bits of m_middle are a list index, and 4
// marks it as new. With back 0 and middle 1, the middle becomes 4 and the back 1. If the mixer has
// not taken the previous list, that one comes back to be overwritten, so only the newest counts.
void Mixer::Publish(unsigned int count) {
    VoiceList& list = m_lists[m_back];
    list.count = count < m_capacity ? count : m_capacity;
    // The count and generation are complete before the exchange shows the list to the mixer.
    list.generation = ++m_published;
    m_back = m_middle.exchange(m_back | 4) & 3;
}

void Mixer::Retire(SoundData* sound) {
    if (!sound) return;
    // The lists published so far may still name the sound, so it waits for the next one, which
    // must no longer name it. With 7 published it gets 8 and is freed once m_taken reaches 8.
    sound->retiredAt = m_published + 1;
    sound->nextRetired = m_retired;
    m_retired = sound;
}

void Mixer::Collect() {
    const unsigned long long taken = m_taken;
    for (SoundData** p = &m_retired; *p;) {
        SoundData* s = *p;
        // The mixer may still be reading an older list that names this sound, so it stays in the
        // chain for a later call.
        if (taken < s->retiredAt) {
            p = &s->nextRetired;
            continue;
        }
        *p = s->nextRetired;
        FreeSound(s);
    }
}

void Mixer::Step() {
    short block[kBlockFrames * kChannels];
    for (unsigned int left = m_step; left;) {
        // The last piece may be shorter, and no piece exceeds kBlockFrames, the size of the
        // buffers here and in WriteCapture. A step of 0 mixes nothing.
        const unsigned int n = left < kBlockFrames ? left : kBlockFrames;
        MixBlock(block, n);
        left -= n;
    }
}

int Mixer::ThreadEntry(void* arg, unsigned int) {
    static_cast<Mixer*>(arg)->Run();
    return 0;
}

void Mixer::Run() {
    const double start = FmodSeconds();
    while (!m_quit) {
        if (m_device) {
            // Rounded down, so a block the device is partway through still counts as unplayed and
            // is not overwritten.
            const unsigned long long played = m_playedFrames / kBlockFrames;
            if (m_mixedBlocks - played < kRingBlocks) {
                MixBlock(m_ring[m_mixedBlocks % kRingBlocks], kBlockFrames);
                // Raised only after the block is filled, because DeviceCallback reads as far as
                // this count reaches.
                ++m_mixedBlocks;
                continue;
            }
            LogUnderruns();
            tavik::os::SleepMs(2);
            continue;
        }
        // The timer: the clock keeps at most a block ahead of real time.
        const double due = (FmodSeconds() - start) * kSampleRate;
        if (double(m_clock) <= due) {
            short block[kBlockFrames * kChannels];
            MixBlock(block, kBlockFrames);
            continue;
        }
        // With the clock at 5120 and 4800 frames due, 320 frames remain, 6.67 ms, so it sleeps 6.
        // At least 1 ms is slept, which keeps the loop from spinning.
        const double wait = (double(m_clock) - due) * 1000.0 / kSampleRate;
        tavik::os::SleepMs(wait < 1.0 ? 1u : unsigned(wait));
    }
}

void Mixer::LogUnderruns() {
    const unsigned long long n = m_underruns;
    if (n == m_loggedUnderruns) return;
    const double now = FmodSeconds();
    // At most one message a second. The count held back is not lost: m_loggedUnderruns stays put,
    // so the next message includes it. A negative time means none was logged yet.
    if (m_underrunLogTime >= 0.0 && now - m_underrunLogTime < 1.0) return;
    tqLogWarn("FMOD", "Audio output ran dry %llu times", n - m_loggedUnderruns);
    m_loggedUnderruns = n;
    m_underrunLogTime = now;
}

// SDL calls this on its own thread. It only copies from the ring and counts; mixing and logging
// are left to Run.
void Mixer::DeviceCallback(void* user, unsigned char* stream, int length) {
    auto* m = static_cast<Mixer*>(user);
    auto* out = reinterpret_cast<short*>(stream);
    unsigned int frames = unsigned(length) / (kChannels * 2);
    unsigned long long played = m->m_playedFrames;
    const unsigned long long mixed = m->m_mixedBlocks * kBlockFrames;
    while (frames && played < mixed) {
        const unsigned int offset = unsigned(played % kBlockFrames);
        // Each copy ends at the earliest of three limits: the block's end, the frames asked for,
        // and what has been mixed.
        unsigned int n = kBlockFrames - offset;
        if (n > frames) n = frames;
        if (n > mixed - played) n = unsigned(mixed - played);
        memcpy(out, &m->m_ring[(played / kBlockFrames) % kRingBlocks][offset * kChannels], n * kChannels * 2);
        out += n * kChannels;
        frames -= n;
        played += n;
    }
    // Written after the copying, since it is what allows Run to reuse those blocks.
    m->m_playedFrames = played;
    if (frames) {
        // The rest must be filled, or the device would play whatever the buffer held. The silence
        // does not advance the played count, so the sound goes on where it broke off.
        memset(out, 0, frames * kChannels * 2);
        ++m->m_underruns;
    }
}

void Mixer::MixBlock(short* out, unsigned int frames) {
    if (m_middle & 4) {
        // Gives the finished front list back without the new mark and takes the middle one. A list
        // published since the test above is simply taken instead.
        m_front = m_middle.exchange(m_front) & 3;
        // Tells Collect that older lists are no longer being read.
        m_taken = m_lists[m_front].generation;
    }
    const VoiceList& list = m_lists[m_front];
    memset(m_accumulator, 0, sizeof(float) * frames * kChannels);
    for (unsigned int i = 0; i < m_capacity; ++i) m_states[i].seen = false;
    for (unsigned int i = 0; i < list.count; ++i) {
        const VoiceCommand& c = list.voices[i];
        // A slot outside the state array is skipped rather than written past its end.
        if (c.slot >= m_capacity) continue;
        VoiceState& v = m_states[c.slot];
        // Another serial in the slot is another start: from the beginning,
        // at once at its gains.
        if (v.serial != c.serial) v = VoiceState{c.serial, 0.0, {-1.0f, -1.0f}, false, false};
        v.seen = true;
        MixVoice(c, v, frames);
    }
    // A voice gone from the list is gone from the mix.
    for (unsigned int i = 0; i < m_capacity; ++i)
        if (!m_states[i].seen) m_states[i].serial = 0;
    for (unsigned int i = 0; i < frames * kChannels; ++i) {
        const float s = m_accumulator[i] * 32767.0f;
        // Clipping comes before the conversion, so a loud mix flattens instead of wrapping: a sum
        // of 1.5 gives 49150.5 and becomes 32767.
        out[i] = static_cast<short>(s > 32767.0f ? 32767 : s < -32768.0f ? -32768 : std::lrintf(s));
    }
    WriteCapture(out, frames);
    // Advanced last, so that during the block m_clock is the time of its first frame, which the
    // fades count from.
    m_clock += frames;
}

void Mixer::MixVoice(const VoiceCommand& c, VoiceState& v, unsigned int frames) {
    const SoundData& s = *c.sound;
    // An ended voice stays silent while its serial remains; a new serial in the slot resets the
    // state.
    if (v.ended) return;
    const bool loops = c.loops;
    // A sound that does not loop ignores its region and plays from 0 to its full length.
    const unsigned int loopStart = loops ? s.loopStart : 0;
    const unsigned int loopEnd = loops && s.loopEnd ? s.loopEnd : s.frames;
    const double loopLength = double(loopEnd - loopStart);
    const bool fading = c.fadeStart != kNoFade;
    const unsigned long long clock = m_clock;
    // A step the game's side did not bound would take the position past
    // any number.
    const double step = c.paused || !(c.step >= 0.0f && c.step <= kMaxPitch * 2.0f) ? 0.0 : c.step;
    // A virtual voice that was heard fades out over this block; one that
    // stays virtual only moves on.
    const bool heard = c.audible || v.gain[0] > 0.0f || v.gain[1] > 0.0f;
    if (!heard) {
        // Zero replaces the -1 of a new voice, so one that starts virtual glides up from silence
        // when it becomes audible.
        v.gain[0] = v.gain[1] = 0.0f;
        // The unheard path checks fade and end once for the whole block, so a virtual voice still
        // ends on time to within a block.
        if (fading && clock + frames >= c.fadeStart + c.fadeFrames) {
            v.ended = true;
            return;
        }
        double position = v.position + step * frames;
        if (position >= double(loopEnd)) {
            if (!loops) {
                v.ended = true;
                return;
            }
            // The remainder keeps the fraction and copes with steps longer than the loop. With a
            // loop from 1000 to 5000, position 5200.5 becomes 1200.5.
            position = std::fmod(position - loopStart, loopLength) + loopStart;
        }
        v.position = position;
        return;
    }
    const float target[2] = {c.audible ? c.gain[0] : 0.0f, c.audible ? c.gain[1] : 0.0f};
    // A new voice plays at its gains at once; later blocks glide to theirs.
    if (v.gain[0] < 0.0f) v.gain[0] = target[0], v.gain[1] = target[1];
    constexpr float kScale = 1.0f / 32768.0f;
    float left = v.gain[0] * kScale, right = v.gain[1] * kScale;
    const float inverseFrames = 1.0f / float(frames);
    // The change per frame that reaches the target at the block's end; a sudden jump in gain would
    // click.
    const float dLeft = (target[0] - v.gain[0]) * kScale * inverseFrames;
    const float dRight = (target[1] - v.gain[1]) * kScale * inverseFrames;
    v.gain[0] = target[0];
    v.gain[1] = target[1];
    // The return comes after the gains are stored, so a resumed voice does not glide from an
    // outdated gain. Its position stays where it was.
    if (c.paused) return;
    const short* data = s.samples;
    const bool stereo = s.channels == 2;
    double position = v.position;
    float* out = m_accumulator;
    for (unsigned int i = 0; i < frames; ++i, out += kChannels, position += step, left += dLeft, right += dRight) {
        if (position >= double(loopEnd)) {
            if (!loops) {
                v.ended = true;
                break;
            }
            position = std::fmod(position - loopStart, loopLength) + loopStart;
        }
        float fade = 1.0f;
        if (fading) {
            const unsigned long long now = clock + i;
            // With a start of 1000 and 400 fade frames, frame 1100 gets 0.75 and frame 1400 gets
            // 0, which ends the voice. A fade of 0 frames cuts off right after its start and
            // avoids the division.
            fade = now <= c.fadeStart ? 1.0f
                   : c.fadeFrames ? 1.0f - float(now - c.fadeStart) / float(c.fadeFrames)
                                  : 0.0f;
            if (fade <= 0.0f) {
                v.ended = true;
                break;
            }
        }
        // Splits the position into a sample index and a fraction: 10.25 plays three quarters of
        // sample 10 and one quarter of sample 11.
        const unsigned int at = unsigned(position);
        const float t = float(position - at);
        unsigned int next = at + 1;
        // The last sample has no successor inside the region: a loop blends into its first sample,
        // a one-shot repeats the last, so nothing is read past the end.
        if (next >= loopEnd) next = loops ? loopStart : at;
        if (stereo) {
            const float l = float(data[2 * at]) + float(data[2 * next] - data[2 * at]) * t;
            const float r = float(data[2 * at + 1]) + float(data[2 * next + 1] - data[2 * at + 1]) * t;
            out[0] += l * left * fade;
            out[1] += r * right * fade;
        } else {
            const float m = (float(data[at]) + float(data[next] - data[at]) * t) * fade;
            out[0] += m * left;
            out[1] += m * right;
        }
    }
    v.position = position;
}

void Mixer::WriteCapture(const short* frames, unsigned int count) {
    FILE* f = static_cast<FILE*>(m_capture);
    if (!f) return;
    unsigned char bytes[kBlockFrames * kChannels * 2];
    for (unsigned int i = 0; i < count * kChannels; ++i) {
        // Going through unsigned short keeps the two's-complement bits: -2 becomes 0xFFFE and is
        // written as FE FF.
        const unsigned int u = static_cast<unsigned short>(frames[i]);
        bytes[2 * i] = static_cast<unsigned char>(u);
        bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    // Only fully written blocks count, because m_captured sets the sizes in the final header.
    if (fwrite(bytes, 1, count * kChannels * 2, f) == count * kChannels * 2) m_captured += count;
}

void Mixer::CloseCapture() {
    FILE* f = static_cast<FILE*>(m_capture);
    m_capture = nullptr;
    if (f) {
        const unsigned long long bytes = m_captured * kChannels * 2;
        unsigned char header[44];
        // The header's sizes are 32-bit. The cap leaves room for the 36 bytes added to it:
        // 0xFFFFFFD0 + 36 is 0xFFFFFFF4.
        FmodWavHeader(header, bytes > 0xFFFFFFD0ull ? 0xFFFFFFD0u : static_cast<unsigned int>(bytes));
        const bool ok = fseek(f, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof(header), f) == sizeof(header);
        // Closed even when the header could not be rewritten. fclose flushes the last samples, so
        // its result decides too, and it must come before the rename.
        const bool closed = fclose(f) == 0;
        if (ok && closed && std::rename(m_captureTemporary, m_capturePath) == 0) {
            tqLogInfo("FMOD", "Audio capture written: %s (%llu frames)", m_capturePath, m_captured);
        } else {
            tqLogError("FMOD", "Audio capture not written: %s", m_capturePath);
            std::remove(m_captureTemporary);
        }
    }
    // Freed even when no file was opened, since Start may fail between allocating these and
    // opening it.
    Free(m_capturePath, "text");
    Free(m_captureTemporary, "text");
    Free(m_captureBuffer, "capture buffer");
    m_capturePath = m_captureTemporary = m_captureBuffer = nullptr;
}

}  // namespace fmod_standin

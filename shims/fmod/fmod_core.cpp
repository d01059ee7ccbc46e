// The stand-in's core system: set-up, drivers, sounds and channels, the
// clock and the WAV writer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fmod_mixer.h"

namespace {

}  // namespace

namespace FMOD {

// ---- ChannelControl, Channel, Sound ----

bool ChannelControl::Live() const {
    // Both kinds count because the calls below are shared by channels and groups. IsLive only
    // looks the address up, so a stale pointer is answered without reading the memory behind it.
    return fmod_standin::IsLive(this, fmod_standin::Kind::Channel) ||
           fmod_standin::IsLive(this, fmod_standin::Kind::ChannelGroup);
}

FMOD_RESULT ChannelControl::setVolume(float volume) {
    // This check has to come before m_volume is touched, because a stopped channel's memory has
    // already been freed.
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Refuses NaN and the infinities; negative volumes and volumes above 1 pass.
    if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
    m_volume = volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::getVolume(float* volume) {
    return fmod_standin::Answer(Live(), volume, m_volume);
}

FMOD_RESULT ChannelControl::stop() {
    // A group is not unlinked or freed here. The event instance that owns it is stopped at once
    // instead, and a group without an owner has nothing to stop, so the call succeeds.
    if (fmod_standin::IsLive(this, fmod_standin::Kind::ChannelGroup)) {
        Studio::EventInstance* owner = static_cast<ChannelGroup*>(this)->m_owner;
        return owner ? owner->stop(FMOD_STUDIO_STOP_IMMEDIATE) : FMOD_OK;
    }
    if (!fmod_standin::IsLive(this, fmod_standin::Kind::Channel)) return FMOD_ERR_INVALID_HANDLE;
    Channel* channel = static_cast<Channel*>(this);
    System* system = channel->m_system;
    // p points at the link itself, so removing the head of the system's list and removing a
    // channel from the middle are the same assignment.
    for (Channel** p = &system->m_channels; *p; p = &(*p)->m_next) {
        if (*p != channel) continue;
        *p = channel->m_next;
        break;
    }
    // The address leaves the live table before the memory goes back, so the table does not vouch
    // for freed memory. The destructor is called by hand because playSound builds the channel with
    // placement new.
    fmod_standin::Unregister(channel);
    channel->~Channel();
    fmod_standin::Free(channel, "channel");
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::isPlaying(bool* isplaying) {
    // Callers learn that a channel has ended from FMOD_ERR_INVALID_HANDLE, not from a false value.
    // A paused channel still reports true.
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!isplaying) return FMOD_ERR_INVALID_PARAM;
    *isplaying = true;  // a stopped channel or group is no longer a live handle
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::set3DOcclusion(float directocclusion, float reverbocclusion) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Written as negated range tests so that NaN, which fails every comparison, is refused along
    // with values outside 0 to 1.
    if (!(directocclusion >= 0.0f && directocclusion <= 1.0f) || !(reverbocclusion >= 0.0f && reverbocclusion <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    m_direct = directocclusion;
    m_reverb = reverbocclusion;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::get3DOcclusion(float* directocclusion, float* reverbocclusion) {
    return fmod_standin::AnswerPair(Live(), directocclusion, m_direct, reverbocclusion, m_reverb);
}

// The sound handed out is still there while the channel is live, since Sound::release stops a
// sound's channels before it frees the sound.
FMOD_RESULT Channel::getCurrentSound(Sound** sound) {
    if (!fmod_standin::IsLive(this, fmod_standin::Kind::Channel)) return FMOD_ERR_INVALID_HANDLE;
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    *sound = m_sound;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* frames) {
    if (!fmod_standin::IsLive(this, fmod_standin::Kind::Sound)) return FMOD_ERR_INVALID_HANDLE;
    if (!frames) return FMOD_ERR_INVALID_PARAM;
    *frames = m_frames;
    return FMOD_OK;
}

FMOD_RESULT Sound::release() {
    if (!fmod_standin::IsLive(this, fmod_standin::Kind::Sound)) return FMOD_ERR_INVALID_HANDLE;
    System* system = m_system;
    // Its channels end with it.
    for (Channel* c = system->m_channels; c;) {
        // Read before stop, which frees c. Stopping c unlinks no other channel, so next stays
        // valid.
        Channel* next = c->m_next;
        if (c->m_sound == this) c->stop();
        c = next;
    }
    for (Sound** p = &system->m_sounds; *p; p = &(*p)->m_next) {
        if (*p != this) continue;
        *p = m_next;
        break;
    }
    // By now no channel and no list link points here, so the memory can go. Later calls with the
    // old pointer fail in IsLive.
    fmod_standin::Unregister(this);
    this->~Sound();
    fmod_standin::Free(this, "sound");
    return FMOD_OK;
}

// ---- System ----

bool System::Live() const { return fmod_standin::IsLive(this, fmod_standin::Kind::CoreSystem); }

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels) {
    return fmod_standin::Answer(Live(), numsoftwarechannels, m_softwareChannels);
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (m_initialized) return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 1 || numsoftwarechannels > 4095) return FMOD_ERR_INVALID_PARAM;
    m_softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Even for a getter the caller fills in cbSize first. The copy writes a whole
    // FMOD_ADVANCEDSETTINGS, so a struct declared with another size is refused.
    if (!settings || settings->cbSize != int(sizeof(FMOD_ADVANCEDSETTINGS))) return FMOD_ERR_INVALID_PARAM;
    *settings = m_advanced;
    return FMOD_OK;
}

FMOD_RESULT System::setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (m_initialized) return FMOD_ERR_INITIALIZED;
    if (!settings || settings->cbSize != int(sizeof(FMOD_ADVANCEDSETTINGS))) return FMOD_ERR_INVALID_PARAM;
    // The negated test refuses NaN as well. The struct is stored whole, cbSize included, so what
    // getAdvancedSettings returns can be passed back in.
    if (!(settings->vol0virtualvol >= 0.0f && settings->vol0virtualvol <= 1.0f) || settings->maxPCMCodecs < 0)
        return FMOD_ERR_INVALID_PARAM;
    m_advanced = *settings;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (m_initialized) return FMOD_ERR_INITIALIZED;
    // The range test relies on AUTODETECT and WAVWRITER_NRT being the first and last accepted
    // values of the enumeration.
    if (output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_WAVWRITER_NRT) return FMOD_ERR_INVALID_PARAM;
    m_output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) {
    return fmod_standin::Answer(Live(), output, m_output);
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SPEAKERMODE* speakermode, int* numrawspeakers) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Any of the out pointers may be null, and all three null is no error, unlike in the getters
    // that go through Answer. The format is the fixed one the mixer produces: 48000 Hz stereo.
    if (samplerate) *samplerate = fmod_standin::kSampleRate;
    if (speakermode) *speakermode = FMOD_SPEAKERMODE_STEREO;
    if (numrawspeakers) *numrawspeakers = 0;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (m_initialized) return FMOD_ERR_INITIALIZED;
    // The pair is kept for getDSPBufferSize; StartOutput does not hand it to the mixer, which
    // works in blocks of its own size.
    if (bufferlength < 1 || bufferlength > 65536 || numbuffers < 1 || numbuffers > 64) return FMOD_ERR_INVALID_PARAM;
    m_dspLength = bufferlength;
    m_dspCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers) {
    return fmod_standin::AnswerPair(Live(), bufferlength, m_dspLength, numbuffers, m_dspCount);
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Doppler and rolloff may be zero, the distance factor may not. The negated comparisons catch
    // NaN, and the isfinite calls catch infinity.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f) ||
        !std::isfinite(dopplerscale) || !std::isfinite(distancefactor) || !std::isfinite(rolloffscale))
        return FMOD_ERR_INVALID_PARAM;
    m_doppler = dopplerscale;
    m_distance = distancefactor;
    m_rolloff = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (dopplerscale) *dopplerscale = m_doppler;
    if (distancefactor) *distancefactor = m_distance;
    if (rolloffscale) *rolloffscale = m_rolloff;
    return FMOD_OK;
}

FMOD_RESULT System::setUserData(void* userdata) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // This pointer is also what ReadFile passes to the system's file callbacks, so changing it
    // changes what they receive.
    m_userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata) {
    return fmod_standin::Answer(Live(), userdata, m_userData);
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPEN_CALLBACK useropen, FMOD_FILE_CLOSE_CALLBACK userclose,
                                  FMOD_FILE_READ_CALLBACK userread, FMOD_FILE_SEEK_CALLBACK userseek,
                                  FMOD_FILE_ASYNCREAD_CALLBACK userasyncread,
                                  FMOD_FILE_ASYNCCANCEL_CALLBACK userasynccancel, int blockalign) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // The stand-in reads synchronously only; -1 leaves the alignment as it is.
    if (userasyncread || userasynccancel || blockalign < -1) return FMOD_ERR_INVALID_PARAM;
    // Open, close and read come as a set or not at all. Seek stays out of the test because
    // ReadFile can do without it; passing nulls for all of them removes the callbacks.
    const bool any = useropen || userclose || userread;
    if (any && !(useropen && userclose && userread)) return FMOD_ERR_INVALID_PARAM;
    m_open = useropen;
    m_close = userclose;
    m_read = userread;
    m_seek = userseek;
    if (blockalign >= 0) m_blockAlign = blockalign;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* numdrivers) {
    return fmod_standin::Answer(Live(), numdrivers, fmod_standin::NumDrivers());
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid, int* systemrate,
                                  FMOD_SPEAKERMODE* speakermode, int* speakermodechannels) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // A buffer length is needed only when a name is wanted; with name null, namelen is ignored.
    if (id < 0 || id >= fmod_standin::NumDrivers() || (name && namelen <= 0)) return FMOD_ERR_INVALID_PARAM;
    const FMOD_STANDIN_DRIVER& d = fmod_standin::Driver(id);
    if (name) {
        const size_t n = strnlen(d.name, sizeof(d.name) - 1);
        const size_t m = n < size_t(namelen - 1) ? n : size_t(namelen - 1);
        memcpy(name, d.name, m);
        name[m] = 0;
    }
    if (guid) *guid = d.guid;
    if (systemrate) *systemrate = d.rate;
    if (speakermode) *speakermode = FMOD_SPEAKERMODE_STEREO;
    if (speakermodechannels) *speakermodechannels = fmod_standin::kChannels;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Allowed both before and after initialization. With no drivers configured, every index is
    // refused, 0 included.
    if (driver < 0 || driver >= fmod_standin::NumDrivers()) return FMOD_ERR_INVALID_PARAM;
    m_driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver) {
    return fmod_standin::Answer(Live(), driver, m_driver);
}

// Finds a file's size by reading it through the callbacks to the end and dropping the data, so a
// file that opens but cannot be read fails here. *bytes is written only on success.
FMOD_RESULT System::ReadFile(const char* name, const FMOD_CREATESOUNDEXINFO* ex, unsigned int* bytes) {
    FMOD_FILE_OPEN_CALLBACK open = m_open;
    FMOD_FILE_CLOSE_CALLBACK close = m_close;
    FMOD_FILE_READ_CALLBACK read = m_read;
    FMOD_FILE_SEEK_CALLBACK seek = m_seek;
    void* user = m_userData;
    // The sound's own callbacks replace the system's as a set, user data and seek included, so one
    // file is never handled by a mixture of both.
    if (ex && ex->fileuseropen) {
        open = ex->fileuseropen;
        close = ex->fileuserclose;
        read = ex->fileuserread;
        seek = ex->fileuserseek;
        user = ex->fileuserdata;
    }
    if (!open || !close || !read) return FMOD_ERR_FILE_NOTFOUND;  // the stand-in reads no disk of its own
    unsigned int size = 0;
    void* handle = nullptr;
    FMOD_RESULT r = open(name, &size, &handle, user);
    if (r != FMOD_OK) return r;
    // A failed seek skips the read loop but still reaches close below.
    if (seek && ex && ex->fileoffset) r = seek(handle, ex->fileoffset, user);
    unsigned int total = 0;
    unsigned char chunk[4096];
    // A file of 10000 bytes takes three reads: 4096, 4096 and 1808. A size of 0 skips the loop and
    // succeeds with 0 bytes.
    while (r == FMOD_OK && total < size) {
        unsigned int got = 0;
        r = read(handle, chunk, sizeof(chunk), &got, user);
        // The last read may report the end of the file along with its data, so that alone is no
        // failure; the total decides below.
        if (r == FMOD_ERR_FILE_EOF) r = FMOD_OK;
        // A callback that claims more than it was asked for cannot be believed, so the file is
        // given up.
        if (got > sizeof(chunk)) r = FMOD_ERR_FILE_BAD;
        if (r != FMOD_OK || got == 0) break;
        total += got;
    }
    // Reached on every path after a successful open, so the handle is not leaked. An earlier error
    // takes precedence over the short-file answer.
    close(handle, user);
    if (r != FMOD_OK) return r;
    if (total < size) return FMOD_ERR_FILE_EOF;
    *bytes = size;
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (!name || (exinfo && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))) return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_2D) && (mode & FMOD_3D)) return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_LOOP_OFF) && (mode & FMOD_LOOP_NORMAL)) return FMOD_ERR_INVALID_PARAM;
    unsigned int bytes = 0;
    // Reading comes before allocation, so a failed read leaves nothing to undo.
    const FMOD_RESULT r = ReadFile(name, exinfo, &bytes);
    if (r != FMOD_OK) return r;
    void* memory = fmod_standin::Alloc(sizeof(Sound), "sound");
    if (!memory) return FMOD_ERR_MEMORY;
    Sound* s = new (memory) Sound();
    s->m_system = this;
    s->m_mode = mode;
    // The byte count is taken as stereo 16-bit frames of 4 bytes: 192000 bytes give 48000 frames,
    // one second of the clock. An incomplete last frame is dropped.
    s->m_frames = bytes / (fmod_standin::kChannels * 2);
    // The table may fail to grow. The sound is in no list yet, so it is taken down here by hand.
    if (!fmod_standin::Register(s, fmod_standin::Kind::Sound)) {
        s->~Sound();
        fmod_standin::Free(s, "sound");
        return FMOD_ERR_MEMORY;
    }
    s->m_next = m_sounds;
    m_sounds = s;
    *sound = s;
    return FMOD_OK;
}

FMOD_RESULT System::playSound(Sound* sound, ChannelGroup* channelgroup, bool paused, Channel** channel) {
    if (channel) *channel = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    // A sound of another system is refused: release walks only its own system's channels, and
    // would leave this one pointing at a freed sound.
    if (!fmod_standin::IsLive(sound, fmod_standin::Kind::Sound) || sound->m_system != this)
        return FMOD_ERR_INVALID_HANDLE;
    if (channelgroup && !fmod_standin::IsLive(channelgroup, fmod_standin::Kind::ChannelGroup))
        return FMOD_ERR_INVALID_HANDLE;
    void* memory = fmod_standin::Alloc(sizeof(Channel), "channel");
    if (!memory) return FMOD_ERR_MEMORY;
    Channel* c = new (memory) Channel();
    c->m_system = this;
    c->m_sound = sound;
    // The channel's age is m_clock minus m_start, which SyncClock compares with the sound's
    // length.
    c->m_start = m_clock;
    c->m_paused = paused;
    if (!fmod_standin::Register(c, fmod_standin::Kind::Channel)) {
        c->~Channel();
        fmod_standin::Free(c, "channel");
        return FMOD_ERR_MEMORY;
    }
    c->m_next = m_channels;
    m_channels = c;
    // The handle is optional. A caller that does not keep it can leave a one-shot to SyncClock,
    // which stops it at its end.
    if (channel) *channel = c;
    return FMOD_OK;
}

FMOD_RESULT System::getClockFrames(unsigned long long* frames) {
    return fmod_standin::Answer(Live(), frames, m_clock);
}

FMOD_RESULT System::getInitSettings(int* maxchannels, unsigned int* studioflags, unsigned int* flags) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (maxchannels) *maxchannels = m_maxChannels;
    if (studioflags) *studioflags = m_studioFlags;
    if (flags) *flags = m_flags;
    return FMOD_OK;
}

FMOD_RESULT System::StartOutput(void* extradriverdata, unsigned int voices) {
    // The test control's failure comes before anything is created, so there is nothing to clean
    // up.
    if (fmod_standin::OutputFails()) return FMOD_ERR_OUTPUT_INIT;
    const bool writer = m_output == FMOD_OUTPUTTYPE_WAVWRITER_NRT || m_output == FMOD_OUTPUTTYPE_WAVWRITER;
    const bool silent = m_output == FMOD_OUTPUTTYPE_NOSOUND || m_output == FMOD_OUTPUTTYPE_NOSOUND_NRT;
    // extradriverdata is read only for the two WAV writer outputs, where it must be a
    // zero-terminated path. A null path tells the mixer to capture nothing.
    const char* path = !writer ? nullptr : extradriverdata ? static_cast<const char*>(extradriverdata) : "fmodoutput.wav";
    // Create also returns null for zero voices, so that case is reported as FMOD_ERR_MEMORY too.
    m_mixer = fmod_standin::Mixer::Create(fmod_standin::ClockStep(), voices);
    if (!m_mixer) return FMOD_ERR_MEMORY;
    const FMOD_RESULT r = m_mixer->Start(path, !silent && fmod_standin::AudioDeviceAllowed());
    if (r != FMOD_OK) {
        // Destroy also undoes a start that got halfway, and clearing the pointer lets Mix and
        // SyncClock treat the system as having no mixer.
        fmod_standin::Mixer::Destroy(m_mixer);
        m_mixer = nullptr;
    }
    return r;
}

void System::SyncClock() {
    const unsigned long long before = m_clock;
    // m_clock moves only here, so it stays constant between calls while the mixer's own clock may
    // run on. Collect frees the retired sounds the mixer is past. Without a mixer the step is 0.
    if (m_mixer) {
        m_clock = m_mixer->Clock();
        m_mixer->Collect();
    }
    const unsigned long long step = m_clock - before;
    for (Channel* c = m_channels; c;) {
        // Taken first because stop frees c.
        Channel* next = c->m_next;
        // A paused channel's start moves along with the clock, which freezes its age. With start
        // 1000 and clock 5000, a step of 512 gives 1512 and 5512: still 4000 frames. An unpaused
        // channel that does not loop is stopped once its age reaches the sound's length.
        if (c->m_paused)
            c->m_start += step;
        else if (!(c->m_sound->m_mode & FMOD_LOOP_NORMAL) && m_clock - c->m_start >= c->m_sound->m_frames)
            c->stop();
        c = next;
    }
}

void System::Mix() {
    if (!m_mixer) return;
    // Step mixes on the calling thread, and does nothing when the clock step is 0; the clock is
    // then only picked up from the mixer's thread.
    m_mixer->Step();
    SyncClock();
}

// Channels go first because they point at sounds. Both loops end because stop and release each
// unlink the list's head. Calling this again finds empty lists and a null mixer, which Destroy
// accepts.
void System::FreeAll() {
    while (m_channels) m_channels->stop();
    while (m_sounds) m_sounds->release();
    fmod_standin::Mixer::Destroy(m_mixer);
    m_mixer = nullptr;
}

}  // namespace FMOD

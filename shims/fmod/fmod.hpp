#pragma once
// Our stand-in for FMOD's core interface, the part the game calls. It keeps
// real state and checks every input; the Studio system's events are mixed
// (fmod_mixer.h), the core's own sounds are not. Every object pointer
// is checked against the live objects before use (FMOD_ERR_INVALID_HANDLE).
//
// [x] System::getSoftwareChannels / setSoftwareChannels  before initialize; 1..4095
// [x] System::getAdvancedSettings / setAdvancedSettings  cbSize checked
// [x] System::setOutput / getOutput                      before initialize
// [x] System::getSoftwareFormat                          48000 Hz stereo
// [x] System::setDSPBufferSize / getDSPBufferSize        before initialize
// [x] System::set3DSettings / get3DSettings              finite, not negative
// [x] System::setUserData / getUserData
// [x] System::setFileSystem                              block alignment -1 or above
// [x] System::createSound                                the whole file through the file callbacks
// [x] System::playSound                                  a channel until stopped or, without
//                                                        loop, to the sound's end
// [x] System::getNumDrivers / getDriverInfo / setDriver / getDriver
//                                                        over FMOD_StandIn_SetDrivers' list
// [x] ChannelControl::setVolume / getVolume / stop / isPlaying / set3DOcclusion / get3DOcclusion
// [x] Sound::release
//
// The clock counts the frames mixed: in real time on the mixer's thread,
// paced by an SDL2 audio device where one opens (not for the NOSOUND
// outputs) and by a timer otherwise. The WAV writers (FMOD_OUTPUTTYPE_WAVWRITER
// and _NRT) also write the mix to the driver-data file. With the step of
// FMOD_StandIn_SetClockStep there is no thread: each Studio update mixes that
// many frames.
//
// Threads: one system is used by one thread at a time; bank loads of the
// Studio system may run the file callbacks on a loader thread.
#include "fmod_common.h"

namespace fmod_standin {
class Mixer;
}

namespace FMOD {

namespace Studio {
class System;
class EventDescription;
class EventInstance;
}  // namespace Studio

class System;

class ChannelControl {
public:
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT set3DOcclusion(float directocclusion, float reverbocclusion);
    FMOD_RESULT get3DOcclusion(float* directocclusion, float* reverbocclusion);

protected:
    friend class System;
    friend class Studio::EventInstance;
    ChannelControl() = default;
    ~ChannelControl() = default;
    bool Live() const;

    float m_volume = 1.0f;
    float m_direct = 0.0f;
    float m_reverb = 0.0f;
};

class Sound {
public:
    FMOD_RESULT release();
    // Frames of 16-bit stereo at the system's rate.
    FMOD_RESULT getLength(unsigned int* frames);

private:
    friend class System;
    Sound() = default;
    ~Sound() = default;
    System* m_system = nullptr;
    FMOD_MODE m_mode = 0;
    unsigned int m_frames = 0;
    Sound* m_next = nullptr;
};

class Channel : public ChannelControl {
public:
    FMOD_RESULT getCurrentSound(Sound** sound);

private:
    friend class System;
    friend class ChannelControl;
    friend class Sound;
    Channel() = default;
    ~Channel() = default;
    System* m_system = nullptr;
    Sound* m_sound = nullptr;
    unsigned long long m_start = 0;
    bool m_paused = false;
    Channel* m_next = nullptr;
};

class ChannelGroup : public ChannelControl {
private:
    friend class Studio::EventInstance;
    friend class Studio::EventDescription;
    friend class ChannelControl;
    ChannelGroup() = default;
    ~ChannelGroup() = default;
    Studio::EventInstance* m_owner = nullptr;  // stopping the group stops its event at once
};

class System {
public:
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
    FMOD_RESULT setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SPEAKERMODE* speakermode, int* numrawspeakers);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPEN_CALLBACK useropen, FMOD_FILE_CLOSE_CALLBACK userclose,
                              FMOD_FILE_READ_CALLBACK userread, FMOD_FILE_SEEK_CALLBACK userseek,
                              FMOD_FILE_ASYNCREAD_CALLBACK userasyncread,
                              FMOD_FILE_ASYNCCANCEL_CALLBACK userasynccancel, int blockalign);

    FMOD_RESULT getNumDrivers(int* numdrivers);
    // name gets at most namelen bytes, zero-terminated.
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid, int* systemrate,
                              FMOD_SPEAKERMODE* speakermode, int* speakermodechannels);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);

    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT playSound(Sound* sound, ChannelGroup* channelgroup, bool paused, Channel** channel);

    // Not kit calls, for the game's tests: the clock in frames, and the
    // number of frames the WAV writer wrote.
    FMOD_RESULT getClockFrames(unsigned long long* frames);
    FMOD_RESULT getInitSettings(int* maxchannels, unsigned int* studioflags, unsigned int* flags);

private:
    friend class Studio::System;
    friend class ChannelControl;
    friend class Channel;
    friend class Sound;
    System() = default;
    ~System() = default;
    bool Live() const;
    // The mixer, for voice lists of up to voices.
    FMOD_RESULT StartOutput(void* extradriverdata, unsigned int voices);
    // Takes the mixer's clock and ends the channels whose sound ran out.
    void SyncClock();
    // Without a mixer thread, mixes a step's frames; then takes the clock.
    void Mix();
    void FreeAll();
    FMOD_RESULT ReadFile(const char* name, const FMOD_CREATESOUNDEXINFO* exinfo, unsigned int* bytes);

    bool m_initialized = false;
    int m_maxChannels = 0;
    unsigned int m_studioFlags = 0;
    unsigned int m_flags = 0;
    int m_softwareChannels = 64;
    FMOD_ADVANCEDSETTINGS m_advanced = {sizeof(FMOD_ADVANCEDSETTINGS), 32, 0.0f, 400, 0};
    FMOD_OUTPUTTYPE m_output = FMOD_OUTPUTTYPE_AUTODETECT;
    unsigned int m_dspLength = 1024;
    int m_dspCount = 4;
    float m_doppler = 1.0f, m_distance = 1.0f, m_rolloff = 1.0f;
    void* m_userData = nullptr;
    FMOD_FILE_OPEN_CALLBACK m_open = nullptr;
    FMOD_FILE_CLOSE_CALLBACK m_close = nullptr;
    FMOD_FILE_READ_CALLBACK m_read = nullptr;
    FMOD_FILE_SEEK_CALLBACK m_seek = nullptr;
    int m_blockAlign = 2048;
    int m_driver = 0;
    unsigned long long m_clock = 0;
    fmod_standin::Mixer* m_mixer = nullptr;
    Sound* m_sounds = nullptr;
    Channel* m_channels = nullptr;
};

}  // namespace FMOD

// ---- Stand-in controls for tests (not kit calls) ---------------------------

// One output driver as getDriverInfo reports it.
typedef struct FMOD_STANDIN_DRIVER {
    char name[256];
    FMOD_GUID guid;
    int rate;
} FMOD_STANDIN_DRIVER;
// Replaces the process's driver list (copied; at most 16). A null list
// restores the default: one driver named "Stand-in output".
void FMOD_StandIn_SetDrivers(const FMOD_STANDIN_DRIVER* drivers, int count);
// The frames each update mixes, with no mixer thread or device, for systems
// initialised after the call; 0 (the default) mixes in real time.
void FMOD_StandIn_SetClockStep(unsigned int frames);
// Whether systems initialised after the call may open an audio device (by
// default they try); without one the mixer runs on a timer.
void FMOD_StandIn_SetAudioDevice(bool allowed);
// The software channel count a new system reports (64 by default).
void FMOD_StandIn_SetSoftwareChannels(int channels);
// Whether the output of systems initialised after the call fails to start
// (FMOD_ERR_OUTPUT_INIT from initialize), as a device that refuses to open.
void FMOD_StandIn_SetOutputFailure(bool fail);
// And from the environment: TAVIK_FMOD_MASTER_VOLUME (a number from 0 up) is
// a new Studio system's master bus volume until the program sets one.

#pragma once
// Our stand-in for FMOD Studio: a system with real state and checked input
// that plays its events' sounds through the mixer (fmod_mixer.h). Banks are
// in our own format (bank_format.md).
//
// [x] Studio::System::create            checks the header version; counts as a live system
// [x] Studio::System::initialize        1..4095 channels, once; starts the output
// [x] Studio::System::update            needs initialize; advances the clock, finishes
//                                        non-blocking bank loads, moves instances on
// [x] Studio::System::release           frees the system, its banks, events, sounds
// [x] Studio::System::getLowLevelSystem (getCoreSystem)
// [x] Studio::System::setUserData / getUserData
// [x] Studio::System::loadBankMemory    a copy of (or pointer to) the bytes
// [x] Studio::System::loadBankCustom    the bytes through the info's file callbacks,
//                                        FMOD_STUDIO_LOAD_BANK_NONBLOCKING on a loader thread
// [x] Studio::System::getBankCount
// [x] Studio::System::lookupID / getEventByID / getBusByID / getBus ("bus:/" is built in)
// [x] Studio::System::setNumListeners / getNumListeners  1..FMOD_MAX_LISTENERS
// [x] Studio::System::setListenerAttributes / getListenerAttributes
//                                        finite vectors, unit and perpendicular forward
//                                        and up (within 1e-3)
// [x] Studio::Bus::setVolume / getVolume   finite, not negative
// [x] Studio::Bus::setMute / getMute / setPaused / getPaused  of the events routed to it
// [x] Studio::Bank::unload / getLoadingState
// [x] Studio::EventDescription::createInstance / getID / getPath / getLength / isOneshot
// [x] Studio::EventInstance::start / stop / getPlaybackState / release
//                                        playing from the next update, heard from that update's
//                                        clock on; one-shots end at their length; a fade-out
//                                        stop takes kFadeMilliseconds from the next update;
//                                        release destroys the instance once it is stopped
// [x] Studio::EventInstance::setVolume / getVolume / setProperty / getProperty
// [x] Studio::EventInstance::setPitch / getPitch / setPaused / getPaused
//
// Mixing: a playing instance's sound, from its start, at its volume, pitch
// (clamped to 0..fmod_standin::kMaxPitch), parameter curves, bus, and (for
// sounds with a max distance) attenuated linearly from min to max distance
// of the nearest listener and panned by that listener's right, which
// FMOD_INIT_3D_RIGHTHANDED takes as forward x up (else up x forward). As
// many voices are heard as the core has software channels, the loudest; the
// others, up to initialize's channel count, are virtual: they keep their
// timeline and are heard from there when they are among the loudest again.
// [x] Studio::EventInstance::set3DAttributes / get3DAttributes  as listeners are checked
// [x] Studio::EventInstance::getParameter / getChannelGroup (only while playing)
// [x] Studio::ParameterInstance::setValue (clamped to the range) / getValue
//
// Threads: one system is used by one thread at a time, as the game's audio
// task does; a non-blocking bank load reads on its own thread.
#include "fmod.hpp"
#include "fmod_common.h"

namespace fmod_standin {
struct SoundData;
}

namespace FMOD {
namespace Studio {

class System;
class Bank;
class EventDescription;
class EventInstance;
struct BankContents;
struct PendingLoad;

class Bus {
public:
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume, float* finalvolume = nullptr);
    FMOD_RESULT getID(FMOD_GUID* id);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);

private:
    friend class System;
    friend class Bank;
    Bus() = default;
    ~Bus() = default;
    bool Live() const;
    float m_volume = 1.0f;
    bool m_mute = false;
    bool m_paused = false;
    FMOD_GUID m_id = {};
    char* m_path = nullptr;
};

class ParameterInstance {
public:
    FMOD_RESULT setValue(float value);
    FMOD_RESULT getValue(float* value);

private:
    friend class EventInstance;
    friend class EventDescription;
    friend class System;
    ParameterInstance() = default;
    ~ParameterInstance() = default;
    float m_value = 0.0f;
    float m_min = 0.0f;
    float m_max = 0.0f;
    const char* m_name = nullptr;
};

class EventDescription {
public:
    FMOD_RESULT createInstance(EventInstance** instance);
    FMOD_RESULT getID(FMOD_GUID* id);
    // path gets at most size bytes, zero-terminated; retrieved the full length with the zero.
    FMOD_RESULT getPath(char* path, int size, int* retrieved);
    // Milliseconds; 0 for a looping event.
    FMOD_RESULT getLength(int* length);
    FMOD_RESULT isOneshot(bool* oneshot);
    FMOD_RESULT getInstanceCount(int* count);

    struct Parameter {
        char* name;
        float min, max, value;
    };

private:
    friend class System;
    friend class Bank;
    friend class EventInstance;
    EventDescription() = default;
    ~EventDescription() = default;
    bool Live() const;
    System* m_system = nullptr;
    char* m_path = nullptr;
    FMOD_GUID m_id = {};
    unsigned int m_lengthMs = 0;
    unsigned int m_numParameters = 0;
    Parameter* m_parameters = nullptr;
    int m_instances = 0;
    fmod_standin::SoundData* m_sound = nullptr;  // null: silence
    bool m_silenceLogged = false;
};

class EventInstance {
public:
    FMOD_RESULT start();
    FMOD_RESULT stop(FMOD_STUDIO_STOP_MODE mode);
    FMOD_RESULT getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state);
    FMOD_RESULT release();
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume, float* finalvolume = nullptr);
    FMOD_RESULT setProperty(FMOD_STUDIO_EVENT_PROPERTY index, float value);
    FMOD_RESULT getProperty(FMOD_STUDIO_EVENT_PROPERTY index, float* value);
    FMOD_RESULT set3DAttributes(const FMOD_3D_ATTRIBUTES* attributes);
    FMOD_RESULT get3DAttributes(FMOD_3D_ATTRIBUTES* attributes);
    FMOD_RESULT getParameter(const char* name, ParameterInstance** parameter);
    FMOD_RESULT getChannelGroup(ChannelGroup** group);
    FMOD_RESULT getDescription(EventDescription** description);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch, float* finalpitch = nullptr);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);

private:
    friend class System;
    friend class EventDescription;
    friend class FMOD::ChannelControl;
    EventInstance() = default;
    ~EventInstance() = default;
    bool Live() const;
    void SetState(FMOD_STUDIO_PLAYBACK_STATE state);
    // An update before its voices go to the mixer, at the mixer's clock and
    // the frames mixed since the last update: a start begins playing, a
    // fade-out begins, a paused timeline waits.
    void Begin(unsigned long long clock, unsigned long long elapsed);
    // The same update once its frames are mixed: one-shots and fades end.
    void End(unsigned long long clock);

    EventDescription* m_description = nullptr;
    FMOD_STUDIO_PLAYBACK_STATE m_state = FMOD_STUDIO_PLAYBACK_STOPPED;
    bool m_released = false;
    float m_volume = 1.0f;
    float m_properties[FMOD_STUDIO_EVENT_PROPERTY_MAX] = {-1.0f};
    FMOD_3D_ATTRIBUTES m_attributes = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    unsigned long long m_since = 0;  // clock at playing or at the fade's start
    unsigned long long m_serial = 0;  // the mixer's voice of this start
    unsigned int m_slot = ~0u;        // its voice's slot in the mixer while it sounds
    bool m_fadePending = false;       // a fade-out that starts at the next update
    bool m_started = false;           // began playing in this update, not yet logged
    float m_pitch = 1.0f;
    bool m_paused = false;
    bool m_held = false;  // paused in the last voice list, so its timeline holds
    ParameterInstance* m_parameters = nullptr;
    ChannelGroup m_group;
    EventInstance* m_next = nullptr;
};

class Bank {
public:
    FMOD_RESULT unload();
    FMOD_RESULT getLoadingState(FMOD_STUDIO_LOADING_STATE* state);
    FMOD_RESULT getEventCount(int* count);

private:
    friend class System;
    Bank() = default;
    ~Bank() = default;
    bool Live() const;
    void FreeContents();
    System* m_system = nullptr;  // null once unloaded; the handle stays until release
    FMOD_STUDIO_LOADING_STATE m_state = FMOD_STUDIO_LOADING_STATE_UNLOADED;
    FMOD_GUID m_id = {};
    bool m_hasId = false;
    unsigned int m_numEvents = 0;
    EventDescription* m_events = nullptr;
    unsigned int m_numBuses = 0;
    Bus* m_buses = nullptr;
    PendingLoad* m_pending = nullptr;
    Bank* m_next = nullptr;
};

class System {
public:
    static FMOD_RESULT create(System** system, unsigned int headerversion = FMOD_VERSION);
    static constexpr unsigned int kFadeMilliseconds = 100;

    FMOD_RESULT initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                           void* extradriverdata);
    FMOD_RESULT update();
    // Updates that succeeded since create; not a kit call, for the game's tests.
    FMOD_RESULT getUpdateCount(unsigned int* count) const;
    FMOD_RESULT release();
    FMOD_RESULT getLowLevelSystem(FMOD::System** system) const;
    FMOD_RESULT getCoreSystem(FMOD::System** system) const { return getLowLevelSystem(system); }
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    FMOD_RESULT loadBankMemory(const char* buffer, int length, FMOD_STUDIO_LOAD_MEMORY_MODE mode,
                               FMOD_STUDIO_LOAD_BANK_FLAGS flags, Bank** bank);
    FMOD_RESULT loadBankCustom(const FMOD_STUDIO_BANK_INFO* info, FMOD_STUDIO_LOAD_BANK_FLAGS flags, Bank** bank);
    FMOD_RESULT getBankCount(int* count) const;
    FMOD_RESULT lookupID(const char* path, FMOD_GUID* id);
    FMOD_RESULT getEventByID(const FMOD_GUID* id, EventDescription** description);
    FMOD_RESULT getBusByID(const FMOD_GUID* id, Bus** bus);
    FMOD_RESULT getBus(const char* path, Bus** bus);

    FMOD_RESULT setNumListeners(int numlisteners);
    FMOD_RESULT getNumListeners(int* numlisteners);
    FMOD_RESULT setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes,
                                      const FMOD_VECTOR* attenuationposition = nullptr);
    FMOD_RESULT getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes,
                                      FMOD_VECTOR* attenuationposition = nullptr) const;

private:
    friend class Bank;
    friend class EventDescription;
    friend class EventInstance;
    System() = default;
    ~System() = default;
    bool Live() const;
    bool LiveBank(const Bank* bank) const;
    // Refuses contents that repeat a loaded bank's id or an event's.
    FMOD_RESULT CheckNotLoaded(const BankContents& contents, const Bank* except) const;
    FMOD_RESULT Publish(Bank* bank, BankContents& contents);
    void FinishPendingLoads(bool wait);
    void DestroyInstance(EventInstance* instance);
    void DestroyInstancesOf(const EventDescription* description);
    Bus* FindBus(const char* path);
    void RetireSound(fmod_standin::SoundData* sound);
    // The playing instances' sounds to the mixer.
    void PublishVoices();
    bool TakeSlot(unsigned int* slot);
    void GiveSlot(unsigned int slot);
    void FreeVoiceTables();
    // Attenuation and panning from the nearest listener.
    void Position(const EventInstance& e, const fmod_standin::SoundData& sound, float (&gain)[2]) const;

    bool m_initialized = false;
    int m_maxChannels = 0;
    unsigned int m_updates = 0;
    int m_numListeners = 1;
    void* m_userData = nullptr;
    FMOD_3D_ATTRIBUTES m_listeners[FMOD_MAX_LISTENERS] = {};
    FMOD::System m_core;
    Bus m_master;
    Bank* m_banks = nullptr;
    EventInstance* m_instances = nullptr;
    unsigned long long m_serials = 0;
    unsigned long long m_updateClock = 0;  // the mixer's clock at the last update
    // The mixer's slots not in use, and the voices' loudness and order while
    // the audible ones are chosen; initialize's channel count of each.
    unsigned int* m_freeSlots = nullptr;
    unsigned int m_numFreeSlots = 0;
    float* m_loudness = nullptr;
    unsigned int* m_order = nullptr;
};

}  // namespace Studio
}  // namespace FMOD

namespace fmod_standin {
// Why a bank was refused: the field out of place and where it is.
struct BankFault {
    char text[240];
};
// The bank reader, also for the fuzz target: bytes in our bank format into
// contents allocated through the memory callbacks. FMOD_OK, FMOD_ERR_FORMAT
// (not a bank container) or FMOD_ERR_FILE_BAD (a field out of place), with
// the fault's text when fault is given.
FMOD_RESULT ReadBank(const unsigned char* data, unsigned int size, FMOD::Studio::BankContents** contents,
                     BankFault* fault = nullptr);
void FreeBankContents(FMOD::Studio::BankContents* contents);
}  // namespace fmod_standin

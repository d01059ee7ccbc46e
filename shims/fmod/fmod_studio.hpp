#pragma once
// Our stand-in for FMOD Studio: a system with real state and checked input,
// which plays nothing.
//
// [x] Studio::System::create            checks the output and the header version
// [x] Studio::System::initialize        1..4095 channels, once
// [x] Studio::System::update            needs initialize; counted (getUpdateCount)
// [x] Studio::System::release           frees the system, its banks and its buses
// [x] Studio::System::getCoreSystem
// [x] Studio::System::loadBankMemory    copies (or points at) a RIFF bank; other data: FMOD_ERR_FORMAT
// [x] Studio::System::getBankCount
// [x] Studio::System::getBus            "bus:/" (the master bus); others: FMOD_ERR_EVENT_NOTFOUND
// [x] Studio::System::setNumListeners   1..FMOD_MAX_LISTENERS
// [x] Studio::System::setListenerAttributes / getListenerAttributes
//                                        needs initialize; finite vectors, unit and
//                                        perpendicular forward and up (within 1e-3)
// [x] Studio::Bus::setVolume / getVolume   finite, not negative
// [x] Studio::Bank::unload             once; a second unload: FMOD_ERR_INVALID_HANDLE
// [ ] events, parameters, VCAs: not called yet.
//
// Threads: one system is used by one thread at a time, as the game's audio
// task does.
#include "fmod.hpp"
#include "fmod_common.h"

namespace FMOD {
namespace Studio {

class System;

class Bus {
public:
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume, float* finalvolume = nullptr);

private:
    friend class System;
    Bus() = default;
    float m_volume = 1.0f;
};

class Bank {
public:
    FMOD_RESULT unload();

private:
    friend class System;
    Bank() = default;
    System* m_system = nullptr;  // null once unloaded; the handle stays until release
    char* m_copy = nullptr;      // null when the bank points at the caller's bytes
    const char* m_data = nullptr;
    int m_length = 0;
    Bank* m_next = nullptr;
};

class System {
public:
    static FMOD_RESULT create(System** system, unsigned int headerversion = FMOD_VERSION);

    FMOD_RESULT initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                           void* extradriverdata);
    FMOD_RESULT update();
    // Updates that succeeded since create; not a kit call, for the game's tests.
    FMOD_RESULT getUpdateCount(unsigned int* count) const;
    FMOD_RESULT release();
    FMOD_RESULT getCoreSystem(FMOD::System** system) const;

    FMOD_RESULT loadBankMemory(const char* buffer, int length, FMOD_STUDIO_LOAD_MEMORY_MODE mode,
                               FMOD_STUDIO_LOAD_BANK_FLAGS flags, Bank** bank);
    FMOD_RESULT getBankCount(int* count) const;
    FMOD_RESULT getBus(const char* path, Bus** bus);

    FMOD_RESULT setNumListeners(int numlisteners);
    FMOD_RESULT setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes,
                                      const FMOD_VECTOR* attenuationposition = nullptr);
    FMOD_RESULT getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes,
                                      FMOD_VECTOR* attenuationposition = nullptr) const;

private:
    friend class Bank;
    System() = default;
    ~System() = default;
    void Unlink(Bank* bank);

    bool m_initialized = false;
    int m_maxChannels = 0;
    unsigned int m_updates = 0;
    int m_numListeners = 1;
    FMOD_3D_ATTRIBUTES m_listeners[FMOD_MAX_LISTENERS] = {};
    FMOD::System m_core;
    Bus m_master;
    Bank* m_banks = nullptr;
};

}  // namespace Studio
}  // namespace FMOD

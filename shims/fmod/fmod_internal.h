#pragma once
// The stand-in's own plumbing: memory through the callbacks, the table of
// live objects that every call checks its object against, and the process's
// test controls.
#include <new>
#include <utility>

#include "fmod_studio.hpp"

namespace fmod_standin {

enum class Kind : unsigned char {
    CoreSystem = 1,
    StudioSystem,
    Bank,
    Bus,
    EventDescription,
    EventInstance,
    Parameter,
    Sound,
    Channel,
    ChannelGroup,
};

// Through FMOD_Memory_Initialize's callbacks (the engine heap by default).
void* Alloc(unsigned long long size, const char* source);
void Free(void* p, const char* source);

template <class T, class... A>
T* New(const char* source, A&&... args) {
    void* p = Alloc(sizeof(T), source);
    return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}
template <class T>
void Delete(T* p, const char* source) {
    if (!p) return;
    p->~T();
    Free(p, source);
}
// A zero-terminated copy of n bytes of text; null when memory ran out.
char* CopyText(const char* text, unsigned int n);

// The live objects: an address counts only while registered with its kind.
bool Register(const void* object, Kind kind);
void Unregister(const void* object);
bool IsLive(const void* object, Kind kind);

// Studio systems alive; FMOD_Memory_Initialize needs none.
void SystemCreated();
void SystemReleased();

int NumDrivers();
const FMOD_STANDIN_DRIVER& Driver(int index);
unsigned int ClockStep();
int DefaultSoftwareChannels();

bool SameGuid(const FMOD_GUID& a, const FMOD_GUID& b);
bool Finite(const FMOD_VECTOR& v);
// Finite vectors, unit and perpendicular forward and up.
FMOD_RESULT CheckAttributes(const FMOD_3D_ATTRIBUTES& a);

// A getter's answer: a released handle first, then a null out pointer, else
// the value copied out.
template <class Out, class Value>
FMOD_RESULT Answer(bool live, Out* out, const Value& value) {
    if (!live) return FMOD_ERR_INVALID_HANDLE;
    if (!out) return FMOD_ERR_INVALID_PARAM;
    *out = value;
    return FMOD_OK;
}

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;  // the WAV writer's stereo 16-bit frames

}  // namespace fmod_standin

namespace FMOD::Studio {

struct EventRecord {
    char* path;
    FMOD_GUID id;
    unsigned int lengthMs;
    unsigned int numParameters;
    EventDescription::Parameter* parameters;
};
struct BusRecord {
    char* path;
    FMOD_GUID id;
};
struct BankContents {
    bool hasId;
    FMOD_GUID id;
    unsigned int numEvents;
    EventRecord* events;
    unsigned int numBuses;
    BusRecord* buses;
};

}  // namespace FMOD::Studio

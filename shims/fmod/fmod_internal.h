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
bool AudioDeviceAllowed();
int DefaultSoftwareChannels();
bool OutputFails();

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

// The same for a getter of two values, either out pointer null but not both.
template <class A, class B>
FMOD_RESULT AnswerPair(bool live, A* a, const A& valueA, B* b, const B& valueB) {
    if (!live) return FMOD_ERR_INVALID_HANDLE;
    if (!a && !b) return FMOD_ERR_INVALID_PARAM;
    if (a) *a = valueA;
    if (b) *b = valueB;
    return FMOD_OK;
}

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;  // the WAV writer's stereo 16-bit frames

// How a parameter shapes an event's sound: a gain or a pitch factor over the
// parameter's value, straight between breakpoints, flat past the ends.
constexpr unsigned int kMaxCurves = 8;
constexpr unsigned int kMaxCurvePoints = 8;
enum class CurveTarget : unsigned char { Volume = 0, Pitch = 1 };
struct Curve {
    unsigned int parameter;  // index into the event's parameters
    CurveTarget target;
    unsigned int numPoints;
    float x[kMaxCurvePoints];
    float y[kMaxCurvePoints];
};
float EvaluateCurve(const Curve& curve, float x);

// An event's sound from its bank: 16-bit PCM, interleaved.
struct SoundData {
    short* samples;
    unsigned int channels;  // 1 or 2
    unsigned int rate;
    unsigned int frames;
    unsigned int loopStart, loopEnd;  // a looping event's region; loopEnd 0: the whole sound
    float minDistance, maxDistance;   // maxDistance 0: not positioned
    char* busPath;                    // null: the master bus
    unsigned int numCurves;
    Curve curves[kMaxCurves];
    SoundData* nextRetired;           // kept until the mixer is past it
    unsigned long long retiredAt;
};
void FreeSound(SoundData* sound);

}  // namespace fmod_standin

namespace FMOD::Studio {

struct EventRecord {
    char* path;
    FMOD_GUID id;
    unsigned int lengthMs;
    unsigned int numParameters;
    EventDescription::Parameter* parameters;
    fmod_standin::SoundData* sound;  // null: the event plays silence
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

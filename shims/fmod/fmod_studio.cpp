// The stand-in's Studio system: banks, events, instances, buses, listeners.
#include "fmod_studio.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fmod_mixer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"

namespace FMOD::Studio {

// A non-blocking bank load: read and parsed on its thread, published by the
// first update after it finished.
struct PendingLoad {
    // The caller's struct is copied here because a non-blocking load goes on after loadBankCustom
    // has returned.
    FMOD_STUDIO_BANK_INFO info;
    // What the callbacks receive: userCopy when the caller gave a data length, else the caller's
    // own pointer, which must then stay valid until the load is over.
    void* user;
    // Owned by the load and freed by FmodFinishLoad once the thread has joined; null when no
    // length was given.
    void* userCopy;
    // Written by the loader thread and read by the game's side after the join. Publish moves the
    // records out, and FmodFreeLoad frees whatever is left.
    BankContents* contents = nullptr;
    FMOD_RESULT result = FMOD_OK;
    // Set as the loader's last write, so an update can test it without waiting for a bank that is
    // still being read.
    std::atomic<int> done{0};
    // The thread is constructed with this scope, so the scope has to live as long as the thread
    // does; keeping both in one block ensures that.
    tavik::LocalScope<256> threadScope{"fmod bank load"};
    // Points into threadStorage once the thread is constructed there, and null before that and
    // after the join. It is ended by an explicit destructor call, not by a delete.
    tavik::Thread* thread = nullptr;
    alignas(tavik::Thread) unsigned char threadStorage[sizeof(tavik::Thread)];
};

}  // namespace FMOD::Studio

namespace {

// Belongs to the built-in master bus and comes from no bank: lookupID returns it for the path
// "bus:/", and getBusByID tests it before it looks through the banks.
constexpr FMOD_GUID kMasterBusId = {0x7473616du, 0x7265, 0x6273, {'u', 's', 0, 0, 0, 0, 0, 1}};
// 67108864 bytes. The size reported by the open callback is held against this before any memory is
// taken for it.
constexpr unsigned int kMaxBankBytes = 64u << 20;

// TAVIK_FMOD_MASTER_VOLUME, a number from 0 up, is the master bus's volume
// until the program sets one: a whole game heard through it, or not at all
// at 0, as a check that every sound goes through the bus.
float FmodStartingMasterVolume() {
    // Read at each System::create, so a change to the variable affects systems made later, not one
    // that already exists.
    const char* text = std::getenv("TAVIK_FMOD_MASTER_VOLUME");
    if (!text || !text[0]) return 1.0f;
    char* end = nullptr;
    const float volume = std::strtof(text, &end);
    // The whole text must be a number: "0.5" passes, while "0.5x" stops at the x and a lone space
    // converts nothing, so both leave *end non-zero. "1e99" overflows to infinity and "nan" parses
    // as a NaN; the finite test turns both away.
    if (*end != '\0' || !std::isfinite(volume) || volume < 0.0f) {
        tqLogError("FMOD", "TAVIK_FMOD_MASTER_VOLUME is not a volume: \"%s\"; the master bus starts at 1", text);
        return 1.0f;
    }
    return volume;
}

// Says why a bank is refused: its bytes' first field out of place.
void FmodReportBank(const fmod_standin::BankFault& fault) { tqLogError("FMOD", "Bank refused: %s", fault.text); }

// The whole bank through the callbacks, then read; the caller's user data
// (or FMOD's copy of it) goes to every callback. A refusal of its bytes is
// reported; a file the open callback does not find is the callback's to tell.
FMOD_RESULT FmodReadBankThrough(const FMOD_STUDIO_BANK_INFO& info, void* user, FMOD::Studio::BankContents** contents) {
    // Runs on the caller's thread for a blocking load and on the loader's for a non-blocking one,
    // so it touches nothing of the Studio system. On success the caller owns *contents.
    unsigned int size = 0;
    void* handle = nullptr;
    // Nothing is open if this fails, so the close callback is not called. Every return after this
    // point has closed the handle exactly once.
    FMOD_RESULT r = info.opencallback("", &size, &handle, user);
    if (r != FMOD_OK) return r;
    if (size < 12 || size > kMaxBankBytes) {
        info.closecallback(handle, user);
        tqLogError("FMOD", "Bank refused: a file of %u bytes (12 to %u)", size, kMaxBankBytes);
        return FMOD_ERR_FILE_BAD;
    }
    auto* bytes = static_cast<unsigned char*>(fmod_standin::Alloc(size, "bank file"));
    if (!bytes) {
        info.closecallback(handle, user);
        return FMOD_ERR_MEMORY;
    }
    unsigned int total = 0;
    // The read callback may deliver less than was asked. For a 100 byte file that comes as 60 and
    // then 40, the second call gets bytes + 60 and a limit of 40.
    while (total < size) {
        unsigned int got = 0;
        r = info.readcallback(handle, bytes + total, size - total, &got, user);
        // End of file is not an error by itself, since it may come along with the last bytes.
        // Those bytes are counted, and the check after the loop decides whether the file was
        // complete.
        if (r == FMOD_ERR_FILE_EOF) r = FMOD_OK;
        // A callback that succeeds with no bytes would otherwise keep this loop going for ever.
        if (r != FMOD_OK || got == 0) break;
        // Adding a larger count would take total past size, and the next size - total would wrap
        // around to a huge unsigned number.
        if (got > size - total) {
            r = FMOD_ERR_FILE_BAD;
            break;
        }
        total += got;
    }
    info.closecallback(handle, user);
    // A clean stop before the announced size is a truncated file, so a partial bank does not reach
    // the parser.
    if (r == FMOD_OK && total < size) r = FMOD_ERR_FILE_EOF;
    if (r != FMOD_OK) {
        tqLogError("FMOD", "Bank refused: %u of its %u bytes read (%s)", total, size, FMOD_ErrorString(r));
    } else {
        fmod_standin::BankFault fault;
        r = fmod_standin::ReadBank(bytes, size, contents, &fault);
        // Callers of a file load see bytes of the wrong format as a bad file. loadBankMemory calls
        // the parser directly and returns FMOD_ERR_FORMAT unchanged.
        if (r == FMOD_ERR_FORMAT) r = FMOD_ERR_FILE_BAD;
        if (r != FMOD_OK) FmodReportBank(fault);
    }
    // The bytes go on success too, so nothing in the contents handed out may point into them.
    fmod_standin::Free(bytes, "bank file");
    return r;
}

// The thread's own exit code is not used; the outcome travels in load->result. The result and the
// contents must be written before done, because an update that sees done set goes on to publish
// them.
int FmodBankLoadEntry(void* arg, unsigned int) {
    auto* load = static_cast<FMOD::Studio::PendingLoad*>(arg);
    load->result = FmodReadBankThrough(load->info, load->user, &load->contents);
    load->done = 1;
    return 0;
}

void FmodFinishLoad(FMOD::Studio::PendingLoad* load) {
    // The object was built in place inside the load, so its destructor is called by hand. The join
    // must come before userCopy is freed, since the callbacks on that thread still use it.
    if (load->thread) load->thread->~Thread();  // joins
    // Cleared so that a second call, as FmodFreeLoad makes after FinishPendingLoads, does not
    // destroy the thread twice.
    load->thread = nullptr;
    fmod_standin::Free(load->userCopy, "bank user data");
    load->userCopy = nullptr;
}

// Accepts null, so a bank without a load under way can call it. If the thread is still reading,
// this waits for it to finish.
void FmodFreeLoad(FMOD::Studio::PendingLoad* load) {
    if (!load) return;
    FmodFinishLoad(load);
    // After a Publish the records that moved into the bank have been blanked, so this frees just
    // those that did not move.
    fmod_standin::FreeBankContents(load->contents);
    fmod_standin::Delete(load, "bank load");
}

}  // namespace

namespace FMOD::Studio {

// ---- Bus ----

bool Bus::Live() const { return fmod_standin::IsLive(this, fmod_standin::Kind::Bus); }

// There is no upper bound: 2 doubles the gain. The value is read by PublishVoices, so it is heard
// from the next update on.
FMOD_RESULT Bus::setVolume(float volume) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(volume) || volume < 0.0f) return FMOD_ERR_INVALID_PARAM;
    m_volume = volume;
    return FMOD_OK;
}

// Both outputs receive the volume that was set; mute and the master bus are not folded into the
// final one.
FMOD_RESULT Bus::getVolume(float* volume, float* finalvolume) {
    return fmod_standin::AnswerPair(Live(), volume, m_volume, finalvolume, m_volume);
}

FMOD_RESULT Bus::getID(FMOD_GUID* id) {
    return fmod_standin::Answer(Live(), id, m_id);
}

// Kept apart from the volume, so unmuting brings the old level back. Muted voices are still
// published with gain 0 and their timelines run on, unlike those of a paused bus.
FMOD_RESULT Bus::setMute(bool mute) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    m_mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Bus::getMute(bool* mute) { return fmod_standin::Answer(Live(), mute, m_mute); }

// Holds the instances routed through this bus in place; on the master bus it holds all voices.
// PublishVoices combines it with the instance's own flag, so lifting one pause leaves the other in
// force.
FMOD_RESULT Bus::setPaused(bool paused) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    m_paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Bus::getPaused(bool* paused) { return fmod_standin::Answer(Live(), paused, m_paused); }

// ---- ParameterInstance ----

FMOD_RESULT ParameterInstance::setValue(float value) {
    // Each parameter is registered on its own, so a pointer kept past the end of its instance is
    // refused here.
    if (!fmod_standin::IsLive(this, fmod_standin::Kind::Parameter)) return FMOD_ERR_INVALID_HANDLE;
    // A NaN compares false with both limits and would pass the clamp below. Infinities need no
    // such test, as they end up at a limit.
    if (std::isnan(value)) return FMOD_ERR_INVALID_PARAM;
    // With a range of 0 to 1, a value of 1.5 is stored as 1 and -2 as 0; the caller still gets
    // FMOD_OK.
    m_value = value < m_min ? m_min : value > m_max ? m_max : value;
    return FMOD_OK;
}

FMOD_RESULT ParameterInstance::getValue(float* value) {
    if (!fmod_standin::IsLive(this, fmod_standin::Kind::Parameter)) return FMOD_ERR_INVALID_HANDLE;
    if (!value) return FMOD_ERR_INVALID_PARAM;
    *value = m_value;
    return FMOD_OK;
}

// ---- EventDescription ----

bool EventDescription::Live() const { return fmod_standin::IsLive(this, fmod_standin::Kind::EventDescription); }

// The new instance is silent until start and the update after it. It belongs to the system's list,
// and release lets it go once it has stopped.
FMOD_RESULT EventDescription::createInstance(EventInstance** instance) {
    if (!instance) return FMOD_ERR_INVALID_PARAM;
    *instance = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    void* memory = fmod_standin::Alloc(sizeof(EventInstance), "event instance");
    if (!memory) return FMOD_ERR_MEMORY;
    EventInstance* e = new (memory) EventInstance();
    e->m_description = this;
    e->m_group.m_owner = e;
    bool ok = fmod_standin::Register(e, fmod_standin::Kind::EventInstance);
    if (ok && m_numParameters) {
        void* p = fmod_standin::Alloc(sizeof(ParameterInstance) * m_numParameters, "event parameters");
        ok = p != nullptr;
        if (ok) {
            e->m_parameters = static_cast<ParameterInstance*>(p);
            for (unsigned int i = 0; i < m_numParameters; ++i) {
                // Every element is constructed even after a registration has failed, because
                // DestroyInstance runs the destructor of all m_numParameters of them.
                ParameterInstance* q = new (&e->m_parameters[i]) ParameterInstance();
                q->m_min = m_parameters[i].min;
                q->m_max = m_parameters[i].max;
                q->m_value = m_parameters[i].value;
                // Borrowed from the description, not copied. FreeContents destroys a description's
                // instances before it frees these names.
                q->m_name = m_parameters[i].name;
                ok = ok && fmod_standin::Register(q, fmod_standin::Kind::Parameter);
            }
        }
    }
    // Linked and counted before the failure check, so that DestroyInstance can undo a half-built
    // instance in the same way as a whole one: it unlinks it and lowers the count again.
    e->m_next = m_system->m_instances;
    m_system->m_instances = e;
    ++m_instances;
    if (!ok) {
        m_system->DestroyInstance(e);
        return FMOD_ERR_MEMORY;
    }
    *instance = e;
    return FMOD_OK;
}

FMOD_RESULT EventDescription::getID(FMOD_GUID* id) {
    return fmod_standin::Answer(Live(), id, m_id);
}

// A short buffer gets a cut, terminated path and still FMOD_OK. For an 8 character path and a size
// of 5, 4 characters and the zero are written and retrieved is 9. A null path with retrieved set
// asks for the needed size alone.
FMOD_RESULT EventDescription::getPath(char* path, int size, int* retrieved) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if ((path && size <= 0) || (!path && !retrieved)) return FMOD_ERR_INVALID_PARAM;
    const size_t n = strlen(m_path);
    if (path) {
        // The size is at least 1 here, so size - 1 cannot wrap and there is room for the
        // terminating zero.
        const size_t m = n < size_t(size - 1) ? n : size_t(size - 1);
        memcpy(path, m_path, m);
        path[m] = 0;
    }
    // Counts the terminating zero and is the full length even when the copy was cut.
    if (retrieved) *retrieved = int(n + 1);
    return FMOD_OK;
}

FMOD_RESULT EventDescription::getLength(int* length) {
    return fmod_standin::Answer(Live(), length, int(m_lengthMs));
}

FMOD_RESULT EventDescription::isOneshot(bool* oneshot) {
    // A length of 0 marks an event that loops until it is stopped; PublishVoices and End use the
    // same test.
    return fmod_standin::Answer(Live(), oneshot, m_lengthMs > 0);
}

FMOD_RESULT EventDescription::getInstanceCount(int* count) {
    // Counts instances until they are destroyed, so one that was released but still sounds is
    // included.
    return fmod_standin::Answer(Live(), count, m_instances);
}

// ---- EventInstance ----

bool EventInstance::Live() const { return fmod_standin::IsLive(this, fmod_standin::Kind::EventInstance); }

// All changes of state in this file go through here, so that the channel group and the voice slot
// follow the state. It needs the description and its system, and so must run before either is
// gone.
void EventInstance::SetState(FMOD_STUDIO_PLAYBACK_STATE state) {
    // STARTING does not count as sounding: the group first appears when an update's Begin turns
    // the instance to PLAYING.
    const bool had = m_state == FMOD_STUDIO_PLAYBACK_PLAYING || m_state == FMOD_STUDIO_PLAYBACK_SUSTAINING ||
                     m_state == FMOD_STUDIO_PLAYBACK_STOPPING;
    const bool has = state == FMOD_STUDIO_PLAYBACK_PLAYING || state == FMOD_STUDIO_PLAYBACK_SUSTAINING ||
                     state == FMOD_STUDIO_PLAYBACK_STOPPING;
    m_state = state;
    // The channel group exists only while the event sounds.
    if (has && !had) fmod_standin::Register(&m_group, fmod_standin::Kind::ChannelGroup);
    // The group is a member of the instance, so its memory stays; it is the registration that
    // makes a held pointer stop working.
    if (had && !has) fmod_standin::Unregister(&m_group);
    // An instance has no slot if it has no sound, has not been published yet, or found them all
    // taken; ~0u marks that.
    if (!has && m_slot != ~0u) {
        m_description->m_system->GiveSlot(m_slot);
        m_slot = ~0u;
    }
}

// Called for each instance at the head of an update, before the voices are published. elapsed is
// the number of frames since the previous update.
void EventInstance::Begin(unsigned long long clock, unsigned long long elapsed) {
    // A paused sound's timeline waits with it.
    if (m_held) m_since += elapsed;
    if (m_state == FMOD_STUDIO_PLAYBACK_STARTING) {
        m_since = clock;
        m_started = true;
        SetState(FMOD_STUDIO_PLAYBACK_PLAYING);
    } else if (m_state == FMOD_STUDIO_PLAYBACK_STOPPING && m_fadePending) {
        // From here on m_since marks the start of the fade and no longer the start of the sound.
        m_since = clock;
        m_fadePending = false;
    }
}

// Called after the mix with the clock as it stands then. The states change here and nothing is
// destroyed; update does that next.
void EventInstance::End(unsigned long long clock) {
    const unsigned long long rate = fmod_standin::kSampleRate;
    // In output frames, on the mixer's clock: 1500 ms at 48000 Hz is 72000 frames. The 64-bit rate
    // comes into the product first, so a long event does not overflow it.
    const unsigned long long length = m_description->m_lengthMs * rate / 1000;
    const unsigned long long fade = System::kFadeMilliseconds * rate / 1000;
    // A length of 0 keeps a looping event from ever ending by itself. The unsigned difference
    // holds because m_since is taken from an earlier or equal clock.
    if (m_state == FMOD_STUDIO_PLAYBACK_PLAYING && length && clock - m_since >= length)
        SetState(FMOD_STUDIO_PLAYBACK_STOPPED);
    else if (m_state == FMOD_STUDIO_PLAYBACK_STOPPING && !m_fadePending && clock - m_since >= fade)
        SetState(FMOD_STUDIO_PLAYBACK_STOPPED);
}

FMOD_RESULT EventInstance::start() {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Said once per description, not per start, so an event that is triggered often does not fill
    // the log.
    if (!m_description->m_sound && !m_description->m_silenceLogged) {
        m_description->m_silenceLogged = true;
        tqLogInfo("FMOD", "Event %s has no sound in its bank: it plays silence", m_description->m_path);
    }
    // A start while sounding restarts at the next update.
    SetState(FMOD_STUDIO_PLAYBACK_STOPPED);
    SetState(FMOD_STUDIO_PLAYBACK_STARTING);
    // The freed slot may be taken again at once by this same instance, with the same sound. The
    // new serial is what tells the mixer to begin afresh and not carry on.
    m_serial = ++m_description->m_system->m_serials;
    // A hold from the previous run must not shift the timeline of this one.
    m_held = false;
    m_fadePending = false;
    return FMOD_OK;
}

// On a released instance a stop that takes effect at once also destroys it, so the pointer may be
// dead when this returns.
FMOD_RESULT EventInstance::stop(FMOD_STUDIO_STOP_MODE mode) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (mode != FMOD_STUDIO_STOP_ALLOWFADEOUT && mode != FMOD_STUDIO_STOP_IMMEDIATE) return FMOD_ERR_INVALID_PARAM;
    if (m_state == FMOD_STUDIO_PLAYBACK_STOPPED) return FMOD_OK;
    // A STARTING instance has not been handed to the mixer yet, so there is nothing to fade and it
    // stops at once.
    if (mode == FMOD_STUDIO_STOP_IMMEDIATE || m_state == FMOD_STUDIO_PLAYBACK_STARTING) {
        SetState(FMOD_STUDIO_PLAYBACK_STOPPED);
    } else if (m_state != FMOD_STUDIO_PLAYBACK_STOPPING) {
        // Heard from the next update's voices on, so it fades from there.
        m_fadePending = true;
        SetState(FMOD_STUDIO_PLAYBACK_STOPPING);
    }
    // This may free the object, so no member may be touched after it.
    if (m_released && m_state == FMOD_STUDIO_PLAYBACK_STOPPED) m_description->m_system->DestroyInstance(this);
    return FMOD_OK;
}

FMOD_RESULT EventInstance::getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state) {
    return fmod_standin::Answer(Live(), state, m_state);
}

FMOD_RESULT EventInstance::release() {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // A sounding instance plays on and its handle keeps working. It is destroyed by the stop that
    // silences it or by the update in which it ends.
    m_released = true;
    if (m_state == FMOD_STUDIO_PLAYBACK_STOPPED) m_description->m_system->DestroyInstance(this);
    return FMOD_OK;
}

FMOD_RESULT EventInstance::setVolume(float volume) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(volume) || volume < 0.0f) return FMOD_ERR_INVALID_PARAM;
    m_volume = volume;
    return FMOD_OK;
}

FMOD_RESULT EventInstance::getVolume(float* volume, float* finalvolume) {
    return fmod_standin::AnswerPair(Live(), volume, m_volume, finalvolume, m_volume);
}

FMOD_RESULT EventInstance::setPitch(float pitch) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // A pitch of 0 is accepted and gives a voice a step of 0. The upper limit is applied later, in
    // PublishVoices, after the curves have been multiplied in.
    if (!std::isfinite(pitch) || pitch < 0.0f) return FMOD_ERR_INVALID_PARAM;
    m_pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT EventInstance::getPitch(float* pitch, float* finalpitch) {
    return fmod_standin::AnswerPair(Live(), pitch, m_pitch, finalpitch, m_pitch);
}

FMOD_RESULT EventInstance::setPaused(bool paused) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    m_paused = paused;
    return FMOD_OK;
}

FMOD_RESULT EventInstance::getPaused(bool* paused) { return fmod_standin::Answer(Live(), paused, m_paused); }

FMOD_RESULT EventInstance::setProperty(FMOD_STUDIO_EVENT_PROPERTY index, float value) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (index < 0 || index >= FMOD_STUDIO_EVENT_PROPERTY_MAX || !std::isfinite(value)) return FMOD_ERR_INVALID_PARAM;
    m_properties[index] = value;
    return FMOD_OK;
}

FMOD_RESULT EventInstance::getProperty(FMOD_STUDIO_EVENT_PROPERTY index, float* value) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (index < 0 || index >= FMOD_STUDIO_EVENT_PROPERTY_MAX || !value) return FMOD_ERR_INVALID_PARAM;
    *value = m_properties[index];
    return FMOD_OK;
}

FMOD_RESULT EventInstance::set3DAttributes(const FMOD_3D_ATTRIBUTES* attributes) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!attributes) return FMOD_ERR_INVALID_PARAM;
    // Checked before it is stored, so a refused call leaves the last good position in place.
    const FMOD_RESULT r = fmod_standin::CheckAttributes(*attributes);
    if (r != FMOD_OK) return r;
    m_attributes = *attributes;
    return FMOD_OK;
}

FMOD_RESULT EventInstance::get3DAttributes(FMOD_3D_ATTRIBUTES* attributes) {
    return fmod_standin::Answer(Live(), attributes, m_attributes);
}

FMOD_RESULT EventInstance::getParameter(const char* name, ParameterInstance** parameter) {
    // Cleared before the other checks, so a caller that ignores the error holds null and not an
    // old pointer.
    if (parameter) *parameter = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!name || !parameter) return FMOD_ERR_INVALID_PARAM;
    for (unsigned int i = 0; i < m_description->m_numParameters; ++i) {
        // Names match exactly, including case. The returned parameter lives inside the instance's
        // own array and ends with it.
        if (strcmp(m_parameters[i].m_name, name) != 0) continue;
        *parameter = &m_parameters[i];
        return FMOD_OK;
    }
    return FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventInstance::getChannelGroup(ChannelGroup** group) {
    if (group) *group = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!group) return FMOD_ERR_INVALID_PARAM;
    // Fails between start and the next update, since the group is registered when the instance
    // turns to PLAYING.
    if (!fmod_standin::IsLive(&m_group, fmod_standin::Kind::ChannelGroup)) return FMOD_ERR_STUDIO_NOT_LOADED;
    *group = &m_group;
    return FMOD_OK;
}

FMOD_RESULT EventInstance::getDescription(EventDescription** description) {
    if (description) *description = nullptr;
    return fmod_standin::Answer(Live(), description, m_description);
}

// ---- Bank ----

bool Bank::Live() const { return fmod_standin::IsLive(this, fmod_standin::Kind::Bank); }

// Serves unload, release and every failed load, so it has to cope with a bank at any stage. The
// counts say how many elements were constructed, and they are zeroed at the end, which makes a
// second call find nothing to do.
void Bank::FreeContents() {
    // First, because a loader thread may still be running; this waits for it.
    FmodFreeLoad(m_pending);
    m_pending = nullptr;
    for (unsigned int i = 0; i < m_numEvents; ++i) {
        EventDescription& e = m_events[i];
        // Must come before the names, parameters and description go: destroying an instance reads
        // the parameter count, the system and the instance count through its description.
        if (m_system) m_system->DestroyInstancesOf(&e);
        fmod_standin::Unregister(&e);
        for (unsigned int k = 0; k < e.m_numParameters; ++k) fmod_standin::Free(e.m_parameters[k].name, "text");
        fmod_standin::Free(e.m_parameters, "bank parameters");
        fmod_standin::Free(e.m_path, "text");
        // A voice list may still point at this sound, so with a system it goes through the mixer's
        // retirement and is not freed on the spot.
        if (m_system)
            m_system->RetireSound(e.m_sound);
        else
            fmod_standin::FreeSound(e.m_sound);
        // The array was filled by placement new, so each element is destroyed by hand before the
        // block is freed.
        e.~EventDescription();
    }
    for (unsigned int i = 0; i < m_numBuses; ++i) {
        fmod_standin::Unregister(&m_buses[i]);
        fmod_standin::Free(m_buses[i].m_path, "text");
        m_buses[i].~Bus();
    }
    fmod_standin::Free(m_events, "bank events");
    fmod_standin::Free(m_buses, "bank buses");
    m_events = nullptr;
    m_buses = nullptr;
    m_numEvents = m_numBuses = 0;
}

FMOD_RESULT Bank::unload() {
    if (!Live() || !m_system) return FMOD_ERR_INVALID_HANDLE;
    // Needs m_system to stop the instances and retire the sounds, so the pointer is cleared
    // afterwards. Instances of this bank's events are destroyed even while they sound.
    FreeContents();
    // The block stays on the system's list until release, so its address is
    // not handed to another object while scripts may still hold it.
    fmod_standin::Unregister(this);
    m_system = nullptr;
    m_state = FMOD_STUDIO_LOADING_STATE_UNLOADED;
    return FMOD_OK;
}

FMOD_RESULT Bank::getLoadingState(FMOD_STUDIO_LOADING_STATE* state) {
    return fmod_standin::Answer(Live(), state, m_state);
}

FMOD_RESULT Bank::getEventCount(int* count) {
    return fmod_standin::Answer(Live(), count, int(m_numEvents));
}

// ---- System ----

bool System::Live() const { return fmod_standin::IsLive(this, fmod_standin::Kind::StudioSystem); }

// Makes the system without any output; initialize must follow before banks can be loaded or
// updates run. The output pointer stays null on each failure past the first check.
FMOD_RESULT System::create(System** system, unsigned int headerversion) {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (headerversion != FMOD_VERSION) return FMOD_ERR_HEADER_MISMATCH;
    void* p = fmod_standin::Alloc(sizeof(System), "studio system");
    if (!p) return FMOD_ERR_MEMORY;
    System* s = new (p) System();
    s->m_master.m_id = kMasterBusId;
    s->m_master.m_volume = FmodStartingMasterVolume();
    s->m_core.m_softwareChannels = fmod_standin::DefaultSoftwareChannels();
    // The core system and the master bus are members with handles of their own, so all three are
    // registered or none is: a failure in one takes back the others.
    if (!fmod_standin::Register(s, fmod_standin::Kind::StudioSystem) ||
        !fmod_standin::Register(&s->m_core, fmod_standin::Kind::CoreSystem) ||
        !fmod_standin::Register(&s->m_master, fmod_standin::Kind::Bus)) {
        fmod_standin::Unregister(&s->m_master);
        fmod_standin::Unregister(&s->m_core);
        fmod_standin::Unregister(s);
        s->~System();
        fmod_standin::Free(s, "studio system");
        return FMOD_ERR_MEMORY;
    }
    fmod_standin::SystemCreated();
    *system = s;
    return FMOD_OK;
}

FMOD_RESULT System::initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                               void* extradriverdata) {
    // May be called again after a failure, because m_initialized is not set until everything has
    // succeeded.
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (m_initialized) return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095) return FMOD_ERR_INVALID_PARAM;
    // One number sizes the slot table, both sorting tables and the mixer's list, so an index below
    // n fits in each of them.
    const unsigned int n = unsigned(maxchannels);
    m_freeSlots = static_cast<unsigned int*>(fmod_standin::Alloc(sizeof(unsigned int) * n, "voice slots"));
    m_loudness = static_cast<float*>(fmod_standin::Alloc(sizeof(float) * n, "voice loudness"));
    m_order = static_cast<unsigned int*>(fmod_standin::Alloc(sizeof(unsigned int) * n, "voice order"));
    FMOD_RESULT r = m_freeSlots && m_loudness && m_order ? m_core.StartOutput(extradriverdata, n) : FMOD_ERR_MEMORY;
    if (r != FMOD_OK) {
        FreeVoiceTables();
        return r;
    }
    // Slot 0 is taken first.
    for (unsigned int i = 0; i < n; ++i) m_freeSlots[i] = n - 1 - i;
    m_numFreeSlots = n;
    m_maxChannels = maxchannels;
    m_initialized = true;
    m_core.m_initialized = true;
    m_core.m_maxChannels = maxchannels;
    m_core.m_studioFlags = studioflags;
    m_core.m_flags = flags;
    return FMOD_OK;
}

// The order matters: finished banks, then the start of instances, then the voices, then the mix,
// then the ends. An instance therefore reaches PLAYING and the voice list within one update.
FMOD_RESULT System::update() {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    // A bank whose loader has finished becomes usable in this update; one still reading is left
    // for a later one.
    FinishPendingLoads(false);
    // The calls since the last update reach the mix from the mixer's clock
    // now: an instance started since is heard from this update on.
    m_core.SyncClock();
    // Read once, so that all instances begin, hold or fade from the same moment even while the
    // mixer's thread moves on.
    const unsigned long long now = m_core.m_clock;
    // m_held still tells whether the previous update published the instance as paused, and the
    // span passed is the time since then. PublishVoices sets the flag anew, so this must run
    // before it.
    for (EventInstance* e = m_instances; e; e = e->m_next) e->Begin(now, now - m_updateClock);
    m_updateClock = now;
    PublishVoices();
    // Logged once the voices are out: between reading the mixer's clock and
    // handing it the voices the mixer has no time to mix another block, so
    // a start is heard within a block of the time its line gives.
    for (EventInstance* e = m_instances; e; e = e->m_next) {
        if (!e->m_started) continue;
        // Cleared so that each start gives one line.
        e->m_started = false;
        tqLogInfo("FMOD", "Event started: %s at %.3f s", e->m_description->m_path,
                  double(now) / fmod_standin::kSampleRate);
    }
    m_core.Mix();
    for (EventInstance* e = m_instances; e;) {
        // Taken before the instance may be destroyed, since e->m_next is gone after that.
        EventInstance* next = e->m_next;
        e->End(m_core.m_clock);
        if (e->m_released && e->m_state == FMOD_STUDIO_PLAYBACK_STOPPED) DestroyInstance(e);
        e = next;
    }
    ++m_updates;
    return FMOD_OK;
}

FMOD_RESULT System::getUpdateCount(unsigned int* count) const {
    return fmod_standin::Answer(Live(), count, m_updates);
}

// The handle and everything obtained from this system end here, the banks, events, instances,
// buses and core system included.
FMOD_RESULT System::release() {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    // Waits for the loader threads even if their banks are unwanted, because they use blocks that
    // are about to be freed.
    FinishPendingLoads(true);
    while (m_instances) DestroyInstance(m_instances);
    // Also frees the blocks of unloaded and failed banks, which stay on this list with no
    // contents.
    while (Bank* bank = m_banks) {
        m_banks = bank->m_next;
        bank->FreeContents();
        fmod_standin::Unregister(bank);
        bank->~Bank();
        fmod_standin::Free(bank, "bank");
    }
    // After the banks, because freeing them still hands their sounds to the mixer through
    // RetireSound.
    m_core.FreeAll();
    FreeVoiceTables();
    fmod_standin::Unregister(&m_master);
    fmod_standin::Unregister(&m_core);
    fmod_standin::Unregister(this);
    // The object was built in place by create. Nothing after this line may read a member.
    this->~System();
    fmod_standin::Free(this, "studio system");
    fmod_standin::SystemReleased();
    return FMOD_OK;
}

FMOD_RESULT System::getLowLevelSystem(FMOD::System** system) const {
    // A pointer to a member of this system, not a separate object, so it ends with release.
    return fmod_standin::Answer(Live(), system, const_cast<FMOD::System*>(&m_core));
}

FMOD_RESULT System::setUserData(void* userdata) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    m_userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata) {
    return fmod_standin::Answer(Live(), userdata, m_userData);
}

bool System::LiveBank(const Bank* bank) const {
    // Reads the bank directly, without the handle registry. That works for banks on m_banks, whose
    // blocks stay until release; those still loading, failed or unloaded are passed over.
    return bank->m_system == this && bank->m_state == FMOD_STUDIO_LOADING_STATE_LOADED;
}

// Keeps ids and paths unique across the loaded banks, which lets the lookups stop at their first
// match. Sharing either the id or the path is enough for a refusal.
FMOD_RESULT System::CheckNotLoaded(const BankContents& contents, const Bank* except) const {
    for (const Bank* b = m_banks; b; b = b->m_next) {
        if (b == except || !LiveBank(b)) continue;
        // A bank without an id of its own is not compared by id, but its events and buses still
        // are.
        if (contents.hasId && b->m_hasId && fmod_standin::SameGuid(contents.id, b->m_id)) {
            tqLogError("FMOD", "Bank refused: its id is a loaded bank's");
            return FMOD_ERR_EVENT_ALREADY_LOADED;
        }
        for (unsigned int i = 0; i < contents.numEvents; ++i)
            for (unsigned int j = 0; j < b->m_numEvents; ++j)
                if (fmod_standin::SameGuid(contents.events[i].id, b->m_events[j].m_id) ||
                    strcmp(contents.events[i].path, b->m_events[j].m_path) == 0) {
                    tqLogError("FMOD", "Bank refused: event %s is loaded as %s", contents.events[i].path,
                               b->m_events[j].m_path);
                    return FMOD_ERR_EVENT_ALREADY_LOADED;
                }
        for (unsigned int i = 0; i < contents.numBuses; ++i)
            for (unsigned int j = 0; j < b->m_numBuses; ++j)
                if (fmod_standin::SameGuid(contents.buses[i].id, b->m_buses[j].m_id) ||
                    strcmp(contents.buses[i].path, b->m_buses[j].m_path) == 0) {
                    tqLogError("FMOD", "Bank refused: bus %s is loaded as %s", contents.buses[i].path,
                               b->m_buses[j].m_path);
                    return FMOD_ERR_EVENT_ALREADY_LOADED;
                }
    }
    return FMOD_OK;
}

// Moves the contents into the bank's own events and buses.
FMOD_RESULT System::Publish(Bank* bank, BankContents& c) {
    // Checked again here although loadBankMemory has done so, because other banks may have been
    // loaded while a non-blocking one was being read.
    const FMOD_RESULT r = CheckNotLoaded(c, bank);
    if (r != FMOD_OK) return r;
    if (c.numEvents) {
        bank->m_events =
            static_cast<EventDescription*>(fmod_standin::Alloc(sizeof(EventDescription) * c.numEvents, "bank events"));
        if (!bank->m_events) return FMOD_ERR_MEMORY;
    }
    if (c.numBuses) {
        bank->m_buses = static_cast<Bus*>(fmod_standin::Alloc(sizeof(Bus) * c.numBuses, "bank buses"));
        if (!bank->m_buses) return FMOD_ERR_MEMORY;
    }
    for (unsigned int i = 0; i < c.numEvents; ++i) {
        EventDescription* e = new (&bank->m_events[i]) EventDescription();
        EventRecord& r2 = c.events[i];
        e->m_system = this;
        e->m_path = r2.path;
        e->m_id = r2.id;
        e->m_lengthMs = r2.lengthMs;
        e->m_numParameters = r2.numParameters;
        e->m_parameters = r2.parameters;
        e->m_sound = r2.sound;
        // Ownership of the path, parameters and sound has moved to the description. Blanking the
        // record keeps FreeBankContents from freeing them a second time.
        r2 = {};
        // Raised before the registration that may fail, so that FreeContents also cleans up this
        // element. If the third event fails, the count is 3 and all three are taken down.
        bank->m_numEvents = i + 1;
        if (!fmod_standin::Register(e, fmod_standin::Kind::EventDescription)) return FMOD_ERR_MEMORY;
    }
    for (unsigned int i = 0; i < c.numBuses; ++i) {
        Bus* b = new (&bank->m_buses[i]) Bus();
        b->m_path = c.buses[i].path;
        b->m_id = c.buses[i].id;
        c.buses[i] = {};
        bank->m_numBuses = i + 1;
        if (!fmod_standin::Register(b, fmod_standin::Kind::Bus)) return FMOD_ERR_MEMORY;
    }
    bank->m_hasId = c.hasId;
    bank->m_id = c.id;
    // Set last: LiveBank, and with it every lookup, skips the bank until it is complete.
    bank->m_state = FMOD_STUDIO_LOADING_STATE_LOADED;
    return FMOD_OK;
}

// With wait false, it passes over loads still running; with wait true, it blocks until each one is
// finished.
void System::FinishPendingLoads(bool wait) {
    for (Bank* b = m_banks; b; b = b->m_next) {
        PendingLoad* load = b->m_pending;
        if (!load || (!wait && !load->done)) continue;
        FmodFinishLoad(load);
        FMOD_RESULT r = load->result;
        if (r == FMOD_OK && load->contents) r = Publish(b, *load->contents);
        // Detached before FreeContents can run below, which would otherwise free the same load
        // again.
        b->m_pending = nullptr;
        FmodFreeLoad(load);
        if (r != FMOD_OK) {
            b->FreeContents();
            // The bank stays registered and keeps its system, so the program can still ask for its
            // state, see the error and unload it.
            b->m_state = FMOD_STUDIO_LOADING_STATE_ERROR;
        }
    }
}

FMOD_RESULT System::loadBankMemory(const char* buffer, int length, FMOD_STUDIO_LOAD_MEMORY_MODE mode,
                                   FMOD_STUDIO_LOAD_BANK_FLAGS, Bank** bank) {
    if (!bank) return FMOD_ERR_INVALID_PARAM;
    *bank = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (!buffer || length <= 0) return FMOD_ERR_INVALID_PARAM;
    // Both modes are handled alike: the buffer is parsed within this call.
    if (mode != FMOD_STUDIO_LOAD_MEMORY && mode != FMOD_STUDIO_LOAD_MEMORY_POINT) return FMOD_ERR_INVALID_PARAM;
    BankContents* contents = nullptr;
    fmod_standin::BankFault fault;
    FMOD_RESULT r =
        fmod_standin::ReadBank(reinterpret_cast<const unsigned char*>(buffer), unsigned(length), &contents, &fault);
    if (r != FMOD_OK) {
        FmodReportBank(fault);
        return r;
    }
    // Run before the Bank block is allocated, so a duplicate leaves nothing behind on the system's
    // list.
    r = CheckNotLoaded(*contents, nullptr);
    void* p = r == FMOD_OK ? fmod_standin::Alloc(sizeof(Bank), "bank") : nullptr;
    if (r == FMOD_OK && !p) r = FMOD_ERR_MEMORY;
    if (r != FMOD_OK) {
        fmod_standin::FreeBankContents(contents);
        return r;
    }
    Bank* b = new (p) Bank();
    b->m_system = this;
    b->m_next = m_banks;
    m_banks = b;
    r = Publish(b, *contents);
    // Needed after success too: Publish took the records' content, not the container itself.
    fmod_standin::FreeBankContents(contents);
    if (r == FMOD_OK && !fmod_standin::Register(b, fmod_standin::Kind::Bank)) r = FMOD_ERR_MEMORY;
    if (r != FMOD_OK) {
        b->FreeContents();
        // The emptied block stays linked and release frees it. With no system it is neither
        // counted nor searched.
        b->m_system = nullptr;
        return r;
    }
    *bank = b;
    return FMOD_OK;
}

// A blocking load reports its errors here. A non-blocking one returns FMOD_OK once its thread
// runs, and a bad file shows up in getLoadingState after a later update.
FMOD_RESULT System::loadBankCustom(const FMOD_STUDIO_BANK_INFO* info, FMOD_STUDIO_LOAD_BANK_FLAGS flags, Bank** bank) {
    if (!bank) return FMOD_ERR_INVALID_PARAM;
    *bank = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (!info || info->size != int(sizeof(FMOD_STUDIO_BANK_INFO)) || info->userdatalength < 0 ||
        (info->userdatalength > 0 && !info->userdata) || !info->opencallback || !info->closecallback ||
        !info->readcallback || (flags & ~FMOD_STUDIO_LOAD_BANK_NONBLOCKING))
        return FMOD_ERR_INVALID_PARAM;
    // The caller's block may end with the call: the callbacks get a copy.
    void* copy = nullptr;
    if (info->userdatalength > 0) {
        copy = fmod_standin::Alloc(unsigned(info->userdatalength), "bank user data");
        if (!copy) return FMOD_ERR_MEMORY;
        memcpy(copy, info->userdata, size_t(info->userdatalength));
    }
    // Without a length the pointer is passed on as it is, and what it points to must outlast the
    // load.
    void* user = copy ? copy : info->userdata;
    void* p = fmod_standin::Alloc(sizeof(Bank), "bank");
    if (!p) {
        fmod_standin::Free(copy, "bank user data");
        return FMOD_ERR_MEMORY;
    }
    Bank* b = new (p) Bank();
    b->m_system = this;
    // Keeps the bank out of the lookups and duplicate checks until Publish marks it loaded.
    b->m_state = FMOD_STUDIO_LOADING_STATE_LOADING;
    b->m_next = m_banks;
    m_banks = b;

    FMOD_RESULT r = FMOD_OK;
    if (flags & FMOD_STUDIO_LOAD_BANK_NONBLOCKING) {
        PendingLoad* load = fmod_standin::New<PendingLoad>("bank load");
        if (!load) {
            r = FMOD_ERR_MEMORY;
        } else {
            load->info = *info;
            load->user = user;
            load->userCopy = copy;
            // The load owns the copy now. Clearing the local pointer keeps the common cleanup
            // below from freeing it under the running thread.
            copy = nullptr;
            b->m_pending = load;
            // Constructed after the other fields are set, because the entry function may read them
            // at once.
            load->thread = new (load->threadStorage)
                tavik::Thread(load->threadScope.Get(), &FmodBankLoadEntry, load, "FMOD bank loader");
            if (!load->thread->Started()) r = FMOD_ERR_MEMORY;
        }
    } else {
        BankContents* contents = nullptr;
        r = FmodReadBankThrough(*info, user, &contents);
        if (r == FMOD_OK) r = Publish(b, *contents);
        fmod_standin::FreeBankContents(contents);
    }
    fmod_standin::Free(copy, "bank user data");
    if (r == FMOD_OK && !fmod_standin::Register(b, fmod_standin::Kind::Bank)) r = FMOD_ERR_MEMORY;
    if (r != FMOD_OK) {
        // If a loader thread is already running, this waits for it and drops what it read.
        b->FreeContents();
        b->m_system = nullptr;
        b->m_state = FMOD_STUDIO_LOADING_STATE_ERROR;
        return r;
    }
    *bank = b;
    return FMOD_OK;
}

FMOD_RESULT System::getBankCount(int* count) const {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!count) return FMOD_ERR_INVALID_PARAM;
    int n = 0;
    for (const Bank* b = m_banks; b; b = b->m_next)
        if (b->m_system) ++n;
    *count = n;
    return FMOD_OK;
}

FMOD_RESULT System::lookupID(const char* path, FMOD_GUID* id) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!path || !id) return FMOD_ERR_INVALID_PARAM;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    // The master bus is in no bank, so its path is answered before the search.
    if (strcmp(path, "bus:/") == 0) {
        *id = m_master.m_id;
        return FMOD_OK;
    }
    for (const Bank* b = m_banks; b; b = b->m_next) {
        if (!LiveBank(b)) continue;
        for (unsigned int i = 0; i < b->m_numEvents; ++i)
            if (strcmp(b->m_events[i].m_path, path) == 0) return *id = b->m_events[i].m_id, FMOD_OK;
        for (unsigned int i = 0; i < b->m_numBuses; ++i)
            if (strcmp(b->m_buses[i].m_path, path) == 0) return *id = b->m_buses[i].m_id, FMOD_OK;
    }
    return FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT System::getEventByID(const FMOD_GUID* id, EventDescription** description) {
    if (description) *description = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!id || !description) return FMOD_ERR_INVALID_PARAM;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    for (Bank* b = m_banks; b; b = b->m_next) {
        if (!LiveBank(b)) continue;
        for (unsigned int i = 0; i < b->m_numEvents; ++i)
            if (fmod_standin::SameGuid(b->m_events[i].m_id, *id)) return *description = &b->m_events[i], FMOD_OK;
    }
    return FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT System::getBusByID(const FMOD_GUID* id, Bus** bus) {
    if (bus) *bus = nullptr;
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!id || !bus) return FMOD_ERR_INVALID_PARAM;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    // Like lookupID, this answers for the master bus even when no bank is loaded.
    if (fmod_standin::SameGuid(*id, m_master.m_id)) return *bus = &m_master, FMOD_OK;
    for (Bank* b = m_banks; b; b = b->m_next) {
        if (!LiveBank(b)) continue;
        for (unsigned int i = 0; i < b->m_numBuses; ++i)
            if (fmod_standin::SameGuid(b->m_buses[i].m_id, *id)) return *bus = &b->m_buses[i], FMOD_OK;
    }
    return FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT System::getBus(const char* path, Bus** bus) {
    if (!bus || !path) return FMOD_ERR_INVALID_PARAM;
    *bus = nullptr;
    // The id is filled only if lookupID succeeds. An event's path passes that step too, but then
    // its id is not found among the buses.
    FMOD_GUID id;
    const FMOD_RESULT r = lookupID(path, &id);
    if (r != FMOD_OK) return r;
    return getBusByID(&id, bus);
}

FMOD_RESULT System::setNumListeners(int numlisteners) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (numlisteners < 1 || numlisteners > FMOD_MAX_LISTENERS) return FMOD_ERR_INVALID_PARAM;
    // The attributes stored for listeners beyond a smaller count are kept, and they apply again if
    // the count is raised.
    m_numListeners = numlisteners;
    return FMOD_OK;
}

FMOD_RESULT System::getNumListeners(int* numlisteners) {
    return fmod_standin::Answer(Live(), numlisteners, m_numListeners);
}

FMOD_RESULT System::setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes, const FMOD_VECTOR*) {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    // A listener has to be within the current count, so setNumListeners comes first for any beyond
    // it.
    if (listener < 0 || listener >= m_numListeners || !attributes) return FMOD_ERR_INVALID_PARAM;
    const FMOD_RESULT r = fmod_standin::CheckAttributes(*attributes);
    if (r != FMOD_OK) return r;
    m_listeners[listener] = *attributes;
    return FMOD_OK;
}

FMOD_RESULT System::getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes, FMOD_VECTOR*) const {
    if (!Live()) return FMOD_ERR_INVALID_HANDLE;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (listener < 0 || listener >= m_numListeners || !attributes) return FMOD_ERR_INVALID_PARAM;
    *attributes = m_listeners[listener];
    return FMOD_OK;
}

// Ends an instance in any state, including one that createInstance could not finish. Its
// description must still be alive.
void System::DestroyInstance(EventInstance* e) {
    // p points at the link that leads to the current element, so removing the head and removing a
    // later one are the same assignment.
    for (EventInstance** p = &m_instances; *p; p = &(*p)->m_next) {
        if (*p != e) continue;
        *p = e->m_next;
        break;
    }
    // Gives back the voice slot and unregisters the channel group while the instance and its
    // description are still whole.
    e->SetState(FMOD_STUDIO_PLAYBACK_STOPPED);
    fmod_standin::Unregister(e);
    if (e->m_parameters) {
        for (unsigned int i = 0; i < e->m_description->m_numParameters; ++i) {
            fmod_standin::Unregister(&e->m_parameters[i]);
            e->m_parameters[i].~ParameterInstance();
        }
        fmod_standin::Free(e->m_parameters, "event parameters");
    }
    --e->m_description->m_instances;
    e->~EventInstance();
    fmod_standin::Free(e, "event instance");
}

void System::RetireSound(fmod_standin::SoundData* sound) {
    // The mixer may still read the sound until its next voice list.
    if (m_core.m_mixer)
        m_core.m_mixer->Retire(sound);
    else
        fmod_standin::FreeSound(sound);
}

// Looked up by path at every update, so a sound can be routed through a bus from a bank loaded
// later. Null means that the master bus alone applies.
Bus* System::FindBus(const char* path) {
    for (Bank* b = m_banks; b; b = b->m_next) {
        if (!LiveBank(b)) continue;
        for (unsigned int i = 0; i < b->m_numBuses; ++i)
            if (strcmp(b->m_buses[i].m_path, path) == 0) return &b->m_buses[i];
    }
    return nullptr;
}

void System::FreeVoiceTables() {
    fmod_standin::Free(m_freeSlots, "voice slots");
    fmod_standin::Free(m_loudness, "voice loudness");
    fmod_standin::Free(m_order, "voice order");
    // The null pointer also tells GiveSlot that there is no table to return a slot to.
    m_freeSlots = nullptr;
    m_loudness = nullptr;
    m_order = nullptr;
    m_numFreeSlots = 0;
}

bool System::TakeSlot(unsigned int* slot) {
    if (!m_numFreeSlots) return false;
    *slot = m_freeSlots[--m_numFreeSlots];
    return true;
}

void System::GiveSlot(unsigned int slot) {
    // The bound keeps the write inside the table, which has m_maxChannels entries.
    if (m_freeSlots && m_numFreeSlots < unsigned(m_maxChannels)) m_freeSlots[m_numFreeSlots++] = slot;
}

// Builds the whole voice list anew at each update: one command per instance that holds a slot,
// then a choice of which are heard. Volumes, pauses and positions set between two updates take
// effect here.
void System::PublishVoices() {
    fmod_standin::Mixer* mixer = m_core.m_mixer;
    if (!mixer) return;
    // This list belongs to the game's side until Publish, so it can be filled without locking;
    // afterwards the pointer must not be used.
    fmod_standin::VoiceCommand* voices = mixer->Voices();
    const unsigned int capacity = mixer->Capacity();
    unsigned int count = 0;
    const float master = m_master.m_mute ? 0.0f : m_master.m_volume;
    for (EventInstance* e = m_instances; e; e = e->m_next) {
        // Stays false for an instance that is skipped below, so its timeline runs on even if it is
        // paused.
        e->m_held = false;
        const fmod_standin::SoundData* sound = e->m_description->m_sound;
        const bool stopping = e->m_state == FMOD_STUDIO_PLAYBACK_STOPPING;
        if (!sound || (e->m_state != FMOD_STUDIO_PLAYBACK_PLAYING && !stopping)) continue;
        // Every slot taken: beyond the channel count, an instance is not kept.
        if (e->m_slot == ~0u && !TakeSlot(&e->m_slot)) continue;
        if (count == capacity) continue;
        float volume = e->m_volume * master, pitch = e->m_pitch;
        bool paused = e->m_paused || m_master.m_paused;
        // A sound goes through one named bus at most, on top of the master. With an instance at
        // 0.5, the bus at 0.5 and the master at 0.8, the volume is 0.2.
        if (const Bus* bus = sound->busPath ? FindBus(sound->busPath) : nullptr) {
            volume *= bus->m_mute ? 0.0f : bus->m_volume;
            paused = paused || bus->m_paused;
        }
        // Curves multiply, so several on one target combine and their order does not matter. Each
        // one reads the current value of the parameter it names by index.
        for (unsigned int i = 0; i < sound->numCurves; ++i) {
            const fmod_standin::Curve& c = sound->curves[i];
            const float y = fmod_standin::EvaluateCurve(c, e->m_parameters[c.parameter].m_value);
            (c.target == fmod_standin::CurveTarget::Volume ? volume : pitch) *= y;
        }
        // Products of large factors may overflow: the mix takes none that is not finite.
        pitch = pitch > 0.0f ? (pitch < fmod_standin::kMaxPitch ? pitch : fmod_standin::kMaxPitch) : 0.0f;
        if (!std::isfinite(volume)) volume = 0.0f;
        // Zeroed first, so audible is false until the selection below sets it.
        fmod_standin::VoiceCommand v = {};
        v.gain[0] = v.gain[1] = volume;
        if (sound->maxDistance > 0.0f) Position(*e, *sound, v.gain);
        v.serial = e->m_serial;
        v.sound = sound;
        // Source frames per output frame: a 24000 Hz sound at pitch 1 steps by 0.5, and at pitch 2
        // by 1.
        v.step = float(sound->rate) / float(fmod_standin::kSampleRate) * pitch;
        v.slot = e->m_slot;
        v.paused = paused;
        v.loops = e->m_description->m_lengthMs == 0;
        // Begin has already run in this update, so for a stopping instance m_since is the clock at
        // which its fade starts.
        v.fadeStart = stopping ? e->m_since : fmod_standin::kNoFade;
        // The same span as End computes, so the instance stops when its fade has run out.
        v.fadeFrames = kFadeMilliseconds * fmod_standin::kSampleRate / 1000;
        e->m_held = paused;
        // The louder side counts. A paused voice ranks as silent and does not take a channel from
        // one that can be heard.
        m_loudness[count] = paused ? 0.0f : v.gain[0] > v.gain[1] ? v.gain[0] : v.gain[1];
        m_order[count] = count;
        voices[count++] = v;
    }
    // The loudest are heard, as many as there are software channels; the
    // earlier instance first among equals.
    const unsigned int heard = m_core.m_softwareChannels > 0 ? unsigned(m_core.m_softwareChannels) : 0;
    const float* loudness = m_loudness;
    auto louder = [loudness](unsigned int a, unsigned int b) {
        // The index is the place in m_instances, where createInstance puts new instances at the
        // head. The tie rule also gives a strict order, so equally loud voices do not swap between
        // updates while the list is the same.
        return loudness[a] > loudness[b] || (loudness[a] == loudness[b] && a < b);
    };
    // A partial sort is enough, as the chosen ones need no order among themselves. For loudness
    // 0.2, 0.9, 0.2, 0.5 and three channels, the first three entries are 1, 3 and 0 in some order,
    // and 2 stays virtual.
    if (count > heard) std::nth_element(m_order, m_order + heard, m_order + count, louder);
    // A silent voice is left virtual even when channels are free.
    for (unsigned int i = 0; i < count && i < heard; ++i) voices[m_order[i]].audible = m_loudness[m_order[i]] > 0.0f;
    // Sent with a count of 0 too, so that the mixer lets go of voices that have ended.
    mixer->Publish(count);
}

// Scales the two gains already in place by distance and direction. Called for sounds with a
// maximum distance above 0; the others keep equal gains on both sides.
void System::Position(const EventInstance& e, const fmod_standin::SoundData& sound, float (&gain)[2]) const {
    const FMOD_VECTOR& p = e.m_attributes.position;
    int nearest = 0;
    // Negative means none measured yet, which a real squared distance cannot be. Squares are
    // compared, so one root at the end is enough.
    float nearestSquared = -1.0f;
    for (int i = 0; i < m_numListeners; ++i) {
        const FMOD_VECTOR& l = m_listeners[i].position;
        const float dx = p.x - l.x, dy = p.y - l.y, dz = p.z - l.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (nearestSquared < 0.0f || d < nearestSquared) nearest = i, nearestSquared = d;
    }
    const FMOD_3D_ATTRIBUTES& l = m_listeners[nearest];
    // setNumListeners refuses a count below 1, so there is a nearest listener to measure from.
    const float distance = std::sqrt(nearestSquared);
    float attenuation = 1.0f;
    // Linear between the two distances: with 1 and 11, a sound at 6 gets 0.5. The division is
    // reached only when the distance lies strictly between them, so its divisor is above 0.
    if (distance >= sound.maxDistance)
        attenuation = 0.0f;
    else if (distance > sound.minDistance)
        attenuation = 1.0f - (distance - sound.minDistance) / (sound.maxDistance - sound.minDistance);
    // The listener's right: up x forward in the kit's default left-handed
    // frame, forward x up in a right-handed one. A balance law, so a sound
    // straight ahead plays at full volume on both sides.
    const FMOD_VECTOR& f = l.forward;
    const FMOD_VECTOR& u = l.up;
    const float hand = (m_core.m_flags & FMOD_INIT_3D_RIGHTHANDED) ? -1.0f : 1.0f;
    // With up (0, 1, 0) and forward (0, 0, 1) this gives (1, 0, 0); the right-handed flag turns it
    // into (-1, 0, 0).
    const float rx = hand * (u.y * f.z - u.z * f.y), ry = hand * (u.z * f.x - u.x * f.z),
                rz = hand * (u.x * f.y - u.y * f.x);
    float pan = 0.0f;
    // At the listener's own position there is no direction and the division would blow up, so the
    // sound stays centred.
    if (distance > 1e-4f)
        pan = ((p.x - l.position.x) * rx + (p.y - l.position.y) * ry + (p.z - l.position.z) * rz) / distance;
    // Rounding, or listener vectors slightly longer than 1, can push the quotient past 1, which
    // would make a gain negative.
    pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    // A positive pan lowers the left side and leaves the right alone. For a sound at (3, 0, 4)
    // with right as (1, 0, 0), the distance is 5 and the pan 0.6, so left is scaled by 0.4 and
    // right by 1.
    gain[0] *= attenuation * (pan > 0.0f ? 1.0f - pan : 1.0f);
    gain[1] *= attenuation * (pan < 0.0f ? 1.0f + pan : 1.0f);
}

// Used when a bank's contents go: it ends the instances whether or not the program released them,
// so their handles stop working.
void System::DestroyInstancesOf(const EventDescription* description) {
    for (EventInstance* e = m_instances; e;) {
        EventInstance* next = e->m_next;
        if (e->m_description == description) DestroyInstance(e);
        e = next;
    }
}

}  // namespace FMOD::Studio

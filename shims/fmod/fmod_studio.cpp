#include "fmod_studio.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include "tavik/core/memory_tags.h"

namespace {

void* Allocate(tavik::u64 size) { return tavik::AlignedMalloc(size, 16, tavik::memory_tags::kFMOD); }

bool Finite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

constexpr float kListenerAxisTolerance = 1e-3f;

float ListenerDot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsUnitListenerAxis(const FMOD_VECTOR& v) {
    return std::fabs(std::sqrt(ListenerDot(v, v)) - 1.0f) <= kListenerAxisTolerance;
}

}  // namespace

const char* FMOD_ErrorString(FMOD_RESULT result) {
    switch (result) {
        case FMOD_OK:
            return "No errors.";
        case FMOD_ERR_FORMAT:
            return "Unsupported file or audio format.";
        case FMOD_ERR_HEADER_MISMATCH:
            return "The header version does not match the library.";
        case FMOD_ERR_INITIALIZED:
            return "Initialized twice.";
        case FMOD_ERR_INVALID_HANDLE:
            return "An invalid object handle was used.";
        case FMOD_ERR_INVALID_PARAM:
            return "An invalid parameter was passed to this function.";
        case FMOD_ERR_NOTREADY:
            return "The object is not ready.";
        case FMOD_ERR_UNINITIALIZED:
            return "The system is not initialized.";
        case FMOD_ERR_EVENT_NOTFOUND:
            return "The requested event, bus or vca could not be found.";
        case FMOD_ERR_MEMORY:
            return "Not enough memory or resources.";
        case FMOD_ERR_INVALID_VECTOR:
            return "An invalid vector was passed to this function.";
    }
    return "Unknown error.";
}

namespace FMOD {

FMOD_RESULT System::getNumDrivers(int* numdrivers) {
    if (!numdrivers) return FMOD_ERR_INVALID_PARAM;
    *numdrivers = 1;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver) {
    if (driver < 0 || driver >= 1) return FMOD_ERR_INVALID_PARAM;
    m_driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver) {
    if (!driver) return FMOD_ERR_INVALID_PARAM;
    *driver = m_driver;
    return FMOD_OK;
}

namespace Studio {

FMOD_RESULT Bus::setVolume(float volume) {
    if (!std::isfinite(volume) || volume < 0.0f) return FMOD_ERR_INVALID_PARAM;
    m_volume = volume;
    return FMOD_OK;
}

FMOD_RESULT Bus::getVolume(float* volume, float* finalvolume) {
    if (!volume && !finalvolume) return FMOD_ERR_INVALID_PARAM;
    if (volume) *volume = m_volume;
    if (finalvolume) *finalvolume = m_volume;
    return FMOD_OK;
}

FMOD_RESULT Bank::unload() {
    if (!m_system) return FMOD_ERR_INVALID_HANDLE;
    tavik::AlignedFree(m_copy);
    m_copy = nullptr;
    m_data = nullptr;
    m_length = 0;
    m_system = nullptr;
    return FMOD_OK;
}

FMOD_RESULT System::create(System** system, unsigned int headerversion) {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (headerversion != FMOD_VERSION) return FMOD_ERR_HEADER_MISMATCH;
    void* p = Allocate(sizeof(System));
    *system = p ? new (p) System() : nullptr;
    return *system ? FMOD_OK : FMOD_ERR_MEMORY;
}

FMOD_RESULT System::initialize(int maxchannels, FMOD_STUDIO_INITFLAGS, FMOD_INITFLAGS, void*) {
    if (m_initialized) return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095) return FMOD_ERR_INVALID_PARAM;
    m_maxChannels = maxchannels;
    m_initialized = true;
    return FMOD_OK;
}

FMOD_RESULT System::update() {
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    ++m_updates;
    return FMOD_OK;
}

FMOD_RESULT System::getUpdateCount(unsigned int* count) const {
    if (!count) return FMOD_ERR_INVALID_PARAM;
    *count = m_updates;
    return FMOD_OK;
}

FMOD_RESULT System::release() {
    while (Bank* bank = m_banks) {
        m_banks = bank->m_next;
        bank->unload();
        bank->~Bank();
        tavik::AlignedFree(bank);
    }
    this->~System();
    tavik::AlignedFree(this);
    return FMOD_OK;
}

FMOD_RESULT System::getCoreSystem(FMOD::System** system) const {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = const_cast<FMOD::System*>(&m_core);
    return FMOD_OK;
}

FMOD_RESULT System::loadBankMemory(const char* buffer, int length, FMOD_STUDIO_LOAD_MEMORY_MODE mode,
                                   FMOD_STUDIO_LOAD_BANK_FLAGS, Bank** bank) {
    if (!bank) return FMOD_ERR_INVALID_PARAM;
    *bank = nullptr;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (!buffer || length <= 0) return FMOD_ERR_INVALID_PARAM;
    if (mode != FMOD_STUDIO_LOAD_MEMORY && mode != FMOD_STUDIO_LOAD_MEMORY_POINT) return FMOD_ERR_INVALID_PARAM;
    // A bank is a RIFF file whose chunk fits in the buffer.
    if (length < 12 || memcmp(buffer, "RIFF", 4) != 0) return FMOD_ERR_FORMAT;
    tavik::u32 chunk;
    memcpy(&chunk, buffer + 4, 4);
    if (chunk > static_cast<tavik::u32>(length) - 8) return FMOD_ERR_FORMAT;

    void* p = Allocate(sizeof(Bank));
    if (!p) return FMOD_ERR_MEMORY;
    Bank* b = new (p) Bank();
    if (mode == FMOD_STUDIO_LOAD_MEMORY) {
        b->m_copy = static_cast<char*>(Allocate(static_cast<tavik::u64>(length)));
        if (!b->m_copy) {
            b->~Bank();
            tavik::AlignedFree(b);
            return FMOD_ERR_MEMORY;
        }
        memcpy(b->m_copy, buffer, static_cast<size_t>(length));
        b->m_data = b->m_copy;
    } else {
        b->m_data = buffer;
    }
    b->m_length = length;
    b->m_system = this;
    b->m_next = m_banks;
    m_banks = b;
    *bank = b;
    return FMOD_OK;
}

FMOD_RESULT System::getBankCount(int* count) const {
    if (!count) return FMOD_ERR_INVALID_PARAM;
    int n = 0;
    for (const Bank* b = m_banks; b; b = b->m_next)
        if (b->m_system) ++n;
    *count = n;
    return FMOD_OK;
}

FMOD_RESULT System::getBus(const char* path, Bus** bus) {
    if (!bus || !path) return FMOD_ERR_INVALID_PARAM;
    *bus = nullptr;
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (strcmp(path, "bus:/") != 0) return FMOD_ERR_EVENT_NOTFOUND;
    *bus = &m_master;
    return FMOD_OK;
}

FMOD_RESULT System::setNumListeners(int numlisteners) {
    if (numlisteners < 1 || numlisteners > FMOD_MAX_LISTENERS) return FMOD_ERR_INVALID_PARAM;
    m_numListeners = numlisteners;
    return FMOD_OK;
}

FMOD_RESULT System::setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes, const FMOD_VECTOR*) {
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (listener < 0 || listener >= m_numListeners || !attributes) return FMOD_ERR_INVALID_PARAM;
    const FMOD_3D_ATTRIBUTES& a = *attributes;
    if (!Finite(a.position) || !Finite(a.velocity) || !Finite(a.forward) || !Finite(a.up))
        return FMOD_ERR_INVALID_VECTOR;
    if (!IsUnitListenerAxis(a.forward) || !IsUnitListenerAxis(a.up) ||
        std::fabs(ListenerDot(a.forward, a.up)) > kListenerAxisTolerance)
        return FMOD_ERR_INVALID_VECTOR;
    m_listeners[listener] = a;
    return FMOD_OK;
}

FMOD_RESULT System::getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes, FMOD_VECTOR*) const {
    if (!m_initialized) return FMOD_ERR_UNINITIALIZED;
    if (listener < 0 || listener >= m_numListeners || !attributes) return FMOD_ERR_INVALID_PARAM;
    *attributes = m_listeners[listener];
    return FMOD_OK;
}

}  // namespace Studio
}  // namespace FMOD

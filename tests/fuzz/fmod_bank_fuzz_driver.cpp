/*
 * Serves the input as a bank file from memory, loads it twice into a new studio system, plays the
 * event paths found in its bytes, and releases the system. FuzzBankFile is the state the callbacks
 * share: it goes in as userdata, comes back from open as the file handle, and read and seek move
 * its position. FMOD's memory use is taken before the system is created and must be the same after
 * its release.
 */
#include "fuzz/fmod_bank_fuzz_driver.h"

#include <cstring>

#include "fmod/fmod_studio.hpp"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"

namespace tavik::fuzz {

namespace {

struct FuzzBankFile {
    const u8* data;
    u32 size;
    u32 position;
};

FMOD_RESULT FuzzBankOpen(const char*, unsigned int* size, void** handle, void* user) {
    auto* file = static_cast<FuzzBankFile*>(user);
    // Both loads use this one object, so opening has to rewind it; otherwise the second load would
    // begin where the first stopped.
    file->position = 0;
    *size = file->size;
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT FuzzBankClose(void*, void*) { return FMOD_OK; }
FMOD_RESULT FuzzBankRead(void* handle, void* buffer, unsigned int n, unsigned int* got, void*) {
    auto* file = static_cast<FuzzBankFile*>(handle);
    // Can't wrap, because neither read nor seek moves the position past the size. A read over the
    // end is cut short: with size 10, position 8 and n 4, left is 2, so 2 bytes are copied and the
    // next read gets 0.
    const u32 left = file->size - file->position;
    *got = n < left ? n : left;
    if (*got) memcpy(buffer, file->data + file->position, *got);
    file->position += *got;
    return FMOD_OK;
}
FMOD_RESULT FuzzBankSeek(void* handle, unsigned int position, void*) {
    auto* file = static_cast<FuzzBankFile*>(handle);
    // A seek to exactly the size is accepted, and a read from there gets 0 bytes.
    if (position > file->size) return FMOD_ERR_FILE_COULDNOTSEEK;
    file->position = position;
    return FMOD_OK;
}

}  // namespace

bool RunFmodBankInput(const u8* data, size_t size) {
    // Inputs above 1 MiB (1,048,576 bytes) pass unread, which also keeps the cast of the size to
    // u32 below exact.
    if (size > (1u << 20)) return true;
    const s64 before = GetMemoryUsage(memory_tags::kFMOD.id);
    FMOD_StandIn_SetClockStep(4800);
    FMOD::Studio::System* studio = nullptr;
    if (FMOD::Studio::System::create(&studio) != FMOD_OK || studio->initialize(32, 0, 0, nullptr) != FMOD_OK)
        return false;
    FuzzBankFile file{data, u32(size), 0};
    FMOD_STUDIO_BANK_INFO info{};
    info.size = sizeof(info);
    info.userdata = &file;
    info.opencallback = &FuzzBankOpen;
    info.closecallback = &FuzzBankClose;
    info.readcallback = &FuzzBankRead;
    info.seekcallback = &FuzzBankSeek;
    FMOD::Studio::Bank* bank = nullptr;
    bool ok = true;
    const FMOD_RESULT r = studio->loadBankCustom(&info, 0, &bank);
    if (r == FMOD_OK) {
        // Starts at -1 so that a call which reports success without writing a count is caught.
        int count = -1;
        ok = bank && bank->getEventCount(&count) == FMOD_OK && count >= 0;
        // The same bytes again are refused whenever they name anything.
        FMOD::Studio::Bank* again = nullptr;
        const FMOD_RESULT second = studio->loadBankCustom(&info, 0, &again);
        ok = ok && (second == FMOD_OK || second == FMOD_ERR_EVENT_ALREADY_LOADED);
        // A bank pointer must come out exactly when the load succeeds, so a refused load has to
        // leave it null.
        ok = ok && (second == FMOD_OK) == (again != nullptr);
    } else {
        ok = bank == nullptr;
    }
    // Whatever loaded plays: every event path the input could name is tried
    // through the lookups a script uses.
    for (size_t i = 0; ok && r == FMOD_OK && i + 7 <= size; ++i) {
        if (memcmp(data + i, "event:/", 7) != 0) continue;
        char path[512] = {};
        size_t n = 0;
        // Copies printable ASCII up to the first other byte, the end of the input or 511
        // characters. The array starts zeroed, so the path is ended wherever the copy stops.
        while (i + n < size && n < sizeof(path) - 1 && data[i + n] >= 0x20 && data[i + n] < 0x7f) {
            path[n] = char(data[i + n]);
            ++n;
        }
        FMOD_GUID id{};
        FMOD::Studio::EventDescription* d = nullptr;
        // The text may name nothing in the bank, so a failed lookup is no error. Once an ID is
        // found, though, its event must exist and give an instance, or the input fails.
        if (studio->lookupID(path, &id) != FMOD_OK) continue;
        if (studio->getEventByID(&id, &d) != FMOD_OK || !d) {
            ok = false;
            break;
        }
        FMOD::Studio::EventInstance* e = nullptr;
        if (d->createInstance(&e) != FMOD_OK || !e) {
            ok = false;
            break;
        }
        e->start();
        const FMOD_3D_ATTRIBUTES at = {{3, 0, 4}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        e->set3DAttributes(&at);
        e->setPitch(2.5f);
        studio->update();
        FMOD::Studio::ParameterInstance* p = nullptr;
        e->getParameter("rpm", &p);
        // An event without this parameter is fine: p starts null and is used only when set.
        if (p) p->setValue(1e9f);
        studio->update();
        e->release();
        studio->update();
    }
    // Has to come before the memory use is read below, as the system and its banks still hold
    // memory until then.
    if (studio->release() != FMOD_OK) ok = false;
    FMOD_StandIn_SetClockStep(0);
    return ok && GetMemoryUsage(memory_tags::kFMOD.id) == before;
}

}  // namespace tavik::fuzz

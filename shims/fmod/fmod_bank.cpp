// The reader of our bank format (bank_format.md). Every field is checked;
// nothing is kept from a bank that fails.
#include <cmath>
#include <cstring>

#include "fmod_internal.h"

namespace {

constexpr unsigned int kMaxBankEvents = 1024;
constexpr unsigned int kMaxBankBuses = 256;
constexpr unsigned int kMaxBankParameters = 32;
constexpr unsigned int kMaxBankPath = 511;
constexpr unsigned int kMaxBankParameterName = 63;

struct BankCursor {
    const unsigned char* p;
    unsigned int left;
    bool ok = true;

    bool Take(void* out, unsigned int n) {
        if (!ok || n > left) return ok = false;
        if (n) memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    unsigned int U32() {
        unsigned char b[4] = {};
        Take(b, 4);
        return unsigned(b[0]) | unsigned(b[1]) << 8 | unsigned(b[2]) << 16 | unsigned(b[3]) << 24;
    }
    unsigned int U16() {
        unsigned char b[2] = {};
        Take(b, 2);
        return unsigned(b[0]) | unsigned(b[1]) << 8;
    }
    unsigned int U8() {
        unsigned char b = 0;
        Take(&b, 1);
        return b;
    }
    float F32() {
        const unsigned int u = U32();
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
    FMOD_GUID Guid() {
        FMOD_GUID g = {};
        g.Data1 = U32();
        g.Data2 = static_cast<unsigned short>(U16());
        g.Data3 = static_cast<unsigned short>(U16());
        Take(g.Data4, 8);
        return g;
    }
    // A text of 1..max bytes with no zero in it, starting with prefix.
    const char* Text(unsigned int n, unsigned int max, const char* prefix) {
        if (!ok || n == 0 || n > max || n > left) {
            ok = false;
            return nullptr;
        }
        const char* t = reinterpret_cast<const char*>(p);
        const size_t prefixLength = strlen(prefix);
        if (memchr(t, 0, n) || n < prefixLength || strncmp(t, prefix, prefixLength) != 0) {
            ok = false;
            return nullptr;
        }
        p += n;
        left -= n;
        return t;
    }
};

bool BankIsChunk(const unsigned char* id, const char* name) { return memcmp(id, name, 4) == 0; }

// One pass over the chunks: counts only (out null), or fills out.
bool BankWalk(const unsigned char* data, unsigned int size, FMOD::Studio::BankContents* out, unsigned int* numEvents,
              unsigned int* numBuses) {
    BankCursor c{data + 12, size - 12};
    unsigned int events = 0, buses = 0;
    bool haveId = false;
    while (c.left > 0) {
        unsigned char id[4];
        c.Take(id, 4);
        const unsigned int length = c.U32();
        if (!c.ok || length > c.left) return false;
        BankCursor body{c.p, length};
        c.p += length;
        c.left -= length;
        if (BankIsChunk(id, "BKID")) {
            if (haveId) return false;
            haveId = true;
            const FMOD_GUID g = body.Guid();
            if (out) {
                out->hasId = true;
                out->id = g;
            }
        } else if (BankIsChunk(id, "EVNT")) {
            if (events >= kMaxBankEvents) return false;
            const unsigned int pathLength = body.U16();
            const char* path = body.Text(pathLength, kMaxBankPath, "event:/");
            const FMOD_GUID g = body.Guid();
            const unsigned int lengthMs = body.U32();
            const unsigned int numParameters = body.U8();
            if (!body.ok || numParameters > kMaxBankParameters) return false;
            FMOD::Studio::EventRecord* e = out ? &out->events[events] : nullptr;
            if (e) {
                e->path = fmod_standin::CopyText(path, pathLength);
                e->id = g;
                e->lengthMs = lengthMs;
                if (numParameters) {
                    e->parameters = static_cast<FMOD::Studio::EventDescription::Parameter*>(fmod_standin::Alloc(
                        sizeof(FMOD::Studio::EventDescription::Parameter) * numParameters, "bank parameters"));
                    if (!e->parameters) return false;
                    memset(e->parameters, 0, sizeof(FMOD::Studio::EventDescription::Parameter) * numParameters);
                }
                if (!e->path) return false;
            }
            for (unsigned int k = 0; k < numParameters; ++k) {
                const unsigned int nameLength = body.U8();
                const char* name = body.Text(nameLength, kMaxBankParameterName, "");
                const float min = body.F32(), max = body.F32(), value = body.F32();
                if (!body.ok || !std::isfinite(min) || !std::isfinite(max) || !std::isfinite(value) || !(min <= max) ||
                    !(value >= min && value <= max))
                    return false;
                if (e) {
                    e->numParameters = k + 1;
                    e->parameters[k] = {fmod_standin::CopyText(name, nameLength), min, max, value};
                    if (!e->parameters[k].name) return false;
                }
            }
            ++events;
        } else if (BankIsChunk(id, "BUS ")) {
            if (buses >= kMaxBankBuses) return false;
            const unsigned int pathLength = body.U16();
            const char* path = body.Text(pathLength, kMaxBankPath, "bus:/");
            const FMOD_GUID g = body.Guid();
            // "bus:/" itself is the built-in master bus.
            if (!body.ok || pathLength <= 5) return false;
            if (out) {
                out->buses[buses] = {fmod_standin::CopyText(path, pathLength), g};
                if (!out->buses[buses].path) return false;
            }
            ++buses;
        } else {
            return false;
        }
        if (!body.ok || body.left != 0) return false;
    }
    if (!c.ok) return false;
    *numEvents = events;
    *numBuses = buses;
    return true;
}

// Ids and paths must be unique within the bank.
bool BankUnique(const FMOD::Studio::BankContents& b) {
    for (unsigned int i = 0; i < b.numEvents; ++i) {
        for (unsigned int j = i + 1; j < b.numEvents; ++j)
            if (fmod_standin::SameGuid(b.events[i].id, b.events[j].id) ||
                strcmp(b.events[i].path, b.events[j].path) == 0)
                return false;
        for (unsigned int k = 0; k < b.events[i].numParameters; ++k)
            for (unsigned int m = k + 1; m < b.events[i].numParameters; ++m)
                if (strcmp(b.events[i].parameters[k].name, b.events[i].parameters[m].name) == 0) return false;
        for (unsigned int j = 0; j < b.numBuses; ++j)
            if (fmod_standin::SameGuid(b.events[i].id, b.buses[j].id)) return false;
    }
    for (unsigned int i = 0; i < b.numBuses; ++i)
        for (unsigned int j = i + 1; j < b.numBuses; ++j)
            if (fmod_standin::SameGuid(b.buses[i].id, b.buses[j].id) || strcmp(b.buses[i].path, b.buses[j].path) == 0)
                return false;
    return true;
}

}  // namespace

namespace fmod_standin {

FMOD_RESULT ReadBank(const unsigned char* data, unsigned int size, FMOD::Studio::BankContents** contents) {
    if (!contents) return FMOD_ERR_INVALID_PARAM;
    *contents = nullptr;
    if (!data || size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "FEV ", 4) != 0) return FMOD_ERR_FORMAT;
    const unsigned int chunk =
        unsigned(data[4]) | unsigned(data[5]) << 8 | unsigned(data[6]) << 16 | unsigned(data[7]) << 24;
    if (chunk != size - 8) return FMOD_ERR_FORMAT;
    unsigned int numEvents = 0, numBuses = 0;
    if (!BankWalk(data, size, nullptr, &numEvents, &numBuses)) return FMOD_ERR_FILE_BAD;

    FMOD::Studio::BankContents* b = New<FMOD::Studio::BankContents>("bank contents");
    if (!b) return FMOD_ERR_MEMORY;
    memset(b, 0, sizeof(*b));
    bool ok = true;
    if (numEvents) {
        b->events = static_cast<FMOD::Studio::EventRecord*>(
            Alloc(sizeof(FMOD::Studio::EventRecord) * numEvents, "bank events"));
        ok = b->events != nullptr;
        if (ok) memset(b->events, 0, sizeof(FMOD::Studio::EventRecord) * numEvents);
    }
    if (ok && numBuses) {
        b->buses =
            static_cast<FMOD::Studio::BusRecord*>(Alloc(sizeof(FMOD::Studio::BusRecord) * numBuses, "bank buses"));
        ok = b->buses != nullptr;
        if (ok) memset(b->buses, 0, sizeof(FMOD::Studio::BusRecord) * numBuses);
    }
    b->numEvents = b->events ? numEvents : 0;
    b->numBuses = b->buses ? numBuses : 0;
    if (!ok || !BankWalk(data, size, b, &numEvents, &numBuses)) {
        FreeBankContents(b);
        return FMOD_ERR_MEMORY;
    }
    if (!BankUnique(*b)) {
        FreeBankContents(b);
        return FMOD_ERR_FILE_BAD;
    }
    *contents = b;
    return FMOD_OK;
}

void FreeBankContents(FMOD::Studio::BankContents* b) {
    if (!b) return;
    for (unsigned int i = 0; i < b->numEvents; ++i) {
        FMOD::Studio::EventRecord& e = b->events[i];
        for (unsigned int k = 0; k < e.numParameters; ++k) Free(e.parameters[k].name, "text");
        Free(e.parameters, "bank parameters");
        Free(e.path, "text");
    }
    for (unsigned int i = 0; i < b->numBuses; ++i) Free(b->buses[i].path, "text");
    Free(b->events, "bank events");
    Free(b->buses, "bank buses");
    Free(b, "bank contents");
}

}  // namespace fmod_standin

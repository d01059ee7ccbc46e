// The reader of our bank format (bank_format.md). Every field is checked;
// nothing is kept from a bank that fails.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fmod_internal.h"

namespace {

// A bank that goes past one of these limits is refused whole; nothing is cut down to fit.
constexpr unsigned int kMaxBankEvents = 1024;
constexpr unsigned int kMaxBankBuses = 256;
// Also the size of the arrays in BankEventNames, so BankWalk has to check an event's parameter
// count before it stores any name.
constexpr unsigned int kMaxBankParameters = 32;
constexpr unsigned int kMaxBankPath = 511;
constexpr unsigned int kMaxBankParameterName = 63;
constexpr unsigned int kMinSoundRate = 8000;
constexpr unsigned int kMaxSoundRate = 96000;
// The ceiling for a curve's y, whether the curve drives volume or pitch.
constexpr float kMaxCurveValue = 16.0f;

// A bounds-checked reader over bytes it does not own. The first failed read clears ok for good;
// later reads then give zeros and move nothing, so callers can read several fields in a row and
// test ok once. They must test it before they trust a value, as a zero may only mean that the data
// ran out.
struct BankCursor {
    const unsigned char* p;
    unsigned int left;
    bool ok = true;

    bool Take(void* out, unsigned int n) {
        // Comparing n with left, rather than adding n to p, cannot overflow however large n is.
        if (!ok || n > left) return ok = false;
        if (n) memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    unsigned int U32() {
        unsigned char b[4] = {};
        Take(b, 4);
        // Built byte by byte, lowest first, so neither the host's byte order nor the alignment of
        // p matters: 10 27 00 00 reads as 0x2710, which is 10000.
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
    // The first three fields are little-endian numbers; the last eight bytes are taken in file
    // order.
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
        // The length comes from the bank, so it is checked against what is left before any byte of
        // the text is looked at.
        if (!ok || n == 0 || n > max || n > left) {
            ok = false;
            return nullptr;
        }
        // The result points into the bank and has no terminating zero. Callers must keep the
        // length with it, and print it with %.*s.
        const char* t = reinterpret_cast<const char*>(p);
        const size_t prefixLength = strlen(prefix);
        // n is compared with the prefix length first, so strncmp cannot read past the text. An
        // empty prefix accepts any text.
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

// The first fault's text; false, so a check can return it.
__attribute__((format(printf, 2, 3))) bool BankFail(fmod_standin::BankFault* fault, const char* format, ...) {
    // A text already set is kept, so an outer check that also fails cannot hide the more exact
    // first reason. The text must therefore be emptied before a read begins, which ReadBank does.
    if (!fault || fault->text[0]) return false;
    va_list args;
    va_start(args, format);
    vsnprintf(fault->text, sizeof(fault->text), format, args);
    va_end(args);
    return false;
}

// The names of the event a sound chunk belongs to: pointers into the bank.
struct BankEventNames {
    // Only the first count entries are set; the rest of both arrays is uninitialized.
    unsigned int count = 0;
    const char* name[kMaxBankParameters];
    unsigned int length[kMaxBankParameters];

    // Gives the parameter's index within the event, or -1. Lengths are compared first because the
    // names have no terminator, so "speed" does not match "speedy".
    int Find(const char* text, unsigned int n) const {
        for (unsigned int i = 0; i < count; ++i)
            if (length[i] == n && memcmp(name[i], text, n) == 0) return int(i);
        return -1;
    }
};

// A SOND body into sound (when not null); false on any field out of place,
// which fault names.
bool BankReadSound(BankCursor& body, const BankEventNames& names, bool loops, fmod_standin::SoundData* sound,
                   fmod_standin::BankFault* fault) {
    // Fields gather in this local copy, so a bank refused on the way leaves the caller's sound
    // untouched.
    fmod_standin::SoundData s = {};
    s.channels = body.U8();
    s.rate = body.U32();
    s.frames = body.U32();
    s.loopStart = body.U32();
    s.loopEnd = body.U32();
    s.minDistance = body.F32();
    s.maxDistance = body.F32();
    // Tested before the ranges: a short body reads as zeros and would otherwise be reported as a
    // wrong channel count.
    if (!body.ok) return BankFail(fault, "its format runs past the chunk");
    if (s.channels < 1 || s.channels > 2) return BankFail(fault, "channels %u (1 or 2)", s.channels);
    if (s.rate < kMinSoundRate || s.rate > kMaxSoundRate)
        return BankFail(fault, "sample rate %u (%u..%u)", s.rate, kMinSoundRate, kMaxSoundRate);
    if (s.frames == 0) return BankFail(fault, "no frames");
    // A loopEnd of 0 means no loop region, and loopStart must then be 0 too. With 1000 frames,
    // 200..1000 passes, while 200..200, 200..0 and 200..1001 fail. A one-shot may have no region
    // at all.
    if (s.loopEnd > s.frames || (s.loopEnd ? s.loopStart >= s.loopEnd : s.loopStart != 0) ||
        (!loops && (s.loopStart || s.loopEnd)))
        return BankFail(fault, "loop %u..%u of %u frames%s", s.loopStart, s.loopEnd, s.frames,
                        loops ? "" : " in a one-shot");
    if (!std::isfinite(s.minDistance) || !std::isfinite(s.maxDistance) ||
        !(s.minDistance >= 0.0f && s.minDistance <= s.maxDistance))
        return BankFail(fault, "distances %g..%g", double(s.minDistance), double(s.maxDistance));
    const unsigned int busLength = body.U16();
    // A length of 0 is allowed and leaves busPath null; any other length must give a valid bus
    // path.
    const char* bus = busLength ? body.Text(busLength, kMaxBankPath, "bus:/") : nullptr;
    if (!body.ok) return BankFail(fault, "bus path");
    s.numCurves = body.U8();
    // Must come before the loop, which uses the count to index the fixed array s.curves.
    if (!body.ok || s.numCurves > fmod_standin::kMaxCurves)
        return BankFail(fault, "curve count %u (at most %u)", s.numCurves, fmod_standin::kMaxCurves);
    for (unsigned int i = 0; i < s.numCurves; ++i) {
        fmod_standin::Curve& c = s.curves[i];
        const unsigned int nameLength = body.U8();
        const char* name = body.Text(nameLength, kMaxBankParameterName, "");
        if (!body.ok) return BankFail(fault, "curve %u: parameter name", i);
        // The curve keeps the parameter's index, not its name, so it can only refer to a parameter
        // of the event just before this sound.
        const int parameter = names.Find(name, nameLength);
        if (parameter < 0) return BankFail(fault, "curve %u: no parameter %.*s", i, int(nameLength), name);
        const unsigned int target = body.U8();
        c.numPoints = body.U8();
        if (!body.ok || target > 1) return BankFail(fault, "curve %u: target %u (0 volume, 1 pitch)", i, target);
        if (c.numPoints < 2 || c.numPoints > fmod_standin::kMaxCurvePoints)
            return BankFail(fault, "curve %u: %u points (2..%u)", i, c.numPoints, fmod_standin::kMaxCurvePoints);
        c.parameter = unsigned(parameter);
        c.target = fmod_standin::CurveTarget(target);
        for (unsigned int k = 0; k < c.numPoints; ++k) {
            c.x[k] = body.F32();
            c.y[k] = body.F32();
            if (!body.ok) return BankFail(fault, "curve %u: its points run past the chunk", i);
            // x must rise strictly, because EvaluateCurve divides by the gap between neighbouring
            // points; two equal x values would make that gap zero.
            if (!std::isfinite(c.x[k]) || (k && !(c.x[k] > c.x[k - 1])))
                return BankFail(fault, "curve %u: point %u's x %g does not rise", i, k, double(c.x[k]));
            // A volume may reach 0, but a pitch must stay above it.
            if (!std::isfinite(c.y[k]) || !(c.y[k] >= 0.0f && c.y[k] <= kMaxCurveValue) ||
                (c.target == fmod_standin::CurveTarget::Pitch && !(c.y[k] > 0.0f)))
                return BankFail(fault, "curve %u: point %u's y %g", i, k, double(c.y[k]));
        }
    }
    const unsigned int bytes = body.U32();
    // Worked out in 64 bits, as the product can exceed 32: 0x80000000 mono frames need 0x100000000
    // bytes, which would wrap to 0 and match an empty data field.
    const unsigned long long expected = static_cast<unsigned long long>(s.frames) * s.channels * 2;
    // The samples must fill the rest of the chunk exactly, so the allocation below is never larger
    // than the bank's own data.
    if (!body.ok || bytes != expected || bytes != body.left)
        return BankFail(fault, "data length %u for %llu bytes of samples, %u left in the chunk", bytes, expected,
                        body.left);
    // The counting pass stops here. It marks the samples as consumed so that BankWalk finds no
    // bytes left over.
    if (!sound) {
        body.p += bytes;
        body.left = 0;
        return true;
    }
    // The filled record is stored in sound before the samples pointer is tested, so if that
    // allocation fails the bus path copied here can still be found and freed by FreeSound.
    if (bus && !(s.busPath = fmod_standin::CopyText(bus, busLength))) return false;
    s.samples = static_cast<short*>(fmod_standin::Alloc(bytes, "bank sound"));
    *sound = s;
    if (!s.samples) return false;
    for (unsigned int i = 0; i < bytes / 2; ++i) {
        const unsigned int u = body.U16();
        // Turns the unsigned 16 bits into a signed sample: 0xFFFF becomes 65535 - 65536 = -1,
        // 0x8000 becomes -32768, and 0x7FFF stays 32767.
        s.samples[i] = static_cast<short>(u >= 0x8000 ? int(u) - 0x10000 : int(u));
    }
    return body.ok;
}

// One pass over the chunks: counts only (out null), or fills out. The
// counting pass names the first field out of place in fault.
bool BankWalk(const unsigned char* data, unsigned int size, FMOD::Studio::BankContents* out, unsigned int* numEvents,
              unsigned int* numBuses, fmod_standin::BankFault* fault) {
    // Starts after the 12-byte container header. The caller must have checked that size is at
    // least 12, or the subtraction would wrap.
    BankCursor c{data + 12, size - 12};
    unsigned int events = 0, buses = 0, chunks = 0;
    bool haveId = false;
    // A sound belongs to the event just before it, at most one each.
    bool soundMayFollow = false;
    bool lastLoops = false;
    const char* lastPath = "";
    unsigned int lastPathLength = 0;
    BankEventNames names;
    while (c.left > 0) {
        unsigned char id[4];
        c.Take(id, 4);
        const unsigned int length = c.U32();
        if (!c.ok || length > c.left) return BankFail(fault, "chunk %u: its length runs past the file", chunks);
        // Each chunk gets its own cursor, so a bad field cannot read into the next chunk. The
        // outer cursor moves on at once, by exactly the stated length: no pad byte is expected
        // after an odd one.
        BankCursor body{c.p, length};
        c.p += length;
        c.left -= length;
        // The permission is taken and cleared for every chunk, and only an event sets it again. A
        // second sound, or a sound after a bus, therefore finds it false.
        const bool afterEvent = soundMayFollow;
        soundMayFollow = false;
        if (BankIsChunk(id, "BKID")) {
            // A bank without an id is accepted; hasId then stays false.
            if (haveId) return BankFail(fault, "chunk %u: a second bank id", chunks);
            haveId = true;
            const FMOD_GUID g = body.Guid();
            if (out) {
                out->hasId = true;
                out->id = g;
            }
        } else if (BankIsChunk(id, "EVNT")) {
            // Checked before the record is used, so the index stays within the limit in both
            // passes.
            if (events >= kMaxBankEvents) return BankFail(fault, "more than %u events", kMaxBankEvents);
            const unsigned int pathLength = body.U16();
            const char* path = body.Text(pathLength, kMaxBankPath, "event:/");
            if (!body.ok) return BankFail(fault, "event %u: path", events);
            // Kept for the sound chunk that may follow, whose fault text names this event.
            lastPath = path;
            lastPathLength = pathLength;
            const FMOD_GUID g = body.Guid();
            const unsigned int lengthMs = body.U32();
            const unsigned int numParameters = body.U8();
            if (!body.ok || numParameters > kMaxBankParameters)
                return BankFail(fault, "event %.*s: parameter count %u (at most %u)", int(pathLength), path,
                                numParameters, kMaxBankParameters);
            // Forgets the previous event's names, so this event's sound cannot bind a curve to
            // them.
            names.count = 0;
            // A length of 0 marks a looping event, the only kind whose sound may have a loop
            // region.
            lastLoops = lengthMs == 0;
            soundMayFollow = true;
            // The arrays in out were sized by the counting pass over the same bytes, so events
            // stays inside them.
            FMOD::Studio::EventRecord* e = out ? &out->events[events] : nullptr;
            if (e) {
                e->path = fmod_standin::CopyText(path, pathLength);
                e->id = g;
                e->lengthMs = lengthMs;
                if (numParameters) {
                    e->parameters = static_cast<FMOD::Studio::EventDescription::Parameter*>(fmod_standin::Alloc(
                        sizeof(FMOD::Studio::EventDescription::Parameter) * numParameters, "bank parameters"));
                    if (!e->parameters) return false;
                    // Zeroed so that FreeBankContents finds null names, not garbage, if a later
                    // copy fails.
                    memset(e->parameters, 0, sizeof(FMOD::Studio::EventDescription::Parameter) * numParameters);
                }
                if (!e->path) return false;
            }
            for (unsigned int k = 0; k < numParameters; ++k) {
                const unsigned int nameLength = body.U8();
                const char* name = body.Text(nameLength, kMaxBankParameterName, "");
                if (!body.ok) return BankFail(fault, "event %.*s: parameter %u's name", int(pathLength), path, k);
                // Declarators in one declaration are initialized from left to right, so the three
                // values are read in file order. As arguments of one call they would have no fixed
                // order.
                const float min = body.F32(), max = body.F32(), value = body.F32();
                // min may equal max, which pins the parameter to one value; the default must lie
                // within the bounds, ends included.
                if (!body.ok || !std::isfinite(min) || !std::isfinite(max) || !std::isfinite(value) || !(min <= max) ||
                    !(value >= min && value <= max))
                    return BankFail(fault, "event %.*s: parameter %.*s's bounds %g..%g, default %g", int(pathLength),
                                    path, int(nameLength), name, double(min), double(max), double(value));
                names.name[k] = name;
                names.length[k] = nameLength;
                names.count = k + 1;
                if (e) {
                    // Raised before the name is copied, so after a failure FreeBankContents visits
                    // exactly the entries reached so far.
                    e->numParameters = k + 1;
                    e->parameters[k] = {fmod_standin::CopyText(name, nameLength), min, max, value};
                    if (!e->parameters[k].name) return false;
                }
            }
            ++events;
        } else if (BankIsChunk(id, "SOND")) {
            if (!afterEvent) return BankFail(fault, "chunk %u: a sound that follows no event", chunks);
            fmod_standin::SoundData* sound = nullptr;
            if (out) {
                sound = fmod_standin::New<fmod_standin::SoundData>("bank sound");
                if (!sound) return false;
                memset(sound, 0, sizeof(*sound));
                // Attached to its event before it is filled, so a failure inside BankReadSound
                // leaves it where FreeBankContents will release it. afterEvent guarantees that
                // events is at least 1 here.
                out->events[events - 1].sound = sound;
            }
            // The sound's reason goes into its own buffer first, because BankFail never adds to a
            // text; the event's path is then put in front of it.
            fmod_standin::BankFault soundFault = {};
            if (!BankReadSound(body, names, lastLoops, sound, fault ? &soundFault : nullptr))
                return BankFail(fault, "event %.*s's sound: %s", int(lastPathLength), lastPath, soundFault.text);
        } else if (BankIsChunk(id, "BUS ")) {
            if (buses >= kMaxBankBuses) return BankFail(fault, "more than %u buses", kMaxBankBuses);
            const unsigned int pathLength = body.U16();
            const char* path = body.Text(pathLength, kMaxBankPath, "bus:/");
            const FMOD_GUID g = body.Guid();
            // "bus:/" itself is the built-in master bus.
            if (!body.ok || pathLength <= 5) return BankFail(fault, "bus %u: path", buses);
            if (out) {
                out->buses[buses] = {fmod_standin::CopyText(path, pathLength), g};
                if (!out->buses[buses].path) return false;
            }
            ++buses;
        } else {
            // An unknown chunk fails the bank instead of being skipped.
            return BankFail(fault, "chunk %u: unknown id %.4s", chunks, reinterpret_cast<const char*>(id));
        }
        // A chunk must be used up exactly: one spare byte is as much a fault as one missing.
        if (!body.ok || body.left != 0)
            return BankFail(fault, "chunk %u (%.4s): %s", chunks, reinterpret_cast<const char*>(id),
                            body.ok ? "bytes left over" : "its fields run past it");
        ++chunks;
    }
    if (!c.ok) return BankFail(fault, "chunk %u: a header cut short", chunks);
    *numEvents = events;
    *numBuses = buses;
    return true;
}

// Ids and paths must be unique within the bank.
bool BankUnique(const FMOD::Studio::BankContents& b, fmod_standin::BankFault* fault) {
    // Works on the filled contents, where strcmp can be used on the copied names. Each pair is
    // compared once, since j starts after i.
    for (unsigned int i = 0; i < b.numEvents; ++i) {
        for (unsigned int j = i + 1; j < b.numEvents; ++j)
            if (fmod_standin::SameGuid(b.events[i].id, b.events[j].id) ||
                strcmp(b.events[i].path, b.events[j].path) == 0)
                return BankFail(fault, "events %s and %s: the same id or path", b.events[i].path, b.events[j].path);
        // Parameter names need only be unique within one event; two events may share a name.
        for (unsigned int k = 0; k < b.events[i].numParameters; ++k)
            for (unsigned int m = k + 1; m < b.events[i].numParameters; ++m)
                if (strcmp(b.events[i].parameters[k].name, b.events[i].parameters[m].name) == 0)
                    return BankFail(fault, "event %s: parameter %s twice", b.events[i].path,
                                    b.events[i].parameters[k].name);
        // Events and buses share one set of ids. Their paths need no such check, as "event:/" and
        // "bus:/" can never match.
        for (unsigned int j = 0; j < b.numBuses; ++j)
            if (fmod_standin::SameGuid(b.events[i].id, b.buses[j].id))
                return BankFail(fault, "event %s and bus %s: the same id", b.events[i].path, b.buses[j].path);
    }
    for (unsigned int i = 0; i < b.numBuses; ++i)
        for (unsigned int j = i + 1; j < b.numBuses; ++j)
            if (fmod_standin::SameGuid(b.buses[i].id, b.buses[j].id) || strcmp(b.buses[i].path, b.buses[j].path) == 0)
                return BankFail(fault, "buses %s and %s: the same id or path", b.buses[i].path, b.buses[j].path);
    return true;
}

}  // namespace

namespace fmod_standin {

// Reads the bank in two passes of BankWalk: the first checks every field and counts, the second
// fills arrays of exactly that size. On success the caller owns *contents and releases it with
// FreeBankContents; on any failure *contents is null, provided contents itself was given.
FMOD_RESULT ReadBank(const unsigned char* data, unsigned int size, FMOD::Studio::BankContents** contents,
                     BankFault* fault) {
    if (fault) fault->text[0] = 0;
    if (!contents) return FMOD_ERR_INVALID_PARAM;
    *contents = nullptr;
    if (!data || size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "FEV ", 4) != 0) {
        BankFail(fault, "not a RIFF \"FEV \" container");
        return FMOD_ERR_FORMAT;
    }
    const unsigned int chunk =
        unsigned(data[4]) | unsigned(data[5]) << 8 | unsigned(data[6]) << 16 | unsigned(data[7]) << 24;
    // The stored size leaves out the first 8 bytes, so a 100-byte file must say 92. Trailing bytes
    // and truncated files both fail here.
    if (chunk != size - 8) {
        BankFail(fault, "container size %u of a %u-byte file", chunk, size);
        return FMOD_ERR_FORMAT;
    }
    unsigned int numEvents = 0, numBuses = 0;
    if (!BankWalk(data, size, nullptr, &numEvents, &numBuses, fault)) return FMOD_ERR_FILE_BAD;

    FMOD::Studio::BankContents* b = New<FMOD::Studio::BankContents>("bank contents");
    if (!b) {
        BankFail(fault, "out of memory");
        return FMOD_ERR_MEMORY;
    }
    // All pointers and counts start at zero, so FreeBankContents can be called from any later
    // step.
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
    // Counts are set only for arrays that exist, so cleanup never loops over a null one. They are
    // set before the filling pass, so that a half-filled bank is released in full.
    b->numEvents = b->events ? numEvents : 0;
    b->numBuses = b->buses ? numBuses : 0;
    // The same bytes have already passed every check, so only an allocation can fail now; that is
    // why no fault is passed and any failure is reported as out of memory.
    if (!ok || !BankWalk(data, size, b, &numEvents, &numBuses, nullptr)) {
        FreeBankContents(b);
        BankFail(fault, "out of memory");
        return FMOD_ERR_MEMORY;
    }
    // The fault text is formatted from strings that b owns, so b is freed only afterwards.
    if (!BankUnique(*b, fault)) {
        FreeBankContents(b);
        return FMOD_ERR_FILE_BAD;
    }
    *contents = b;
    return FMOD_OK;
}

// Linear between points and flat beyond both ends. With points (0, 0) and (10, 1), x = 2.5 gives t
// = 0.25 and so 0.25. It relies on what BankReadSound enforces: at least two points, with x
// strictly rising.
float EvaluateCurve(const Curve& c, float x) {
    // Written as a negation so that a NaN x also gives the first point's y.
    if (!(x > c.x[0])) return c.y[0];
    for (unsigned int k = 1; k < c.numPoints; ++k) {
        // An x equal to a point's moves on to the next segment, where t is 0 and the result is
        // that point's own y; at the last point the loop ends and the final return gives it.
        if (x >= c.x[k]) continue;
        const float t = (x - c.x[k - 1]) / (c.x[k] - c.x[k - 1]);
        return c.y[k - 1] + (c.y[k] - c.y[k - 1]) * t;
    }
    return c.y[c.numPoints - 1];
}

void FreeSound(SoundData* sound) {
    if (!sound) return;
    Free(sound->samples, "bank sound");
    Free(sound->busPath, "text");
    // The record goes last, because its two pointers are read from it first.
    Delete(sound, "bank sound");
}

// Also used on a bank that is only partly filled, so it relies on records being zeroed before they
// are filled.
void FreeBankContents(FMOD::Studio::BankContents* b) {
    if (!b) return;
    for (unsigned int i = 0; i < b->numEvents; ++i) {
        FMOD::Studio::EventRecord& e = b->events[i];
        for (unsigned int k = 0; k < e.numParameters; ++k) Free(e.parameters[k].name, "text");
        Free(e.parameters, "bank parameters");
        Free(e.path, "text");
        FreeSound(e.sound);
    }
    for (unsigned int i = 0; i < b->numBuses; ++i) Free(b->buses[i].path, "text");
    // The arrays can go only after the loops above have released what their records point to.
    Free(b->events, "bank events");
    Free(b->buses, "bank buses");
    Free(b, "bank contents");
}

}  // namespace fmod_standin

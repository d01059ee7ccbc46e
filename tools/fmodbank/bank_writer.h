/*
 * Turns the line-based source text into a Bank, and a Bank into the bytes of a RIFF file of form
 * "FEV ". ParseBankSource fills the structs line by line and hands the rest of a sound line to
 * ParseSound, which loads the WAV through ReadWav and the curves through ParseCurve. WriteBank
 * then lays the Bank out as chunks, using the Put helpers that append little-endian bytes to a
 * string. The order of lines matters, since a sound goes to the last event read. A failed parse
 * returns false, with the line number in front of the message in error.
 */
#pragma once
// The writer of the FMOD stand-in's banks (shims/fmod/bank_format.md), for
// tests, the fuzz corpus and the sample content. Header-only so that any
// test area can write the banks it reads.
//
// Source text, one item a line ('#' starts a comment):
//   bank NAME                          the bank's id, made from NAME
//   event PATH LENGTH_MS|loop [NAME=MIN:MAX:DEFAULT ...]
//   sound FILE.wav [loop=START:END] [bus=PATH] [distance=MIN:MAX]
//         [volume=PARAMETER:X:Y,X:Y...] [pitch=PARAMETER:X:Y,X:Y...]
//                                      the sound of the event above: a 16-bit
//                                      PCM WAV in the sound folder; loop points
//                                      in frames, curves as breakpoints
//   bus PATH
// Ids are made from the path (or the bank's name), so a bank written twice
// has the same ids.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tavik::fmodbank {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
};

struct Parameter {
    std::string name;
    // value is the DEFAULT of the source line: rpm=0:8000:900 gives min 0, max 8000, value 900.
    float min = 0, max = 1, value = 0;
};
// How a parameter shapes the sound: target 0 volume, 1 pitch.
struct Curve {
    std::string parameter;
    uint8_t target = 0;
    std::vector<std::pair<float, float>> points;
};
struct Sound {
    uint8_t channels = 1;
    uint32_t rate = 48000;
    uint32_t loopStart = 0, loopEnd = 0;  // loopEnd 0: a looping event loops the whole sound
    float minDistance = 0, maxDistance = 0;  // maxDistance 0: not positioned
    std::string bus;                         // empty: the master bus
    std::vector<Curve> curves;
    // One entry per channel per frame: a second of stereo at 48000 Hz is 96000 entries, which
    // SoundBody writes as 48000 frames.
    std::vector<int16_t> samples;  // interleaved
};
struct Event {
    std::string path;
    Guid id;
    uint32_t lengthMs = 0;  // 0: loops
    std::vector<Parameter> parameters;
    // Set by ParseSound once its whole line is read; while it is false WriteBank writes no SOND
    // chunk for the event.
    bool hasSound = false;
    Sound sound;
};
struct Bus {
    std::string path;
    Guid id;
};
struct Bank {
    // False until a bank line is read; a bank without one gets no BKID chunk.
    bool hasId = false;
    Guid id;
    std::vector<Event> events;
    std::vector<Bus> buses;
};

// 16 bytes from two seeded FNV-1a passes over the text.
inline Guid GuidFromText(const std::string& text) {
    // The second seed is the first with its 32-bit halves swapped, so one text gives two different
    // hashes.
    uint64_t h[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (int k = 0; k < 2; ++k)
        for (unsigned char c : text) h[k] = (h[k] ^ c) * 0x100000001b3ull;
    Guid g;
    // h[0] is split from its low end: 0xcbf29ce484222325 would give data1 0x84222325, data2 0x9ce4
    // and data3 0xcbf2. Changing the split changes the ids.
    g.data1 = uint32_t(h[0]);
    g.data2 = uint16_t(h[0] >> 32);
    g.data3 = uint16_t(h[0] >> 48);
    for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(h[1] >> (8 * i));
    return g;
}

namespace internal {
// Shifting, not copying memory, keeps the file little-endian on any host: 0x01020304 goes out as
// 04 03 02 01.
inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
}
// Only the low 16 bits of v are kept, so a length passed here must stay below 65536.
inline void PutU16(std::string& out, uint32_t v) {
    out += char(uint8_t(v));
    out += char(uint8_t(v >> 8));
}
inline void PutF32(std::string& out, float f) {
    uint32_t u;
    // memcpy takes the float's bits without breaking the aliasing rules; 1.0f goes out as 00 00 80
    // 3F.
    memcpy(&u, &f, 4);
    PutU32(out, u);
}
inline void PutGuid(std::string& out, const Guid& g) {
    PutU32(out, g.data1);
    PutU16(out, g.data2);
    PutU16(out, g.data3);
    out.append(reinterpret_cast<const char*>(g.data4), 8);
}
// id must hold four characters, hence the space in "BUS ". The size counts the body alone, and the
// next chunk follows it directly, with no pad byte after an odd body.
inline void PutChunk(std::string& out, const char* id, const std::string& body) {
    out.append(id, 4);
    PutU32(out, uint32_t(body.size()));
    out += body;
}
inline std::string SoundBody(const Sound& s) {
    std::string body;
    body += char(s.channels);
    PutU32(body, s.rate);
    // The length is written in frames, not samples; the inner test avoids a division by zero for a
    // Sound with no channels.
    PutU32(body, uint32_t(s.samples.size() / (s.channels ? s.channels : 1)));
    PutU32(body, s.loopStart);
    PutU32(body, s.loopEnd);
    PutF32(body, s.minDistance);
    PutF32(body, s.maxDistance);
    PutU16(body, uint32_t(s.bus.size()));
    body += s.bus;
    body += char(uint8_t(s.curves.size()));
    for (const Curve& c : s.curves) {
        // The name length and the point count take one byte each, so both must stay within 255.
        body += char(uint8_t(c.parameter.size()));
        body += c.parameter;
        body += char(c.target);
        body += char(uint8_t(c.points.size()));
        for (const auto& [x, y] : c.points) {
            PutF32(body, x);
            PutF32(body, y);
        }
    }
    PutU32(body, uint32_t(s.samples.size() * 2));
    for (int16_t v : s.samples) PutU16(body, uint16_t(v));
    return body;
}
inline uint32_t GetU32(const std::string& b, size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t stops a negative char from spreading its sign into the higher bytes. The
    // caller must have checked that four bytes exist at this offset.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}
}  // namespace internal

// A 16-bit PCM WAV file's bytes into sound's rate, channels and samples.
inline bool ReadWav(const std::string& bytes, Sound& sound, std::string& error) {
    using internal::GetU32;
    // The comma operator sets error first and then yields false, a form used throughout this
    // header. The RIFF size in bytes 4 to 7 is not looked at.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return error = "not a WAV file", false;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t length = GetU32(bytes, at + 4);
        // The loop condition guarantees at + 8 fits, so this subtraction cannot wrap, while adding
        // a huge length to the offset could.
        if (length > bytes.size() - at - 8) return error = "a WAV chunk runs past the file", false;
        const size_t body = at + 8;
        if (id == "fmt " && length >= 16) {
            // Two 16-bit fields are read as one number: 0x00020001 is format 1 (PCM) with 2
            // channels. The bit depth below is likewise the upper half of its word.
            const uint32_t format = GetU32(bytes, body) & 0xFFFF, channels = GetU32(bytes, body) >> 16;
            const uint32_t bits = GetU32(bytes, body + 12) >> 16;
            if (format != 1 || bits != 16 || channels < 1 || channels > 2)
                return error = "not 16-bit PCM mono or stereo", false;
            sound.channels = uint8_t(channels);
            sound.rate = GetU32(bytes, body + 4);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return error = "WAV data before its format", false;
            // An odd last byte is dropped: 5 bytes give 2 samples. The first data chunk ends the
            // reading, so loop points stored in later chunks are not seen.
            sound.samples.resize(length / 2);
            memcpy(sound.samples.data(), bytes.data() + body, sound.samples.size() * 2);
            return true;
        }
        // WAV chunks are padded to an even length: a chunk at 36 with 5 bytes has its body at 44
        // and the next chunk at 50.
        at = body + length + (length & 1);
    }
    return error = "no WAV data", false;
}

// The bank's bytes. Writes what it is given: checking is the reader's.
inline std::string WriteBank(const Bank& bank) {
    using namespace internal;
    // The chunks are gathered first because their total size has to be written ahead of them.
    std::string chunks;
    if (bank.hasId) {
        std::string body;
        PutGuid(body, bank.id);
        PutChunk(chunks, "BKID", body);
    }
    for (const Event& e : bank.events) {
        std::string body;
        PutU16(body, uint32_t(e.path.size()));
        body += e.path;
        PutGuid(body, e.id);
        PutU32(body, e.lengthMs);
        body += char(uint8_t(e.parameters.size()));
        for (const Parameter& p : e.parameters) {
            body += char(uint8_t(p.name.size()));
            body += p.name;
            PutF32(body, p.min);
            PutF32(body, p.max);
            PutF32(body, p.value);
        }
        PutChunk(chunks, "EVNT", body);
        // SOND carries no event id, so it must come straight after the EVNT it belongs to.
        if (e.hasSound) PutChunk(chunks, "SOND", SoundBody(e.sound));
    }
    for (const Bus& b : bank.buses) {
        std::string body;
        PutU16(body, uint32_t(b.path.size()));
        body += b.path;
        PutGuid(body, b.id);
        PutChunk(chunks, "BUS ", body);
    }
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 header bytes but counts the 4 of "FEV ": an empty bank
    // says 4 and is 12 bytes long.
    PutU32(out, uint32_t(4 + chunks.size()));
    out += "FEV ";
    out += chunks;
    return out;
}

namespace internal {
// "PARAMETER:X:Y,X:Y..." into a curve.
inline bool ParseCurve(const std::string& text, uint8_t target, Curve& c) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    c.parameter = text.substr(0, colon);
    c.target = target;
    std::istringstream points(text.substr(colon + 1));
    std::string point;
    while (std::getline(points, point, ',')) {
        float x = 0, y = 0;
        char tail = 0;
        // The extra %c catches trailing text: "0.5:1" converts two values and passes, "0.5:1x"
        // converts three and is refused.
        if (sscanf(point.c_str(), "%f:%f%c", &x, &y, &tail) != 2) return false;
        c.points.emplace_back(x, y);
    }
    return !c.points.empty();
}
// The words after "sound" into the event's sound, its file from folder.
inline bool ParseSound(std::istringstream& words, const std::string& folder, Event& e, std::string& error) {
    std::string file;
    if (!(words >> file)) return error = "sound needs a file", false;
    std::ifstream in(folder.empty() ? file : folder + "/" + file, std::ios::binary);
    if (!in) return error = "cannot read " + file, false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ReadWav(bytes, e.sound, error)) return error = file + ": " + error, false;
    std::string item;
    while (words >> item) {
        const size_t eq = item.find('=');
        // Without '=' the whole item becomes the key and the value is empty, which each branch
        // below refuses.
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        char tail = 0;
        bool ok = true;
        if (key == "loop") {
            ok = sscanf(value.c_str(), "%u:%u%c", &e.sound.loopStart, &e.sound.loopEnd, &tail) == 2;
        } else if (key == "bus") {
            e.sound.bus = value;
            ok = !value.empty();
        } else if (key == "distance") {
            ok = sscanf(value.c_str(), "%f:%f%c", &e.sound.minDistance, &e.sound.maxDistance, &tail) == 2;
        } else if (key == "volume" || key == "pitch") {
            Curve c;
            ok = ParseCurve(value, key == "pitch" ? 1 : 0, c);
            // Each volume or pitch item adds another curve, while a repeated loop, bus or distance
            // replaces the earlier one.
            e.sound.curves.push_back(c);
        } else {
            ok = false;
        }
        if (!ok) return error = "bad sound item " + item, false;
    }
    e.hasSound = true;
    return true;
}
}  // namespace internal

// The source text into a bank, its sounds' files from soundFolder; false
// with the line's fault in error.
inline bool ParseBankSource(const std::string& text, Bank& out, std::string& error,
                            const std::string& soundFolder = "") {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in an
        // editor.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (kind == "bank") {
            std::string name;
            if (!(words >> name)) return error = where + "bank needs a name", false;
            out.hasId = true;
            // The prefix keeps the bank's id apart from that of an event or bus whose path equals
            // the name.
            out.id = GuidFromText("bank:" + name);
        } else if (kind == "bus") {
            Bus b;
            if (!(words >> b.path)) return error = where + "bus needs a path", false;
            b.id = GuidFromText(b.path);
            out.buses.push_back(b);
        } else if (kind == "event") {
            Event e;
            std::string length;
            if (!(words >> e.path >> length)) return error = where + "event needs a path and a length", false;
            e.id = GuidFromText(e.path);
            // "loop" leaves lengthMs at 0, the mark for looping, which is why a written length of
            // 0 is refused below. *end is non-zero for leftovers such as the "ms" in "500ms".
            if (length != "loop") {
                char* end = nullptr;
                const unsigned long ms = strtoul(length.c_str(), &end, 10);
                if (*end || ms == 0 || ms > 0xFFFFFFFFul) return error = where + "bad length " + length, false;
                e.lengthMs = uint32_t(ms);
            }
            std::string item;
            while (words >> item) {
                Parameter p;
                const size_t eq = item.find('=');
                if (eq == std::string::npos || sscanf(item.c_str() + eq + 1, "%f:%f:%f", &p.min, &p.max, &p.value) != 3)
                    return error = where + "bad parameter " + item, false;
                p.name = item.substr(0, eq);
                e.parameters.push_back(p);
            }
            out.events.push_back(e);
        } else if (kind == "sound") {
            // An event takes one sound at most; bus lines may stand between the two.
            if (out.events.empty() || out.events.back().hasSound)
                return error = where + "a sound belongs to the event above it", false;
            if (!internal::ParseSound(words, soundFolder, out.events.back(), error))
                return error = where + error, false;
        } else {
            return error = where + "unknown item " + kind, false;
        }
    }
    return true;
}

}  // namespace tavik::fmodbank

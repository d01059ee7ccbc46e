#pragma once
// The writer of the FMOD stand-in's banks (shims/fmod/bank_format.md), for
// tests, the fuzz corpus and the sample content. Header-only so that any
// test area can write the banks it reads.
//
// Source text, one item a line ('#' starts a comment):
//   bank NAME                          the bank's id, made from NAME
//   event PATH LENGTH_MS|loop [NAME=MIN:MAX:DEFAULT ...]
//   bus PATH
// Ids are made from the path (or the bank's name), so a bank written twice
// has the same ids.
#include <cstdint>
#include <cstring>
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
    float min = 0, max = 1, value = 0;
};
struct Event {
    std::string path;
    Guid id;
    uint32_t lengthMs = 0;  // 0: loops
    std::vector<Parameter> parameters;
};
struct Bus {
    std::string path;
    Guid id;
};
struct Bank {
    bool hasId = false;
    Guid id;
    std::vector<Event> events;
    std::vector<Bus> buses;
};

// 16 bytes from two seeded FNV-1a passes over the text.
inline Guid GuidFromText(const std::string& text) {
    uint64_t h[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (int k = 0; k < 2; ++k)
        for (unsigned char c : text) h[k] = (h[k] ^ c) * 0x100000001b3ull;
    Guid g;
    g.data1 = uint32_t(h[0]);
    g.data2 = uint16_t(h[0] >> 32);
    g.data3 = uint16_t(h[0] >> 48);
    for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(h[1] >> (8 * i));
    return g;
}

namespace internal {
inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
}
inline void PutU16(std::string& out, uint32_t v) {
    out += char(uint8_t(v));
    out += char(uint8_t(v >> 8));
}
inline void PutF32(std::string& out, float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    PutU32(out, u);
}
inline void PutGuid(std::string& out, const Guid& g) {
    PutU32(out, g.data1);
    PutU16(out, g.data2);
    PutU16(out, g.data3);
    out.append(reinterpret_cast<const char*>(g.data4), 8);
}
inline void PutChunk(std::string& out, const char* id, const std::string& body) {
    out.append(id, 4);
    PutU32(out, uint32_t(body.size()));
    out += body;
}
}  // namespace internal

// The bank's bytes. Writes what it is given: checking is the reader's.
inline std::string WriteBank(const Bank& bank) {
    using namespace internal;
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
    }
    for (const Bus& b : bank.buses) {
        std::string body;
        PutU16(body, uint32_t(b.path.size()));
        body += b.path;
        PutGuid(body, b.id);
        PutChunk(chunks, "BUS ", body);
    }
    std::string out = "RIFF";
    PutU32(out, uint32_t(4 + chunks.size()));
    out += "FEV ";
    out += chunks;
    return out;
}

// The source text into a bank; false with the line's fault in error.
inline bool ParseBankSource(const std::string& text, Bank& out, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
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
        } else {
            return error = where + "unknown item " + kind, false;
        }
    }
    return true;
}

}  // namespace tavik::fmodbank

/*
 * Rewrites the width and then the height in a piece of markup and compares each result with the
 * text before it. The comparison finds the quoted value on its own and demands that everything
 * around it is unchanged. Both rewrites start from the original markup, so neither sees the
 * other's result.
 */
#include "fuzz/pulse_fuzz_driver.h"

#include <cstring>
#include <string>

#include "hud/popup_pulse.h"

namespace tavik::fuzz {

namespace {

bool PfCheckOne(const std::string& before, const char* name, const std::string& attribute, float scale, float wave) {
    std::string rml = before;
    const bool changed = RewritePulseSize(rml, name, attribute.c_str(), scale, wave);
    if (!changed) return rml == before;
    const std::string key = std::string(name) + "=\"";
    // In <p width="40"> the value starts at 10 and its closing quote is at 12, leaving a tail of
    // 2. If the result has 15 characters, the new value is the 3 from 10 on.
    const size_t at = before.find(key);
    if (at == std::string::npos) return false;
    const size_t first = at + key.size();
    const size_t end = before.find('"', first);
    if (end == std::string::npos) return false;
    // Only the value between the quotes changed, and it is a whole number.
    const size_t tail = before.size() - end;
    // The size test comes first: it keeps the unsigned subtractions here and below from wrapping.
    if (rml.size() < first + tail || rml.compare(0, first, before, 0, first) != 0 ||
        rml.compare(rml.size() - tail, tail, before, end, tail) != 0)
        return false;
    const std::string value = rml.substr(first, rml.size() - tail - first);
    if (value.empty()) return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (!(value[i] >= '0' && value[i] <= '9') && !(i == 0 && value[i] == '-')) return false;
    return true;
}

}  // namespace

bool RunPulseInput(const u8* data, size_t size) {
    if (size < 9) return true;
    float scale = 0.0f, wave = 0.0f;
    // Any bit pattern is let through, NaN and infinities included.
    memcpy(&scale, data, 4);
    memcpy(&wave, data + 4, 4);
    size_t a = data[8];
    // With 12 bytes in all, a length byte of 200 becomes 3 and the markup is empty.
    if (a > size - 9) a = size - 9;
    const std::string attribute(reinterpret_cast<const char*>(data + 9), a);
    const std::string rml(reinterpret_cast<const char*>(data + 9 + a), size - 9 - a);
    // The attribute as the markup hands it over: up to its first zero byte.
    const std::string text(attribute.c_str());
    return PfCheckOne(rml, "width", text, scale, wave) && PfCheckOne(rml, "height", text, scale, wave);
}

}  // namespace tavik::fuzz

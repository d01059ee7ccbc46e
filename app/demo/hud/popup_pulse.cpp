/*
 * Rewrites one quoted size inside a markup string from a base size, a scale and a wave position;
 * anything it cannot parse leaves the string untouched.
 */
#include "hud/popup_pulse.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavik {

bool RewritePulseSize(std::string& rml, const char* name, const char* attribute, float pulseScale, float wave) {
    if (!name || !name[0] || !attribute) return false;
    const std::string key = std::string(name) + "=\"";
    const size_t at = rml.find(key);
    if (at == std::string::npos) return false;
    const size_t first = at + key.size();
    const size_t end = rml.find('"', first);
    if (end == std::string::npos || end == first) return false;
    const std::string value = rml.substr(first, end - first);
    errno = 0;
    // The number already in the markup is only a gate; the new size starts from the attribute, so
    // repeated pulses do not compound.
    const long current = std::strtol(value.c_str(), nullptr, 10);
    if (errno != 0 || current <= 0) return false;
    char* stop = nullptr;
    const double base = std::strtod(attribute, &stop);
    // A pulse without a numeric attribute of its own stays as written.
    if (stop == attribute || !std::isfinite(base)) return false;
    const double low = base * double(pulseScale);
    // With base 200, scale 0.75 and wave 0.5, low is 150 and the written size is 175.
    const double pulsed = (base - low) * double(wave) + low;
    if (!std::isfinite(pulsed)) return false;
    char text[64];
    const int n = snprintf(text, sizeof(text), "%.0f", pulsed);
    if (n <= 0 || size_t(n) >= sizeof(text)) return false;
    rml.replace(first, end - first, text);
    return true;
}

}  // namespace tavik

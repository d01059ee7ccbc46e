#include "tavik/input/joystick_database.h"

#include <cstdlib>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // libstdc++'s regex compiler in sanitizer builds
#include <regex>
#pragma GCC diagnostic pop

#include "tavik/core/process_order.h"

namespace tavik {

namespace {
// Compiled before main; released at exit.
tqPROCESS_STAGE(Joysticks) const std::regex s_vendorProductPattern(
    "([[:xdigit:]][[:xdigit:]][[:xdigit:]][[:xdigit:]])_([[:xdigit:]][[:xdigit:]][[:xdigit:]][[:xdigit:]]).*");
tqPROCESS_STAGE(Joysticks) const std::regex s_vendorPattern("([[:xdigit:]][[:xdigit:]][[:xdigit:]][[:xdigit:]]).*");

u32 Hex(const std::string& digits) { return static_cast<u32>(std::strtoul(digits.c_str(), nullptr, 16)); }
}  // namespace

bool ParseJoystickKey(const char* key, u32* vendorId, u32* productId, bool* hasProduct) {
    if (!key) return false;
    std::cmatch m;
    if (std::regex_match(key, m, s_vendorProductPattern)) {
        *vendorId = Hex(m[1].str());
        *productId = Hex(m[2].str());
        *hasProduct = true;
        return true;
    }
    if (std::regex_match(key, m, s_vendorPattern)) {
        *vendorId = Hex(m[1].str());
        *productId = 0;
        *hasProduct = false;
        return true;
    }
    return false;
}

}  // namespace tavik

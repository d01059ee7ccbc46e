#pragma once
// Device keys of the joystick database: "VVVV_PPPP..." (vendor and product
// id, hexadecimal) or "VVVV..." (vendor id alone).
#include "tavik/core/types.h"

namespace tavik {

// Reads the ids at the start of a database key; false when the key has neither form.
bool ParseJoystickKey(const char* key, u32* vendorId, u32* productId, bool* hasProduct);

}  // namespace tavik

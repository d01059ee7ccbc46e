#pragma once
// What the stand-in's files share: command recording and the 16-bit fields.
#include "nuklear/nuklear.h"

namespace nk_internal {

// Saturated into the field; NaN becomes 0 (scripts pass any number).
inline short S16(float v) {
    if (!(v == v)) return 0;
    return static_cast<short>(v < -32768.f ? -32768.f : v > 32767.f ? 32767.f : v);
}
inline unsigned short U16(float v) {
    if (!(v == v)) return 0;
    return static_cast<unsigned short>(v < 0.f ? 0.f : v > 65535.f ? 65535.f : v);
}

// A zeroed command of size bytes appended to the list; null when it has no
// room (and cannot grow): the command is dropped.
void* Push(nk_context* ctx, int list, nk_command_type type, size_t size);

}  // namespace nk_internal

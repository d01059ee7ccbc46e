#pragma once
// Node names of a track's outro cameras: the two digits are the camera's
// group and its index.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // libstdc++'s regex compiler in sanitizer builds
#endif
#include <regex>
#pragma GCC diagnostic pop

namespace tavik {

inline constexpr const char* kOutroCameraPatternText = "outro_camera_([[:digit:]])([[:digit:]]).*";
inline constexpr const char* kOutroCameraVrPatternText = "outro_camera_vr_([[:digit:]])([[:digit:]]).*";

// Compiled before main (startup.cpp).
extern const std::regex g_outroCameraPattern;
extern const std::regex g_outroCameraVrPattern;

}  // namespace tavik

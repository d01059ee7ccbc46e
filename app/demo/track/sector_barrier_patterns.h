#pragma once
// Node-name patterns of a track's sector barriers, pads and parallax layers;
// the first group is the sector digit.
// libstdc++'s regex compiler trips -Wmaybe-uninitialized in sanitizer builds.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#pragma GCC diagnostic pop

namespace tavik {

enum SectorBarrierPattern {
    kBarrierPattern,
    kTrackSectorPattern,  // second group: "top" or "bottom"
    kTrackCentreParallaxPattern,
    kUpgradePadChargePattern,
    kUpgradePadDischargePattern,
    kUpgradePadPlasmaPattern,
    kSectorBarrierPatternCount
};

inline constexpr const char* kSectorBarrierPatternTexts[kSectorBarrierPatternCount] = {
    "barrier_s([[:digit:]]).*",
    "track_s([[:digit:]])_(top|bottom).*",
    "track_centre_parallax_s([[:digit:]])",
    "upgrade_pad_s([[:digit:]])_charge.*",
    "upgrade_pad_s([[:digit:]])_discharge.*",
    "upgrade_pad_s([[:digit:]])_plasma.*",
};

// Compiled before main (startup.cpp).
extern const std::regex g_sectorBarrierPatterns[kSectorBarrierPatternCount];

}  // namespace tavik

#pragma once
// Track content is recognised by names alone: upgrade-pad boxes, per-sector
// mesh materials and per-sector point clouds. The patterns are compiled once
// per instantiation; each test is a function of the name only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // libstdc++'s regex compiler in sanitizer builds
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "tavik/core/types.h"

namespace tavik {

// Longer names are never matched: the regex engine recurses per character.
constexpr size_t kMaxTrackNameLength = 255;

// A point-cloud name read: sector as written (1..4 when valid), type 0, 1
// or 2, and whether a "track" cloud lacked both "_top" and "_bottom".
struct TrackCloudName {
    u32 sector = 0;
    u32 type = 0;
    bool missingBottom = false;
};

class TrackNamePatterns {
public:
    TrackNamePatterns();

    // "phys_upgrade_pad_s<d>_<d>" anywhere in the name: sector and pad
    // numbers as written (0..9).
    bool MatchPad(const char* name, u32& sector, u32& index) const;
    // "s<d>_track_bottom", "s<d>_track_top" or "s<d>_barrier" in a material
    // name: the sector as written and the part type (0, 1, 2).
    bool MatchSectorMaterial(const char* name, u32& sector, u32& type) const;
    // "(track|barrier)_s<d>" with "_bottom", "_top" or nothing after it.
    bool MatchPointCloud(const char* name, TrackCloudName& out) const;

private:
    std::regex m_pad;
    std::regex m_sector;
    std::regex m_cloud;
};

// The plain substring tests of mesh and box names.
bool IsDeathTriggerName(const char* materialName);
bool IsPadBoxName(const char* name);
// The text after the first "physics_", or null when there is none.
const char* PhysicsMaterialSuffix(const char* materialName);

}  // namespace tavik

/*
 * Reads sector, pad and part numbers out of content names with regular expressions, next to a few
 * plain substring tests. Each Match method checks the length, searches anywhere in the name and
 * writes its outputs only on success. Digits are handed back as read, with no check of the sector
 * range.
 */
#include "track/track_names.h"

#include <cstring>

#include "tavik/core/log.h"

namespace tavik {
namespace {

bool TnMatchable(const char* name) {
    if (!name) return false;
    // strnlen looks at 256 characters at most: a name of 255 passes, one of 256 or more is
    // refused.
    if (strnlen(name, kMaxTrackNameLength + 1) <= kMaxTrackNameLength) return true;
    tqLogWarn("Track", "Name of more than %d characters not matched: %.32s...", int(kMaxTrackNameLength), name);
    return false;
}

}  // namespace

// Each group takes a single digit, so "phys_upgrade_pad_s12_1" does not match. The greedy ".*" of
// m_sector finds the last sector part in a name. The empty alternative in m_cloud stands last, so
// a suffix is captured when there is one.
TrackNamePatterns::TrackNamePatterns()
    : m_pad("phys_upgrade_pad_s([[:digit:]])_([[:digit:]])"),
      m_sector(".*s([[:digit:]])_(track_bottom|track_top|barrier)"),
      m_cloud("(track|barrier)_s([[:digit:]])(_bottom|_top|).*") {}

bool TrackNamePatterns::MatchPad(const char* name, u32& sector, u32& index) const {
    if (!TnMatchable(name)) return false;
    std::cmatch m;
    if (!std::regex_search(name, m, m_pad)) return false;
    sector = u32(*m[1].first - '0');
    index = u32(*m[2].first - '0');
    return true;
}

bool TrackNamePatterns::MatchSectorMaterial(const char* name, u32& sector, u32& type) const {
    if (!TnMatchable(name)) return false;
    std::cmatch m;
    if (!std::regex_search(name, m, m_sector)) return false;
    sector = u32(*m[1].first - '0');
    const std::string part = m[2].str();
    type = part.find("track_bottom") != std::string::npos ? 0u : part.find("track_top") != std::string::npos ? 1u : 2u;
    return true;
}

bool TrackNamePatterns::MatchPointCloud(const char* name, TrackCloudName& out) const {
    if (!TnMatchable(name)) return false;
    std::cmatch m;
    if (!std::regex_search(name, m, m_cloud)) return false;
    out = TrackCloudName();
    out.sector = u32(*m[2].first - '0');
    // "track_s2" gives type 0 with missingBottom set, "track_s2_bottom" type 0 without it, and
    // "track_s2_top" type 1.
    if (strncmp(m[1].first, "track", 5) == 0) {
        const bool top = m[3].length() > 0 && strncmp(m[3].first, "_top", 4) == 0;
        out.type = top ? 1u : 0u;
        out.missingBottom = !top && !(m[3].length() > 0 && strncmp(m[3].first, "_bottom", 7) == 0);
    } else {
        out.type = 2;
    }
    return true;
}

bool IsDeathTriggerName(const char* materialName) { return materialName && strstr(materialName, "deathtrigger"); }

bool IsPadBoxName(const char* name) { return name && strstr(name, "phys_upgrade_pad"); }

// The result points into materialName and is valid only as long as that string. A name ending in
// "physics_" gives an empty string, not null.
const char* PhysicsMaterialSuffix(const char* materialName) {
    const char* at = materialName ? strstr(materialName, "physics_") : nullptr;
    return at ? at + strlen("physics_") : nullptr;
}

}  // namespace tavik

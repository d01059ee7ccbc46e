#pragma once
// Profiler zones: tqPROFILE_ZONE("name") opens a zone that ends with the
// enclosing block. Each zone feeds the recorder (during a capture) and the
// profiler kit (when it runs). The kit's sample has the zone's name, unless
// tqPROFILE_ZONE_SAMPLE("zone text", "sample") gives it a shorter one, as
// the task blocks do.
#include "tavik/core/profiler.h"

namespace tavik {

class ProfileScope {
public:
    explicit ProfileScope(const char* name) : m_pushed(Profiler::PushEvent(name)) {}
    // A zone that went unrecorded has nothing to close.
    ~ProfileScope() {
        if (m_pushed) Profiler::PopEvent();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_pushed;
};

// A ProfileScope together with the kit's CPU sample of the same name.
class ProfileZone {
public:
    // hashCache: the call site's word for the kit's hash of the sample name.
    ProfileZone(const char* name, u32* hashCache) : ProfileZone(name, name, hashCache) {}
    ProfileZone(const char* name, const char* sample, u32* hashCache);
    ~ProfileZone();
    ProfileZone(const ProfileZone&) = delete;
    ProfileZone& operator=(const ProfileZone&) = delete;

private:
    ProfileScope m_scope;
};

}  // namespace tavik

#define tqPROFILE_CONCAT_(a, b) a##b
#define tqPROFILE_CONCAT(a, b) tqPROFILE_CONCAT_(a, b)
// names: the zone text, then optionally the kit's sample name.
#define tqPROFILE_ZONE_AT(n, ...)                                          \
    static constinit ::tavik::u32 tqPROFILE_CONCAT(_tq_zone_hash_, n) = 0; \
    ::tavik::ProfileZone tqPROFILE_CONCAT(_tq_zone_, n)(__VA_ARGS__, &tqPROFILE_CONCAT(_tq_zone_hash_, n))
#define tqPROFILE_ZONE(name) tqPROFILE_ZONE_AT(__COUNTER__, name)
#define tqPROFILE_ZONE_SAMPLE(name, sample) tqPROFILE_ZONE_AT(__COUNTER__, name, sample)

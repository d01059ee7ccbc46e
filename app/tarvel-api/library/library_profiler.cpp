// The library records no profile of its own: the game's profiler cannot see
// a second copy of the core, so its zones only cost a call here.
#include "tavik/core/profile.h"

namespace tavik {

bool Profiler::PushEvent(const char*) { return false; }
void Profiler::PopEvent() {}

ProfileZone::ProfileZone(const char* name, const char*, u32*) : m_scope(name) {}
ProfileZone::~ProfileZone() = default;

void SetProfilerThreadName(const char*) {}

}  // namespace tavik

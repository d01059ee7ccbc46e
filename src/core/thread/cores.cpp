/*
 * Counts cores by reading the system's topology into a temporary table and reducing it to one
 * number, with the system's processor count as the fallback when the topology yields nothing.
 */
#include "core/os/os_thread.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/cpuinfo.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

namespace internal {
// On AMD the logical processors are summed instead of the cores being counted: eight cores with
// two each give 16 there and 8 elsewhere.
u32 CountPhysicalCores(const u32* logicalPerCore, u32 cores, bool authenticAmd, u32 systemCount) {
    if (cores == 0 || !logicalPerCore) return systemCount;
    if (!authenticAmd) return cores;
    u32 logical = 0;
    for (u32 i = 0; i < cores; ++i) logical += logicalPerCore[i];
    return logical ? logical : systemCount;
}
}  // namespace internal

u32 NumberOfPhysicalCores(Scope& scope) {
    const u32 systemCount = os::ProcessorCount();
    const u32 limit = os::OnlineProcessorLimit(&os::ReadSysFile);
    if (limit == 0) return systemCount;
    Scope temp(scope, "temp");
    auto* table = static_cast<u32*>(temp.Alloc(limit * sizeof(u32), alignof(u32)));
    const u32 cores = os::ReadCoreTopology(&os::ReadSysFile, table, limit);
    return internal::CountPhysicalCores(table, cores, GetCpuInfo().m_isAmd, systemCount);
}

}  // namespace tavik

#include <cstring>

#include "core/os/os_sysinfo.h"
#include "tavik/core/cpuinfo.h"

namespace tavik {

namespace {

// Leaves first..highest, at most kCpuMaxLeaves of them; sub-leaf 0 throughout.
u32 ReadLeaves(CpuInfo::CpuidFunction cpuid, u32 first, u32 highest, CpuLeaf (&leaves)[kCpuMaxLeaves]) {
    if (highest < first) return 0;
    const u64 available = u64(highest) - first + 1;
    const u32 count = available < kCpuMaxLeaves ? static_cast<u32>(available) : kCpuMaxLeaves;
    for (u32 i = 0; i < count; ++i)
        if (!cpuid(first + i, 0, &leaves[i])) leaves[i] = {};
    return count;
}

}  // namespace

CpuInfo::CpuInfo(CpuidFunction cpuid) {
    CpuLeaf leaf0{};
    if (!cpuid || !cpuid(0, 0, &leaf0)) return;
    m_highestLeaf = leaf0.eax;
    memcpy(m_vendor + 0, &leaf0.ebx, 4);
    memcpy(m_vendor + 4, &leaf0.edx, 4);
    memcpy(m_vendor + 8, &leaf0.ecx, 4);
    m_vendor[12] = 0;
    m_isIntel = strcmp(m_vendor, "GenuineIntel") == 0;
    m_isAmd = strcmp(m_vendor, "AuthenticAMD") == 0;
    m_leafCount = ReadLeaves(cpuid, 0, m_highestLeaf, m_leaves);
    if (m_leafCount > 1) {
        m_features1Ecx = m_leaves[1].ecx;
        m_features1Edx = m_leaves[1].edx;
    }
    if (m_leafCount > 7) {
        m_features7Ebx = m_leaves[7].ebx;
        m_features7Ecx = m_leaves[7].ecx;
    }

    CpuLeaf ext0{};
    // Some hypervisors answer the extended query with a value below the range.
    if (!cpuid(kCpuExtendedBase, 0, &ext0) || ext0.eax < kCpuExtendedBase) return;
    m_highestExtendedLeaf = ext0.eax;
    m_extendedLeafCount = ReadLeaves(cpuid, kCpuExtendedBase, m_highestExtendedLeaf, m_extendedLeaves);
    if (m_extendedLeafCount > 1) {
        m_extended1Ecx = m_extendedLeaves[1].ecx;
        m_extended1Edx = m_extendedLeaves[1].edx;
    }
    if (m_extendedLeafCount > 4) {
        static_assert(sizeof(CpuLeaf) * 3 == sizeof(m_brand) - 1);
        memcpy(m_brand, &m_extendedLeaves[2], sizeof(m_brand) - 1);
        m_brand[sizeof(m_brand) - 1] = 0;
    }
}

const CpuInfo& GetCpuInfo() {
    static const CpuInfo s_info(&os::Cpuid);
    return s_info;
}

}  // namespace tavik

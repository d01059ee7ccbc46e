#pragma once
// The processor's CPUID data, read once and only read afterwards.
#include "tavik/core/types.h"

namespace tavik {

struct CpuLeaf {
    u32 eax, ebx, ecx, edx;
};

// Leaves kept per range; a processor or hypervisor reporting more is cut here.
constexpr u32 kCpuMaxLeaves = 64;
constexpr u32 kCpuExtendedBase = 0x80000000u;

struct CpuInfo {
    // Fills *out for (leaf, sub-leaf); false when the leaf cannot be read.
    using CpuidFunction = bool (*)(u32 leaf, u32 subleaf, CpuLeaf* out);

    CpuInfo() = default;
    explicit CpuInfo(CpuidFunction cpuid);

    u32 m_highestLeaf = 0;  // as reported by leaf 0
    u32 m_leafCount = 0;    // leaves stored in m_leaves, from 0
    CpuLeaf m_leaves[kCpuMaxLeaves] = {};
    char m_vendor[13] = {};  // leaf 0: ebx, edx, ecx
    bool m_isIntel = false;
    bool m_isAmd = false;
    u32 m_features1Ecx = 0, m_features1Edx = 0;  // leaf 1
    u32 m_features7Ebx = 0, m_features7Ecx = 0;  // leaf 7, sub-leaf 0
    u32 m_highestExtendedLeaf = 0;               // 0 when the extended range is missing
    u32 m_extendedLeafCount = 0;                 // leaves stored from 0x80000000
    CpuLeaf m_extendedLeaves[kCpuMaxLeaves] = {};
    u32 m_extended1Ecx = 0, m_extended1Edx = 0;  // leaf 0x80000001
    char m_brand[49] = {};                       // leaves 0x80000002-0x80000004, empty without them
};

// This processor, read on first use.
const CpuInfo& GetCpuInfo();

}  // namespace tavik

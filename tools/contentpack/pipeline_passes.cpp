#include "contentpack/pipeline_passes.h"

#include <bit>

namespace tavik::content {

namespace {

struct PipelinePass {
    u32 position;
    const char* name;
};

// As the pipeline and its transparency stages create them.
constexpr PipelinePass kPasses[] = {
    {0, "Opaque"},          {1, "Opaque with motion"},   {2, "OitCollection"},       {3, "OitCollection_B"},
    {4, "LDR"},             {5, "OitCounting"},          {6, "OitCollection (lists)"}, {8, "Debug"},
    {9, "Depth and shadow"}, {13, "LDRonHDR"},           {14, "TranslucentPre"},     {15, "Translucent"},
    {16, "TranslucentMotion"}};

// Passes of which a frame submits one or another: opaque without or with
// motion, the overlay for an SDR or an HDR display, translucent without or
// with motion, and the passes of the two transparency stages.
constexpr u32 kGroups[] = {0x3, 0x2010, 0x18000, 0x6C};

constexpr u32 PipelineMask() {
    u32 mask = 0;
    for (const PipelinePass& p : kPasses) mask |= 1u << p.position;
    return mask;
}

std::string Positions(u32 mask) {
    std::string out;
    for (u32 bits = mask; bits; bits &= bits - 1) {
        if (!out.empty()) out += ", ";
        out += std::to_string(std::countr_zero(bits));
    }
    return out;
}

std::string PassList() {
    std::string out = "; the pipeline's passes:";
    for (const PipelinePass& p : kPasses) out += std::string(" ") + std::to_string(p.position) + " " + p.name + ",";
    out.pop_back();
    return out;
}

}  // namespace

std::string PipelinePassMismatch(u32 mask, u32 programs) {
    if (const u32 outside = mask & ~PipelineMask())
        return "drawn at position " + Positions(outside) + ", which the pipeline never submits" + PassList();
    if (const u32 missing = mask & ~programs)
        return "drawn at position " + Positions(missing) + " without a program there" + PassList();
    for (u32 group : kGroups)
        if ((mask & group) && (mask & group) != group)
            return "drawn at position " + Positions(mask & group) + " but not at " + Positions(group & ~mask) +
                   ", which the pipeline submits in its place" + PassList();
    return {};
}

}  // namespace tavik::content

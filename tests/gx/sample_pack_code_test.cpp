// A walk over the sample shader packs as the content build compiles them:
// every technique pass's programs, stage by stage, each with code (a
// program without would only be checked and journalled).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"

namespace {

using tavik::content::ShaderPackSource;
using tavik::content::TechniqueSource;

constexpr const char* kStageNames[6] = {"pixel", "vertex", "hull", "domain", "geometry", "compute"};

bool HasCode(const ShaderPackSource& pack, unsigned type, int index) {
    for (const auto& c : pack.code)
        if (c.type == type && c.index == unsigned(index)) return !c.spirv.empty();
    return false;
}

// "pack/technique/pass/stage" of every program without code.
std::vector<std::string> PassesWithoutCode(const std::vector<ShaderPackSource>& packs) {
    std::vector<std::string> missing;
    for (const ShaderPackSource& pack : packs) {
        auto walk = [&](const TechniqueSource& t, bool compute) {
            for (const auto& pass : t.passes)
                for (const auto& permutation : pass.permutations) {
                    const std::string at = pack.name + "/" + t.name + "/" + pass.name + "/";
                    if (compute) {
                        const int program = permutation.programs < pack.computePrograms.size()
                                                ? pack.computePrograms[permutation.programs].program
                                                : -1;
                        if (!HasCode(pack, 5, program)) missing.push_back(at + kStageNames[5]);
                        continue;
                    }
                    if (permutation.programs >= pack.graphicsPrograms.size()) {
                        missing.push_back(at + "(no program set)");
                        continue;
                    }
                    const auto& stages = pack.graphicsPrograms[permutation.programs].stages;
                    for (unsigned s = 0; s < stages.size(); ++s)
                        if (stages[s].program >= 0 && !HasCode(pack, s, stages[s].program))
                            missing.push_back(at + kStageNames[s]);
                }
        };
        for (const TechniqueSource& t : pack.graphicsTechniques) walk(t, false);
        for (const TechniqueSource& t : pack.computeTechniques) walk(t, true);
    }
    return missing;
}

// Every technique pass of the sample packs draws or dispatches with code
// for each of its stages: none is left only checked and journalled.
TEST(SamplePackCode, EveryPassHasCodeForEachOfItsStages) {
    const std::vector<std::string> missing = PassesWithoutCode(tavik::content::SampleShaderPacks());
    std::string listed;
    for (const std::string& m : missing) listed += m + "\n";
    EXPECT_TRUE(missing.empty()) << "passes without code:\n" << listed;
}

}  // namespace

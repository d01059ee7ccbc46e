#include "contentpack/hlsl_compiler.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace tavik::content {

namespace {

constexpr const char* kStageNames[6] = {"frag", "vert", "tesc", "tese", "geom", "comp"};

bool Identifier(const std::string& s, bool allowValue) {
    if (s.empty()) return false;
    bool value = false;
    for (char c : s) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (c == '=' && allowValue && !value) {
            value = true;
            continue;
        }
        if (!word && !(value && (c == '.' || c == '-'))) return false;
    }
    return s[0] != '=';
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

bool CompileHlsl(const HlslProgram& program, std::vector<u32>& spirv, std::string& error) {
    const u32 type = u32(program.type);
    if (type >= 6 || !Identifier(program.entry, false) || program.file.empty() ||
        program.file.find('\'') != std::string::npos) {
        error = "bad program '" + program.file + "' entry '" + program.entry + "'";
        return false;
    }
    for (const std::string& d : program.defines)
        if (!Identifier(d, true)) {
            error = "bad define '" + d + "' for " + program.entry;
            return false;
        }
    // Several compilers may run at once (tests, a parallel build).
    static std::atomic<u32> s_serial{0};
    std::random_device random;
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("tavik_spirv_" + std::to_string(random()) + "_" + std::to_string(++s_serial));
    const std::string spv = out.string() + ".spv", log = out.string() + ".log";
    std::ostringstream command;
    command << TAVIK_GLSLANG << " -D -V -S " << kStageNames[type] << " -e main --source-entrypoint " << program.entry
            << " --auto-map-locations --auto-sampled-textures --shift-cbuffer-binding "
            << d3d11shim::GlConstantShift(program.type) << " --shift-texture-binding "
            << d3d11shim::GlTextureShift(program.type);
    for (const std::string& d : program.defines) command << " -D" << d;
    command << " -o '" << spv << "' '" << program.file << "' > '" << log << "' 2>&1";
    const int status = std::system(command.str().c_str());
    const std::string words = ReadAll(spv);
    std::error_code ignored;
    if (status != 0 || words.size() < 20 || words.size() % 4) {
        error = program.file + " (" + program.entry + "): " + ReadAll(log);
        std::filesystem::remove(spv, ignored);
        std::filesystem::remove(log, ignored);
        return false;
    }
    spirv.resize(words.size() / 4);
    std::memcpy(spirv.data(), words.data(), words.size());
    std::filesystem::remove(spv, ignored);
    std::filesystem::remove(log, ignored);
    return true;
}

}  // namespace tavik::content

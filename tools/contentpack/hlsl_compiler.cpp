#include "contentpack/hlsl_compiler.h"

#include "tavik/core/hash.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>

namespace tavik::content {

namespace {

// glslangValidator's -S names, by program type.
constexpr const char* kGlslangStages[6] = {"frag", "vert", "tesc", "tese", "geom", "comp"};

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

// The source with the files it includes ("name", beside the including file),
// its comments blanked; includes nested deeper than a few are not followed.
std::string SourceText(const std::filesystem::path& file, int depth = 0) {
    std::string text = ReadAll(file);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "//") == 0) {
            while (at < text.size() && text[at] != '\n') text[at++] = ' ';
        } else if (text.compare(at, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", at + 2);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (std::size_t i = at; i < stop; ++i)
                if (text[i] != '\n') text[i] = ' ';
            at = stop - 1;
        }
    }
    if (depth >= 8) return text;
    static const std::regex kInclude(R"re(#\s*include\s*"([^"]+)")re");
    std::string all = text;
    for (std::sregex_iterator it(text.begin(), text.end(), kInclude), end; it != end; ++it)
        all += "\n" + SourceText(file.parent_path() / (*it)[1].str(), depth + 1);
    return all;
}

// Semantics only one kind of program has (ShaderType's order), and
// [numthreads], which only compute programs take.
struct StageSemantic {
    const char* semantic;
    d3d11shim::ShaderType type;
};
constexpr StageSemantic kStageSemantics[] = {
    {"SV_TARGET", d3d11shim::ShaderType::Pixel},
    {"SV_DEPTH", d3d11shim::ShaderType::Pixel},
    {"SV_COVERAGE", d3d11shim::ShaderType::Pixel},
    {"SV_ISFRONTFACE", d3d11shim::ShaderType::Pixel},
    {"SV_SAMPLEINDEX", d3d11shim::ShaderType::Pixel},
    {"SV_VERTEXID", d3d11shim::ShaderType::Vertex},
    {"SV_OUTPUTCONTROLPOINTID", d3d11shim::ShaderType::Hull},
    {"SV_DOMAINLOCATION", d3d11shim::ShaderType::Domain},
    {"SV_GSINSTANCEID", d3d11shim::ShaderType::Geometry},
    {"SV_DISPATCHTHREADID", d3d11shim::ShaderType::Compute},
    {"SV_GROUPID", d3d11shim::ShaderType::Compute},
    {"SV_GROUPTHREADID", d3d11shim::ShaderType::Compute},
    {"SV_GROUPINDEX", d3d11shim::ShaderType::Compute},
};

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The entry's signature and the members of the structures it names carry
// semantics of one kind of program only: false, saying which, when that is
// not the program's declared kind (glslang compiles a pixel entry as a
// vertex program without a word).
bool EntryFitsType(const std::string& text, const HlslProgram& program, std::string& error) {
    const std::regex definition("([A-Za-z_][A-Za-z0-9_]*)\\s+" + program.entry + "\\s*\\(([^)]*)\\)\\s*(:\\s*[A-Za-z_0-9]+)?\\s*\\{");
    std::smatch m;
    if (!std::regex_search(text, m, definition)) return true;  // glslang names what is missing
    std::string signature = m[1].str() + " " + m[2].str() + " " + m[3].str();
    // The structures it returns or takes, as their members.
    static const std::regex kWord("[A-Za-z_][A-Za-z0-9_]*");
    std::string members;
    for (std::sregex_iterator it(signature.begin(), signature.end(), kWord), end; it != end; ++it) {
        std::smatch body;
        const std::regex structure("struct\\s+" + it->str() + "\\s*\\{([^}]*)\\}");
        if (std::regex_search(text, body, structure)) members += " " + body[1].str();
    }
    const std::string semantics = Upper(signature + members);
    const std::string before = text.substr(0, std::size_t(m.position(0)));
    const std::size_t statement = before.find_last_of(";}");
    const bool threads =
        before.find("numthreads", statement == std::string::npos ? 0 : statement) != std::string::npos;
    static const char* const kTypeNames[6] = {"pixel", "vertex", "hull", "domain", "geometry", "compute"};
    auto refuse = [&](d3d11shim::ShaderType is, const std::string& why) {
        error = "the entry " + program.entry + " is a " + kTypeNames[u32(is)] + " program (" + why + "), not a " +
                kTypeNames[u32(program.type)] + " one";
        return false;
    };
    if (threads && program.type != d3d11shim::ShaderType::Compute)
        return refuse(d3d11shim::ShaderType::Compute, "[numthreads]");
    if (!threads && program.type == d3d11shim::ShaderType::Compute) {
        error = "the entry " + program.entry + " has no [numthreads]: not a compute program";
        return false;
    }
    for (const StageSemantic& s : kStageSemantics) {
        const std::regex used(":\\s*" + std::string(s.semantic) + "[0-9]*\\b");
        if (s.type != program.type && std::regex_search(semantics, used)) return refuse(s.type, s.semantic);
    }
    return true;
}

// Each define names something the source tests or uses, and a value is one
// the source compares its name with, where it compares it with any.
bool DefinesKnown(const std::string& text, const HlslProgram& program, std::string& error) {
    for (const std::string& d : program.defines) {
        const std::size_t equals = d.find('=');
        const std::string name = d.substr(0, equals);
        if (!std::regex_search(text, std::regex("\\b" + name + "\\b"))) {
            error = "unknown define '" + d + "' for " + program.entry + ": the source never names " + name;
            return false;
        }
        if (equals == std::string::npos) continue;
        const std::string value = d.substr(equals + 1);
        const std::regex compared("\\b" + name + "\\s*[!=]=\\s*([A-Za-z0-9_.-]+)|#\\s*define\\s+" + name +
                                  "\\s+([A-Za-z0-9_.-]+)");
        std::string known;
        bool found = false, any = false;
        for (std::sregex_iterator it(text.begin(), text.end(), compared), end; it != end; ++it) {
            const std::string v = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            any = true;
            found |= v == value;
            if (known.find(" " + v + ",") == std::string::npos) known += " " + v + ",";
        }
        if (any && !found) {
            known.pop_back();
            error = "unknown define value '" + d + "' for " + program.entry + ": the source knows " + name + " as" +
                    known;
            return false;
        }
    }
    return true;
}

// The execution model SPIR-V gives each program type (ShaderType's order).
constexpr u32 kExecutionModels[6] = {4, 0, 1, 2, 3, 5};

bool LooksLikeSpirv(const std::string& words) {
    constexpr u32 kMagic = 0x07230203;
    u32 magic = 0;
    if (words.size() < 20 || words.size() % 4) return false;
    std::memcpy(&magic, words.data(), 4);
    return magic == kMagic;
}

// Every test process that sets up a device compiles the sample packs, a few
// hundred programs at a compiler process each: the build folder keeps each
// program's words under a name drawn from everything that shapes them (the
// compiler and its options, the source with its includes), so only the first
// process compiles. Only programs that compiled and passed the checks above
// are kept.
std::filesystem::path CachedSpirvPath(const std::string& command, const std::string& text) {
    const std::filesystem::path folder = SpirvCacheFolder();
    if (folder.empty()) return {};
    // Two seeds, 128 bits: a few hundred programs never meet by chance.
    const std::string all = command + '\0' + text;
    auto hash = [&](u64 seed) { return (unsigned long long)Fnv64aBytes(all.data(), all.size(), seed); };
    char name[40];
    snprintf(name, sizeof(name), "%016llx%016llx.spv", hash(kFnv64aOffsetBasis), hash(~kFnv64aOffsetBasis));
    return folder / name;
}

// Written beside its final name and renamed, so a process reading at the same
// time sees all of it or nothing.
void KeepSpirv(const std::filesystem::path& path, const std::string& words) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    static std::atomic<u32> s_serial{0};
    const std::filesystem::path temp =
        path.string() + "." + std::to_string(std::random_device()()) + "_" + std::to_string(++s_serial);
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(words.data(), std::streamsize(words.size()));
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(temp, ignored);
            return;
        }
    }
    std::filesystem::rename(temp, path, ignored);
    if (ignored) std::filesystem::remove(temp, ignored);
}

}  // namespace

std::filesystem::path SpirvCacheFolder() {
#ifdef TAVIK_SHADER_CACHE
    return TAVIK_SHADER_CACHE;
#else
    return {};
#endif
}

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
    const std::string text = SourceText(program.file);
    std::ostringstream compiler;
    compiler << TAVIK_GLSLANG << " -D -V -S " << kGlslangStages[type] << " -e main --source-entrypoint "
             << program.entry << " --auto-map-locations --auto-sampled-textures --shift-cbuffer-binding "
             << d3d11shim::GlConstantShift(program.type) << " --shift-texture-binding "
             << d3d11shim::GlTextureShift(program.type);
    for (const std::string& d : program.defines) compiler << " -D" << d;
    const std::filesystem::path cached = CachedSpirvPath(compiler.str() + " '" + program.file + "'", text);
    std::string words = cached.empty() ? std::string() : ReadAll(cached);
    const bool hit = LooksLikeSpirv(words);
    if (!hit) {
        if (!EntryFitsType(text, program, error) || !DefinesKnown(text, program, error)) return false;
        // Several compilers may run at once (tests, a parallel build).
        static std::atomic<u32> s_serial{0};
        std::random_device random;
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() /
            ("tavik_spirv_" + std::to_string(random()) + "_" + std::to_string(++s_serial));
        const std::string spv = out.string() + ".spv", log = out.string() + ".log";
        const std::string command =
            compiler.str() + " -o '" + spv + "' '" + program.file + "' > '" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        words = ReadAll(spv);
        std::error_code ignored;
        if (status != 0 || words.size() < 20 || words.size() % 4) {
            error = program.file + " (" + program.entry + "): " + ReadAll(log);
            std::filesystem::remove(spv, ignored);
            std::filesystem::remove(log, ignored);
            return false;
        }
        std::filesystem::remove(spv, ignored);
        std::filesystem::remove(log, ignored);
    }
    spirv.resize(words.size() / 4);
    std::memcpy(spirv.data(), words.data(), words.size());
    // The one entry point is of the declared kind (OpEntryPoint, its model).
    constexpr u32 kOpEntryPoint = 15;
    for (std::size_t at = 5; at < spirv.size();) {
        const u32 count = spirv[at] >> 16, op = spirv[at] & 0xFFFF;
        if (!count || at + count > spirv.size()) break;
        if (op == kOpEntryPoint && count >= 2 && spirv[at + 1] != kExecutionModels[type]) {
            error = program.file + " (" + program.entry + "): its SPIR-V is not a " + kGlslangStages[type] + " program";
            return false;
        }
        at += count;
    }
    if (!hit) KeepSpirv(cached, words);
    return true;
}

}  // namespace tavik::content

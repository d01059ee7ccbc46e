// The JSON form of a shader-pack source, and the sample packs written in it.
#include <cstdio>

#include "contentpack/hlsl_compiler.h"
#include "contentpack/json_reader.h"
#include "contentpack/shader_pack_writer.h"

namespace tavik::content {

namespace {

// The position in this list is the program type: it indexes ShaderPackSource::programs, is stored
// as ProgramCodeSource::type and is cast to d3d11shim::ShaderType for compiling. Reordering the
// names would attach programs to the wrong stage.
constexpr const char* kStages[6] = {"pixel", "vertex", "hull", "domain", "geometry", "compute"};

// Turns the parsed JSON tree into a ShaderPackSource, one method per kind of object. The methods
// chain the base reader's checks, so the first failure ends the read and its message, with the
// path built up in `at`, is the one reported. Where a method reads a whole object, Object comes
// first with the table of allowed keys, so a misspelt key is caught before a field is taken.
class PackReader : public JsonReader {
public:
    using JsonReader::JsonReader;

    // Fills out as it goes and may leave it partly filled on failure, which is why
    // ParseShaderPackJson hands it a temporary. Indices and names that refer to other lists are
    // stored untested; the checker behind BuildShaderPack decides whether they lead anywhere.
    bool Pack(const Value& v, ShaderPackSource& out) {
        static constexpr const char* kKeys[] = {"name",
                                                "programs",
                                                "graphicsPrograms",
                                                "computePrograms",
                                                "graphicsTechniques",
                                                "computeTechniques",
                                                "constantBuffers",
                                                "samplers",
                                                "vertexBindings"};
        if (!Object(v, "pack", kKeys)) return false;
        if (!String(v, "name", "pack", out.name)) return false;
        if (const Value* programs = Member(v, "programs")) {
            if (!Object(*programs, "programs", kStages)) return false;
            // Programs are grouped by stage, so an index counts within its stage: the first vertex
            // program is 0 however many pixel programs there are.
            for (u32 t = 0; t < 6; ++t)
                if (!List(*programs, kStages[t], "programs", out.programs[t],
                          [&](const Value& p, const std::string& at, ProgramSource& o) {
                              // Relies on List having appended the element before it calls back,
                              // so that size() - 1 is the index of the program being read: for the
                              // third pixel program the size is 3 and the index 2. Program runs
                              // first because it checks the keys that Code reads.
                              return Program(p, at, o) && Code(p, at, t, u32(out.programs[t].size() - 1), out.code);
                          }))
                    return false;
        }
        return List(
                   v, "graphicsPrograms", "pack", out.graphicsPrograms,
                   [&](const Value& p, const std::string& at, ShaderBindingSource& o) { return Graphics(p, at, o); }) &&
               List(
                   v, "computePrograms", "pack", out.computePrograms,
                   [&](const Value& p, const std::string& at, ComputeBindingSource& o) { return Compute(p, at, o); }) &&
               List(v, "graphicsTechniques", "pack", out.graphicsTechniques,
                    [&](const Value& p, const std::string& at, TechniqueSource& o) { return Technique(p, at, o); }) &&
               List(v, "computeTechniques", "pack", out.computeTechniques,
                    [&](const Value& p, const std::string& at, TechniqueSource& o) { return Technique(p, at, o); }) &&
               List(v, "constantBuffers", "pack", out.constantBuffers,
                    [&](const Value& p, const std::string& at, ConstantBufferSource& o) {
                        return ConstantBuffer(p, at, o);
                    }) &&
               List(v, "samplers", "pack", out.samplers,
                    [&](const Value& p, const std::string& at, gx::SamplerDesc& o) { return Sampler(p, at, o); }) &&
               List(v, "vertexBindings", "pack", out.vertexBindings,
                    [&](const Value& p, const std::string& at, VertexBindingSource& o) {
                        return VertexBinding(p, at, o);
                    });
    }

private:
    // A program's "hlsl", "entry" and "defines", as the pack's code of it.
    bool Code(const Value& v, const std::string& at, u32 type, u32 index, std::vector<ProgramCodeSource>& out) {
        // Type and index tie the code to its program, as the two are kept in separate lists. The
        // spirv stays empty until CompileShaderPack fills it.
        ProgramCodeSource c;
        c.type = type;
        c.index = index;
        if (!String(v, "hlsl", at, c.hlsl) || !String(v, "entry", at, c.entry) ||
            !List(v, "defines", at, c.defines, [&](const Value& d, const std::string& p, std::string& o) {
                if (!d.IsString()) return Fail(p, "not a string");
                o.assign(d.GetString(), d.GetStringLength());
                return true;
            }))
            return false;
        // A program described by its inputs and kernel alone gets no code record. One with an
        // entry or defines but no hlsl does get one, so CompileShaderPack reports the empty file
        // name instead of the mistake passing unnoticed.
        if (!c.hlsl.empty() || !c.entry.empty() || !c.defines.empty()) out.push_back(std::move(c));
        return true;
    }
    bool Program(const Value& v, const std::string& at, ProgramSource& out) {
        // The last three keys are read by Code, but they have to be listed here or Object would
        // refuse them.
        static constexpr const char* kKeys[] = {"inputs", "kernel", "emptyCode", "hlsl", "entry", "defines"};
        static constexpr const char* kInputKeys[] = {"semantic", "index", "type", "components"};
        return Object(v, at, kKeys) && String(v, "kernel", at, out.kernel) && Bool(v, "emptyCode", at, out.emptyCode) &&

               List(v, "inputs", at, out.inputs,
                    [&](const Value& e, const std::string& p, d3d11shim::SignatureElement& o) {
                        if (!Object(e, p, kInputKeys) || !String(e, "semantic", p, o.semantic) ||
                            !Number(e, "index", p, o.index) || !Number(e, "components", p, o.components))
                            return false;
                        // The type of an element that names none. The spellings below are matched
                        // exactly, so "Float" is an error.
                        std::string type = "float";
                        if (!String(e, "type", p, type)) return false;
                        if (type == "float")
                            o.type = d3d11shim::ComponentType::Float;
                        else if (type == "uint")
                            o.type = d3d11shim::ComponentType::UInt;
                        else if (type == "sint")
                            o.type = d3d11shim::ComponentType::SInt;
                        else
                            return Fail(p + ".type", "not \"float\", \"uint\" or \"sint\"");
                        return true;
                    });
    }

    bool Graphics(const Value& v, const std::string& at, ShaderBindingSource& out) {
        static constexpr const char* kKeys[] = {"name",           "stages",       "resListMap",
                                                "resListSizes",   "vertexFormat", "rwResListMap",
                                                "rwResListSizes", "uavMask",      "rwResListMask"};
        static constexpr const char* kStageKeys[] = {"program", "resListMask", "samplerMask", "cbufferMask",
                                                     "textureMask"};
        if (!Object(v, at, kKeys) || !String(v, "name", at, out.name) || !Number(v, "resListMap", at, out.resListMap) ||
            !Number(v, "resListSizes", at, out.resListSizes) || !String(v, "vertexFormat", at, out.vertexFormat) ||
            !Number(v, "rwResListMap", at, out.rwResListMap) || !Number(v, "rwResListSizes", at, out.rwResListSizes) ||
            !Number(v, "uavMask", at, out.uavMask) || !Number(v, "rwResListMask", at, out.rwResListMask))
            return false;
        const Value* stages = Member(v, "stages");
        // A set without stages, or a stage left out below, keeps the defaults of
        // StageBindingSource.
        if (!stages) return true;
        // The first five of kStages in the same order, since s must pick the matching entry of
        // out.stages, which the writer pairs with programs[s].
        static constexpr const char* kGraphicsStages[] = {"pixel", "vertex", "hull", "domain", "geometry"};
        if (!Object(*stages, at + ".stages", kGraphicsStages)) return false;
        for (u32 s = 0; s < 5; ++s) {
            const Value* stage = Member(*stages, kGraphicsStages[s]);
            if (!stage) continue;
            const std::string p = at + ".stages." + kGraphicsStages[s];
            StageBindingSource& o = out.stages[s];
            if (!Object(*stage, p, kStageKeys) || !Number(*stage, "program", p, o.program) ||
                !Number(*stage, "resListMask", p, o.resListMask) || !Number(*stage, "samplerMask", p, o.samplerMask) ||
                !Number(*stage, "cbufferMask", p, o.cbufferMask) || !Number(*stage, "textureMask", p, o.textureMask))
                return false;
        }
        return true;
    }

    // A compute set has a single program, so the masks that a graphics set repeats per stage sit
    // directly in the object.
    bool Compute(const Value& v, const std::string& at, ComputeBindingSource& o) {
        static constexpr const char* kKeys[] = {"name",        "program",      "rwResListMap",  "rwResListSizes",
                                                "resListMap",  "resListSizes", "rwResListMask", "resListMask",
                                                "samplerMask", "uavMask",      "cbufferMask",   "textureMask"};
        return Object(v, at, kKeys) && String(v, "name", at, o.name) && Number(v, "program", at, o.program) &&
               Number(v, "rwResListMap", at, o.rwResListMap) && Number(v, "rwResListSizes", at, o.rwResListSizes) &&
               Number(v, "resListMap", at, o.resListMap) && Number(v, "resListSizes", at, o.resListSizes) &&
               Number(v, "rwResListMask", at, o.rwResListMask) && Number(v, "resListMask", at, o.resListMask) &&
               Number(v, "samplerMask", at, o.samplerMask) && Number(v, "uavMask", at, o.uavMask) &&
               Number(v, "cbufferMask", at, o.cbufferMask) && Number(v, "textureMask", at, o.textureMask);
    }

    // Serves the read-only and the read/write lists of a technique alike; the caller's path tells
    // them apart in messages.
    bool ResList(const Value& v, const std::string& at, ResListSource& o) {
        static constexpr const char* kKeys[] = {"name", "slot", "textures"};
        static constexpr const char* kTextureKeys[] = {"name", "offset"};
        return Object(v, at, kKeys) && String(v, "name", at, o.name) && Number(v, "slot", at, o.slot) &&
               List(v, "textures", at, o.textures, [&](const Value& t, const std::string& p, TexSlotSource& x) {
                   return Object(t, p, kTextureKeys) && String(t, "name", p, x.name) &&
                          Number(t, "offset", p, x.offset);
               });
    }

    // Reads techniques of both kinds, which share one form. The lambdas follow the nesting of the
    // JSON and hand their own path down, so a fault in a permutation or variable is reported with
    // its full place. A permutation's "programs" is an index into the program sets of the
    // technique's kind, tested later by the checker.
    bool Technique(const Value& v, const std::string& at, TechniqueSource& o) {
        static constexpr const char* kKeys[] = {
            "name", "layerMask", "passes", "cbuffers", "resourceLists", "rwResourceLists", "options", "tags", "state"};
        static constexpr const char* kPassKeys[] = {"name", "permutations"};
        static constexpr const char* kPermutationKeys[] = {"features", "programs"};
        static constexpr const char* kCBufferKeys[] = {"name", "slot", "buffer", "variables"};
        static constexpr const char* kVariableKeys[] = {"name", "offset", "size", "count", "type"};
        static constexpr const char* kOptionKeys[] = {"name", "mask", "shift", "min", "max"};
        if (!Object(v, at, kKeys) || !String(v, "name", at, o.name) || !Number(v, "layerMask", at, o.layerMask))
            return false;
        const bool lists =
            List(v, "passes", at, o.passes,
                 [&](const Value& p, const std::string& pp, PassSource& x) {
                     return Object(p, pp, kPassKeys) && String(p, "name", pp, x.name) &&
                            List(p, "permutations", pp, x.permutations,
                                 [&](const Value& q, const std::string& qp, PermutationSource& y) {
                                     return Object(q, qp, kPermutationKeys) && Number(q, "features", qp, y.features) &&
                                            Number(q, "programs", qp, y.programs);
                                 });
                 }) &&
            List(v, "cbuffers", at, o.cbuffers,
                 [&](const Value& c, const std::string& cp, CBufferSource& x) {
                     return Object(c, cp, kCBufferKeys) && String(c, "name", cp, x.name) &&
                            Number(c, "slot", cp, x.slot) && Number(c, "buffer", cp, x.buffer) &&
                            List(c, "variables", cp, x.variables,
                                 [&](const Value& w, const std::string& wp, VariableSource& y) {
                                     return Object(w, wp, kVariableKeys) && String(w, "name", wp, y.name) &&
                                            Number(w, "offset", wp, y.offset) && Number(w, "size", wp, y.size) &&
                                            Number(w, "count", wp, y.count) && Number(w, "type", wp, y.type);
                                 });
                 }) &&
            List(v, "resourceLists", at, o.resourceLists,
                 [&](const Value& r, const std::string& rp, ResListSource& x) { return ResList(r, rp, x); }) &&
            List(v, "rwResourceLists", at, o.rwResourceLists,
                 [&](const Value& r, const std::string& rp, ResListSource& x) { return ResList(r, rp, x); }) &&
            List(v, "options", at, o.options, [&](const Value& w, const std::string& wp, OptionSource& y) {
                return Object(w, wp, kOptionKeys) && String(w, "name", wp, y.name) && Number(w, "mask", wp, y.mask) &&
                       Number(w, "shift", wp, y.shift) && Number(w, "min", wp, y.min) && Number(w, "max", wp, y.max);
            });
        if (!lists) return false;
        // Tags have free-form keys, so there is no table to check them against and the members are
        // walked directly. They are kept in document order; the writer sorts them by key hash.
        if (const Value* tags = Member(v, "tags")) {
            if (!tags->IsObject()) return Fail(at + ".tags", "not an object");
            for (auto it = tags->MemberBegin(); it != tags->MemberEnd(); ++it) {
                if (!it->value.IsString()) return Fail(at + ".tags." + it->name.GetString(), "not a string");
                // Key and value are copied with their lengths, so a zero byte in a value survives
                // to the checker, which refuses it.
                o.tags.push_back({std::string(it->name.GetString(), it->name.GetStringLength()),
                                  std::string(it->value.GetString(), it->value.GetStringLength())});
            }
        }
        // Without a state the technique keeps a default StateGroupSource; otherwise State,
        // inherited from the base reader, fills it.
        const Value* state = Member(v, "state");
        return !state || State(*state, at + ".state", o.state);
    }
};

// The sample sources, embedded from tools/contentpack/samples/ by the build.
constexpr const char* kSampleSources[] = {
#include "sample_shader_packs.inc"
};

}  // namespace

// Parses into a local source and moves it out at the end, so out is left as it was when the JSON
// is bad. The result has no SPIR-V yet: a pack with code must go through CompileShaderPack before
// BuildShaderPack, which refuses a code record with empty spirv.
bool ParseShaderPackJson(std::string_view json, ShaderPackSource& out, std::string& error) {
    rapidjson::Document document;
    if (!ParseJsonDocument(json, document, error)) return false;
    ShaderPackSource source;
    if (!PackReader(error).Pack(document, source)) return false;
    out = std::move(source);
    return true;
}

// Compiles the code records in place. It stops at the first failure, naming the pack, stage and
// program index in error; records compiled before that keep their SPIR-V, so src is then only
// partly compiled.
bool CompileShaderPack(ShaderPackSource& src, const std::string& shaderFolder, std::string& error) {
    for (ProgramCodeSource& c : src.code) {
        const std::string at =
            src.name + " " + (c.type < 6 ? kStages[c.type] : "unknown") + " program " + std::to_string(c.index);
        const std::string& name = c.hlsl;
        // Looks at the text of the name alone for ".." as a whole path part. So "../a.hlsl",
        // "a/../b.hlsl" and "a/.." are refused, the second even though it would stay inside the
        // folder, while "a..b.hlsl" passes because its dots are not a part of their own.
        const bool parent = name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
                            (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0);
        if (name.empty() || name[0] == '/' || parent) {
            error = at + ": \"" + name + "\" is not a name below the shader folder";
            return false;
        }
        if (c.entry.empty()) {
            error = at + ": HLSL without an entry point";
            return false;
        }
        std::string why;
        // The type is tested before the cast, so CompileHlsl is called only for one of the six
        // listed stages.
        if (c.type >= 6 || !CompileHlsl({shaderFolder + "/" + name, c.entry, d3d11shim::ShaderType(c.type), c.defines},
                                        c.spirv, why)) {
            error = at + ": " + why;
            return false;
        }
    }
    return true;
}

// Returns a copy of the compiled samples, in the order of kSampleSources. The static is
// initialised on the first call, and C++ makes concurrent first callers wait for it.
std::vector<ShaderPackSource> SampleShaderPacks() {
    // Compiling runs the HLSL compiler once a program, about a second for
    // them all under the sanitizers: a process (a test program sets up a
    // device per test) compiles the samples once.
    static const std::vector<ShaderPackSource> s_packs = [] {
        std::vector<ShaderPackSource> packs;
        for (const char* json : kSampleSources) {
            std::string error;
            // Added before parsing, so that a sample keeps its position in the result even when it
            // fails.
            packs.emplace_back();
            // A broken sample leaves a source the writer refuses.
            if (!ParseShaderPackJson(json, packs.back(), error) ||
                !CompileShaderPack(packs.back(), TAVIK_SHADER_SOURCE, error)) {
                fprintf(stderr, "sample shader pack: %s\n", error.c_str());
                // Reset as a whole, since a failed compile leaves a parsed source with part of its
                // SPIR-V.
                packs.back() = ShaderPackSource();
            }
        }
        return packs;
    }();
    return s_packs;
}

// Looks a technique up by pack and technique name and returns null when no sample matches. The
// pointer leads into the function's static vector, so it stays valid after the call and must not
// be freed. The sources are parsed separately from those of SampleShaderPacks, and their code has
// no SPIR-V.
const TechniqueSource* SampleGraphicsTechnique(const std::string& pack, const std::string& technique) {
    // Only the techniques' passes are read: no program is compiled.
    static const std::vector<ShaderPackSource> s_packs = [] {
        std::vector<ShaderPackSource> packs(std::size(kSampleSources));
        std::string error;
        // A sample that does not parse becomes a source without techniques, so the search below
        // finds nothing in it.
        for (std::size_t i = 0; i < packs.size(); ++i)
            if (!ParseShaderPackJson(kSampleSources[i], packs[i], error)) packs[i] = ShaderPackSource();
        return packs;
    }();
    for (const ShaderPackSource& source : s_packs) {
        if (source.name != pack) continue;
        for (const TechniqueSource& t : source.graphicsTechniques)
            if (t.name == technique) return &t;
    }
    return nullptr;
}

// Gives one file per sample, in the order of SampleShaderPacks. A sample that BuildShaderPack
// refuses yields an empty vector in its place, so the others keep their index.
std::vector<std::vector<u8>> SampleShaderPackFiles() {
    std::vector<std::vector<u8>> files;
    for (const ShaderPackSource& source : SampleShaderPacks()) {
        ShaderPackBlobs pack;
        std::string error;
        files.push_back(BuildShaderPack(source, pack, error) ? pack.File() : std::vector<u8>());
    }
    return files;
}

}  // namespace tavik::content

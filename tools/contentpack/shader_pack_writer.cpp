/*
 * Turns a ShaderPackSource into the two blobs of a shader pack, the reflection data and the
 * program code. BuildShaderPack first runs ShaderPackChecker over the whole source, then
 * PackWriter, which relies on those checks and has no error path of its own. PackWriter reserves
 * records and fills them later by position, so the order of its steps matters. Techniques are
 * stored by name hash, and the order found for them is used again for their contents, their state
 * groups and references to them. Id patches are gathered on the way and written last.
 */
#include "contentpack/shader_pack_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <set>

#include "contentpack/blob_image.h"
#include "contentpack/pipeline_passes.h"
#include "contentpack/source_checker.h"
#include "tavik/core/blob/blob_reader.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/state_group.h"

namespace tavik::content {

namespace {

using namespace fxp;

// A program's SPIR-V; empty when it has none.
std::vector<u32> CodeOf(const ShaderPackSource& src, u32 type, u32 index) {
    // The first match is enough, because Check refuses a second record for the same program.
    for (const ProgramCodeSource& c : src.code)
        if (c.type == type && c.index == index) return c.spirv;
    return {};
}

// Indexed by program type, in the order that the casts to d3d11shim::ShaderType below assume.
constexpr const char* kStageNames[6] = {"pixel", "vertex", "hull", "domain", "geometry", "compute"};
// Slots run from 0 to 13 and from 0 to 7. Shifting a constant-buffer mask right by 14 leaves its
// forbidden bits: 0x3FFF gives 0 and passes, 0x4000 gives 1 and is refused. Eight resource-list
// slots are what the byte-wide list masks can name.
constexpr u32 kMaxCBufferSlots = 14, kMaxResListSlots = 8;

// Checks a source before anything is written, so writing cannot fail.
class ShaderPackChecker : public SourceChecker {
public:
    ShaderPackChecker(const ShaderPackSource& src, std::string& error) : SourceChecker(error), m_src(src) {}

    // Stops at the first fault, with its message in the caller's error. A new limit of the format,
    // such as a narrower stored field, needs its test in here, since PackWriter would truncate
    // without a word.
    bool Check() {
        if (!Name(m_src.name, "pack name")) return false;
        for (u32 t = 0; t < 6; ++t)
            for (u32 i = 0; i < m_src.programs[t].size(); ++i) {
                const ProgramSource& p = m_src.programs[t][i];
                if (p.emptyCode) continue;
                // Builds the container just to see whether it can be built: an empty result means
                // no. ProgramList builds it again and stores whatever comes back, so both must use
                // the same description.
                d3d11shim::Bytecode b{d3d11shim::ShaderType(t), p.inputs, p.kernel, CodeOf(m_src, t, i)};
                if (d3d11shim::WriteBytecode(b).empty())
                    return Fail(std::string(kStageNames[t]) + " program " + std::to_string(i) +
                                ": its container cannot hold it (inputs, semantic names, kernel name or code)");
            }
        for (std::size_t c = 0; c < m_src.code.size(); ++c) {
            const ProgramCodeSource& code = m_src.code[c];
            const std::string at = "code " + std::to_string(c);
            // The type is tested before it indexes the array of six program lists. The loop after
            // it refuses a second record for a program, which CodeOf would silently ignore.
            if (code.type >= 6 || code.index >= m_src.programs[code.type].size()) return Fail(at + ": no such program");
            for (std::size_t o = 0; o < c; ++o)
                if (m_src.code[o].type == code.type && m_src.code[o].index == code.index)
                    return Fail(at + ": a second code of one program");
            // Parsing leaves spirv empty, so this catches a source that skipped CompileShaderPack.
            if (code.spirv.empty()) return Fail(at + ": " + code.hlsl + " is not compiled");
        }
        if (!ProgramSets() || !Techniques(m_src.graphicsTechniques, false) ||
            !Techniques(m_src.computeTechniques, true))
            return false;
        for (u32 i = 0; i < m_src.constantBuffers.size(); ++i)
            if (!CheckConstantBuffer(m_src.constantBuffers[i], "constant buffer " + std::to_string(i), m_error))
                return false;
        for (const VertexBindingSource& v : m_src.vertexBindings) {
            if (!CheckVertexBinding(v, 0, m_error)) return false;
        }
        return true;
    }

private:
    bool ProgramSets() {
        const auto byName = [](const auto& b) -> const std::string& { return b.name; };
        if (m_src.graphicsPrograms.size() > kMaxProgramSets || m_src.computePrograms.size() > kMaxProgramSets)
            return Fail("more than 8191 program sets of a kind");
        if (!Names(m_src.graphicsPrograms, "graphics program set", byName) ||
            !Names(m_src.computePrograms, "compute program set", byName))
            return false;
        for (const ShaderBindingSource& b : m_src.graphicsPrograms) {
            for (u32 s = 0; s < 5; ++s) {
                // A negative index means that the stage has no program. The cast keeps the
                // comparison signed: with two vertex programs -1, 0 and 1 pass and 2 is refused,
                // while against an unsigned size -1 would turn into a huge number and fail.
                if (b.stages[s].program >= s32(m_src.programs[s].size()))
                    return Fail("program set " + b.name + ": no " + kStageNames[s] + " program " +
                                std::to_string(b.stages[s].program));
                if (b.stages[s].cbufferMask >> kMaxCBufferSlots)
                    return Fail("program set " + b.name + ": constant-buffer slots are below 14");
            }
        }
        for (const ComputeBindingSource& b : m_src.computePrograms) {
            if (b.program >= s32(m_src.programs[5].size()))
                return Fail("program set " + b.name + ": no compute program " + std::to_string(b.program));
            if (b.cbufferMask >> kMaxCBufferSlots)
                return Fail("program set " + b.name + ": constant-buffer slots are below 14");
        }
        return true;
    }

    bool Techniques(const std::vector<TechniqueSource>& list, bool compute) {
        const std::string kind = compute ? "compute technique" : "graphics technique";
        if (list.size() > kMaxTechniques) return Fail("more than 8192 " + kind + "s");
        if (!Names(list, kind, [](const TechniqueSource& t) -> const std::string& { return t.name; })) return false;
        for (const TechniqueSource& t : list) {
            for (char c : t.name)
                if (c >= 'A' && c <= 'Z') return Fail(kind + " " + t.name + ": technique names are lower case");
            if (!Technique(t, compute)) return false;
        }
        return true;
    }

    bool Technique(const TechniqueSource& t, bool compute) {
        const std::string in = " in technique " + t.name;
        // Permutations name program sets of the technique's own kind, and unlike a stage's program
        // they have no value for none.
        const u64 sets = compute ? m_src.computePrograms.size() : m_src.graphicsPrograms.size();
        if (!Names(t.passes, "pass" + in, [](const PassSource& p) -> const std::string& { return p.name; }))
            return false;
        for (const PassSource& p : t.passes)
            for (const PermutationSource& perm : p.permutations)
                if (perm.programs >= sets)
                    return Fail("pass " + p.name + in + ": no program set " + std::to_string(perm.programs));
        // A scene technique's layers are passes the pipeline submits, each
        // with a program.
        if (!compute && t.layerMask)
            if (const std::string why = PipelinePassMismatch(t.layerMask, ProgramPositions(t)); !why.empty())
                return Fail("technique " + t.name + ": " + why);

        if (!Names(t.cbuffers, "constant buffer" + in,
                   [](const CBufferSource& c) -> const std::string& { return c.name; }))
            return false;
        // Pooled over the constant buffers, because NameLookups leads from a variable's name to a
        // single pair of buffer and variable in the whole technique.
        std::vector<VariableSource> variables;
        u32 slots = 0;
        for (const CBufferSource& c : t.cbuffers) {
            if (c.slot >= kMaxCBufferSlots) return Fail("constant buffer " + c.name + in + ": slot above 13");
            // The slot is below 14 here, so the shift is defined. Slot 3 sets 0x8, and a second
            // buffer at slot 3 finds that bit taken.
            if (slots & (1u << c.slot)) return Fail("two constant buffers at one slot" + in);
            slots |= 1u << c.slot;
            if (c.buffer >= s32(m_src.constantBuffers.size()))
                return Fail("constant buffer " + c.name + in + ": no default buffer " + std::to_string(c.buffer));
            // Lookups store buffer and variable positions as u16, hence this limit and the one on
            // the number of buffers below.
            if (c.variables.size() > 0xFFFF) return Fail("constant buffer " + c.name + in + ": too many variables");
            for (const VariableSource& v : c.variables) {
                // Computed in 64 bits so that it cannot wrap. Four elements of 16 bytes at offset
                // 16 end at 80: a buffer of 80 bytes holds them, one of 64 does not. Without a
                // default buffer there is no size to compare with.
                const u64 end = u64(v.offset) + u64(v.size) * v.count;
                if (c.buffer >= 0 && end > m_src.constantBuffers[c.buffer].size)
                    return Fail("variable " + v.name + in + ": ends past its buffer " + c.name);
                variables.push_back(v);
            }
        }
        if (t.cbuffers.size() > 0xFFFF) return Fail("too many constant buffers" + in);
        if (!Names(variables, "variable" + in, [](const VariableSource& v) -> const std::string& { return v.name; }))
            return false;

        // Takes the textures of the read-only lists, as the texture lookup is written from them
        // alone; the read/write lists pass null.
        std::vector<TexSlotSource> textures;
        if (!ResLists(t.resourceLists, "resource list" + in, &textures) ||
            !ResLists(t.rwResourceLists, "read/write resource list" + in, nullptr))
            return false;
        if (!Names(textures, "texture" + in, [](const TexSlotSource& x) -> const std::string& { return x.name; }))
            return false;

        if (!Names(t.options, "option" + in, [](const OptionSource& o) -> const std::string& { return o.name; }))
            return false;
        for (const OptionSource& o : t.options) {
            const std::string what = "option " + o.name + in;
            if (o.shift >= 32) return Fail(what + ": shift of 32 or more");
            if (o.mask == 0) return Fail(what + ": no mask");
            if (o.min > o.max) return Fail(what + ": minimum above maximum");
            // The largest distance from the minimum, shifted into place, may not touch a bit
            // outside the mask. For min -1, max 2 and shift 4 the range is 3 and 3 << 4 is 0x30: a
            // mask of 0x30 holds it, 0x10 does not. The 64-bit types matter, as the full s32 range
            // gives 0xFFFFFFFF, which still fits after a shift of 31.
            const u64 range = u64(s64(o.max) - s64(o.min));
            if ((range << o.shift) & ~u64(o.mask)) return Fail(what + ": its values do not fit its mask");
        }

        if (!Names(t.tags, "tag" + in, [](const TagSource& x) -> const std::string& { return x.key; })) return false;
        for (const TagSource& tag : t.tags)
            if (tag.value.size() > 255 || tag.value.find('\0') != std::string::npos)
                return Fail("tag " + tag.key + in + ": value longer than 255 bytes or with a zero byte");
        return StateGroup(t.state, "state group" + in);
    }

    bool ResLists(const std::vector<ResListSource>& lists, const std::string& what,
                  std::vector<TexSlotSource>* textures) {
        if (!Names(lists, what, [](const ResListSource& r) -> const std::string& { return r.name; })) return false;
        if (lists.size() > 0xFFFF) return Fail("too many of " + what);
        // Local to the call, so a read-only and a read/write list may have the same slot number.
        u32 slots = 0;
        for (const ResListSource& r : lists) {
            if (r.slot >= kMaxResListSlots) return Fail(what + " " + r.name + ": slot above 7");
            if (slots & (1u << r.slot)) return Fail(what + ": two lists at one slot");
            slots |= 1u << r.slot;
            // The count is stored in one byte, where 256 would become 0.
            if (r.textures.size() > 255) return Fail(what + " " + r.name + ": more than 255 textures");
            if (!Names(r.textures, "texture of " + what + " " + r.name,
                       [](const TexSlotSource& x) -> const std::string& { return x.name; }))
                return false;
            if (textures) textures->insert(textures->end(), r.textures.begin(), r.textures.end());
        }
        return true;
    }

    // An empty pack name means this pack, and the technique is then given by name. It has to
    // exist, as TechniqueRef searches for it without an end test. A technique of another pack is
    // given by index, of which only the range can be tested here.
    bool StateGroup(const StateGroupSource& g, const std::string& what) {
        if (g.technique) {
            const TechniqueRefSource& ref = *g.technique;
            if (ref.pack.empty()) {
                const auto& list = ref.compute ? m_src.computeTechniques : m_src.graphicsTechniques;
                if (std::none_of(list.begin(), list.end(),
                                 [&](const TechniqueSource& t) { return t.name == ref.name; }))
                    return Fail(what + ": no technique " + ref.name + " in this pack");
            } else {
                if (!Name(ref.pack, what + ": pack")) return false;
                if (ref.index >= kMaxTechniques) return Fail(what + ": technique index above 8191");
            }
        }
        return CheckStateGroup(g, {m_src.constantBuffers.size(), 0, m_src.samplers.size(), m_src.vertexBindings.size()},
                               what, m_error);
    }

    const ShaderPackSource& m_src;
};

// Writes a checked source.
class PackWriter {
public:
    explicit PackWriter(const ShaderPackSource& src) : m_src(src) {}

    // The header is reserved first, so that the header field constants are positions in the blob.
    // Both TechniqueArrays calls come before Technique and StateBlock, which need the stored order
    // of both kinds: a graphics technique's state may refer to a compute technique. The
    // constant-buffer list is reserved early and filled by ConstantBuffers. Technique collects the
    // patches that IdPatches writes. The blobs are moved out at the end, so a PackWriter can write
    // once.
    void Write(ShaderPackBlobs& out) {
        m_blob.Reserve(kHeaderSize);
        m_blob.Put32(0, Fnv32a(m_src.name.c_str()));
        for (u32 t = 0; t < 6; ++t) ProgramList(t);
        const std::vector<u64> compute = TechniqueArrays(m_src.computeTechniques, kNumComputeTechniques);
        const std::vector<u64> graphics = TechniqueArrays(m_src.graphicsTechniques, kNumGraphicsTechniques);
        ComputeBindings();
        ShaderBindings();
        const u64 cbufferList = List(kConstantBuffers, m_src.constantBuffers.size(), 4);
        for (u32 i = 0; i < graphics.size(); ++i) Technique(m_src.graphicsTechniques[m_graphicsOrder[i]], graphics[i]);
        for (u32 i = 0; i < compute.size(); ++i) Technique(m_src.computeTechniques[m_computeOrder[i]], compute[i]);
        ConstantBuffers(cbufferList);
        StateBlock(graphics, compute);
        IdPatches(cbufferList);
        m_blob.Align(8);
        out.reflection = std::move(m_blob.bytes);
        out.code = std::move(m_code.bytes);
    }

private:
    // The elements begin 4 bytes after the position returned, which is why callers add 4 before
    // indexing. Positions are handed around instead of pointers, as a later Reserve may move the
    // bytes.
    u64 List(u64 field, u64 n, u64 elementSize) { return m_blob.List(field, n, elementSize); }
    // Unlike with List, the elements begin right at the position returned, and the caller stores
    // their number elsewhere. With n 0 the field still gets an offset, to where elements would
    // begin.
    u64 Array(u64 field, u64 n, u64 elementSize) {
        m_blob.Align(4);
        const u64 at = m_blob.Reserve(n * elementSize);
        m_blob.PutRelative(field, at);
        return at;
    }
    void Put8(u64 at, u8 v) { m_blob.bytes[at] = v; }

    // A list entry is the position of a record counted from the start of the code blob, and a
    // record is a 32-bit size followed by the container. After a first container of 10 bytes the
    // record ends at 14 and the next starts at 16. A program marked emptyCode gets a record of
    // size 0, whatever code the source has for it.
    void ProgramList(u32 type) {
        const auto& programs = m_src.programs[type];
        const u64 list = List(kProgramLists + 4 * type, programs.size(), kProgramAddressSize);
        for (u32 i = 0; i < programs.size(); ++i) {
            const ProgramSource& p = programs[i];
            const std::vector<unsigned char> code =
                p.emptyCode ? std::vector<unsigned char>()
                            : d3d11shim::WriteBytecode(
                                  {d3d11shim::ShaderType(type), p.inputs, p.kernel, CodeOf(m_src, type, i)});
            m_code.Align(4);
            const u64 record = m_code.Reserve(4 + code.size());
            m_code.Put32(record, u32(code.size()));
            if (!code.empty()) std::memcpy(m_code.bytes.data() + record + 4, code.data(), code.size());
            m_blob.Put32(list + 4 + kProgramAddressSize * i, u32(record));
        }
    }

    // The techniques of a kind and their names, by name hash; returns the
    // record positions in stored order.
    std::vector<u64> TechniqueArrays(const std::vector<TechniqueSource>& list, u32 countField) {
        std::vector<std::string> names;
        for (const TechniqueSource& t : list) names.push_back(t.name);
        // order[i] is the source index of the technique stored at i: with order {2, 0, 1} the
        // first record and the first name belong to source technique 2. The member keeps it for
        // the later steps.
        const std::vector<u32> order = HashOrder(names);
        (countField == kNumGraphicsTechniques ? m_graphicsOrder : m_computeOrder) = order;
        // Three header fields in a row: the number, the offset to the records and the offset to
        // the names. The records are only reserved here; Technique and StateBlock fill them.
        m_blob.Put32(countField, u32(list.size()));
        const u64 records = Array(countField + 4, list.size(), kTechniqueSize);
        const u64 nameRefs = Array(countField + 8, list.size(), kStringRefSize);
        std::vector<u64> at(list.size());
        for (u32 i = 0; i < order.size(); ++i) {
            at[i] = records + u64(i) * kTechniqueSize;
            m_blob.PutStringOffset(nameRefs + u64(i) * kStringRefSize, names[order[i]]);
        }
        return at;
    }

    void ComputeBindings() {
        const auto& sets = m_src.computePrograms;
        // Sets stay in source order, unlike techniques, because permutations refer to them by
        // index.
        const u64 list = List(kComputeBindings, sets.size(), kComputeBindingSize);
        for (u32 i = 0; i < sets.size(); ++i) {
            const ComputeBindingSource& b = sets[i];
            const u64 at = list + 4 + u64(i) * kComputeBindingSize;
            // Any negative program is stored as -1, so the blob has a single value for none.
            m_blob.Put32(at, u32(b.program < 0 ? -1 : b.program));
            m_blob.Put32(at + 0x08, b.rwResListMap);
            m_blob.Put32(at + 0x0C, b.rwResListSizes);
            m_blob.Put32(at + 0x10, b.resListMap);
            m_blob.Put32(at + 0x14, b.resListSizes);
            Put8(at + 0x18, b.rwResListMask);
            Put8(at + 0x19, b.resListMask);
            Put8(at + 0x1A, b.samplerMask);
            Put8(at + 0x1B, b.uavMask);
            m_blob.Put16(at + 0x1C, b.cbufferMask);
            m_blob.Put32(at + 0x20, b.textureMask);
            m_blob.PutStringOffset(at + 0x24, b.name);
        }
    }

    void ShaderBindings() {
        const auto& sets = m_src.graphicsPrograms;
        const u64 list = List(kShaderBindings, sets.size(), kShaderBindingSize);
        for (u32 i = 0; i < sets.size(); ++i) {
            const ShaderBindingSource& b = sets[i];
            const u64 at = list + 4 + u64(i) * kShaderBindingSize;
            // Unions of the stages' masks, stored right behind the per-stage entries. With a pixel
            // cbufferMask of 0x3 and a vertex one of 0x5 the union is 0x7. Texture masks get no
            // union.
            u8 allResLists = 0, allSamplers = 0;
            u16 allCBuffers = 0;
            for (u32 s = 0; s < 5; ++s) {
                const StageBindingSource& stage = b.stages[s];
                m_blob.Put32(at + 8 * s, u32(stage.program < 0 ? -1 : stage.program));
                Put8(at + 0x34 + s, stage.resListMask);
                Put8(at + 0x3A + s, stage.samplerMask);
                m_blob.Put16(at + 0x40 + 2 * s, stage.cbufferMask);
                m_blob.Put32(at + 0x4C + 4 * s, stage.textureMask);
                allResLists |= stage.resListMask;
                allSamplers |= stage.samplerMask;
                allCBuffers |= stage.cbufferMask;
            }
            m_blob.Put32(at + 0x28, b.resListMap);
            m_blob.Put32(at + 0x2C, b.resListSizes);
            // The vertex format is referred to by the hash of its name, with 0 for none.
            m_blob.Put32(at + 0x30, b.vertexFormat.empty() ? 0 : Fnv32a(b.vertexFormat.c_str()));
            Put8(at + 0x39, allResLists);
            Put8(at + 0x3F, allSamplers);
            m_blob.Put16(at + 0x4A, allCBuffers);
            m_blob.Put32(at + 0x64, b.rwResListMap);
            m_blob.Put32(at + 0x68, b.rwResListSizes);
            m_blob.Put32(at + 0x6C, b.uavMask);
            Put8(at + 0x70, b.rwResListMask);
            m_blob.PutStringOffset(at + 0x74, b.name);
        }
    }

    // Fills the record at `at` that TechniqueArrays reserved, apart from the word at +4, which
    // StateBlock sets once the state group has a place. The lists are appended to the blob as they
    // come, and the offsets to them go into the record.
    void Technique(const TechniqueSource& t, u64 at) {
        m_blob.Put32(at, t.layerMask);
        const u64 passes = List(at + 12, t.passes.size(), kPassSize);
        for (u32 i = 0; i < t.passes.size(); ++i) {
            const PassSource& p = t.passes[i];
            const u64 pass = passes + 4 + u64(i) * kPassSize;
            m_blob.PutStringOffset(pass + 4, p.name);
            std::vector<PermutationSource> sorted = p.permutations;
            // Permutations with more feature bits come first, and the stable sort keeps source
            // order among equals: features 0, 1, 3, 2 are stored as 3, 1, 2, 0.
            std::stable_sort(sorted.begin(), sorted.end(), [](const PermutationSource& a, const PermutationSource& b) {
                return std::popcount(a.features) > std::popcount(b.features);
            });
            const u64 perms = List(pass + 12, sorted.size(), kPermutationSize);
            for (u32 k = 0; k < sorted.size(); ++k) {
                m_blob.Put32(perms + 4 + 8 * u64(k), sorted[k].features);
                m_blob.Put32(perms + 8 + 8 * u64(k), sorted[k].programs);
            }
        }

        std::vector<std::string> variableNames;
        std::vector<std::pair<u16, u16>> variableLookups;
        const u64 cbuffers = List(at + 16, t.cbuffers.size(), kCBufferSize);
        for (u32 i = 0; i < t.cbuffers.size(); ++i) {
            const CBufferSource& c = t.cbuffers[i];
            const u64 cb = cbuffers + 4 + u64(i) * kCBufferSize;
            m_blob.Put16(cb, c.slot);
            m_blob.PutStringOffset(cb + 4, c.name);
            // The default buffer is not written into the record but noted as a patch of the field
            // at cb + 12. A negative index means none and gets no patch.
            if (c.buffer >= 0) m_patches.push_back({cb + 12, u32(c.buffer)});
            const u64 vars = List(cb + 16, c.variables.size(), kVariableSize);
            for (u32 k = 0; k < c.variables.size(); ++k) {
                const VariableSource& v = c.variables[k];
                const u64 var = vars + 4 + u64(k) * kVariableSize;
                m_blob.Put16(var, v.offset);
                m_blob.Put16(var + 2, v.size);
                Put8(var + 4, v.type);
                m_blob.Put16(var + 6, v.count);
                m_blob.PutStringOffset(var + 8, v.name);
                variableNames.push_back(v.name);
                variableLookups.push_back({u16(i), u16(k)});
            }
        }

        std::vector<std::string> textureNames;
        std::vector<std::pair<u16, u16>> textureLookups;
        for (u32 i = 0; i < t.resourceLists.size(); ++i)
            for (u32 k = 0; k < t.resourceLists[i].textures.size(); ++k) {
                textureNames.push_back(t.resourceLists[i].textures[k].name);
                textureLookups.push_back({u16(i), u16(k)});
            }
        ResLists(t.resourceLists, at + 24);
        ResLists(t.rwResourceLists, at + 28);
        NameLookups(variableNames, variableLookups, at + 40);
        NameLookups(textureNames, textureLookups, at + 48);

        const u64 options = List(at + 56, t.options.size(), kOptionSize);
        for (u32 i = 0; i < t.options.size(); ++i) {
            const OptionSource& o = t.options[i];
            const u64 opt = options + 4 + u64(i) * kOptionSize;
            m_blob.PutStringOffset(opt, o.name);
            m_blob.Put32(opt + 8, o.mask);
            m_blob.Put16(opt + 12, u16(o.shift));
            m_blob.Put32(opt + 16, u32(o.min));
            m_blob.Put32(opt + 20, u32(o.max));
        }

        std::vector<std::string> keys;
        for (const TagSource& tag : t.tags) keys.push_back(tag.key);
        // Tags are stored by key hash. An element holds the key's string reference and, 8 bytes
        // on, the value's, hence the + 4 and + 12 below.
        const std::vector<u32> order = HashOrder(keys);
        const u64 tags = List(at + 68, t.tags.size(), kTagSize);
        for (u32 i = 0; i < order.size(); ++i) {
            m_blob.PutStringOffset(tags + 4 + u64(i) * kTagSize, t.tags[order[i]].key);
            m_blob.PutStringOffset(tags + 12 + u64(i) * kTagSize, t.tags[order[i]].value);
        }
    }

    void ResLists(const std::vector<ResListSource>& lists, u64 field) {
        const u64 list = List(field, lists.size(), kResListSize);
        for (u32 i = 0; i < lists.size(); ++i) {
            const ResListSource& r = lists[i];
            const u64 at = list + 4 + u64(i) * kResListSize;
            Put8(at, r.slot);
            // The number of textures belongs to the list's record, as Array stores none; Check has
            // limited it to 255.
            Put8(at + 3, u8(r.textures.size()));
            m_blob.PutStringOffset(at + 4, r.name);
            const u64 textures = Array(at + 12, r.textures.size(), kTexSlotSize);
            for (u32 k = 0; k < r.textures.size(); ++k) {
                Put8(textures + u64(k) * kTexSlotSize + 2, r.textures[k].offset);
                m_blob.PutStringOffset(textures + u64(k) * kTexSlotSize + 4, r.textures[k].name);
            }
        }
    }

    // A name list sorted by hash at field, its lookups in parallel at field + 4.
    void NameLookups(const std::vector<std::string>& names, const std::vector<std::pair<u16, u16>>& lookups,
                     u64 field) {
        // One order drives both arrays, so lookup i belongs to name i. Given a at (0, 0) and b at
        // (0, 1), if b has the lower hash then entry 0 is b with (0, 1).
        const std::vector<u32> order = HashOrder(names);
        const u64 list = List(field, names.size(), kStringRefSize);
        const u64 array = Array(field + 4, names.size(), kLookupSize);
        for (u32 i = 0; i < order.size(); ++i) {
            m_blob.PutStringOffset(list + 4 + u64(i) * kStringRefSize, names[order[i]]);
            m_blob.Put16(array + u64(i) * kLookupSize, lookups[order[i]].first);
            m_blob.Put16(array + u64(i) * kLookupSize + 2, lookups[order[i]].second);
        }
    }

    // The records stay in place as the buffers' descriptors.
    void ConstantBuffers(u64 list) {
        // Entries follow the source order, which IdPatches counts on when it indexes the list by
        // buffer.
        for (u32 i = 0; i < m_src.constantBuffers.size(); ++i)
            m_blob.PutRelative(list + 4 + 4 * u64(i), PutConstantBuffer(m_blob, m_src.constantBuffers[i]));
    }

    // Returns the technique's index, with kComputeTechnique added for a compute one, and gives the
    // pack's name hash through packHash. For another pack the index is taken from the source as it
    // stands. For this pack it must be the stored index: with order {2, 0, 1} a reference to
    // source technique 0 gives 1.
    u32 TechniqueRef(const TechniqueRefSource& ref, u32* packHash) const {
        if (!ref.pack.empty()) {
            *packHash = Fnv32a(ref.pack.c_str());
            return ref.index | (ref.compute ? kComputeTechnique : 0);
        }
        *packHash = Fnv32a(m_src.name.c_str());
        const auto& list = ref.compute ? m_src.computeTechniques : m_src.graphicsTechniques;
        const auto& order = ref.compute ? m_computeOrder : m_graphicsOrder;
        // The search ends because the checker has found the name in the list, and the order covers
        // the whole list.
        u32 index = 0;
        while (list[order[index]].name != ref.name) ++index;
        return index | (ref.compute ? kComputeTechnique : 0);
    }

    void StateGroup(const StateGroupSource& g) {
        u32 packHash = 0, reference = 0;
        if (g.technique) reference = TechniqueRef(*g.technique, &packHash);
        WriteStateGroup(m_blob, g, packHash, reference);
    }

    // An Offset to the table header, the technique groups (graphics then
    // compute), then the table: samplers and vertex bindings.
    void StateBlock(const std::vector<u64>& graphics, const std::vector<u64>& compute) {
        m_blob.Align(8);
        const u64 block = m_blob.Reserve(4);
        m_blob.PutRelative(kStateBlock, block);
        for (u32 i = 0; i < graphics.size(); ++i) {
            // The record gets its group's offset from the start of the block, not from the field
            // itself. The size is read before StateGroup makes the blob grow: the first group gets
            // 4, just past the reserved header offset.
            m_blob.Put32(graphics[i] + 4, u32(m_blob.Size() - block));
            StateGroup(m_src.graphicsTechniques[m_graphicsOrder[i]].state);
        }
        for (u32 i = 0; i < compute.size(); ++i) {
            m_blob.Put32(compute[i] + 4, u32(m_blob.Size() - block));
            StateGroup(m_src.computeTechniques[m_computeOrder[i]].state);
        }
        WriteStateBlockTable(m_blob, block, m_src.samplers, m_src.vertexBindings);
    }

    // Last, so that every patch points back at what it copies and fills.
    void IdPatches(u64 cbufferList) {
        const u64 list = List(kIdPatches, m_patches.size(), kIdPatchSize);
        for (u32 i = 0; i < m_patches.size(); ++i) {
            // A patch is two relative offsets: first the field to fill, then the buffer's entry in
            // the constant-buffer list, not the buffer record itself.
            const u64 item = list + 4 + u64(i) * kIdPatchSize;
            m_blob.PutRelative(item, m_patches[i].destination);
            m_blob.PutRelative(item + 4, cbufferList + 4 + 4 * u64(m_patches[i].buffer));
        }
    }

    // A field of m_blob, by position, and the source index of the constant buffer it belongs to.
    struct Patch {
        u64 destination;
        u32 buffer;
    };

    const ShaderPackSource& m_src;
    BlobImage m_blob, m_code;
    std::vector<u32> m_graphicsOrder, m_computeOrder;  // stored index -> source index
    std::vector<Patch> m_patches;
};

}  // namespace

// Program addresses count from the start of the code, not of the file, so a reader needs the size
// of the reflection data to split the two.
std::vector<u8> ShaderPackBlobs::File() const {
    std::vector<u8> file = reflection;
    file.insert(file.end(), code.begin(), code.end());
    return file;
}

// A pass's position is its index, and it counts only if it has a permutation: passes 0 and 2 with
// permutations around an empty pass 1 give 0x5. Passes from 32 on do not fit the mask and are left
// out.
u32 ProgramPositions(const TechniqueSource& t) {
    u32 positions = 0;
    for (u32 p = 0; p < t.passes.size() && p < 32; ++p)
        if (!t.passes[p].permutations.empty()) positions |= 1u << p;
    return positions;
}

// Reports the first fault with `what` in front and leaves error alone when there is none. Data
// elements count 4 bytes, so a buffer of 32 bytes takes up to 8 of them, and fewer are fine.
// PutConstantBuffer depends on this check, since it copies the data into cb.size bytes without
// looking.
bool CheckConstantBuffer(const ConstantBufferSource& cb, const std::string& what, std::string& error) {
    const char* fault = nullptr;
    if (cb.size == 0 || cb.size % 16 != 0)
        fault = ": size must be a non-zero multiple of 16";
    else if (u64(cb.data.size()) * 4 > cb.size)
        fault = ": more data than its size";
    else if (cb.usage & gx::UsageFlags::GpuWrite)
        fault = ": a constant buffer is never GPU-written";
    if (fault) error = what + fault;
    return !fault;
}

// Appends a header with the buffer's bytes directly behind it, and returns the header's position.
// The first 8 bytes of the header are not written here; size and usage follow, with kInPlaceHeader
// added to the usage.
u64 PutConstantBuffer(BlobImage& img, const ConstantBufferSource& cb) {
    img.Align(16);
    const u64 at = img.Reserve(kConstantBufferHeaderSize + cb.size);
    img.Put32(at + 8, cb.size);
    img.Put32(at + 12, cb.usage | kInPlaceHeader);
    if (!cb.data.empty())
        std::memcpy(img.bytes.data() + at + kConstantBufferHeaderSize, cb.data.data(), cb.data.size() * 4);
    return at;
}

bool BuildShaderPack(const ShaderPackSource& src, ShaderPackBlobs& out, std::string& error) {
    if (!ShaderPackChecker(src, error).Check()) return false;
    // Built aside, so out changes only on success. The sizes are known only after writing; the
    // reflection limit is that of a signed offset, the code limit that of the unsigned addresses
    // in the program lists.
    ShaderPackBlobs written;
    PackWriter(src).Write(written);
    // Self-relative offsets are 32-bit.
    if (written.reflection.size() > u64(std::numeric_limits<s32>::max()) ||
        written.code.size() > u64(std::numeric_limits<u32>::max())) {
        error = "pack larger than its offsets can address";
        return false;
    }
    out = std::move(written);
    return true;
}

}  // namespace tavik::content

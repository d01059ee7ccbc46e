// The ".fxp" writer: the written layout read back through the blob reader
// (offsets, record strides, hash order, lookups, permutation order, state
// groups, id patches, the code blob), the committed sample packs, and the
// sources and JSON it refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "contentpack/hlsl_compiler.h"
#include "contentpack/shader_pack_writer.h"
#include "support/harness.h"
#include "tavik/core/blob/blob_reader.h"
#include "tavik/core/hash.h"

namespace tavik {
namespace {

using namespace content;

// Reads a written reflection blob, failing the test on any offset, count or
// string that leaves the blob.
struct PackView {
    // The view keeps a pointer into the vector, not a copy, so the vector must outlive it and must
    // not be resized. Writes made in place through the vector show up in later reads, which the id
    // patch test relies on.
    explicit PackView(const std::vector<u8>& blob) : r{blob.data(), u32(blob.size())} {}

    BlobReader r;

    // A read past the end gives a marker value and does not fail the test by itself. The marker
    // then shows in the comparison that uses it, or, taken as a count, is turned down by the
    // bounds check in List or Array.
    u32 W(u64 at) const { return r.Fits(at, 4) ? r.Word(at) : 0xDEADBEEF; }
    u16 H(u64 at) const { return r.Fits(at, 2) ? LoadUnaligned<u16>(r.data + at) : 0xDEAD; }
    u8 B(u64 at) const { return r.Fits(at, 1) ? r.data[at] : 0xDE; }
    // The raw signed distance as stored, for checks on its sign or on its being non-zero. Target
    // gives the position it leads to.
    s32 Rel(u64 field) const { return s32(W(field)); }
    // A bad offset is recorded as a failure but does not stop the test, because a function
    // returning a value cannot use the ASSERT macros. The caller goes on with 0 unless Offset
    // wrote something else.
    u64 Target(u64 field) const {
        u64 t = 0;
        EXPECT_TRUE(r.Offset(field, &t)) << "offset at " << field << " leaves the blob";
        return t;
    }
    // A List<T>: its first element and count.
    std::pair<u64, u32> List(u64 field, u32 elementSize) const {
        // The count sits in the word the offset leads to and the elements start right after it. A
        // list at 0x100 with 3 elements of 8 bytes has its count at 0x100 and its elements from
        // 0x104 to 0x11B.
        const u64 at = Target(field);
        const u32 n = W(at);
        EXPECT_TRUE(r.FitsArray(at + 4, n, elementSize)) << "list at " << at;
        return {at + 4, n};
    }
    // Unlike a List, nothing at the target tells the length. The caller brings the count from
    // elsewhere, such as a field beside the offset or the list of names that runs parallel to it.
    u64 Array(u64 field, u32 n, u32 elementSize) const {
        const u64 at = Target(field);
        EXPECT_TRUE(r.FitsArray(at, n, elementSize)) << "array at " << at;
        return at;
    }
    // Many callers drop the result and call this only for its check: a reference that cannot be
    // resolved fails the test and yields an empty string.
    std::string Str(u64 field) const {
        const char* text = nullptr;
        u32 n = 0;
        if (!r.StringRef(field, &text, &n)) {
            ADD_FAILURE() << "string reference at " << field;
            return {};
        }
        return std::string(text, n);
    }
    // n string references at `at`: each intact, in ascending (hash, name) order.
    std::vector<std::string> SortedNames(u64 at, u32 n) const {
        // The first word of each 8-byte reference is the name's hash, compared unsigned. Among
        // equal hashes the names must rise strictly, so a name stored twice fails here as well as
        // a wrong order.
        std::vector<std::string> names;
        for (u32 i = 0; i < n; ++i) {
            names.push_back(Str(at + 8 * u64(i)));
            if (i > 0) {
                const u32 a = W(at + 8 * u64(i - 1)), b = W(at + 8 * u64(i));
                EXPECT_TRUE(a < b || (a == b && names[i - 1] < names[i])) << names[i - 1] << " before " << names[i];
            }
        }
        return names;
    }
};

// The position is an offset into one particular reflection blob. It means nothing in another pack,
// even for a technique of the same name.
struct Technique {
    std::string name;
    u64 at = 0;
};

// Every technique of a kind, in stored order.
std::vector<Technique> Techniques(const PackView& v, bool compute) {
    // Three words lie together: the count, the offset of the records and the offset of the names.
    // Neither array stores its own length, so both are checked against this one count, and entry i
    // of the names belongs to record i.
    const u32 count = compute ? fxp::kNumComputeTechniques : fxp::kNumGraphicsTechniques;
    const u32 n = v.W(count);
    const u64 records = v.Array(count + 4, n, fxp::kTechniqueSize);
    const std::vector<std::string> names = v.SortedNames(v.Array(count + 8, n, kStringRefSize), n);
    std::vector<Technique> out;
    for (u32 i = 0; i < n; ++i) out.push_back({names[i], records + u64(i) * fxp::kTechniqueSize});
    return out;
}

// Walks a whole pack: every offset inside its blob, every name list sorted,
// every lookup naming its own record, every record at its stride.
void CheckLayout(const ShaderPackBlobs& pack) {
    // ASSERT macros leave only this function, so a caller carries on after a fatal failure here.
    // The header must fit first because the fixed fields below are all read from it.
    ASSERT_GE(pack.reflection.size(), fxp::kHeaderSize);
    const PackView v(pack.reflection);
    // The header holds one list offset for each of the six program types, 4 bytes apart. The
    // position in this row is the type number, so 0 is pixel, 1 vertex, 4 geometry and 5 compute.
    for (u32 t = 0; t < 6; ++t) {
        const auto [programs, n] = v.List(fxp::kProgramLists + 4 * t, fxp::kProgramAddressSize);
        for (u32 i = 0; i < n; ++i) {
            // A program address is 8 bytes: an offset into the code blob and a word that must be
            // zero. At that offset stand a size and then that many bytes. The size word is tested
            // first, so that reading it for the second test stays inside the blob, and the 64-bit
            // sum cannot wrap.
            const u32 code = v.W(programs + 8 * u64(i));
            const BlobReader c{pack.code.data(), u32(pack.code.size())};
            ASSERT_TRUE(c.Fits(code, 4) && c.Fits(u64(code) + 4, c.Word(code))) << "program " << i;
            EXPECT_EQ(v.W(programs + 8 * u64(i) + 4), 0u);
        }
    }
    // Both kinds of program set are walked before the techniques, because their counts bound the
    // program set index in each permutation further down. The set's name lies at 0x74 in a
    // graphics record and at 0x24 in a compute one.
    const auto [graphicsSets, numGraphicsSets] = v.List(fxp::kShaderBindings, fxp::kShaderBindingSize);
    for (u32 i = 0; i < numGraphicsSets; ++i) v.Str(graphicsSets + u64(i) * fxp::kShaderBindingSize + 0x74);
    const auto [computeSets, numComputeSets] = v.List(fxp::kComputeBindings, fxp::kComputeBindingSize);
    for (u32 i = 0; i < numComputeSets; ++i) v.Str(computeSets + u64(i) * fxp::kComputeBindingSize + 0x24);

    for (bool compute : {false, true})
        for (const Technique& t : Techniques(v, compute)) {
            SCOPED_TRACE(t.name);
            // A pass takes 16 bytes, with its name reference at 4 and the offset of its
            // permutations at 12. Compute techniques use the same records as graphics ones.
            const auto [passes, numPasses] = v.List(t.at + 12, fxp::kPassSize);
            for (u32 p = 0; p < numPasses; ++p) {
                v.Str(passes + 16 * u64(p) + 4);
                const auto [perms, numPerms] = v.List(passes + 16 * u64(p) + 12, fxp::kPermutationSize);
                for (u32 k = 0; k < numPerms; ++k) {
                    // The number of set bits may stay equal or fall from one permutation to the
                    // next, but never rise. Masks 0b11, 0b01, 0b00 pass with counts 2, 1, 0, while
                    // 0b01 before 0b11 fails.
                    if (k) {
                        EXPECT_GE(std::popcount(v.W(perms + 8 * u64(k - 1))), std::popcount(v.W(perms + 8 * u64(k))));
                    }
                    // The second word picks a program set of the technique's own kind, so the
                    // limit changes with the kind being walked.
                    EXPECT_LT(v.W(perms + 8 * u64(k) + 4), compute ? numComputeSets : numGraphicsSets);
                }
            }
            const auto [cbuffers, numCBuffers] = v.List(t.at + 16, fxp::kCBufferSize);
            const auto [resLists, numResLists] = v.List(t.at + 24, fxp::kResListSize);
            // The offsets at 24 and 28 lead to lists of the same record shape: the slot in byte 0,
            // the texture count in byte 3, the name at 4 and the texture array at 12. Only the
            // list at 24 is kept under a name above, since the texture lookups refer to it.
            for (u64 field : {t.at + 24, t.at + 28}) {
                const auto [lists, n] = v.List(field, fxp::kResListSize);
                for (u32 i = 0; i < n; ++i) {
                    const u64 list = lists + u64(i) * fxp::kResListSize;
                    EXPECT_LT(v.B(list), 8);
                    v.Str(list + 4);
                    const u64 textures = v.Array(list + 12, v.B(list + 3), fxp::kTexSlotSize);
                    for (u32 k = 0; k < v.B(list + 3); ++k) v.Str(textures + u64(k) * fxp::kTexSlotSize + 4);
                }
            }
            // Each name's lookup names a record of that name.
            const auto lookups = [&](u64 field, const std::function<std::string(u16, u16)>& nameAt) {
                // The names are sorted but the records they describe keep their own order, so each
                // name has a pair of 16-bit indices leading to its record. Following the pair and
                // comparing the name found there catches names that were sorted without their
                // pairs.
                const auto [names, n] = v.List(field, kStringRefSize);
                const u64 array = v.Array(field + 4, n, fxp::kLookupSize);
                const std::vector<std::string> sorted = v.SortedNames(names, n);
                for (u32 i = 0; i < n; ++i)
                    EXPECT_EQ(nameAt(v.H(array + 4 * u64(i)), v.H(array + 4 * u64(i) + 2)), sorted[i]);
            };
            // Here the pair is a constant buffer and a variable in it. An index out of range
            // returns a text that shows up in the failed comparison, instead of reading a
            // neighbouring record.
            lookups(t.at + 40, [&](u16 cb, u16 var) -> std::string {
                if (cb >= numCBuffers) return "buffer out of range";
                const auto [variables, n] = v.List(cbuffers + u64(cb) * fxp::kCBufferSize + 16, fxp::kVariableSize);
                return var < n ? v.Str(variables + u64(var) * fxp::kVariableSize + 8) : "variable out of range";
            });
            // Here the pair is a resource list and a texture in it. The texture count is a byte of
            // the list's record and not a word before the array, so the array is reached through
            // Target and not through List.
            lookups(t.at + 48, [&](u16 list, u16 tex) -> std::string {
                if (list >= numResLists) return "list out of range";
                const u64 record = resLists + u64(list) * fxp::kResListSize;
                if (tex >= v.B(record + 3)) return "texture out of range";
                return v.Str(v.Target(record + 12) + u64(tex) * fxp::kTexSlotSize + 4);
            });
            // The half word at 12 is the option's shift. It must stay below 32, since shifting a
            // 32-bit mask by 32 or more is undefined in C++.
            const auto [options, numOptions] = v.List(t.at + 56, fxp::kOptionSize);
            for (u32 i = 0; i < numOptions; ++i) {
                v.Str(options + u64(i) * fxp::kOptionSize);
                EXPECT_LT(v.H(options + u64(i) * fxp::kOptionSize + 12), 32);
            }
            // A tag is two string references, the key at 0 and the value at 8. The word compared
            // is the key's hash, and equality is allowed because two different keys may share one
            // hash.
            const auto [tags, numTags] = v.List(t.at + 68, fxp::kTagSize);
            for (u32 i = 0; i < numTags; ++i) {
                v.Str(tags + u64(i) * fxp::kTagSize + 8);
                if (i) {
                    EXPECT_LE(v.W(tags + u64(i - 1) * fxp::kTagSize), v.W(tags + u64(i) * fxp::kTagSize));
                }
            }
        }

    // Id patches point back at zero ids and at default-buffer entries.
    const auto [buffers, numBuffers] = v.List(fxp::kConstantBuffers, 4);
    // The list holds offsets, not records. Each leads to a header on a 16-byte boundary, with the
    // data size at 8 and the flags at 12, and that many data bytes must follow the header inside
    // the blob.
    for (u32 i = 0; i < numBuffers; ++i) {
        const u64 record = v.Target(buffers + 4 * u64(i));
        EXPECT_EQ(record % 16, 0u);
        EXPECT_TRUE(v.r.Fits(record, fxp::kConstantBufferHeaderSize + u64(v.W(record + 8))));
        EXPECT_NE(v.W(record + 12) & fxp::kInPlaceHeader, 0u);
    }
    // A patch is a pair of offsets: the id field to fill and the list entry to copy from. Both are
    // negative because the patches lie behind everything they refer to. The source must hit the
    // start of an entry, as an address between two entries would copy parts of both.
    const auto [patches, numPatches] = v.List(fxp::kIdPatches, fxp::kIdPatchSize);
    for (u32 i = 0; i < numPatches; ++i) {
        const u64 item = patches + 8 * u64(i);
        EXPECT_LT(v.Rel(item), 0);
        EXPECT_LT(v.Rel(item + 4), 0);
        EXPECT_EQ(v.W(v.Target(item)), 0u);
        const u64 source = v.Target(item + 4);
        EXPECT_TRUE(source >= buffers && source < buffers + 4 * u64(numBuffers) && (source - buffers) % 4 == 0);
    }
    // Two steps are needed: the header leads to the state block, and the block's first word is
    // itself an offset to a table. The table starts with the sampler list, then the list of
    // offsets to the vertex bindings.
    const u64 table = v.Target(v.Target(fxp::kStateBlock));
    v.List(table, fxp::kSamplerSize);
    const auto [bindings, numBindings] = v.List(table + 4, 4);
    for (u32 i = 0; i < numBindings; ++i) EXPECT_TRUE(v.r.Fits(v.Target(bindings + 4 * u64(i)), 8));
}

// A refusal is recorded but the test goes on with empty blobs, so further failures after this one
// usually follow from it. The first message carries the writer's reason.
ShaderPackBlobs BuildWriterPack(const ShaderPackSource& source) {
    ShaderPackBlobs pack;
    std::string error;
    EXPECT_TRUE(BuildShaderPack(source, pack, error)) << error;
    return pack;
}

// The samples are built once per process and shared by the tests, hence the const reference: a
// test that wants to change one copies it first. The empty source is static too, so the reference
// stays valid for an unknown name.
const ShaderPackSource& Sample(const char* name) {
    static const std::vector<ShaderPackSource> samples = SampleShaderPacks();
    for (const ShaderPackSource& s : samples)
        if (s.name == name) return s;
    static const ShaderPackSource none;
    ADD_FAILURE() << "no sample " << name;
    return none;
}

// Returns the position in stored order, which is the index the format itself uses for a technique,
// or -1 if the name is absent.
s32 IndexOf(const std::vector<Technique>& list, const std::string& name) {
    for (u32 i = 0; i < list.size(); ++i)
        if (list[i].name == name) return s32(i);
    return -1;
}

// The freshly built bytes, the bytes from SampleShaderPackFiles and the committed file must all
// agree. A change to the writer's output therefore needs the packs regenerated and, where the
// reflection size changes, the line in content.txt updated as well.
TEST(ShaderPackWriter, SamplePacksAreTheCommittedFilesAndTheirBlobSizesThoseOfContentTxt) {
    const std::vector<ShaderPackSource> samples = SampleShaderPacks();
    const std::vector<std::vector<u8>> files = SampleShaderPackFiles();
    ASSERT_EQ(samples.size(), 2u);
    ASSERT_EQ(files.size(), 2u);
    const std::string contentTxt = test::ReadFile(TAVIK_SAMPLE_SOURCE "/content.txt");
    for (u32 i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].name);
        const ShaderPackBlobs pack = BuildWriterPack(samples[i]);
        CheckLayout(pack);
        EXPECT_EQ(pack.File(), files[i]);
        const std::string committed = test::ReadFile(TAVIK_SAMPLE_SOURCE "/assets/d11/" + samples[i].name);
        EXPECT_EQ(std::vector<u8>(committed.begin(), committed.end()), files[i])
            << "regenerate with: contentpack --fxp tools/contentpack/samples/" << samples[i].name
            << ".json data/assets/d11/" << samples[i].name;
        // The newline is part of the text searched for, so the size must match to its last digit.
        // Without it, a size of 1234 would also be found in a line ending in 12345.
        const std::string line = "blobs d11/" + samples[i].name + " " + std::to_string(pack.reflection.size()) + "\n";
        EXPECT_NE(contentTxt.find(line), std::string::npos) << line;
    }
}

TEST(ShaderPackWriter, TheHeaderNamesThePackAndTechniquesLieInNameHashOrder) {
    const ShaderPackBlobs pack = BuildWriterPack(Sample("pipeline.fxp"));
    const PackView v(pack.reflection);
    // The first word identifies the pack by the hash of its name, the same value that the state
    // groups store to say which pack their technique belongs to.
    EXPECT_EQ(v.W(0), Fnv32a("pipeline.fxp"));
    EXPECT_EQ(v.W(0x40), 0u);
    EXPECT_EQ(v.W(0x4C), 0u);
    EXPECT_EQ(v.W(0x50), 0u);
    const std::vector<Technique> graphics = Techniques(v, false);
    ASSERT_GE(graphics.size(), 6u) << "technique index 5 exists";
    ASSERT_EQ(Techniques(v, true).size(), Sample("pipeline.fxp").computeTechniques.size());
    // Graphics technique records follow each other at 76 bytes, names parallel.
    for (const TechniqueSource& source : Sample("pipeline.fxp").graphicsTechniques)
        EXPECT_GE(IndexOf(graphics, source.name), 0) << source.name;
}

TEST(ShaderPackWriter, PermutationsAreStoredMostFeaturesFirst) {
    const ShaderPackBlobs pack = BuildWriterPack(Sample("pipeline.fxp"));
    const PackView v(pack.reflection);
    const std::vector<Technique> graphics = Techniques(v, false);
    const s32 opaque = IndexOf(graphics, "opaque");
    ASSERT_GE(opaque, 0);
    // The first pass of the technique is the one examined below, so its name is checked before its
    // permutations. In the eight bytes of a permutation the feature mask comes first and the
    // program set index second.
    const auto [passes, numPasses] = v.List(graphics[opaque].at + 12, fxp::kPassSize);
    ASSERT_EQ(numPasses, 10u);
    EXPECT_EQ(v.Str(passes + 4), "main");
    const auto [perms, n] = v.List(passes + 12, fxp::kPermutationSize);
    ASSERT_EQ(n, 3u);
    const u32 features[3] = {v.W(perms), v.W(perms + 8), v.W(perms + 16)};
    const u32 programs[3] = {v.W(perms + 4), v.W(perms + 12), v.W(perms + 20)};
    EXPECT_EQ(features[0], 0b11u);
    EXPECT_EQ(features[1], 0b01u);
    EXPECT_EQ(features[2], 0b00u);
    // Sorting must move whole records. The richest mask still has set 2 and the empty mask still
    // has set 0; sorting the masks alone would pair them with the wrong programs.
    EXPECT_EQ(programs[0], 2u) << "each permutation keeps its program set";
    EXPECT_EQ(programs[2], 0u);

    // Equal counts keep their source order.
    ShaderPackSource source = Sample("pipeline.fxp");
    // The bit counts are 1, 1, 2, 1, so 0b110 moves to the front and the other three follow as
    // listed: 0b100, 0b001, 0b010. A sort by numeric value, or an unstable one, could give another
    // order. The four indices must name existing program sets or the writer would refuse the
    // source.
    source.graphicsTechniques[0].passes[0].permutations = {{0b100, 0}, {0b001, 1}, {0b110, 2}, {0b010, 3}};
    const ShaderPackBlobs resorted = BuildWriterPack(source);
    const PackView w(resorted.reflection);
    // Read from the inside out: find the technique by name, take the start of its pass list, and
    // from the first pass follow the offset at 12 to its permutations.
    const auto [p2, n2] =
        w.List(w.List(Techniques(w, false)[IndexOf(Techniques(w, false), "opaque")].at + 12, fxp::kPassSize).first + 12,
               fxp::kPermutationSize);
    ASSERT_EQ(n2, 4u);
    EXPECT_EQ(w.W(p2), 0b110u);
    EXPECT_EQ(w.W(p2 + 8), 0b100u);
    EXPECT_EQ(w.W(p2 + 16), 0b001u);
    EXPECT_EQ(w.W(p2 + 24), 0b010u);
}

TEST(ShaderPackWriter, ProgramSetsCarryTheirMasksAndProgramIndices) {
    const ShaderPackBlobs pack = BuildWriterPack(Sample("pipeline.fxp"));
    const PackView v(pack.reflection);
    const auto [sets, n] = v.List(fxp::kShaderBindings, fxp::kShaderBindingSize);
    ASSERT_EQ(n, Sample("pipeline.fxp").graphicsPrograms.size());
    // Sets keep the order of the source, because permutations refer to them by index. The second
    // record is therefore the second program set given.
    const u64 textured = sets + fxp::kShaderBindingSize;  // "opaque_textured"
    EXPECT_EQ(v.Str(textured + 0x74), "opaque_textured");
    // Each stage stores an index into the program list of its own type, so pixel 1 and vertex 1
    // are different programs. A stage that is not used has all bits set, which is the source's -1
    // as an unsigned word.
    EXPECT_EQ(v.W(textured + 0x00), 1u);           // pixel program
    EXPECT_EQ(v.W(textured + 0x08), 1u);           // vertex program
    EXPECT_EQ(v.W(textured + 0x10), 0xFFFFFFFFu);  // no hull stage
    // The vertex format is stored as the hash of its name, the same value that the vertex binding
    // of that format holds in the state table.
    EXPECT_EQ(v.W(textured + 0x30), Fnv32a("pos3_uv2"));
    EXPECT_EQ(v.B(textured + 0x34), 1);   // pixel resource lists
    EXPECT_EQ(v.B(textured + 0x39), 1);   // all resource lists
    EXPECT_EQ(v.B(textured + 0x3F), 1);   // all samplers
    EXPECT_EQ(v.H(textured + 0x4A), 1);   // all constant buffers: the union
    // The masks have one bit per slot or register, so 3 stands for texture registers 0 and 1, and
    // the masks of 1 above stand for slot 0.
    EXPECT_EQ(v.W(textured + 0x4C), 3u);  // pixel texture registers
    const u64 depth = sets + 4 * fxp::kShaderBindingSize;
    EXPECT_EQ(v.Str(depth + 0x74), "depth_only");
    EXPECT_EQ(v.W(depth), 0xFFFFFFFFu) << "no pixel stage";

    // The compute record has a single program index at its start. Its constant buffer mask of 2 is
    // bit 1, so the program uses slot 1 and not slot 0.
    const auto [compute, m] = v.List(fxp::kComputeBindings, fxp::kComputeBindingSize);
    ASSERT_EQ(m, Sample("pipeline.fxp").computePrograms.size());
    EXPECT_EQ(v.W(compute), 0u);
    EXPECT_EQ(v.B(compute + 0x18), 1);  // rwResListMask
    EXPECT_EQ(v.H(compute + 0x1C), 2);  // cbufferMask
    EXPECT_EQ(v.Str(compute + 0x24), "clear_target");
}

// A program naming HLSL carries its SPIR-V in its container; names outside
// the shader folder, a missing entry point and code that does not compile
// are refused, naming the program.
TEST(ShaderPackWriter, ProgramsNamingHlslCarryTheirSpirv) {
    const std::string folder = TAVIK_GX_TEST_SOURCE "/shaders";
    // Only the test's own programs carry code, from the test's folder: the
    // sample's HLSL is elsewhere.
    const auto bare = [] {
        // Sample returns a shared const object, so this works on a copy. Clearing the code list
        // matters because CompileShaderPack would otherwise look for the sample's own sources in
        // the test folder.
        ShaderPackSource s = Sample("pipeline.fxp");
        s.code.clear();
        return s;
    };
    ShaderPackSource source = bare();
    // The first two numbers are the program list and the index in it, here pixel program 1. The
    // last member is the SPIR-V, left empty for CompileShaderPack to fill in place.
    source.code.push_back({0, 1, "gl_backend_test.hlsl", "PSColour", {}, {}});
    std::string error;
    ASSERT_TRUE(CompileShaderPack(source, folder, error)) << error;
    // A copy, because the words are needed again at the end of the test, where they are offered
    // for a program that does not exist.
    const std::vector<u32> spirv = source.code.back().spirv;
    ASSERT_FALSE(spirv.empty());
    EXPECT_EQ(spirv[0], d3d11shim::kSpirvMagic);
    const ShaderPackBlobs pack = BuildWriterPack(source);
    const PackView v(pack.reflection);
    const auto [programs, n] = v.List(fxp::kProgramLists, fxp::kProgramAddressSize);
    ASSERT_GT(n, 1u);
    // Only program 1 was given code, so program 0 must come back with none. Comparing both shows
    // that the words went to the named index and not to the whole list.
    for (u32 i = 0; i < 2; ++i) {
        const u32 at = v.W(programs + 8 * u64(i));
        d3d11shim::Bytecode parsed;
        ASSERT_TRUE(d3d11shim::ParseBytecode(pack.code.data() + at + 4,
                                             BlobReader{pack.code.data(), u32(pack.code.size())}.Word(at), &parsed));
        EXPECT_EQ(parsed.spirv, i == 1 ? spirv : std::vector<u32>()) << "pixel program " << i;
    }

    // Each case is compiled on its own, and the error must hold both the program's type and index
    // and the fragment given here.
    struct Case {
        const char* name;
        const char* hlsl;
        const char* entry;
        std::vector<std::string> defines;
        const char* says;
    };
    // The define cases cover mistakes that a preprocessor passes over in silence. A misspelt
    // TINT_MOD would merely go unused and TINT_MODE at 2 would match no comparison, so the define
    // list is checked against the names and values the source knows.
    const Case cases[] = {
        {"parent folder", "../gx/shaders/gl_backend_test.hlsl", "PSColour", {}, "not a name below"},
        {"absolute", "/tmp/x.hlsl", "PSColour", {}, "not a name below"},
        {"no entry", "gl_backend_test.hlsl", "", {}, "without an entry point"},
        {"missing file", "missing.hlsl", "PSColour", {}, "missing.hlsl"},
        {"unknown entry", "gl_backend_test.hlsl", "PSNone", {}, "PSNone"},
        {"define with a command in it", "gl_backend_test.hlsl", "PSColour", {"A;rm"}, "bad define"},
        {"define the source never names", "gl_backend_test.hlsl", "PSTintMode", {"TINT_MOD=1"}, "unknown define"},
        {"define value the source never compares",
         "gl_backend_test.hlsl",
         "PSTintMode",
         {"TINT_MODE=2"},
         "unknown define value 'TINT_MODE=2' for PSTintMode: the source knows TINT_MODE as 0, 1"},
        {"compute entry as a pixel program", "gl_backend_test.hlsl", "CSFill", {}, "is a compute program"},
    };
    for (const Case& c : cases) {
        ShaderPackSource bad = bare();
        bad.code.push_back({0, 2, c.hlsl, c.entry, c.defines, {}});
        error.clear();
        EXPECT_FALSE(CompileShaderPack(bad, folder, error)) << c.name;
        EXPECT_NE(error.find("pixel program 2"), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    // An entry of another kind than its list's: glslang compiles a pixel
    // entry as a vertex program without a word.
    struct KindCase {
        u32 type;
        const char* entry;
        const char* says;
    };
    // The entry's own signature decides its kind: a pixel entry is known by its SV_TARGET
    // semantic, a hull entry by its control point id, and a compute entry by its numthreads
    // attribute, whose absence is reported for list 5.
    const KindCase kinds[] = {
        {1, "PSColour", "vertex program 2: the entry PSColour is a pixel program (SV_TARGET), not a vertex one"},
        {5, "PSColour", "compute program 2: the entry PSColour has no [numthreads]"},
        {4, "HSPass", "geometry program 2: the entry HSPass is a hull program (SV_OUTPUTCONTROLPOINTID)"},
    };
    for (const KindCase& c : kinds) {
        ShaderPackSource bad = bare();
        bad.code.push_back({c.type, 2, "gl_backend_test.hlsl", c.entry, {}, {}});
        error.clear();
        EXPECT_FALSE(CompileShaderPack(bad, folder, error)) << c.entry;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.entry << ": " << error;
    }
    // A known value compiles.
    ShaderPackSource valued = bare();
    valued.code.push_back({0, 1, "gl_backend_test.hlsl", "PSTintMode", {"TINT_MODE=1"}, {}});
    EXPECT_TRUE(CompileShaderPack(valued, folder, error)) << error;
    // The writer refuses code it was not given compiled, or for no program.
    for (const ProgramCodeSource& code : {ProgramCodeSource{0, 1, "gl_backend_test.hlsl", "PSColour", {}, {}},
                                          ProgramCodeSource{0, 99, "x", "y", {}, spirv}}) {
        // The first entry never went through CompileShaderPack and has no words. The second has
        // valid words but names pixel program 99, which the sample does not have. Only the refusal
        // is checked here, not its text.
        ShaderPackSource bad = bare();
        bad.code.push_back(code);
        ShaderPackBlobs out;
        EXPECT_FALSE(BuildShaderPack(bad, out, error));
    }
}

// Test processes share compiled programs through the build folder: a kept
// copy is what the compiler gave, and a damaged one is compiled again.
TEST(ShaderPackWriter, ACompiledProgramIsKeptAndADamagedCopyIsCompiledAgain) {
    namespace fs = std::filesystem;
    // An empty path would mean that no copies are kept, and the rest of the test would have
    // nothing to look at.
    const fs::path cache = SpirvCacheFolder();
    ASSERT_FALSE(cache.empty());
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder, which is deleted whole at the end.
    const fs::path folder = fs::temp_directory_path() / ("tavik_spirv_keep_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // A source no other run has compiled: its constant is this run's own.
    const fs::path file = folder / "keep.hlsl";
    // The remainder lies between 0 and 1000002, so the quotient in the shader stays below 1. A
    // tick count of 2000007 leaves 1 and gives the text 1.0 / 1000003.0. The changed text is what
    // keeps an earlier run's copy from answering the first compile.
    const u64 unique = u64(std::chrono::steady_clock::now().time_since_epoch().count()) % 1000003u;
    std::ofstream(file) << "float4 PSKeep() : SV_TARGET { return float4(" << unique << ".0 / 1000003.0, 0, 0, 1); }\n";
    // With the error code argument, a folder that cannot be opened is listed as empty instead of
    // throwing. The assertion on the copy found then reports the problem.
    auto listing = [&] {
        std::set<fs::path> names;
        std::error_code ignored;
        for (const fs::directory_entry& e : fs::directory_iterator(cache, ignored)) names.insert(e.path());
        return names;
    };
    // A file that cannot be opened reads as an empty string, which never equals the words of a
    // compiled program.
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const content::HlslProgram program{file.string(), "PSKeep", d3d11shim::ShaderType::Pixel, {}};
    std::vector<u32> first, again;
    std::string error;
    ASSERT_TRUE(CompileHlsl(program, first, error)) << error;
    // The kept file is expected to be the bare SPIR-V words, 4 bytes each, with no header of its
    // own. Adding one to the format would break this comparison and the one in the damage loop.
    const std::string words(reinterpret_cast<const char*>(first.data()), first.size() * 4);
    // Other test processes add theirs at the same time: ours is the one
    // holding our words.
    fs::path kept;
    // The copy is found by its content, so the test does not depend on how the files in the cache
    // folder are named.
    for (const fs::path& p : listing())
        if (bytes(p) == words) kept = p;
    ASSERT_FALSE(kept.empty()) << "no copy of the program kept in " << cache;
    // Three kinds of damage: four bytes, which have the length of one word but are no SPIR-V; a
    // length three bytes past a multiple of 4, which cannot be whole words; and an empty file.
    // Each must count as no copy at all.
    for (const std::string& damage : {std::string("junk"), std::string(words.size() + 3, '\7'), std::string()}) {
        std::ofstream(kept, std::ios::binary | std::ios::trunc) << damage;
        again.clear();
        // The damaged copy must be replaced as well as ignored. The result has to equal the first
        // compile, and the file at the same path must hold the right words again before the next
        // round damages it.
        ASSERT_TRUE(CompileHlsl(program, again, error)) << error;
        EXPECT_EQ(again, first);
        EXPECT_EQ(bytes(kept), words);
    }
    // A program that does not compile is refused again the next time: no
    // copy stands in for it.
    std::ofstream(file, std::ios::trunc) << "float4 PSKeep() : SV_TARGET { return undeclared" << unique << "; }\n";
    // The good copy is still in the cache and the source has the same path and entry, so a cache
    // that went by these alone would wrongly succeed on the first run. The second run shows that
    // the failure itself left nothing behind that passes for a result.
    for (int run = 0; run < 2; ++run) {
        error.clear();
        EXPECT_FALSE(CompileHlsl(program, again, error)) << "run " << run;
        EXPECT_NE(error.find("undeclared"), std::string::npos) << "run " << run << ": " << error;
    }
    // The cache folder is shared and outlives the test. No later run is expected to ask for this
    // source, so its copy is taken out by hand.
    fs::remove(kept);
    fs::remove_all(folder);
}

TEST(ShaderPackWriter, CodeRecordsHoldTheStandInContainerOfEachListsType) {
    ShaderPackSource source = Sample("pipeline.fxp");
    // Added at the end of its list, so the indices that the program sets already use keep their
    // meaning.
    source.programs[0].push_back({{}, {}, true});  // a damaged, empty pixel program
    source.programs[5][0].kernel = "clear";
    const ShaderPackBlobs pack = BuildWriterPack(source);
    const PackView v(pack.reflection);
    const BlobReader code{pack.code.data(), u32(pack.code.size())};
    for (u32 t = 0; t < 6; ++t) {
        const auto [programs, n] = v.List(fxp::kProgramLists + 4 * t, fxp::kProgramAddressSize);
        ASSERT_EQ(n, source.programs[t].size());
        for (u32 i = 0; i < n; ++i) {
            const u32 at = v.W(programs + 8 * u64(i));
            ASSERT_TRUE(code.Fits(at, 4));
            const u32 size = code.Word(at);
            ASSERT_TRUE(code.Fits(at + 4, size));
            // An empty program still has an address and a size word, with the size 0. There is no
            // container to parse, so the remaining checks are skipped.
            if (source.programs[t][i].emptyCode) {
                EXPECT_EQ(size, 0u);
                continue;
            }
            d3d11shim::Bytecode parsed;
            ASSERT_TRUE(d3d11shim::ParseBytecode(pack.code.data() + at + 4, size, &parsed));
            // The type inside the container must equal the number of the list, which ties the
            // order of the header's lists to the values of ShaderType.
            EXPECT_EQ(u32(parsed.type), t);
            EXPECT_EQ(parsed.inputs.size(), source.programs[t][i].inputs.size());
            EXPECT_EQ(parsed.kernel, source.programs[t][i].kernel);
        }
    }
    // The offset at 4 is the vertex list, and 8 bytes into it lies the second program. Its second
    // input is the two-component texture coordinate.
    const auto [vertex, n] = v.List(fxp::kProgramLists + 4, 8);
    d3d11shim::Bytecode uv;
    const u32 at = v.W(vertex + 8);
    ASSERT_TRUE(d3d11shim::ParseBytecode(pack.code.data() + at + 4, code.Word(at), &uv));
    ASSERT_EQ(uv.inputs.size(), 2u);
    EXPECT_EQ(uv.inputs[1].semantic, "TEXCOORD");
    EXPECT_EQ(uv.inputs[1].components, 2u);
}

// The loader's steps 5 and 6 by hand: the default-buffer list becomes ids,
// then the patches copy them into the techniques' buffer records.
TEST(ShaderPackWriter, IdPatchesCopyDefaultBufferIdsIntoTheTechniquesBufferRecords) {
    // Not const, because the steps below overwrite parts of the blob. They change words in place
    // and never its size, so the view made here stays usable.
    ShaderPackBlobs pack = BuildWriterPack(Sample("pipeline.fxp"));
    std::vector<u8>& blob = pack.reflection;
    const PackView v(blob);
    const auto [buffers, numBuffers] = v.List(fxp::kConstantBuffers, 4);
    ASSERT_EQ(numBuffers, 2u);
    // The record is read now because the list entry that leads to it is about to be replaced by an
    // id, after which it can no longer be followed as an offset.
    const u64 first = v.Target(buffers);
    EXPECT_EQ(v.W(first), 0u);
    EXPECT_EQ(v.W(first + 4), 0u) << "no native buffer in the file";
    EXPECT_EQ(v.W(first + 8), 80u);
    EXPECT_EQ(v.W(first + 12), 0x4u | 0x8u | fxp::kInPlaceHeader);
    float m11 = 0, tint = 0;
    // The data begins 16 bytes into the record, after the header. The element at row 1, column 1
    // of a 4 by 4 float matrix lies at (1 * 4 + 1) * 4 = 20, and the 16 floats of the matrix end
    // at 64, where the next value starts.
    std::memcpy(&m11, &blob[first + 16 + 20], 4);
    std::memcpy(&tint, &blob[first + 16 + 64], 4);
    EXPECT_EQ(m11, 1.0f);
    EXPECT_EQ(tint, 1.0f);

    // The ids 100 and 101 differ from zero and from each other, so the checks at the end can tell
    // which buffer reached which record. This must come before the patches, which would otherwise
    // copy the raw offsets.
    for (u32 i = 0; i < numBuffers; ++i) StoreUnaligned<u32>(&blob[buffers + 4 * i], 100 + i);
    const auto [patches, numPatches] = v.List(fxp::kIdPatches, fxp::kIdPatchSize);
    EXPECT_EQ(numPatches, 4u) << "opaque, shadow, tonemap, clear";
    for (u32 i = 0; i < numPatches; ++i) {
        const u64 item = patches + 8 * u64(i);
        // The second offset is followed to the list entry, which now holds an id, and that id goes
        // into the record that the first offset leads to.
        StoreUnaligned<u32>(&blob[v.Target(item)], v.W(v.Target(item + 4)));
    }
    // The index counts the technique's buffer records in stored order, and the id is the word at
    // 12 in the record. For opaque and shadow the result is the same id, as both use the first
    // default buffer.
    const auto cbufferId = [&](bool compute, const char* technique, u32 index) {
        const std::vector<Technique> list = Techniques(v, compute);
        const s32 t = IndexOf(list, technique);
        EXPECT_GE(t, 0);
        const auto [cbuffers, n] = v.List(list[t].at + 16, fxp::kCBufferSize);
        EXPECT_LT(index, n);
        return v.W(cbuffers + u64(index) * fxp::kCBufferSize + 12);
    };
    EXPECT_EQ(cbufferId(false, "opaque", 0), 100u);
    EXPECT_EQ(cbufferId(false, "shadow", 0), 100u);
    EXPECT_EQ(cbufferId(false, "tonemap", 0), 101u);
    EXPECT_EQ(cbufferId(true, "clear", 0), 101u);

    // A buffer record without a default buffer keeps id 0 and has no patch:
    // in "material.fxp" only the five hologram techniques' records and the
    // menu picture's have one (the strip shares the unlit one's buffer; the
    // fifth and sixth buffers are the plain and the textured materials'
    // colours, bound by their states; the seventh the picture's, at
    // emissive 1).
    const ShaderPackBlobs material = BuildWriterPack(Sample("material.fxp"));
    const PackView m(material.reflection);
    EXPECT_EQ(m.List(fxp::kIdPatches, fxp::kIdPatchSize).second, 6u);
    EXPECT_EQ(m.List(fxp::kConstantBuffers, 4).second, 7u);
    const std::vector<Technique> materials = Techniques(m, false);
    const s32 standard = IndexOf(materials, "standard");
    ASSERT_GE(standard, 0);
    const auto [records, numRecords] = m.List(materials[standard].at + 16, fxp::kCBufferSize);
    ASSERT_EQ(numRecords, 1u);
    // The technique does have a buffer record, so the zero is a stored id that nothing will fill
    // and not a missing entry.
    EXPECT_EQ(m.W(records + 12), 0u);
}

TEST(ShaderPackWriter, TechniqueStateGroupsAreSerializedWithTheBlocksSamplersAndVertexBindings) {
    const ShaderPackSource& source = Sample("pipeline.fxp");
    const ShaderPackBlobs pack = BuildWriterPack(source);
    const PackView v(pack.reflection);
    const u64 block = v.Target(fxp::kStateBlock);
    const std::vector<Technique> graphics = Techniques(v, false);
    const std::vector<Technique> compute = Techniques(v, true);
    // The word at 4 in the technique counts from the start of the state block, not from the field
    // itself as other offsets do. A group does not tell its length, so up to 16 words are read and
    // may include what follows it; the callers cut the result to the words they expect.
    const auto group = [&](const Technique& t) {
        std::vector<u32> words;
        const u64 at = block + v.W(t.at + 4);
        EXPECT_EQ(v.W(t.at + 8), 0u);
        for (u64 p = at; v.r.Fits(p, 4) && words.size() < 16; p += 4) words.push_back(v.W(p));
        return words;
    };
    const u32 pack_ = Fnv32a("pipeline.fxp");
    // The group stores the technique's index in hash order, so the expected value has to come from
    // the written pack and not from the position in the source.
    const u32 opaque = u32(IndexOf(graphics, "opaque"));
    // flags, pack, technique, vertex binding, cbuffer mask, index, resource-list mask, sampler mask, index
    const std::vector<u32> opaqueWords = {0x41, pack_, opaque, 1, 1, 0, 0, 1, 0};
    std::vector<u32> words = group(graphics[opaque]);
    words.resize(opaqueWords.size());
    EXPECT_EQ(words, opaqueWords);

    const u32 sky = u32(IndexOf(graphics, "sky"));
    words = group(graphics[sky]);
    words.resize(8);
    // The flags have bit 0x20 set beyond opaque's 0x41, and the words after the technique index
    // change with it. The 4 there cannot be a vertex binding, since the pack has only three.
    EXPECT_EQ(words, (std::vector<u32>{0x61, pack_, sky, 4, 12, 1, 0, 0}));

    const u32 debug = u32(IndexOf(graphics, "debug_lines"));
    // Only the first word counts here. With no flags set, the words behind it do not belong to the
    // group.
    EXPECT_EQ(group(graphics[debug])[0], 0u) << "a technique without state: an empty group";

    const u32 clear = u32(IndexOf(compute, "clear"));
    words = group(compute[clear]);
    words.resize(8);
    // The top bit marks a compute technique. Indices end at 8191, so the bit cannot clash with
    // one. Vertex binding 0 stands for none, and buffer mask 2 means slot 1, followed by its
    // buffer index 1.
    EXPECT_EQ(words, (std::vector<u32>{0x41, pack_, 0x80000000u | clear, 0, 2, 1, 0, 0}));

    const u64 table = v.Target(block);
    const auto [samplers, numSamplers] = v.List(table, fxp::kSamplerSize);
    ASSERT_EQ(numSamplers, 2u);
    // Samplers are stored as a byte copy of the source's structure, so a change to its layout
    // changes the file format too.
    EXPECT_EQ(std::memcmp(&pack.reflection[samplers + fxp::kSamplerSize], &source.samplers[1], fxp::kSamplerSize), 0);
    const auto [bindings, numBindings] = v.List(table + 4, 4);
    ASSERT_EQ(numBindings, 3u);
    const char* formats[3] = {"pos3", "pos3_uv2", "null"};
    for (u32 i = 0; i < 3; ++i) {
        const u64 binding = v.Target(bindings + 4 * i);
        EXPECT_EQ(v.W(binding), Fnv32a(formats[i]));
        EXPECT_EQ(v.W(binding + 4), 0u) << "no index buffer, no vertex buffers";
    }
}

// Colliding names (FNV-1a: "costarring" and "liquid", "declinate" and
// "macallums") are ordered by name, whatever order the source lists them in.
TEST(ShaderPackWriter, NamesOfOneHashAreOrderedByNameAndLookupsFollowThem) {
    // Checked at compile time: if the hash function changed and these pairs no longer collided,
    // the test would otherwise pass without testing the tie at all.
    static_assert(Fnv32a("costarring") == Fnv32a("liquid") && Fnv32a("declinate") == Fnv32a("macallums"));
    ShaderPackSource source;
    source.name = "collide.fxp";
    source.constantBuffers = {{32, 0x4, {}}};
    for (const char* name : {"liquid", "zeta", "costarring"}) {
        TechniqueSource t;
        t.name = name;
        // The buffer stores macallums first, but the sorted names put declinate first. The lookups
        // must therefore read buffer 0, variable 1 and then buffer 0, variable 0, which
        // CheckLayout follows back to the names.
        t.cbuffers = {{"cb", 0, 0, {{"macallums", 0, 16, 1, 3}, {"declinate", 16, 16, 1, 3}}}};
        t.tags = {{"liquid", "l"}, {"costarring", "c"}};
        source.graphicsTechniques.push_back(t);
    }
    const ShaderPackBlobs a = BuildWriterPack(source);
    CheckLayout(a);
    std::reverse(source.graphicsTechniques.begin(), source.graphicsTechniques.end());
    // The comparison covers the whole file, so nothing in it, offsets and string storage included,
    // may depend on the order in which the techniques were listed.
    EXPECT_EQ(BuildWriterPack(source).File(), a.File()) << "source order does not matter";

    const PackView v(a.reflection);
    const std::vector<Technique> techniques = Techniques(v, false);
    ASSERT_EQ(techniques.size(), 3u);
    const s32 costarring = IndexOf(techniques, "costarring"), liquid = IndexOf(techniques, "liquid");
    // The two names share a hash, so no name with another hash can lie between them. Where zeta
    // ends up depends on its own hash and is left open.
    EXPECT_EQ(liquid, costarring + 1);
    const auto [tags, n] = v.List(techniques[0].at + 68, fxp::kTagSize);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(v.Str(tags), "costarring");
    EXPECT_EQ(v.Str(tags + 8), "c");
    EXPECT_EQ(v.Str(tags + 16), "liquid");
}

TEST(ShaderPackWriter, APackWithoutProgramsOrTechniquesHasOnlyItsHeaderAndEmptyLists) {
    ShaderPackSource source;
    source.name = "empty.fxp";
    const ShaderPackBlobs pack = BuildWriterPack(source);
    CheckLayout(pack);
    EXPECT_TRUE(pack.code.empty());
    const PackView v(pack.reflection);
    EXPECT_EQ(v.W(fxp::kNumGraphicsTechniques), 0u);
    EXPECT_NE(v.Rel(fxp::kGraphicsTechniques), 0) << "an empty array still has a valid offset";
}

// A small valid source each case breaks in one way.
ShaderPackSource Valid() {
    ShaderPackSource s;
    s.name = "valid.fxp";
    // List 1 gets one vertex program and list 0 one default pixel program. With a single entry in
    // each list, index 1 is already out of range, which several cases use.
    s.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, {}, false}};
    s.programs[0] = {{}};
    ShaderBindingSource set;
    set.name = "set";
    set.stages[0].program = 0;
    set.stages[1].program = 0;
    s.graphicsPrograms = {set};
    // The size of 16 bytes has room for four floats and only two are given, so data shorter than
    // its buffer is allowed. A fifth float is what the case on too much data adds.
    s.constantBuffers = {{16, 0x4, {1, 2}}};
    s.samplers = {gx::SamplerDesc{}};
    s.vertexBindings = {{"pos3", 0, 0, {}}};
    TechniqueSource t;
    t.name = "tech";
    t.passes = {{"main", {{0, 0}}}};
    t.cbuffers = {{"cb", 0, 0, {{"v", 0, 16, 1, 3}}}};
    t.resourceLists = {{"list", 0, {{"tex", 0}}}};
    // The mask 0x6 is two bits wide and starts at bit 1, so the largest value, 3, becomes 3 << 1 =
    // 6 and just fits. A maximum of 4 would become 8, outside the mask.
    t.options = {{"opt", 0x6, 1, 0, 3}};
    t.tags = {{"key", "value"}};
    t.state.technique = TechniqueRefSource{{}, "tech", 0, false};
    // Vertex bindings are counted from 1 here, with 0 for none, so 1 is the only binding of this
    // source and 2 is the first one refused. The sampler and buffer indices below count from 0.
    t.state.vertexBinding = 1;
    t.state.cbuffers = {{0, 0}};
    t.state.samplers = {{0, 0}};
    s.graphicsTechniques = {t};
    return s;
}

TEST(ShaderPackWriter, SourcesTheFormatCannotHoldAreRefusedWithTheirReason) {
    // The unbroken source must build. If it did not, each case below could be refused for a fault
    // it did not introduce.
    ASSERT_TRUE([] {
        ShaderPackBlobs pack;
        std::string error;
        return BuildShaderPack(Valid(), pack, error);
    }());
    struct Case {
        const char* what;
        std::function<void(ShaderPackSource&)> breakIt;
        const char* error;
    };
    // Returns a reference into the source it is given, so the cases change that source and not a
    // copy.
    auto tech = [](ShaderPackSource& s) -> TechniqueSource& { return s.graphicsTechniques[0]; };
    const Case cases[] = {
        {"no pack name", [](ShaderPackSource& s) { s.name.clear(); }, "pack name: empty"},
        {"long name", [&](ShaderPackSource& s) { tech(s).name = std::string(256, 'a'); }, "longer than 255 bytes"},
        {"two techniques of one name", [&](ShaderPackSource& s) { s.graphicsTechniques.push_back(tech(s)); },
         "given twice: tech"},
        {"upper-case technique", [&](ShaderPackSource& s) { tech(s).name = "Tech"; }, "lower case"},
        {"option shift 32", [&](ShaderPackSource& s) { tech(s).options[0].shift = 32; }, "shift of 32 or more"},
        {"option range past its mask", [&](ShaderPackSource& s) { tech(s).options[0].max = 4; }, "do not fit"},
        {"option without mask", [&](ShaderPackSource& s) { tech(s).options[0].mask = 0; }, "no mask"},
        {"cbuffer slot 14", [&](ShaderPackSource& s) { tech(s).cbuffers[0].slot = 14; }, "slot above 13"},
        {"two cbuffers at one slot",
         [&](ShaderPackSource& s) {
             // The new buffer has another name, no variables and -1 for no default buffer. The
             // shared slot 0 is then the only thing wrong with it.
             tech(s).cbuffers.push_back({"cb2", 0, -1, {}});
         },
         "two constant buffers"},
        {"resource list slot 8", [&](ShaderPackSource& s) { tech(s).resourceLists[0].slot = 8; }, "slot above 7"},
        {"rw list slot 8",
         [&](ShaderPackSource& s) {
             // Slots run from 0 to 7, so 8 is the first one past the end. The list is empty
             // because only its slot matters.
             tech(s).rwResourceLists = {{"rw", 8, {}}};
         },
         "slot above 7"},
        {"more than 8192 techniques",
         [&](ShaderPackSource& s) {
             // The bound is inclusive, which makes 8193 techniques, one more than the format
             // allows. Each gets its own lower-case name, so that neither an empty nor a repeated
             // name can be the reason for the refusal.
             for (u32 i = 0; i <= fxp::kMaxTechniques; ++i) {
                 s.computeTechniques.push_back({});
                 s.computeTechniques.back().name = "t" + std::to_string(i);
             }
         },
         "more than 8192 compute techniques"},
        {"permutation past the program sets",
         [&](ShaderPackSource& s) { tech(s).passes[0].permutations[0].programs = 1; }, "no program set 1"},
        {"stage program past its list", [](ShaderPackSource& s) { s.graphicsPrograms[0].stages[4].program = 0; },
         "no geometry program 0"},
        {"one variable name in two buffers",
         [&](ShaderPackSource& s) {
             // The second buffer sits at the free slot 1, so only the variable name clashes.
             // Variables are looked up by name across all buffers of a technique, and one name can
             // lead to only one of them.
             tech(s).cbuffers.push_back({"cb2", 1, -1, {{"v", 0, 4, 1, 0}}});
         },
         "variable in technique tech given twice: v"},
        {"one texture name in two lists",
         [&](ShaderPackSource& s) {
             tech(s).resourceLists.push_back({"list2", 1, {{"tex", 0}}});
         },
         "texture in technique tech given twice"},
        {"variable past its buffer", [&](ShaderPackSource& s) { tech(s).cbuffers[0].variables[0].offset = 4; },
         "ends past its buffer"},
        {"no such default buffer", [&](ShaderPackSource& s) { tech(s).cbuffers[0].buffer = 1; }, "no default buffer 1"},
        {"two tags of one key",
         [&](ShaderPackSource& s) {
             tech(s).tags.push_back({"key", "x"});
         },
         "given twice: key"},
        {"state options outside their mask", [&](ShaderPackSource& s) { tech(s).state.optionValue = 1; },
         "option value outside its mask"},
        {"state vertex binding 2", [&](ShaderPackSource& s) { tech(s).state.vertexBinding = 2; },
         "no vertex binding 2"},
        {"state sampler slot 8", [&](ShaderPackSource& s) { tech(s).state.samplers[0].slot = 8; },
         "slot 8 out of range"},
        {"state sampler index 1", [&](ShaderPackSource& s) { tech(s).state.samplers[0].index = 1; },
         "index 1 out of range"},
        {"state cbuffer slot 14", [&](ShaderPackSource& s) { tech(s).state.cbuffers[0].slot = 14; }, "slot 14"},
        {"state technique absent", [&](ShaderPackSource& s) { tech(s).state.technique->name = "other"; },
         "no technique other"},
        {"state technique index 8192",
         [&](ShaderPackSource& s) {
             // A technique of another pack is given by its index here. 8191 is the highest index a
             // pack of 8192 techniques can have, so 8192 is the first to be refused.
             tech(s).state.technique = TechniqueRefSource{"other.fxp", "", 8192, false};
         },
         "above 8191"},
        {"buffer size not a multiple of 16", [](ShaderPackSource& s) { s.constantBuffers[0].size = 20; },
         "multiple of 16"},
        {"more data than size", [](ShaderPackSource& s) { s.constantBuffers[0].data.resize(5); }, "more data"},
        {"GPU-written buffer", [](ShaderPackSource& s) { s.constantBuffers[0].usage |= 0x2; }, "never GPU-written"},
        {"33 vertex inputs",
         [](ShaderPackSource& s) { s.programs[1][0].inputs.resize(33, s.programs[1][0].inputs[0]); },
         "vertex program 0: its container"},
        {"kernel on a pixel program", [](ShaderPackSource& s) { s.programs[0][0].kernel = "k"; },
         "pixel program 0: its container"},
        {"empty stream format name", [](ShaderPackSource& s) { s.vertexBindings[0].streamFormat.clear(); },
         "stream format: empty"},
        // A scene technique's layers are the pipeline's passes, each with a
        // program, and every pass that stands in for another.
        {"a layer the pipeline never submits", [&](ShaderPackSource& s) { tech(s).layerMask = 1u << 7; },
         "technique tech: drawn at position 7, which the pipeline never submits; the pipeline's passes: 0 Opaque, "
         "1 Opaque with motion,"},
        {"a layer without a program", [&](ShaderPackSource& s) { tech(s).layerMask = 1u << 9; },
         "technique tech: drawn at position 9 without a program there"},
        {"the opaque pass without the one with motion", [&](ShaderPackSource& s) { tech(s).layerMask = 1; },
         "technique tech: drawn at position 0 but not at 1, which the pipeline submits in its place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh source for each case, so that the changes do not add up.
        ShaderPackSource source = Valid();
        c.breakIt(source);
        ShaderPackBlobs pack;
        pack.reflection = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(BuildShaderPack(source, pack, error));
        // The expected text is a fragment, so a message may gain context around it, but the case
        // must be refused for the right reason.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(pack.reflection, (std::vector<u8>{1, 2, 3})) << "a refused source leaves the output alone";
    }
}

TEST(ShaderPackWriter, JsonIsAPlainMirrorOfTheSource) {
    const char* json = R"({
      "name": "j.fxp",
      "programs": {"vertex": [{"inputs": [{"semantic": "POSITION", "index": 1, "type": "sint", "components": 2}]}],
                   "compute": [{"kernel": "fill", "emptyCode": true}]},
      "graphicsPrograms": [{"name": "g", "vertexFormat": "pos3", "stages": {"vertex": {"program": 0, "textureMask": 5}}}],
      "computePrograms": [{"name": "c", "program": 0, "uavMask": 3}],
      "graphicsTechniques": [{"name": "t", "passes": [{"name": "p", "permutations": [{"features": 2, "programs": 0}]}],
                              "options": [{"name": "o", "mask": 3, "shift": 0, "min": -1, "max": 2}],
                              "tags": {"SoftAlpha": "1"},
                              "state": {"technique": {"name": "t"}, "samplers": [{"slot": 3, "index": 0}]}}],
      "constantBuffers": [{"size": 16, "usage": 12, "data": [0.5]}],
      "samplers": [{"minFilter": 1, "borderColor": [1, 0, 0, 1], "mipLodBias": -0.5}],
      "vertexBindings": [{"streamFormat": "null", "index32": 1}]
    })";
    // The parser fills a default source, so whatever the JSON leaves out keeps the value it has
    // there.
    ShaderPackSource s;
    std::string error;
    ASSERT_TRUE(ParseShaderPackJson(json, s, error)) << error;
    EXPECT_EQ(s.name, "j.fxp");
    // The names vertex and compute choose lists 1 and 5, and the same numbering gives the stages
    // of a program set their places.
    ASSERT_EQ(s.programs[1].size(), 1u);
    EXPECT_EQ(s.programs[1][0].inputs[0].index, 1u);
    EXPECT_EQ(s.programs[1][0].inputs[0].type, d3d11shim::ComponentType::SInt);
    EXPECT_EQ(s.programs[5][0].kernel, "fill");
    EXPECT_TRUE(s.programs[5][0].emptyCode);
    EXPECT_EQ(s.graphicsPrograms[0].stages[1].textureMask, 5u);
    EXPECT_EQ(s.graphicsPrograms[0].stages[0].program, -1) << "an absent stage is not used";
    EXPECT_EQ(s.computePrograms[0].uavMask, 3);
    // Option limits are signed. The range from -1 to 2 has four values, and the writer accepts it
    // with the two-bit mask 3 at the end of the test.
    EXPECT_EQ(s.graphicsTechniques[0].options[0].min, -1);
    // The JSON object's keys become tag keys unchanged. SoftAlpha has upper-case letters, which
    // the writer refuses in a technique's name but accepts here.
    ASSERT_EQ(s.graphicsTechniques[0].tags.size(), 1u);
    EXPECT_EQ(s.graphicsTechniques[0].tags[0].value, "1");
    EXPECT_EQ(s.graphicsTechniques[0].state.samplers[0].slot, 3u);
    EXPECT_EQ(s.constantBuffers[0].data, std::vector<float>{0.5f});
    EXPECT_EQ(s.samplers[0].borderColor[3], 1.0f);
    EXPECT_EQ(s.samplers[0].mipLodBias, -0.5f);
    EXPECT_EQ(s.samplers[0].magFilter, 2u) << "absent keys keep the defaults";
    EXPECT_EQ(s.vertexBindings[0].index32, 1);
    ShaderPackBlobs pack;
    // Parsing checks the shape of the JSON, and the writer checks that indices and ranges agree.
    // Building the result shows that this source passes both.
    EXPECT_TRUE(BuildShaderPack(s, pack, error)) << error;
}

TEST(ShaderPackWriter, JsonFaultsNameTheirPlace) {
    // A message starts with the path to the fault, with keys joined by dots and array positions in
    // brackets. Numbers are checked for range as well as type: 70000 is too large for a slot, and
    // -2147483649 is one below the lowest 32-bit integer.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "JSON error at byte"},
        {"[]", "pack: not an object"},
        {R"({"nmae": "x"})", "pack: unknown key \"nmae\""},
        {R"({"name": 3})", "pack.name: not a string"},
        {R"({"name": "a", "name": "b"})", "pack: key \"name\" given twice"},
        {R"({"programs": {"vertex": [{"inputs": [{"type": "half"}]}]}})", "programs.vertex[0].inputs[0].type"},
        {R"({"programs": {"mesh": []}})", "unknown key \"mesh\""},
        {R"({"graphicsTechniques": [{"cbuffers": [{"slot": 70000}]}]})", "graphicsTechniques[0].cbuffers[0].slot"},
        {R"({"graphicsTechniques": [{"options": [{"min": 1.5}]}]})", "options[0].min: not an integer"},
        {R"({"graphicsTechniques": [{"tags": {"a": 1}}]})", "tags.a: not a string"},
        {R"({"computePrograms": [{"program": -2147483649}]})", "computePrograms[0].program"},
        {R"({"samplers": [{"borderColor": [1, 2]}]})", "borderColor: not four numbers"},
        {R"({"graphicsTechniques": [{"state": {"technique": {"compute": 1}}}]})", "technique.compute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ShaderPackSource s;
        // The name is set beforehand to show that a failed parse leaves the output alone. This
        // matters most where a valid name is read before the fault, as in the case that gives the
        // name twice.
        s.name = "untouched";
        std::string error;
        EXPECT_FALSE(ParseShaderPackJson(c.json, s, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(s.name, "untouched");
    }
}

}  // namespace
}  // namespace tavik

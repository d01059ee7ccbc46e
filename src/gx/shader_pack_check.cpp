// Checks a shader pack whole before anything in it is used. The reflection
// blob is rewritten in place at load (program slots, constant-buffer ids,
// technique state pointers, the buffers' contents), so besides bounds the
// check keeps a claim per byte: what Acquire writes may be written once and
// must not overlap anything that is read, or one rewrite could turn a
// checked offset into an unchecked one.
#include "gx/shader_pack_check.h"

#include <algorithm>

#include "tavik/core/blob/blob_reader.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/shader_pack.h"

namespace tavik::gx {

namespace {

namespace rec = ::tavik::internal;

// Validates one reflection blob in a single walk. PackChecker keeps a map with one claim byte per
// blob byte; its helpers resolve an offset, test its bounds and claim the range, so that the words
// found there can in turn be used as offsets, counts or indices. Run fixes the order: program
// counts bound the bindings, the constant-buffer list bounds the id patches, and the techniques
// need the binding counts, buffer sizes and sorted patches. The first step that fails ends the
// walk, and the destructor frees the working arrays.
constexpr u8 kRead = 1, kWrite = 2;
constexpr u32 kMaxConstantBuffers = 0x7FFF;  // the device's constant-buffer ids
constexpr u32 kCBufferSlots = 14, kResListSlots = 8;

// A technique's constant buffer and the pack buffer whose id it gets.
struct IdPatch {
    // Position from the start of the blob, already resolved from the patch's relative offset; the
    // array is sorted and searched by it.
    u64 destination;
    u32 cbuffer;  // index in the pack's constant-buffer list
    // Set once a technique's constant buffer takes this patch. One still false after the walk
    // points at no id field, and Run refuses the pack.
    bool used;
};

class PackChecker {
public:
    PackChecker(const u8* blob, u32 size, const u8* code, u32 codeSize, const char* name)
        : m_b{blob, size}, m_code{code, codeSize}, m_name(name) {}
    ~PackChecker() {
        AlignedFree(m_claims);
        AlignedFree(m_patches);
        AlignedFree(m_cbufferSizes);
    }

    bool Run(ShaderPackPlan* plan);

private:
    bool Fail(const char* what) {
        if (!m_failed) ReportBadBlob(m_name, what);
        m_failed = true;
        return false;
    }
    // Tests the address, not the position: position 16 in a blob whose hex address ends in 8 is
    // 8-aligned but not 16-aligned.
    bool Aligned(u64 pos, u32 alignment) const {
        return (reinterpret_cast<uintptr_t>(m_b.data) + pos) % alignment == 0;
    }
    // Claims bytes as read (shared) or written (once, by one owner).
    bool Claim(u64 pos, u64 length, u8 kind) {
        if (!m_b.Fits(pos, length)) return false;
        for (u64 i = pos; i < pos + length; ++i) {
            // A write needs an untouched byte, a read only one that nobody writes. Two reads of
            // byte 40 leave it at kRead; a write of it then fails, as does a read that follows a
            // write. Bytes claimed before a failure stay claimed, since the whole check fails with
            // them.
            if (kind == kWrite && m_claims[i]) return false;
            if (m_claims[i] & kWrite) return false;
            m_claims[i] |= kind;
        }
        return true;
    }
    // A List<T> through the ListOffset at field: its elements' first byte and
    // count. An offset of 0 reads the field itself: an empty list.
    bool ListAt(u64 field, u64 elementSize, u64* first, u32* count) {
        // The offset counts from the field that holds it. The word is read without a bounds test,
        // so a caller must pass a field inside a record it has already claimed.
        const s32 offset = s32(m_b.Word(field));
        if (offset == 0) {
            *first = field + 4;
            *count = 0;
            return true;
        }
        u64 at;
        // Only the count word is claimed here. The elements are left to the caller, which knows
        // whether they are read, written or a mix of both.
        if (!m_b.Relative(field, offset, &at) || !Aligned(at, 4) || !m_b.Fits(at, 4) || !Claim(at, 4, kRead))
            return false;
        *count = m_b.Word(at);
        *first = at + 4;
        // The elements start right after the count word: a list at 100 with 3 elements of 8 bytes
        // needs bytes 104 to 127 inside the blob.
        return m_b.FitsArray(*first, *count, elementSize);
    }
    // count elements through the ArrayOffset at field.
    bool ArrayAt(u64 field, u32 count, u64 elementSize, u64* first) {
        const s32 offset = s32(m_b.Word(field));
        if (count == 0) {
            *first = field;
            return true;
        }
        // With elements present an offset of 0 is refused, since it would make the field its own
        // first element.
        return offset != 0 && m_b.Relative(field, offset, first) && Aligned(*first, 4) &&
               m_b.FitsArray(*first, count, elementSize);
    }
    // The string reference at field (inside an already claimed record).
    bool StringAt(u64 field) {
        const char* text;
        u32 length;
        if (!m_b.StringRef(field, &text, &length)) return false;
        // The claim takes one byte on either side of the text as well, so 5 bytes of text claim 7.
        // Being read claims, they let several references share one text.
        return Claim(u64(reinterpret_cast<const u8*>(text) - m_b.data) - 1, u64(length) + 2, kRead);
    }
    // count string references at first, sorted by hash.
    bool Names(u64 first, u32 count) {
        if (!Claim(first, u64(count) * kStringRefSize, kRead)) return false;
        for (u32 i = 0; i < count; ++i) {
            const u64 at = first + u64(i) * kStringRefSize;
            // Compares the first words of neighbouring references and allows equal hashes: 5, 5, 9
            // passes and 5, 9, 7 does not.
            if (!StringAt(at) || (i && m_b.Word(at - kStringRefSize) > m_b.Word(at))) return false;
        }
        return true;
    }

    bool ProgramLists();
    bool Bindings();
    bool ConstantBuffers();
    bool IdPatches();
    bool Techniques(u32 countField, u32 arrayField, u32 namesField, u32 bindingCount, bool compute);
    bool Technique(u64 t, u32 bindingCount, bool compute);
    bool ResLists(u64 field, u64* first, u32* count);

    BlobReader m_b;
    BlobReader m_code;
    const char* m_name;
    bool m_failed = false;
    u8* m_claims = nullptr;
    u32 m_programCounts[6] = {};
    u32 m_shaderBindings = 0, m_computeBindings = 0;
    u64 m_cbufferFirst = 0;
    u32 m_numCBuffers = 0;
    u32* m_cbufferSizes = nullptr;
    IdPatch* m_patches = nullptr;
    u32 m_numPatches = 0;
};

bool PackChecker::Run(ShaderPackPlan* plan) {
    if (!Aligned(0, 8)) return Fail("reflection blob not 8-aligned");
    if (m_b.size < sizeof(rec::ShaderPackBlob)) return Fail("reflection blob shorter than its header");
    m_claims = static_cast<u8*>(AlignedMalloc(m_b.size, 8, memory_tags::kGX));
    std::memset(m_claims, 0, m_b.size);
    // The result can be ignored, as the size test has passed and the map is still all zero. The
    // claim keeps later writes out of the header.
    Claim(0, sizeof(rec::ShaderPackBlob), kRead);

    if (!ProgramLists()) return Fail("program list or code record");
    if (!Bindings()) return Fail("program sets");
    if (!ConstantBuffers()) return Fail("constant buffers");
    if (!IdPatches()) return Fail("id patches");
    if (!Techniques(0x2C, 0x30, 0x34, m_shaderBindings, false)) return Fail("graphics techniques");
    if (!Techniques(0x1C, 0x20, 0x24, m_computeBindings, true)) return Fail("compute techniques");
    for (u32 i = 0; i < m_numPatches; ++i)
        if (!m_patches[i].used) return Fail("id patch that writes no technique's constant-buffer id");

    u64 block;
    // Only the block's position is resolved here; Acquire opens the block through
    // SerializedStateBlock before it changes anything. The plan is filled on success alone.
    if (!m_b.Relative(0x48, s32(m_b.Word(0x48)), &block)) return Fail("state-group block");
    plan->stateBlock = u32(block);
    return true;
}

// The six list offsets lie at 4, 8 and so on to 24 in the header. Each element is an 8-byte slot
// whose first word is a position in the code blob; it is claimed as written because Acquire puts
// the created program's pointer in its place.
bool PackChecker::ProgramLists() {
    bool any = false;
    for (u32 type = 0; type < 6; ++type) {
        u64 first;
        u32& count = m_programCounts[type];
        if (!ListAt(4 + 4 * type, 8, &first, &count) || !Claim(first, u64(count) * 8, kWrite)) return false;
        any |= count != 0;
        for (u32 i = 0; i < count; ++i) {
            const u32 at = m_b.Word(first + 8 * u64(i));
            // A code record is a length word followed by that many bytes: one at 100 with length
            // 40 needs bytes 100 to 143 of the code blob. The length is read only after its own
            // four bytes are known to fit.
            if (!m_code.data || !m_code.Fits(at, 4) || !m_code.Fits(u64(at) + 4, m_code.Word(at))) return false;
        }
    }
    return !any || m_code.data;
}

bool PackChecker::Bindings() {
    u64 first;
    if (!ListAt(0x28, sizeof(ComputeBinding), &first, &m_computeBindings)) return false;
    for (u32 i = 0; i < m_computeBindings; ++i) {
        const u64 e = first + u64(i) * sizeof(ComputeBinding);
        if (!Aligned(e, 4) || !Claim(e, 8, kWrite) || !Claim(e + 8, sizeof(ComputeBinding) - 8, kRead) ||
            !StringAt(e + offsetof(ComputeBinding, name)))
            return false;
        const s32 program = s32(m_b.Word(e));
        // The comparison is signed, so a negative index passes and means no program: with 3
        // programs, 2 and -1 are accepted and 3 is not. LinkBindings turns negative ones into
        // null.
        if (program >= s32(m_programCounts[u32(ProgramType::Compute)])) return false;
    }
    if (!ListAt(0x38, sizeof(ShaderBinding), &first, &m_shaderBindings)) return false;
    for (u32 i = 0; i < m_shaderBindings; ++i) {
        const u64 e = first + u64(i) * sizeof(ShaderBinding);
        constexpr u64 kSlots = sizeof(ShaderBinding::programs);
        if (!Aligned(e, 4) || !Claim(e, kSlots, kWrite) || !Claim(e + kSlots, sizeof(ShaderBinding) - kSlots, kRead) ||
            !StringAt(e + offsetof(ShaderBinding, name)))
            return false;
        for (u32 stage = 0; stage < 5; ++stage)
            if (s32(m_b.Word(e + 8 * stage)) >= s32(m_programCounts[stage])) return false;
    }
    return true;
}

// Each list entry starts as an offset from itself to a 16-byte descriptor with the contents right
// behind it; Acquire later replaces the entry with an id. The sizes are kept for the variable
// checks in Technique.
bool PackChecker::ConstantBuffers() {
    if (!ListAt(0x3C, 4, &m_cbufferFirst, &m_numCBuffers) || m_numCBuffers > kMaxConstantBuffers ||
        !Claim(m_cbufferFirst, u64(m_numCBuffers) * 4, kWrite))
        return false;
    m_cbufferSizes = static_cast<u32*>(AlignedMalloc(4 * (u64(m_numCBuffers) + 1), 8, memory_tags::kGX));
    for (u32 i = 0; i < m_numCBuffers; ++i) {
        const u64 entry = m_cbufferFirst + 4 * u64(i);
        u64 r;
        // The record stays the buffer's descriptor: aligned as one, its
        // native pointer empty, its contents inside the blob.
        if (!m_b.Relative(entry, s32(m_b.Word(entry)), &r) || !Aligned(r, 16) || !m_b.Fits(r, 16)) return false;
        const u32 bytes = m_b.Word(r + 8), flags = m_b.Word(r + 12);
        // The size must be a nonzero multiple of 16. A 64-byte buffer takes 80 bytes: 8 written
        // for the native pointer, 8 read for size and flags, 64 written as contents. The write
        // claims also stop two entries from naming one record or overlapping contents.
        if (m_b.Word(r) || m_b.Word(r + 4) || !bytes || bytes % 16 || !(flags & UsageFlags::magicFlag_InPlaceHeader) ||
            (flags & UsageFlags::GpuWrite) || !Claim(r, 8, kWrite) || !Claim(r + 8, 8, kRead) ||
            !Claim(r + 16, bytes, kWrite))
            return false;
        m_cbufferSizes[i] = bytes;
    }
    return true;
}

// Each patch holds two offsets, each counted from its own field. The source becomes an index: with
// the list's entries starting at 200, a source at 208 is buffer 2.
bool PackChecker::IdPatches() {
    u64 first;
    if (!ListAt(0x44, sizeof(rec::IdPatchItem), &first, &m_numPatches) ||
        !Claim(first, u64(m_numPatches) * sizeof(rec::IdPatchItem), kRead))
        return false;
    m_patches = static_cast<IdPatch*>(AlignedMalloc(sizeof(IdPatch) * (u64(m_numPatches) + 1), 8, memory_tags::kGX));
    for (u32 i = 0; i < m_numPatches; ++i) {
        const u64 item = first + u64(i) * sizeof(rec::IdPatchItem);
        const s32 toDest = s32(m_b.Word(item)), toSource = s32(m_b.Word(item + 4));
        u64 dest, source;
        // Both point back; the source is an entry of the constant-buffer list
        // (an id once made), the destination is checked against the
        // techniques' constant buffers below.
        if (toDest >= 0 || toSource >= 0 || !m_b.Relative(item, toDest, &dest) ||
            !m_b.Relative(item + 4, toSource, &source) || source < m_cbufferFirst || (source - m_cbufferFirst) % 4 ||
            (source - m_cbufferFirst) / 4 >= m_numCBuffers)
            return false;
        m_patches[i] = {dest, u32((source - m_cbufferFirst) / 4), false};
    }
    // Two later steps need this order: the binary search in Technique, and the loop below, which
    // finds a destination patched twice by comparing neighbours.
    std::sort(m_patches, m_patches + m_numPatches,
              [](const IdPatch& a, const IdPatch& b) { return a.destination < b.destination; });
    for (u32 i = 1; i < m_numPatches; ++i)
        if (m_patches[i].destination == m_patches[i - 1].destination) return false;
    return true;
}

// Serves both kinds of technique; the caller gives the header positions of the count, the
// technique array and the name array. The technique array is not claimed whole here, because
// Technique splits each record into read and written parts.
bool PackChecker::Techniques(u32 countField, u32 arrayField, u32 namesField, u32 bindingCount, bool compute) {
    const u32 count = m_b.Word(countField);
    u64 first, names;
    if (count > kMaxTechniquesPerPack || !ArrayAt(arrayField, count, sizeof(rec::Technique), &first) ||
        !ArrayAt(namesField, count, kStringRefSize, &names) || !Names(names, count))
        return false;
    for (u32 i = 0; i < count; ++i)
        if (!Technique(first + u64(i) * sizeof(rec::Technique), bindingCount, compute)) return false;
    return true;
}

// In a record, byte 0 is the slot and byte 3 the texture count, with a name reference at 4 and the
// texture array's offset at 12. The first record's position and the count go back to Technique.
bool PackChecker::ResLists(u64 field, u64* first, u32* count) {
    if (!ListAt(field, sizeof(rec::ResList), first, count) || !Claim(*first, u64(*count) * sizeof(rec::ResList), kRead))
        return false;
    for (u32 i = 0; i < *count; ++i) {
        const u64 r = *first + u64(i) * sizeof(rec::ResList);
        const u32 numTextures = m_b.data[r + 3];
        u64 textures;
        if (m_b.data[r] >= kResListSlots || !StringAt(r + 4) ||
            !ArrayAt(r + 12, numTextures, sizeof(rec::TexSlot), &textures) ||
            !Claim(textures, u64(numTextures) * sizeof(rec::TexSlot), kRead))
            return false;
        for (u32 k = 0; k < numTextures; ++k)
            if (!StringAt(textures + u64(k) * sizeof(rec::TexSlot) + 4)) return false;
    }
    return true;
}

bool PackChecker::Technique(u64 t, u32 bindingCount, bool compute) {
    (void)compute;
    // Bytes 4 to 11 are the state slot, which Acquire empties and BuildGroups fills; the rest of
    // the record is only read.
    if (!Claim(t, 4, kRead) || !Claim(t + 4, 8, kWrite) || !Claim(t + 12, sizeof(rec::Technique) - 12, kRead))
        return false;
    // Passes and their permutations.
    u64 passes;
    u32 numPasses;
    if (!ListAt(t + 12, sizeof(rec::Pass), &passes, &numPasses) ||
        !Claim(passes, u64(numPasses) * sizeof(rec::Pass), kRead))
        return false;
    for (u32 p = 0; p < numPasses; ++p) {
        const u64 pass = passes + u64(p) * sizeof(rec::Pass);
        u64 perms;
        u32 numPerms;
        if (!StringAt(pass + 4) || !ListAt(pass + 12, sizeof(rec::Permutation), &perms, &numPerms) ||
            !Claim(perms, u64(numPerms) * sizeof(rec::Permutation), kRead))
            return false;
        for (u32 k = 0; k < numPerms; ++k)
            if (m_b.Word(perms + 8 * u64(k) + 4) >= bindingCount) return false;
    }
    // Constant buffers: each id either set by one patch or left 0, each
    // variable inside the buffer it gets (compute techniques' too).
    u64 cbs;
    u32 numCbs;
    if (!ListAt(t + 16, sizeof(rec::CBuffer), &cbs, &numCbs)) return false;
    for (u32 c = 0; c < numCbs; ++c) {
        const u64 cb = cbs + u64(c) * sizeof(rec::CBuffer);
        // The id word at 12 must still be 0, because a buffer that no patch reaches keeps this
        // value as its id.
        if (!Claim(cb, 12, kRead) || !Claim(cb + 12, 4, kWrite) || !Claim(cb + 16, 4, kRead) ||
            LoadUnaligned<u16>(m_b.data + cb) >= kCBufferSlots || !StringAt(cb + 4) || m_b.Word(cb + 12) != 0)
            return false;
        const IdPatch key{cb + 12, 0, false};
        IdPatch* patch =
            std::lower_bound(m_patches, m_patches + m_numPatches, key,
                             [](const IdPatch& a, const IdPatch& b) { return a.destination < b.destination; });
        // A buffer without an id only describes a layout (materials make
        // their own buffers from it): nothing to hold its variables to.
        u32 bytes = ~0u;
        // lower_bound gives the first destination not below the key, which may belong to another
        // buffer, so equality is tested too.
        if (patch != m_patches + m_numPatches && patch->destination == cb + 12) {
            patch->used = true;
            bytes = m_cbufferSizes[patch->cbuffer];
        }
        u64 vars;
        u32 numVars;
        if (!ListAt(cb + 16, sizeof(rec::VariableInfo), &vars, &numVars) ||
            !Claim(vars, u64(numVars) * sizeof(rec::VariableInfo), kRead))
            return false;
        for (u32 v = 0; v < numVars; ++v) {
            const u64 var = vars + u64(v) * sizeof(rec::VariableInfo);
            const auto* info = reinterpret_cast<const rec::VariableInfo*>(m_b.data + var);
            if (!StringAt(var + 8)) return false;
            // A variable may end exactly where the buffer does: with 64 bytes, an End() of 64
            // passes and 65 does not.
            if (info->End() > bytes) {
                tqLogError("Asset", "%s: Variable %s [%d,%d) is out of cb %s bounds %d\n", m_name, info->name.Chars(),
                           int(info->offset), int(info->End()),
                           reinterpret_cast<const StringOffset*>(m_b.data + cb + 4)->Chars(), int(bytes));
                return false;
            }
        }
    }
    // Resource lists, then the sorted names and their lookups.
    u64 lists, rwLists;
    u32 numLists, numRwLists;
    if (!ResLists(t + 24, &lists, &numLists) || !ResLists(t + 28, &rwLists, &numRwLists)) return false;
    u64 names, lookups;
    u32 numNames;
    if (!ListAt(t + 40, kStringRefSize, &names, &numNames) || !Names(names, numNames) ||
        !ArrayAt(t + 44, numNames, 4, &lookups) || !Claim(lookups, 4 * u64(numNames), kRead))
        return false;
    // Lookup i belongs to name i and holds two 16-bit numbers, the constant buffer and the
    // variable in it. The first must be bounded before it is used to find the variable list.
    for (u32 i = 0; i < numNames; ++i) {
        const u32 cbIdx = LoadUnaligned<u16>(m_b.data + lookups + 4 * i);
        const u32 varIdx = LoadUnaligned<u16>(m_b.data + lookups + 4 * i + 2);
        if (cbIdx >= numCbs) return false;
        u64 vars;
        u32 numVars;
        // The result needs no test: the same list was resolved in the constant-buffer loop, and
        // its count word may be claimed as read again.
        ListAt(cbs + u64(cbIdx) * sizeof(rec::CBuffer) + 16, sizeof(rec::VariableInfo), &vars, &numVars);
        if (varIdx >= numVars) return false;
    }
    if (!ListAt(t + 48, kStringRefSize, &names, &numNames) || !Names(names, numNames) ||
        !ArrayAt(t + 52, numNames, 4, &lookups) || !Claim(lookups, 4 * u64(numNames), kRead))
        return false;
    for (u32 i = 0; i < numNames; ++i) {
        const u32 listIdx = LoadUnaligned<u16>(m_b.data + lookups + 4 * i);
        const u32 texIdx = LoadUnaligned<u16>(m_b.data + lookups + 4 * i + 2);
        // The count is byte 3 of the list's record, inside the range ResLists claimed. These
        // lookups are held against the first set of lists, not rwLists.
        if (listIdx >= numLists || texIdx >= m_b.data[lists + u64(listIdx) * sizeof(rec::ResList) + 3]) return false;
    }
    // Options and tags.
    u64 options, tags;
    u32 numOptions, numTags;
    if (!ListAt(t + 56, sizeof(rec::Option), &options, &numOptions) ||
        !Claim(options, u64(numOptions) * sizeof(rec::Option), kRead))
        return false;
    for (u32 i = 0; i < numOptions; ++i) {
        const u64 o = options + u64(i) * sizeof(rec::Option);
        // A shift of 32 or more cannot be applied to a 32-bit option word.
        if (!StringAt(o) || LoadUnaligned<u16>(m_b.data + o + 12) >= 32) return false;
    }
    if (!ListAt(t + 68, sizeof(rec::TagEntry), &tags, &numTags) ||
        !Claim(tags, u64(numTags) * sizeof(rec::TagEntry), kRead))
        return false;
    for (u32 i = 0; i < numTags; ++i) {
        const u64 tag = tags + u64(i) * sizeof(rec::TagEntry);
        // An entry is a pair of string references, and only the first one decides the order.
        if (!StringAt(tag) || !StringAt(tag + 8) || (i && m_b.Word(tag - sizeof(rec::TagEntry)) > m_b.Word(tag)))
            return false;
    }
    return true;
}

}  // namespace

// The claims and working arrays last no longer than this call, and the blob itself is not
// modified.
bool CheckShaderPack(const u8* blob, u32 size, const u8* code, u32 codeSize, const char* name, ShaderPackPlan* plan) {
    PackChecker checker(blob, size, code, codeSize, name);
    return checker.Run(plan);
}

}  // namespace tavik::gx

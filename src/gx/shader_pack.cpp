// Read-only views over a loaded shader pack: name lookups by hash.
#include <cstring>

#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/gx/option_mask.h"
#include "tavik/gx/shader_pack.h"

namespace tavik::gx {

namespace rec = ::tavik::internal;

namespace {

// Lengths are compared first, so memcmp stays within both texts. name must not be null.
bool SameText(const StringOffset& s, const char* name) {
    const u32 length = u32(std::strlen(name));
    return length == s.Length() && std::memcmp(s.Chars(), name, length) == 0;
}

// The index of name among count names sorted by hash, comparing every entry
// of the hash; -1 when absent.
s32 FindName(const StringOffset* names, u32 count, const char* name, u32 hash) {
    // Finds the first entry whose hash is not below the wanted one. For hashes 3, 7, 7, 9 and a
    // search for 7, hi drops to 2, then 1, and lo rises to 1, so the walk below compares entries 1
    // and 2.
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (names[mid].hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Different names can share a hash, so only equal text counts as a match.
    for (; lo < count && names[lo].hash == hash; ++lo)
        if (SameText(names[lo], name)) return s32(lo);
    return -1;
}

template <class T>
const T* NameList(const ListOffset<StringOffset>& names, u32* count) {
    const List<StringOffset>* list = names.Get();
    *count = list->count;
    return reinterpret_cast<const T*>(list->Items());
}

}  // namespace

// The hash must be Fnv32a of name. The assert is its only check, and a wrong hash searches the
// wrong entries, so a name that exists would be reported as -1.
s32 TechniqueIndex(const StringOffset* names, u32 count, const char* name, u32 hash) {
    if (!tqVerifyMsg(name, "name")) return -1;
    tqAssertMsg(hash == Fnv32a(name), "hash == Fnv32a( name )");
    return FindName(names, count, name, hash);
}

}  // namespace tavik::gx

namespace tavik::internal {
// Stores v in the option's bit field as its distance from minimum. With minimum 1, maximum 4,
// shift 3 and mask 0x18, v = 9 is clamped to 4 and stored as 3 << 3 = 0x18; the other options'
// bits stay as they are.
void Option::Apply(s32 v, OptionMask& options) const {
    // A loaded pack has no shift of 32 or more; a shift that large would be
    // undefined.
    if (!tqVerifyMsg(shift < 32, "shift < 32")) return;
    const s32 clamped = v < minimum ? minimum : (v > maximum ? maximum : v);
    // Subtracting as unsigned also works for a negative minimum: from -2, a value of 1 gives 3.
    const u32 bits = (u32(clamped) - u32(minimum)) << shift;
    options.value = (options.value & ~mask) | (bits & mask);
    // Marks the option as set even when its stored bits are 0, which value alone could not show.
    options.mask |= mask;
}

}  // namespace tavik::internal

namespace tavik::gx {

const rec::TexSlot* ResList::Textures(u32 i) const {
    if (!tqVerifyMsg(i < numTextures, "i < self.numTextures")) return nullptr;
    return textures.Get() + i;
}

// Returns the tag's value as text inside the pack, or null when the key is absent. FindName does
// not fit here: it steps from one StringOffset to the next, while these entries carry a value
// beside the key. The entries must be sorted by key hash.
const char* Technique::Tag(const char* key) const {
    if (!key) return nullptr;
    const List<rec::TagEntry>* list = tags.Get();
    const u32 hash = Fnv32a(key);
    // Tag entries begin with their key: search the keys as a name list.
    u32 lo = 0, hi = list->count;
    const rec::TagEntry* items = list->Items();
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (items[mid].key.hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (; lo < list->count && items[lo].key.hash == hash; ++lo)
        if (SameText(items[lo].key, key)) return items[lo].value.Chars();
    return nullptr;
}

// variableNames and variableLookups run in parallel, so the name's index also selects its lookup.
// A name at 5 whose lookup holds buffer 1 and variable 2 yields the third variable of the second
// constant buffer, paired with that buffer. A miss gives an empty result.
Technique::Variable Technique::FindVariable(const char* name, u32 hash) const {
    if (!tqVerifyMsg(name, "name")) return {};
    tqAssertMsg(hash == Fnv32a(name), "hash == Fnv32a( name )");
    u32 count;
    const StringOffset* names = NameList<StringOffset>(variableNames, &count);
    const s32 at = FindName(names, count, name, hash);
    if (at < 0) return {};
    // Every lookup was checked when the pack was acquired.
    const rec::VariableLookup lookup = variableLookups.Get()[at];
    // The index is applied to the record type before the cast, so the step is the size of the
    // pack's own records.
    const CBuffer* cb = static_cast<const CBuffer*>(cbuffers.Get()->Items() + lookup.cbufferIdx);
    return {cb->variables.Get()->Items() + lookup.variableIdx, cb};
}

// Works like FindVariable, over the texture names. The list index in a lookup counts within
// resLists, not rwResLists.
Technique::Texture Technique::FindTexture(const char* name, u32 hash) const {
    if (!tqVerifyMsg(name, "name")) return {};
    tqAssertMsg(hash == Fnv32a(name), "hash == Fnv32a( name )");
    u32 count;
    const StringOffset* names = NameList<StringOffset>(textureNames, &count);
    const s32 at = FindName(names, count, name, hash);
    if (at < 0) return {};
    const rec::TextureLookup lookup = textureLookups.Get()[at];
    const ResList* list = static_cast<const ResList*>(resLists.Get()->Items() + lookup.resListIdx);
    return {list->textures.Get() + lookup.textureIdx, list};
}

namespace {
// Scans from the front, so these lists need no order. A miss asserts, unlike in FindCBuffer, which
// just returns null.
const ResList* FindList(const List<rec::ResList>* list, const char* name) {
    if (!name) name = "";
    const u32 hash = Fnv32a(name);
    for (u32 i = 0; i < list->count; ++i) {
        const rec::ResList& r = list->Items()[i];
        if (r.name.hash == hash && SameText(r.name, name)) return static_cast<const ResList*>(&r);
    }
    tqAssertMsg(false, "false");
    return nullptr;
}
}  // namespace

const ResList* Technique::FindResourceList(const char* name) const { return FindList(resLists.Get(), name); }
const ResList* Technique::FindRwResourceList(const char* name) const { return FindList(rwResLists.Get(), name); }

const CBuffer* Technique::FindCBuffer(const char* name) const {
    if (!name) return nullptr;
    const List<rec::CBuffer>* list = cbuffers.Get();
    for (u32 i = 0; i < list->count; ++i)
        if (std::strcmp(list->Items()[i].name.Chars(), name) == 0)
            return static_cast<const CBuffer*>(list->Items() + i);
    return nullptr;
}

// Returns false, with options untouched, when the technique lacks the option or its shift is
// unusable. An overlap with earlier settings is reported, but the value is still written and the
// result is true.
bool OptionMaskTrySet(OptionMask& options, const Technique& technique, const char* name, s32 v) {
    const rec::Option* option = technique.FindOption(name);
    if (!option) return false;
    if (!tqVerifyMsg(option->shift < 32, "shift < 32")) return false;
    const u32 optMask = option->mask;
    const s32 clamped = v < option->minimum ? option->minimum : (v > option->maximum ? option->maximum : v);
    const u32 bits = (u32(clamped) - u32(option->minimum)) << option->shift;
    tqAssertMsg((bits & ~optMask) == 0, "(v & ~optMask) == 0");
    // Holds only while none of the option's bits are marked yet, so setting the same option twice
    // is reported as well.
    if (!tqVerifyMsg((options.mask & ~optMask) == options.mask, "(mask & ~optMask) == mask"))
        tqLogError("GpuDevice", "You've set overlapping options?\n");
    // Bits outside the option stay untouched even when the checks fail, and
    // a second setting replaces the first instead of mixing with it.
    options.value = (options.value & ~optMask) | (bits & optMask);
    options.mask |= optMask;
    return true;
}

// For options the technique must have: a miss asserts and leaves options unchanged. Use
// OptionMaskTrySet where an option may be absent.
void OptionMaskSet(OptionMask& options, const Technique& technique, const char* name, s32 v) {
    const bool ok = OptionMaskTrySet(options, technique, name, v);
    tqAssertMsg(ok, "ok");
}

const rec::Option* Technique::FindOption(const char* name) const {
    if (!name) return nullptr;
    const List<rec::Option>* list = options.Get();
    for (u32 i = 0; i < list->count; ++i)
        if (std::strcmp(list->Items()[i].name.Chars(), name) == 0) return list->Items() + i;
    return nullptr;
}

namespace {
s32 IndexByName(const StringOffset* names, u32 count, const char* name) {
    if (!tqVerifyMsg(name, "name")) return -1;
    // A capital letter is reported once and the search goes on with the text as given; nothing is
    // converted to lower case.
    for (const char* n = name; *n; ++n)
        if (!tqVerifyMsg(*n < 'A' || *n > 'Z', "*n<'A' || *n>'Z'")) {
            tqLogError("GpuDevice", "All technique names must be lowercase\n");
            break;
        }
    return TechniqueIndex(names, count, name, Fnv32a(name));
}
}  // namespace

s32 ShaderPackInfo::GraphicsTechniqueIndex(const char* name) const {
    return IndexByName(graphicsTechniqueNames.Get(), numGraphicsTechniques, name);
}
s32 ShaderPackInfo::ComputeTechniqueIndex(const char* name) const {
    return IndexByName(computeTechniqueNames.Get(), numComputeTechniques, name);
}

// Accepts the result of GraphicsTechniqueIndex after a check for -1; unchecked, -1 becomes
// 4294967295 as u32, fails the range test and gives null. The pointer leads into the pack and is
// good only as long as the pack is.
const Technique* ShaderPackInfo::GraphicsTechniques(u32 idx) const {
    if (!tqVerifyMsg(idx < numGraphicsTechniques, "idx < blob.numGraphicsTechniques")) return nullptr;
    return static_cast<const Technique*>(graphicsTechniques.Get() + idx);
}
const Technique* ShaderPackInfo::ComputeTechniques(u32 idx) const {
    if (!tqVerifyMsg(idx < numComputeTechniques, "idx < blob.numComputeTechniques")) return nullptr;
    return static_cast<const Technique*>(computeTechniques.Get() + idx);
}
const StateGroup* ShaderPackInfo::GraphicsTechniqueState(u32 idx) const {
    const Technique* t = GraphicsTechniques(idx);
    return t ? t->State() : nullptr;
}
const StateGroup* ShaderPackInfo::ComputeTechniqueState(u32 idx) const {
    const Technique* t = ComputeTechniques(idx);
    return t ? t->State() : nullptr;
}
// An index out of range gives a printable word instead of null and is not reported, so the result
// can go straight into a log line.
const char* ShaderPackInfo::GraphicsTechniqueName(u32 idx) const {
    return idx < numGraphicsTechniques ? graphicsTechniqueNames.Get()[idx].Chars() : "Invalid";
}
const char* ShaderPackInfo::ComputeTechniqueName(u32 idx) const {
    return idx < numComputeTechniques ? computeTechniqueNames.Get()[idx].Chars() : "Invalid";
}
ConstantBufferId ShaderPackInfo::ConstantBuffers(u32 i) const {
    const u32* id = cbuffers.Get()->At(i);
    return id ? ConstantBufferId(u16(*id)) : ConstantBufferId();
}

}  // namespace tavik::gx

namespace tavik::internal {

namespace {
// The first permutation whose features are all present in value wins. For value 5, features 4
// match and features 2 do not. Features 0 match any value, so such an entry is a fallback and
// hides whatever follows it; order in the pack matters.
s32 SelectPermutation(const Technique& t, u32 passIdx, u32 value) {
    const List<Pass>* passes = t.passes.Get();
    if (passIdx >= passes->count) return -1;
    const List<Permutation>* perms = passes->Items()[passIdx].permutations.Get();
    for (u32 i = 0; i < perms->count; ++i) {
        const Permutation& p = perms->Items()[i];
        if ((p.features & value) == p.features) return s32(p.programsIdx);
    }
    return -1;
}
}  // namespace

// A bad technique index is reported, while a missing pass or permutation is not; all three give
// -1, so test the result before using it as an index.
s32 ShaderPackBlob::SelectGraphicsProgramsIndex(u32 techniqueIdx, u32 passIdx, u32 value) const {
    if (!tqVerifyMsg(techniqueIdx < numGraphicsTechniques, "techniqueId < numGraphicsTechniques")) return -1;
    return SelectPermutation(graphicsTechniques.Get()[techniqueIdx], passIdx, value);
}
s32 ShaderPackBlob::SelectComputeProgramsIndex(u32 techniqueIdx, u32 passIdx, u32 value) const {
    if (!tqVerifyMsg(techniqueIdx < numComputeTechniques, "techniqueId < numComputeTechniques")) return -1;
    return SelectPermutation(computeTechniques.Get()[techniqueIdx], passIdx, value);
}

}  // namespace tavik::internal

namespace tavik::gx {

// -1 stands for an empty handle, which has no data to derive a slot from.
s32 ShaderPackAsset::Slot() const { return m_asset ? ShaderPackPool::SlotOf(m_asset->Data()) : -1; }

}  // namespace tavik::gx

// The material pack's checks: shader and texture links, in-place constant
// buffers, resource lists, materials, their ids, names and state offsets,
// and the serialized state block.
#include "gx/model_asset_check.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/material_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace {

// A List of offsets, each relative to its own element, whose elements the
// resolve rewrites: each target, `align`-aligned with `size` bytes inside
// the blob, goes to check(target); false at the first fault.
template <class Check>
bool OffsetList(BlobCheck& c, u64 field, u32 align, u64 size, const char* listWhat, const char* targetWhat,
                Check check) {
    u64 list;
    u32 count;
    if (!c.List(field, 4, 4, &list, &count, listWhat)) return false;
    c.Ranges().Written(list, 4 * u64(count));
    for (u32 i = 0; i < count; ++i) {
        const u64 entry = list + 4 * u64(i);
        u64 at;
        if (!c.Reader().Relative(entry, s32(c.Word(entry)), &at) || at % align || !c.Reader().Fits(at, size))
            return c.Bad(targetWhat);
        if (!check(at)) return false;
    }
    return true;
}

// Each element becomes its buffer's id; each record stays the buffer's
// descriptor (its native pointer written, its contents the CPU copy).
bool CheckConstantBuffers(BlobCheck& c) {
    return OffsetList(c, offsetof(MaterialPackBlob, constantBuffers), 16, sizeof(ConstantBufferNative),
                      "constant buffers outside the blob", "constant buffer outside the blob", [&](u64 at) {
                          const u32 bytes = c.Word(at + 8), flags = c.Word(at + 12);
                          if (c.Word(at) || c.Word(at + 4) || !(flags & UsageFlags::magicFlag_InPlaceHeader) ||
                              (flags & UsageFlags::GpuWrite) || bytes == 0 || bytes % 16)
                              return c.Bad("constant buffer not in place");
                          if (!c.Reader().Fits(at + sizeof(ConstantBufferNative), bytes))
                              return c.Bad("constant buffer outside the blob");
                          c.Ranges().Written(at, 8);
                          c.Ranges().Read(at + 8, 8);
                          c.Ranges().Written(at + sizeof(ConstantBufferNative), bytes);
                          return true;
                      });
}

// The element area ends up holding one 16-bit list id per list, each
// written after its offset is read; each list's indices become texture ids.
bool CheckResourceLists(BlobCheck& c, u32 numTextureLinks) {
    return OffsetList(c, offsetof(MaterialPackBlob, resourceLists), 4, 4, "resource lists outside the blob",
                      "resource list outside the blob", [&](u64 at) {
                          const u32 n = c.Word(at);
                          if (!c.Reader().FitsArray(at + 4, n, 2)) return c.Bad("resource list outside the blob");
                          c.Ranges().Read(at, 4);
                          c.Ranges().Written(at + 4, 2 * u64(n));
                          for (u32 e = 0; e < n; ++e) {
                              const u16 index = LoadUnaligned<u16>(c.Reader().data + at + 4 + 2 * u64(e));
                              if (index != kEmptyResourceSlot && index >= numTextureLinks)
                                  return c.Bad("resource list texture index out of range");
                          }
                          return true;
                      });
}

}  // namespace

bool CheckMaterialPackBlob(const void* data, u32 size, const char* name) {
    BlobCheck c(data, size, name, "material pack");
    if (!c.Start(sizeof(MaterialPackBlob))) return false;
    BlobRanges& ranges = c.Ranges();
    ranges.Read(0, sizeof(MaterialPackBlob));

    u64 shaderLinks, textureLinks, textureNames;
    u32 numShaderLinks, numTextureLinks, numTextureNames;
    if (!c.List(offsetof(MaterialPackBlob, shaderLinks), 8, 4, &shaderLinks, &numShaderLinks,
                "shader links outside the blob") ||
        !c.List(offsetof(MaterialPackBlob, textureLinks), 8, 4, &textureLinks, &numTextureLinks,
                "texture links outside the blob") ||
        !c.List(offsetof(MaterialPackBlob, textureNames), 8, 4, &textureNames, &numTextureNames,
                "texture names outside the blob"))
        return false;
    if (numTextureNames != numTextureLinks) return c.Bad("texture names differ in number from the links");
    ranges.Written(shaderLinks, 8 * u64(numShaderLinks));
    ranges.Written(textureLinks, 8 * u64(numTextureLinks));
    ranges.Read(textureNames, 8 * u64(numTextureNames));
    for (u32 i = 0; i < numTextureLinks; ++i) {
        if (!c.String(textureNames + 8 * u64(i), "texture name")) return false;
        if (c.Word(textureNames + 8 * u64(i)) != c.Word(textureLinks + 8 * u64(i)))
            return c.Bad("texture link hash differs from its name's");
    }

    if (!CheckConstantBuffers(c) || !CheckResourceLists(c, numTextureLinks)) return false;

    const u32 numMaterials = c.Word(offsetof(MaterialPackBlob, numMaterials));
    u64 items, ids, names;
    if (!c.Array(offsetof(MaterialPackBlob, materials), numMaterials, sizeof(MaterialItem), 4, &items,
                 "materials outside the blob") ||
        !c.Array(offsetof(MaterialPackBlob, materialIds), numMaterials, 4, 4, &ids, "material ids outside the blob") ||
        !c.Array(offsetof(MaterialPackBlob, materialNames), numMaterials, 8, 4, &names,
                 "material names outside the blob"))
        return false;
    ranges.Read(ids, 4 * u64(numMaterials));
    ranges.Read(names, 8 * u64(numMaterials));
    for (u32 i = 0; i < numMaterials; ++i) {
        const u64 item = items + u64(i) * sizeof(MaterialItem);
        ranges.Written(item, 16);
        ranges.Read(item + 16, 16);
        if (c.Word(item + offsetof(MaterialStateRecord, shaderIndex)) >= numShaderLinks)
            return c.Bad("material shader index out of range");
        if (!c.String(item + offsetof(MaterialItem, technique), "technique name") ||
            !c.String(names + 8 * u64(i), "material name"))
            return false;
    }
    if (numMaterials) {
        u64 block;
        SerializedStateBlock view;
        if (!c.Reader().Offset(offsetof(MaterialPackBlob, stateGroups), &block) ||
            !view.Open(data, size, u32(block), name))
            return c.Bad("state block outside the blob");
        // Each group's own bounds are checked as it is unpacked.
        for (u32 i = 0; i < numMaterials; ++i)
            if (block + c.Word(items + u64(i) * sizeof(MaterialItem)) >= size)
                return c.Bad("material state outside the blob");
    }
    return c.Finish();
}

}  // namespace tavik::gx

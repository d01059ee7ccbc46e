// The model blob's checks, and the helpers the geometry and material-pack
// checks share.
#include "gx/model_asset_check.h"

#include <algorithm>
#include <cstdio>

#include "tavik/gx/model_asset.h"

namespace tavik::gx {

// Ranges are half open, so [0,8) and [8,16) do not clash. Read ranges may overlap each other, as
// when two records share a string. Sorting lets the first loop compare neighbours only.
bool BlobRanges::Disjoint() {
    auto byBegin = [](const Range& a, const Range& b) { return a.begin < b.begin; };
    std::sort(m_written.begin(), m_written.end(), byBegin);
    for (size_t i = 1; i < m_written.size(); ++i)
        if (m_written[i - 1].end > m_written[i].begin) return false;
    for (const Range& r : m_read) {
        // The first written range starting after r.begin, and the one before.
        auto it = std::upper_bound(m_written.begin(), m_written.end(), r, byBegin);
        // The written ranges are known to be apart by now, so only these two can touch r. With
        // [16,24) and [40,48) written, a read of [24,40) passes both tests, while [20,30) fails
        // the second because 24 > 20.
        if (it != m_written.end() && it->begin < r.end) return false;
        if (it != m_written.begin() && std::prev(it)->end > r.begin) return false;
    }
    return true;
}

bool BlobCheck::Bad(const char* what) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s: %s", m_kind, what);
    ReportBadBlob(m_name, text);
    return false;
}

bool BlobCheck::Start(u32 headerSize) {
    if (!m_r.data || m_r.size < headerSize) return Bad("header outside the blob");
    if (reinterpret_cast<uintptr_t>(m_r.data) % 16 != 0) return Bad("blob not 16-byte aligned");
    return true;
}

bool BlobCheck::String(u64 field, const char* what) {
    const char* text;
    u32 length;
    if (!m_r.StringRef(field, &text, &length)) return Bad(what);
    // Covers the byte before the text, the text and the byte after it: text at 101 with length 5
    // records [100,107). The reference at field is left to the caller to record, since some are
    // read later and others overwritten.
    m_ranges.Read(u64(reinterpret_cast<const u8*>(text) - m_r.data) - 1, u64(length) + 2);
    return true;
}

// A list is a count word followed directly by its elements, so alignment is tested on at + 4:
// nodes aligned to 16 can have their count at 76 and start at 80. Only the count word is recorded
// here; callers record the elements, which may be partly rewritten.
bool BlobCheck::List(u64 field, u64 elementSize, u32 align, u64* items, u32* count, const char* what) {
    *count = 0;
    *items = field + 4;
    if (!m_r.Fits(field, 4)) return Bad(what);
    if (m_r.Word(field) == 0) return true;
    u64 at;
    if (!m_r.Offset(field, &at) || !m_r.Fits(at, 4) || (at + 4) % align != 0) return Bad(what);
    *count = m_r.Word(at);
    *items = at + 4;
    if (!m_r.FitsArray(at + 4, *count, elementSize)) return Bad(what);
    m_ranges.Read(at, 4);
    return true;
}

bool BlobCheck::Array(u64 field, u64 count, u64 elementSize, u32 align, u64* items, const char* what) {
    *items = 0;
    if (!m_r.Fits(field, 4)) return Bad(what);
    if (count == 0) return true;
    if (!m_r.Offset(field, items) || *items % align != 0 || !m_r.FitsArray(*items, count, elementSize))
        return Bad(what);
    return true;
}

bool BlobCheck::Finish() { return m_ranges.Disjoint() || Bad("a patched field overlaps data read after it"); }

// Only reads the blob. Links, materials and nodes come before the levels of detail because submesh
// indices are compared with their counts.
bool CheckModelBlob(const void* data, u32 size, const char* name) {
    BlobCheck c(data, size, name, "model");
    if (!c.Start(sizeof(ModelBlob))) return false;
    BlobRanges& ranges = c.Ranges();
    ranges.Written(offsetof(ModelBlob, material), 8);
    ranges.Written(offsetof(ModelBlob, passMask), 4);
    ranges.Read(offsetof(ModelBlob, numMaterials), 8);
    ranges.Read(offsetof(ModelBlob, lods), 16);
    // The word at 4 is the one Acquire tests: 0 means the model names no pack, so there is no
    // string to check.
    if (c.Word(4) != 0 && !c.String(0, "material pack name")) return false;

    const u32 numLinks = c.Word(offsetof(ModelBlob, geometry));
    const u64 links = sizeof(ModelBlob);
    if (!c.Reader().FitsArray(links, numLinks, sizeof(ModelGeoLink))) return c.Bad("geometry links outside the blob");
    for (u32 i = 0; i < numLinks; ++i) {
        if (!c.String(links + 8 * u64(i), "geometry name")) return false;
        // Acquire replaces the name reference with a pointer, so no name or table read later may
        // lie in these 8 bytes.
        ranges.Written(links + 8 * u64(i), 8);
    }

    const u32 numMaterials = c.Word(offsetof(ModelBlob, numMaterials));
    u64 materials;
    if (!c.Array(offsetof(ModelBlob, materials), numMaterials, sizeof(MdlMaterialItem), 4, &materials,
                 "material table outside the blob"))
        return false;
    ranges.Read(materials, u64(numMaterials) * sizeof(MdlMaterialItem));
    for (u32 i = 0; i < numMaterials; ++i) {
        const u64 item = materials + u64(i) * sizeof(MdlMaterialItem);
        if (!c.String(item + offsetof(MdlMaterialItem, name), "material name") ||
            !c.String(item + offsetof(MdlMaterialItem, technique), "technique name"))
            return false;
    }

    u64 nodes;
    u32 numNodes;
    if (!c.List(offsetof(ModelBlob, nodes), sizeof(MdlNode), 16, &nodes, &numNodes, "nodes outside the blob"))
        return false;
    if (numNodes != c.Word(offsetof(ModelBlob, numNodes))) return c.Bad("numNodes differs from the node count");
    if (numNodes > kMaxModelNodes) return c.Bad("more than 512 nodes");
    ranges.Read(nodes, u64(numNodes) * sizeof(MdlNode));
    for (u32 i = 0; i < numNodes; ++i) {
        const u64 node = nodes + u64(i) * sizeof(MdlNode);
        if (!c.String(node + offsetof(MdlNode, name), "node name")) return false;
        const s16 parentOffset = LoadUnaligned<s16>(c.Reader().data + node + offsetof(MdlNode, parentOffset));
        // Offset 0 marks a root. Node 2 with -2 has parent 0; with -3 it would have parent -1 and
        // is refused. A parent therefore never comes after its child.
        if (parentOffset > 0 || s32(i) + parentOffset < 0) return c.Bad("parent not an earlier node");
    }

    u64 lods;
    u32 numLods;
    if (!c.List(offsetof(ModelBlob, lods), sizeof(MdlLod), 4, &lods, &numLods, "levels of detail outside the blob"))
        return false;
    ranges.Read(lods, u64(numLods) * sizeof(MdlLod));
    for (u32 l = 0; l < numLods; ++l) {
        u64 meshes;
        u32 numMeshes;
        if (!c.List(lods + u64(l) * sizeof(MdlLod), sizeof(MdlSubmesh), 4, &meshes, &numMeshes,
                    "submeshes outside the blob"))
            return false;
        for (u32 m = 0; m < numMeshes; ++m) {
            const u64 mesh = meshes + u64(m) * sizeof(MdlSubmesh);
            // Split by use: Resolve rewrites the 24 bytes from stream on and passMask, and the
            // rest is read. Two levels of detail sharing one non-empty submesh list are refused as
            // well, since the same bytes count as written twice; on a second visit Resolve would
            // take pointers for file values.
            ranges.Read(mesh, offsetof(MdlSubmesh, stream));
            ranges.Written(mesh + offsetof(MdlSubmesh, stream), 24);
            ranges.Read(mesh + offsetof(MdlSubmesh, name), 12);
            ranges.Written(mesh + offsetof(MdlSubmesh, passMask), 4);
            ranges.Read(mesh + offsetof(MdlSubmesh, parentNode), 4);
            if (!c.String(mesh + offsetof(MdlSubmesh, name), "submesh name")) return false;
            const u32 materialIndex = c.Word(mesh + offsetof(MdlSubmesh, materialIndex));
            if (materialIndex >= numMaterials) return c.Bad("submesh material index out of range");
            const u64 item = materials + u64(materialIndex) * sizeof(MdlMaterialItem);
            if (c.Word(mesh + offsetof(MdlSubmesh, material)) != c.Word(item + offsetof(MdlMaterialItem, id)))
                return c.Bad("submesh material id differs from its material's");
            // Until Resolve runs, the shader slot holds the index of a geometry link, just as the
            // material slot holds the material id. The stream format index is left to Resolve,
            // which has the geometry to compare it with.
            if (c.Word(mesh + offsetof(MdlSubmesh, shader)) >= numLinks)
                return c.Bad("submesh geometry index out of range");
            if (c.Word(mesh + offsetof(MdlSubmesh, parentNode)) >= numNodes)
                return c.Bad("submesh node index out of range");
        }
    }
    return c.Finish();
}

}  // namespace tavik::gx

/*
 * Turns small source structs with ready defaults into the byte vectors of the model, geometry and
 * material-pack formats. Each builder appends its header and fixed-size arrays to a BlobImage,
 * links fields to them by relative offsets, and adds the names after those arrays, so recorded
 * positions stay valid. Records are addressed by position, not by pointer, since the image grows
 * while it is filled. The geometry and material-pack builders share one writer for state blocks
 * and copy the group offsets it reports into their own records. An optional layout struct hands
 * the caller positions to edit in the returned bytes.
 */
#pragma once
// Small writers of model (".mdl"), geometry (".geo", three blobs) and
// material-pack (".mat") blobs for the tests: every record at the place the
// readers expect, and the positions of the fields the damage tests change.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contentpack/blob_image.h"
#include "tavik/core/math/vec.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {

using content::BlobImage;

// Places a List so that its elements start `align`-aligned; the count's position.
inline u64 PutListHead(BlobImage& b, u64 field, u32 count, u32 align) {
    while ((b.Size() + 4) % align) b.Reserve(1);
    // The padding above allows for the 4 bytes of the count, so the elements right behind it are
    // what ends up aligned: at size 40 with align 16, four pad bytes put the count at 44 and the
    // elements at 48. The caller has to reserve the elements as its very next step and finds them
    // at the returned position plus 4.
    const u64 at = b.Reserve(4);
    b.Put32(at, count);
    b.PutRelative(field, at);
    return at;
}

// --- models ---

struct MdlNodeSrc {
    std::string name;
    // Written unchecked as a 16-bit pattern: -1 becomes 0xFFFF, and a value that leads outside the
    // node list can be stored as well.
    s16 parentOffset = 0;
    float x = 0;  // translation of local and world
};
// The indices are written as given, without range checks, so a test can build a submesh that names
// a missing geometry, material or node.
struct MdlMeshSrc {
    std::string name = "mesh";
    u32 streamFormatIdx = 0;
    u32 materialIndex = 0;
    u32 geometryIdx = 0;
    u32 parentNode = 0;
    u8 type = 1;  // indexed
    s32 count = 1;
    u32 ibOffset = 0;
};
struct MdlMaterialSrc {
    std::string name;
    std::string technique = "standard";
};
// An empty nodes, materials or lods vector leaves the matching header link unwritten and its
// layout position at 0.
struct MdlSrc {
    std::string pack = "test.mat";  // empty: none
    std::vector<std::string> geometries = {"test.geo"};
    std::vector<MdlMaterialSrc> materials = {{"paint"}};
    std::vector<MdlNodeSrc> nodes = {{"root"}, {"wheel", -1, 2.0f}};
    std::vector<std::vector<MdlMeshSrc>> lods = {{{"body"}}};
};

// Where the written records lie.
struct MdlLayout {
    u64 nodes = 0;            // first node
    u64 materials = 0;        // first material item
    u64 lods = 0;             // first LOD record
    std::vector<u64> meshes;  // each submesh, LOD by LOD
};

// Works in two passes. The first reserves and links the arrays and notes their positions; the
// second fills nodes, materials and submeshes through those positions. Strings are appended behind
// everything and move no earlier byte, so the layout holds for the returned vector.
inline std::vector<u8> BuildModel(const MdlSrc& src, MdlLayout* layout = nullptr) {
    BlobImage b;
    MdlLayout l;
    // The 8-byte geometry name slots sit directly behind the header and are reserved with it. The
    // name loop further down relies on slot i being at sizeof(gx::ModelBlob) + 8 * i, so nothing
    // may come between them.
    b.Reserve(sizeof(gx::ModelBlob) + 8 * src.geometries.size());
    b.Put32(offsetof(gx::ModelBlob, numMaterials), u32(src.materials.size()));
    b.Put32(offsetof(gx::ModelBlob, numNodes), u32(src.nodes.size()));
    b.Put32(offsetof(gx::ModelBlob, geometry), u32(src.geometries.size()));
    if (!src.nodes.empty()) {
        l.nodes = PutListHead(b, offsetof(gx::ModelBlob, nodes), u32(src.nodes.size()), 16) + 4;
        b.Reserve(sizeof(gx::MdlNode) * src.nodes.size());
    }
    if (!src.materials.empty()) {
        b.Align(4);
        l.materials = b.Reserve(sizeof(gx::MdlMaterialItem) * src.materials.size());
        b.PutRelative(offsetof(gx::ModelBlob, materials), l.materials);
    }
    if (!src.lods.empty()) {
        l.lods = PutListHead(b, offsetof(gx::ModelBlob, lods), u32(src.lods.size()), 4) + 4;
        b.Reserve(sizeof(gx::MdlLod) * src.lods.size());
    }
    for (u32 i = 0; i < src.lods.size(); ++i) {
        // A LOD record is 8 bytes: the link to its submesh list, then its size as a float. All LOD
        // records are reserved before the first submesh list, which keeps this stride valid. A LOD
        // without submeshes gets a size but no link.
        const u64 lod = l.lods + 8 * u64(i);
        b.Put32(lod + 4, 0x3F800000u);  // lodSize 1
        if (src.lods[i].empty()) continue;
        const u64 first = PutListHead(b, lod, u32(src.lods[i].size()), 4) + 4;
        b.Reserve(sizeof(gx::MdlSubmesh) * src.lods[i].size());
        for (u32 m = 0; m < src.lods[i].size(); ++m) l.meshes.push_back(first + m * sizeof(gx::MdlSubmesh));
    }
    // Strings last, so the records above stay where they are.
    if (!src.pack.empty()) b.PutStringOffset(0, src.pack);
    for (u32 i = 0; i < src.geometries.size(); ++i) b.PutStringOffset(sizeof(gx::ModelBlob) + 8 * i, src.geometries[i]);
    for (u32 i = 0; i < src.nodes.size(); ++i) {
        const u64 at = l.nodes + i * sizeof(gx::MdlNode);
        for (u32 m = 0; m < 2; ++m) {
            const u64 mat = at + 64 * m;
            // Sets the diagonal of a 4x4 matrix to 1: element 5 * d lies at bytes 0, 20, 40 and
            // 60. The loop over m does this for both matrices, 64 bytes apart, and x goes to byte
            // 48, the first element of the fourth row.
            for (u32 d = 0; d < 4; ++d) b.Put32(mat + 4 * (5 * d), 0x3F800000u);
            float x = src.nodes[i].x;
            std::memcpy(b.bytes.data() + mat + 48, &x, 4);
        }
        b.Put32(at + 128 + 12, 0x3F800000u);  // radius 1
        b.PutStringOffset(at + offsetof(gx::MdlNode, name), src.nodes[i].name);
        b.Put16(at + offsetof(gx::MdlNode, parentOffset), u16(src.nodes[i].parentOffset));
    }
    for (u32 i = 0; i < src.materials.size(); ++i) {
        const u64 at = l.materials + i * sizeof(gx::MdlMaterialItem);
        b.PutStringOffset(at, src.materials[i].name);
        b.PutStringOffset(at + 8, src.materials[i].technique);
        // The id is the hash of the material's name. Submeshes store the same hash, so both have
        // to be computed from the same string.
        b.Put32(at + 16, Fnv32a(src.materials[i].name.c_str()));
    }
    u32 k = 0;
    for (const auto& lod : src.lods) {
        for (const MdlMeshSrc& m : lod) {
            // l.meshes was filled LOD by LOD, so one running index pairs positions with sources.
            // Empty LODs added no positions and use none here: sizes 2, 0, 1 take entries 0 and 1,
            // then 2.
            const u64 at = l.meshes[k++];
            b.Put32(at + 0, u32(m.count));
            b.Put32(at + 8, m.ibOffset);
            b.bytes[at + 14] = m.type;
            b.bytes[at + 15] = 4;  // triangle list
            b.Put32(at + 0x10, m.streamFormatIdx);
            // An index past the material list gives id 0 instead of a read outside the vector,
            // while the index itself is still written unchanged at 0x30.
            const u32 id =
                m.materialIndex < src.materials.size() ? Fnv32a(src.materials[m.materialIndex].name.c_str()) : 0;
            b.Put32(at + 0x18, id);
            b.Put32(at + 0x20, m.geometryIdx);
            b.PutStringOffset(at + 0x28, m.name);
            b.Put32(at + 0x30, m.materialIndex);
            b.Put32(at + 0x38, m.parentNode);
        }
    }
    if (layout) *layout = l;
    return b.bytes;
}

// --- serialized state blocks ---

// A block at the start of its own blob (geometry patch blobs) or appended
// (material packs): the groups, then the table {no samplers, bindings}.
// Each group is {flags, ...}; bindings are {stream format, index32}.
struct StateBlockSrc {
    std::vector<std::vector<u32>> groups;
    // The second value is the 32-bit index flag. 0xFF stands for a binding without an index
    // buffer, whose index id and flag are both written as 0.
    std::vector<std::pair<std::string, u8>> bindings;
};
// The block's position and each group's offset from it.
inline u64 PutStateBlock(BlobImage& b, const StateBlockSrc& src, std::vector<u32>& groupOffsets) {
    // The block's first word links to the table, whose place is known after the groups are
    // written. Group offsets count from the block: the first is 4, and after a five-word group the
    // next is 24. They are appended without clearing the vector, so a caller that indexes it by
    // group has to pass an empty one.
    b.Align(8);
    const u64 block = b.Reserve(4);
    for (const auto& g : src.groups) {
        groupOffsets.push_back(u32(b.Size() - block));
        for (u32 w : g) b.Put32(b.Reserve(4), w);
    }
    const u64 table = b.Reserve(8);
    b.PutRelative(block, table);
    const u64 samplers = b.Reserve(4);
    b.PutRelative(table, samplers);
    // The count and one link slot per binding are reserved before any binding record, so slot i
    // stays at bindings + 4 + 4 * i while the records pile up behind.
    const u64 bindings = b.Reserve(4 + 4 * src.bindings.size());
    b.Put32(bindings, u32(src.bindings.size()));
    b.PutRelative(table + 4, bindings);
    for (u32 i = 0; i < src.bindings.size(); ++i) {
        const bool indexed = src.bindings[i].second != 0xFF;
        // The 4 extra bytes hold the name hash, which stands in front of the stream data.
        const u64 at = b.Reserve(gx::VertexStreamsSize(1) + 4);
        b.Put32(at, Fnv32a(src.bindings[i].first.c_str()));
        b.Put16(at + 4, indexed ? 2 : 0);  // index buffer: the second id
        b.bytes[at + 6] = 1;
        b.bytes[at + 7] = indexed ? src.bindings[i].second : 0;
        b.Put32(at + 8, 0);     // byte offset
        b.Put16(at + 12, 1);    // vertex buffer: the first id
        b.bytes[at + 14] = 12;  // stride
        b.PutRelative(bindings + 4 + 4 * u64(i), at);
    }
    return block;
}

// --- geometries ---

struct GeoPhysMeshSrc {
    std::string name = "hull";
    u32 indices32 = 0;
    u32 materialIndex = 0;
    u32 numVertices = 3, numTriangles = 1, firstVertex = 0, firstIndex = 0;
};
struct GeoBoxSrc {
    std::string name = "root", secondName = "door";
    u32 flag = 1, materialIndex = 0;
    float minCorner[3] = {-1, -1, -1}, maxCorner[3] = {1, 1, 1};
};
struct GeoClusterSrc {
    std::vector<u32> ids;
};
struct GeoCloudSrc {
    std::string name = "probes";
    std::vector<GeoClusterSrc> clusters = {{{7, 8, 9}}};
    u8 colour[4] = {255, 0, 128, 255};
    float colourScale = 1;
    u32 kind = 3;
};
struct GeoSrc {
    std::string name = "test.geo";
    std::vector<std::string> streamFormats = {"pos3"};
    // 36 bytes make three vertices at the 12-byte stride that PutStateBlock writes.
    std::vector<u8> vertices = std::vector<u8>(36, 0x11);
    // Three little-endian 16-bit indices, 0, 1 and 2, to match indices32 = 0. Setting that flag
    // does not widen these bytes; the caller has to supply wider ones.
    std::vector<u8> indices = {0, 0, 1, 0, 2, 0};
    u32 indices32 = 0;
    std::vector<std::string> physicsMaterials = {"tarmac", "grass"};
    std::vector<GeoPhysMeshSrc> meshes = {{}, {"kerb", 1, 1, 3, 1, 0, 0}};
    std::vector<GeoBoxSrc> boxes = {{}};
    std::vector<float> physicsVertices = std::vector<float>(9, 1.0f);
    // The 16-bit and 32-bit physics indices run in opposite order, so reading the wrong array
    // gives a visibly different triangle.
    std::vector<u16> indices16 = {0, 1, 2};
    std::vector<u32> physicsIndices32 = {2, 1, 0};
    std::vector<std::vector<TVec4<float>>> paths = {{{0, 0, 0, 1}, {1, 2, 3, 1}}};
    std::vector<GeoCloudSrc> clouds = {{}};
};

struct GeoLayout {
    u64 formats = 0;  // first stream-format name; the slots follow all names
    u64 physics = 0;  // the PhysicsHeader
    u64 meshes = 0, boxes = 0;
    u64 paths = 0;   // first path record
    u64 clouds = 0;  // first cloud
    // Taken from the first cloud; clusters of later clouds can be reached through their own
    // records.
    u64 clusters = 0;
};

struct GeoBlobs {
    std::vector<u8> blobs[3];
};

// Blob 0 holds the records and names, blob 1 the raw vertex and index bytes, blob 2 the state
// block. They are built in that order, but blob 0 is complete only after blob 2, whose group
// offsets are written back into it.
inline GeoBlobs BuildGeometry(const GeoSrc& src, GeoLayout* layout = nullptr) {
    GeoBlobs out;
    GeoLayout l;
    BlobImage b;
    b.Reserve(sizeof(gx::GeometryBlob));
    const u32 n = u32(src.streamFormats.size());
    b.Put32(offsetof(gx::GeometryBlob, numStreamFormats), n);
    if (n) {
        // The 20 bytes per format are two arrays in one piece: n names of 12 bytes, then n slots
        // of 8. For two formats the names are at +0 and +12, the slots at +24 and +32.
        l.formats = b.Reserve(20 * u64(n));
        b.PutRelative(offsetof(gx::GeometryBlob, streamFormats), l.formats);
    }
    const bool physics = !src.meshes.empty() || !src.boxes.empty();
    u64 names = 0, verts = 0, i16 = 0, i32 = 0;
    if (physics) {
        b.Align(4);
        l.physics = b.Reserve(sizeof(gx::PhysicsHeader));
        b.PutRelative(offsetof(gx::GeometryBlob, physicalMeshes), l.physics);
        b.Put32(l.physics + 8, u32(src.meshes.size()));
        l.meshes = b.Reserve(32 * src.meshes.size());
        // An empty mesh or box array keeps its link unwritten, though its count is still written
        // as 0.
        if (!src.meshes.empty()) b.PutRelative(l.physics + 12, l.meshes);
        b.Put32(l.physics + 16, u32(src.boxes.size()));
        l.boxes = b.Reserve(52 * src.boxes.size());
        if (!src.boxes.empty()) b.PutRelative(l.physics + 20, l.boxes);
        names = b.Reserve(8 * src.physicsMaterials.size());
        b.PutRelative(l.physics + 4, names);
        verts = b.Reserve(4 * src.physicsVertices.size());
        std::memcpy(b.bytes.data() + verts, src.physicsVertices.data(), 4 * src.physicsVertices.size());
        b.PutRelative(l.physics + 24, verts);
        i32 = b.Reserve(4 * src.physicsIndices32.size());
        std::memcpy(b.bytes.data() + i32, src.physicsIndices32.data(), 4 * src.physicsIndices32.size());
        b.PutRelative(l.physics + 28, i32);
        // The 2-byte indices come after the 4-byte arrays, so an odd number of them cannot push
        // those off their alignment.
        i16 = b.Reserve(2 * src.indices16.size());
        std::memcpy(b.bytes.data() + i16, src.indices16.data(), 2 * src.indices16.size());
        b.PutRelative(l.physics + 32, i16);
    }
    std::vector<u64> points;
    if (!src.paths.empty()) {
        b.Align(4);
        l.paths = PutListHead(b, offsetof(gx::GeometryBlob, curvedPaths), u32(src.paths.size()), 4) + 4;
        b.Reserve(12 * src.paths.size());
        // All path records are reserved before the first point list is appended, so record i stays
        // at l.paths + 12 * i. Each path's points start on a 16-byte boundary.
        for (u32 i = 0; i < src.paths.size(); ++i) {
            const u64 at = PutListHead(b, l.paths + 12 * i + 8, u32(src.paths[i].size()), 16) + 4;
            b.Reserve(16 * src.paths[i].size());
            std::memcpy(b.bytes.data() + at, src.paths[i].data(), 16 * src.paths[i].size());
        }
    }
    if (!src.clouds.empty()) {
        l.clouds = PutListHead(b, offsetof(gx::GeometryBlob, pointClouds), u32(src.clouds.size()), 16) + 4;
        b.Reserve(96 * src.clouds.size());
        for (u32 c = 0; c < src.clouds.size(); ++c) {
            const GeoCloudSrc& cloud = src.clouds[c];
            const u64 at = l.clouds + 96 * c;
            for (u32 d = 0; d < 4; ++d) b.Put32(at + 4 * (5 * d), 0x3F800000u);
            const u32 k = u32(cloud.clusters.size());
            b.Put32(at + 72, k);
            b.Put32(at + 84, cloud.kind);
            std::memcpy(b.bytes.data() + at + 88, cloud.colour, 4);
            std::memcpy(b.bytes.data() + at + 92, &cloud.colourScale, 4);
            b.Align(16);
            // One 16-byte sphere per cluster is reserved and linked, but given no values.
            const u64 spheres = b.Reserve(16 * u64(k));
            b.PutRelative(at + 76, spheres);
            const u64 clusters = b.Reserve(24 * u64(k));
            b.PutRelative(at + 80, clusters);
            if (c == 0) l.clusters = clusters;
            for (u32 i = 0; i < k; ++i) {
                const std::vector<u32>& ids = cloud.clusters[i].ids;
                const u64 cl = clusters + 24 * i;
                b.Put32(cl, u32(ids.size()));
                // A cluster links four arrays of ids.size() words. The first three are filled with
                // 1.0f and the last with the ids, so the default cluster of three ids appends 4 *
                // 3 words, 48 bytes.
                for (u64 field : {4, 8, 12, 20}) {
                    const u64 values = b.Reserve(4 * ids.size());
                    for (u32 p = 0; p < ids.size(); ++p) b.Put32(values + 4 * p, field == 20 ? ids[p] : 0x3F800000u);
                    b.PutRelative(cl + field, values);
                }
            }
        }
    }
    b.PutStringOffset(offsetof(gx::GeometryBlob, name), src.name);
    for (u32 i = 0; i < n; ++i) b.Put32(l.formats + 12 * i, Fnv32a(src.streamFormats[i].c_str()));
    for (u32 i = 0; i < src.physicsMaterials.size(); ++i) b.PutStringOffset(names + 8 * i, src.physicsMaterials[i]);
    for (u32 i = 0; i < src.meshes.size(); ++i) {
        const GeoPhysMeshSrc& m = src.meshes[i];
        const u64 at = l.meshes + 32 * i;
        b.PutStringOffset(at, m.name);
        // The 8-byte name slot and these six words fill the 32-byte record exactly, so the order
        // here is the record's field order.
        const u32 words[6] = {m.indices32, m.materialIndex, m.numVertices, m.numTriangles, m.firstVertex, m.firstIndex};
        for (u32 w = 0; w < 6; ++w) b.Put32(at + 8 + 4 * w, words[w]);
    }
    for (u32 i = 0; i < src.boxes.size(); ++i) {
        const GeoBoxSrc& box = src.boxes[i];
        const u64 at = l.boxes + 52 * i;
        b.PutStringOffset(at, box.name);
        b.PutStringOffset(at + 8, box.secondName);
        b.Put32(at + 20, box.flag);
        b.Put32(at + 24, box.materialIndex);
        std::memcpy(b.bytes.data() + at + 28, box.minCorner, 12);
        std::memcpy(b.bytes.data() + at + 40, box.maxCorner, 12);
    }
    for (u32 c = 0; c < src.clouds.size(); ++c) b.PutStringOffset(l.clouds + 96 * c + 64, src.clouds[c].name);
    // This is a copy, so later writes to b would not reach the result; the format slots are
    // therefore patched in out.blobs[0] below.
    out.blobs[0] = b.bytes;

    // Blob 1: the header, vertices, indices.
    BlobImage gpu;
    gpu.Reserve(sizeof(gx::GeometryGpuBlob));
    // Both sizes count bytes, not vertices or indices.
    gpu.Put32(4, u32(src.vertices.size()));
    gpu.Put32(12, u32(src.indices.size()));
    gpu.Put32(16, src.indices32);
    const u64 v = gpu.Reserve(src.vertices.size());
    if (!src.vertices.empty()) std::memcpy(gpu.bytes.data() + v, src.vertices.data(), src.vertices.size());
    gpu.PutRelative(0, v);
    const u64 ix = gpu.Reserve(src.indices.size());
    if (!src.indices.empty()) std::memcpy(gpu.bytes.data() + ix, src.indices.data(), src.indices.size());
    gpu.PutRelative(8, ix);
    out.blobs[1] = gpu.bytes;

    // Blob 2: one group per stream format, each naming its binding.
    StateBlockSrc block;
    for (u32 i = 0; i < n; ++i) {
        // The second word is the 1-based position of the format's binding, so each group must be
        // pushed in step with its binding: format 0 gets 1.
        block.groups.push_back({gx::StateGroupDescriptor::Resources, i + 1, 0, 0, 0});
        block.bindings.push_back({src.streamFormats[i], u8(src.indices32 ? 1 : 0)});
    }
    BlobImage patch;
    std::vector<u32> groups;
    PutStateBlock(patch, block, groups);
    // The block starts at 0 in its own blob, so the five-word groups lie at 4, 24, 44 and so on.
    // Slot i comes behind all n names, at 12 * n + 8 * i.
    for (u32 i = 0; i < n; ++i) std::memcpy(&out.blobs[0][l.formats + 12 * n + 8 * i], &groups[i], 4);
    out.blobs[2] = patch.bytes;
    if (layout) *layout = l;
    return out;
}

// --- material packs ---

struct MatMaterialSrc {
    std::string name;
    std::string technique = "standard";
    u32 shaderIndex = 0;
    u32 passMask = 1;
    u32 optionValue = 1;  // the material's group: shader options only
};
struct MatSrc {
    std::vector<std::string> shaderPacks = {"material.fxp"};
    std::vector<MatMaterialSrc> materials = {{"paint"}};
};
struct MatLayout {
    u64 shaderLinks = 0;  // first link
    u64 items = 0;        // first material item
    u64 ids = 0, names = 0;
};

inline std::vector<u8> BuildMaterialPack(const MatSrc& src, MatLayout* layout = nullptr) {
    BlobImage b;
    MatLayout l;
    b.Reserve(sizeof(gx::MaterialPackBlob));
    const u32 n = u32(src.materials.size());
    l.shaderLinks = PutListHead(b, offsetof(gx::MaterialPackBlob, shaderLinks), u32(src.shaderPacks.size()), 4) + 4;
    b.Reserve(8 * src.shaderPacks.size());
    for (u32 i = 0; i < src.shaderPacks.size(); ++i) b.Put32(l.shaderLinks + 8 * i, Fnv32a(src.shaderPacks[i].c_str()));
    b.Put32(offsetof(gx::MaterialPackBlob, numMaterials), n);
    // Items, ids and names are parallel arrays: entry i of each belongs to material i, and so does
    // state group i, since the groups are pushed in source order.
    l.items = b.Reserve(32 * u64(n));
    l.ids = b.Reserve(4 * u64(n));
    l.names = b.Reserve(8 * u64(n));
    if (n) {
        b.PutRelative(offsetof(gx::MaterialPackBlob, materials), l.items);
        b.PutRelative(offsetof(gx::MaterialPackBlob, materialIds), l.ids);
        b.PutRelative(offsetof(gx::MaterialPackBlob, materialNames), l.names);
    }
    StateBlockSrc block;
    for (const MatMaterialSrc& m : src.materials)
        block.groups.push_back({gx::StateGroupDescriptor::ShaderOptions, m.optionValue, 0xFF});
    std::vector<u32> groups;
    // This runs even without materials, so the stateGroups link is written in that case too and
    // leads to a block with no groups or bindings.
    const u64 at = PutStateBlock(b, block, groups);
    b.PutRelative(offsetof(gx::MaterialPackBlob, stateGroups), at);
    for (u32 i = 0; i < n; ++i) {
        const MatMaterialSrc& m = src.materials[i];
        const u64 item = l.items + 32 * i;
        // The offset counts from the state block, not from the start of the blob: the three-word
        // groups give 4, 16, 28.
        b.Put32(item, groups[i]);
        b.Put32(item + 16, m.shaderIndex);
        b.Put32(item + 20, m.passMask);
        b.PutStringOffset(item + 24, m.technique);
        b.Put32(l.ids + 4 * i, Fnv32a(m.name.c_str()));
        b.PutStringOffset(l.names + 8 * i, m.name);
    }
    if (layout) *layout = l;
    return b.bytes;
}

}  // namespace tavik::test

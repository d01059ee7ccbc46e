#pragma once
// Writes models (".mdl", one blob), geometries (".geo": blob 0 the header and
// side data, blob 1 the vertex and index data, blob 2 the patch blob of one
// serialized state group per stream format) and material packs (".mat", one
// blob: shader and texture links, in-place constant buffers, resource lists
// and materials) through the runtime's records (gx/model_asset.h, geometry_asset.h,
// material_pack.h), from one description. The writer derives what the
// source need not say: world matrices from the parent chain, node spheres
// from the vertices drawn with the node, material ids (FNV-1a of the names),
// consecutive cluster ids, the vertex bindings of the stream formats, and the
// links a model's and a pack's assets need.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contentpack/content_source.h"
#include "contentpack/shader_pack_writer.h"
#include "contentpack/state_block_writer.h"
#include "tavik/core/types.h"

namespace tavik::content {

using Matrix = std::array<float, 16>;  // row-vector, translation in row 3
inline constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
using Sphere = std::array<float, 4>;  // centre x, y, z and radius

// The draw call of a submesh (DrawDesc). Types 0 (linear) and 1 (indexed);
// primitives 0 (triangle list), 1 (triangle strip), 2 (line list), 4 (points).
struct DrawSource {
    s32 count = 0;  // primitives
    s32 vbOffset = 0;
    u32 ibOffset = 0;
    u8 stencilRef = 0, useStencilRef = 0, type = 0, primitive = 0;
};

struct SubmeshSource {
    std::string name;
    DrawSource draw;
    u32 geometry = 0;      // index into the model's geometries
    u32 streamFormat = 0;  // index into that geometry's stream formats
    u32 material = 0;      // index into the model's materials
    u32 node = 0;          // the node it is drawn with
};

struct LodSource {
    float lodSize = 0;
    std::vector<SubmeshSource> meshes;
};

struct NodeSource {
    std::string name;
    s32 parent = -1;  // an earlier node; -1: a root
    Matrix local = kIdentity;
    // Absent: the sphere around the vertices the node's submeshes draw (their
    // geometry must be described alongside), a zero sphere when none.
    std::optional<Sphere> sphere;
};

struct ModelMaterialSource {
    std::string name;  // its FNV-1a hash is the material id
    std::string technique;
};

struct ModelSource {
    std::string name;                     // e.g. "car.mdl"
    std::string materialPack;             // the ".mat" asset's name
    std::vector<std::string> geometries;  // the ".geo" assets' names
    std::vector<ModelMaterialSource> materials;
    std::vector<NodeSource> nodes;  // a parent before its children, at most 512
    std::vector<LodSource> lods;    // in selection order
};

// One vertex buffer of a stream format: its vertices' floats, `stride` bytes
// a vertex. The position is the first three floats of stream 0.
struct VertexStreamSource {
    u8 stride = 0;
    std::vector<float> vertices;
};

struct GeoStreamFormatSource {
    std::string name;  // a stream format of a loaded ".sfmt"
    std::vector<VertexStreamSource> streams;
};

struct PhysicsMeshSource {
    std::string name;
    u32 material = 0;  // index into the physics materials
    bool indices32 = false;
    std::vector<float> vertices;  // x, y, z each
    std::vector<u32> indices;     // three a triangle, into the mesh's own vertices
};

struct PhysicsBoxSource {
    std::string name;  // the model node the box belongs to
    std::string secondName;
    bool flag = false;
    u32 material = 0;
    std::array<float, 3> min = {}, max = {};
};

struct CurvedPathSource {
    std::string name;
    std::vector<std::array<float, 4>> points;
};

struct PointClusterSource {
    std::optional<u32> firstId;  // absent: where the previous cluster's ids end (0 first)
    std::vector<std::array<float, 3>> points;
    std::optional<Sphere> sphere;  // absent: around the points
};

struct PointCloudSource {
    std::string name;
    Matrix transform = kIdentity;
    u32 kind = 0;
    std::array<u8, 4> colour = {255, 255, 255, 255};
    float colourScale = 1;
    std::vector<PointClusterSource> clusters;
};

struct GeometrySource {
    std::string name;  // e.g. "car.geo"
    bool indices32 = false;
    std::vector<GeoStreamFormatSource> streamFormats;
    std::vector<u32> indices;  // shared by the stream formats' indexed draws
    std::vector<std::string> physicsMaterials;
    std::vector<PhysicsMeshSource> physicsMeshes;
    std::vector<PhysicsBoxSource> physicsBoxes;
    std::vector<CurvedPathSource> curvedPaths;
    std::vector<PointCloudSource> pointClouds;
};

struct PackMaterialSource {
    std::string name;        // names may repeat: a lookup by id finds the first
    std::string technique;   // a graphics technique of the shader pack
    u32 shaderPack = 0;      // index into the pack's shader packs
    u32 passMask = 1;        // bit p: shader pass p
    StateGroupSource state;  // techniques by pack and index; buffers and lists by index into the pack's
};

inline constexpr s32 kNoTexture = -1;

struct MaterialPackSource {
    std::string name;                      // e.g. "car.mat"
    std::vector<std::string> shaderPacks;  // ".fxp" asset names
    std::vector<std::string> textures;     // ".tex" asset names
    // Further linked assets (".buf" and the like) the blob does not name.
    std::vector<std::string> links;
    std::vector<ConstantBufferSource> constantBuffers;  // in place, made when the pack resolves
    // Each a GPU resource list: texture indices, kNoTexture for none.
    std::vector<std::vector<s32>> resourceLists;
    std::vector<gx::SamplerDesc> samplers;
    std::vector<PackMaterialSource> materials;
};

// A model with the geometries and the material pack it links, any of them
// absent (a geometry alone carries track side data).
struct ModelDescription {
    std::optional<ModelSource> model;
    std::vector<GeometrySource> geometries;
    std::optional<MaterialPackSource> materialPack;
};

struct WrittenAsset {
    std::string name;
    std::vector<std::vector<u8>> blobs;
    std::vector<Dependency> links;  // what content.txt's "dep" lines give it
    // The blobs back to back, as a file split by content.txt's "blobs".
    std::vector<u8> File() const;
    // Its "blobs" line (more than one blob) and "dep" lines, for an asset
    // stored at `path` below assets/.
    std::string ContentLines(const std::string& path) const;
};

// The link type of a name: its last four characters (".geo") as a
// little-endian u32; 0 when the name is shorter.
u32 LinkType(const std::string& name);

// Each false, with error, for a source the format cannot hold or that
// contradicts itself; nothing is written then.
bool BuildGeometry(const GeometrySource& src, WrittenAsset& out, std::string& error);
bool BuildMaterialPack(const MaterialPackSource& src, WrittenAsset& out, std::string& error);
// `geometries`: the described geometries, by name, whose vertices give node
// spheres and against which draws are checked.
bool BuildModel(const ModelSource& src, const std::vector<GeometrySource>& geometries, WrittenAsset& out,
                std::string& error);
// Every asset of the description, the model last; all or none. A model's
// materials must be its described pack's, with the same techniques.
bool BuildModelDescription(const ModelDescription& d, std::vector<WrittenAsset>& out, std::string& error);

// The JSON form: {"model": {...}, "geometries": [...], "materialPack": {...}},
// one key per field with the field's name; matrices are 16 numbers, spheres
// 4; unknown keys and wrong types are errors.
bool ParseModelJson(std::string_view json, ModelDescription& out, std::string& error);

// Parses and builds every asset before writing any, then writes each aside
// and renames it into dir; `contentLines` gets their content.txt lines with
// paths relative to dir. False, with error, and nothing written for a bad
// description.
bool WriteModelFiles(std::string_view json, const std::string& dir, std::string& contentLines, std::string& error);

// The sample model "sample.mdl" (two nodes, two levels of detail, one
// material) with "sample.geo" and "sample.mat" (tools/contentpack/samples/),
// parsed, and its written assets (the geometry, the pack, the model).
ModelDescription SampleModel();
std::vector<WrittenAsset> SampleModelAssets();

}  // namespace tavik::content

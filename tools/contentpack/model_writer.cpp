// The ".mdl" writer, through gx::ModelBlob and its records, and the
// description that writes a model with its geometries and material pack.
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>

#include "contentpack/model_writer.h"
#include "contentpack/model_writer_internal.h"
#include "tavik/core/math/mat4.h"
#include "tavik/gx/model_asset.h"

namespace tavik::content {

namespace {

using namespace gx;

// Vertices or indices a draw reads for its primitive count; -1 for a
// primitive without a count rule.
s64 DrawnElements(const DrawSource& d) {
    // With a count of 4, primitives 0, 1, 2 and 4 read 12, 6, 8 and 4 elements. Primitive 1 needs
    // its own zero case, or an empty draw would read 2. Widening to s64 before multiplying keeps a
    // large count from overflowing 32 bits.
    switch (d.primitive) {
        case 0:
            return 3 * s64(d.count);
        case 1:
            return d.count ? s64(d.count) + 2 : 0;
        case 2:
            return 2 * s64(d.count);
        case 4:
            return d.count;
        default:
            return -1;
    }
}

// Null means that the model links to a geometry that isn't in this description, which is allowed.
// The result points into the caller's vector and holds only while that vector is unchanged.
const GeometrySource* Described(const std::vector<GeometrySource>& geometries, const std::string& name) {
    for (const GeometrySource& g : geometries)
        if (g.name == name) return &g;
    return nullptr;
}

// Holds references to the source and the geometries, so both must outlive it. BuildModel and
// NodeSphere index lists, vertices and indices without testing them again, so they may run only
// after Check has returned true.
class ModelChecker : public SourceChecker {
public:
    ModelChecker(const ModelSource& src, const std::vector<GeometrySource>& geometries, std::string& error)
        : SourceChecker(error), m_src(src), m_geometries(geometries) {}

    bool Check() {
        if (!LinkName(m_src.name, ".mdl", "model name") ||
            !LinkName(m_src.materialPack, ".mat", m_src.name + ": material pack"))
            return false;
        for (const std::string& g : m_src.geometries)
            if (!LinkName(g, ".geo", m_src.name + ": geometry")) return false;
        // The lambdas pick the string to check out of each entry, so one helper serves both plain
        // names and materials. The written return type matters: without it each call would return
        // a copy of the string.
        if (!Names(m_src.geometries, m_src.name + ": geometry",
                   [](const std::string& g) -> const std::string& { return g; }) ||
            !Names(m_src.materials, m_src.name + ": material",
                   [](const ModelMaterialSource& m) -> const std::string& { return m.name; }))
            return false;
        for (const ModelMaterialSource& m : m_src.materials)
            if (!Name(m.technique, m_src.name + ": material " + m.name + ": technique")) return false;
        if (m_src.nodes.size() > kMaxModelNodes) return Fail(m_src.name + ": more than 512 nodes");
        for (u32 i = 0; i < m_src.nodes.size(); ++i) {
            const NodeSource& n = m_src.nodes[i];
            if (!Name(n.name, m_src.name + ": node name")) return false;
            // A root has parent -1, and any other parent must have a lower index: node 3 may name
            // 0, 1 or 2, and node 0 can only be a root. This rules out cycles and lets BuildModel
            // work out world matrices in one forward pass.
            if (n.parent < -1 || n.parent >= s32(i))
                return Fail(m_src.name + ": node " + n.name + ": its parent is not an earlier node");
        }
        for (u32 l = 0; l < m_src.lods.size(); ++l)
            for (const SubmeshSource& mesh : m_src.lods[l].meshes)
                if (!Submesh(mesh, "lod " + std::to_string(l) + " submesh " + mesh.name)) return false;
        return true;
    }

private:
    // The index checks come first because the later steps use those indices to reach the geometry
    // and its stream format.
    bool Submesh(const SubmeshSource& mesh, const std::string& where) {
        const std::string what = m_src.name + ": " + where;
        if (!Name(mesh.name, m_src.name + ": submesh name")) return false;
        if (mesh.geometry >= m_src.geometries.size())
            return Fail(what + ": no geometry " + std::to_string(mesh.geometry));
        if (mesh.material >= m_src.materials.size())
            return Fail(what + ": no material " + std::to_string(mesh.material));
        // As a result, a model without nodes can't have submeshes.
        if (mesh.node >= m_src.nodes.size()) return Fail(what + ": no node " + std::to_string(mesh.node));
        const DrawSource& d = mesh.draw;
        if (d.type > 1) return Fail(what + ": draw type is 0 (linear) or 1 (indexed)");
        // The -1 for an unknown primitive has to be caught here. Further down, and in NodeSphere,
        // the result is cast to u64, where -1 would become a huge count.
        if (DrawnElements(d) < 0) return Fail(what + ": primitive is 0, 1, 2 or 4");
        if (d.count < 0 || d.vbOffset < 0) return Fail(what + ": negative count or vertex offset");
        if (d.stencilRef && !d.useStencilRef) return Fail(what + ": a stencil reference without useStencilRef");
        const GeometrySource* geo = Described(m_geometries, m_src.geometries[mesh.geometry]);
        // The vertices and indices aren't at hand for a geometry that is only linked, so the
        // draw's ranges are left unchecked and the submesh is accepted.
        if (!geo) return true;
        if (mesh.streamFormat >= geo->streamFormats.size())
            return Fail(what + ": no stream format " + std::to_string(mesh.streamFormat) + " in " + geo->name);
        const GeoStreamFormatSource& format = geo->streamFormats[mesh.streamFormat];
        // Stride is in bytes and the stream's values take 4 bytes each: 60 values at stride 20
        // make 240 / 20 = 12 vertices. No streams or a zero stride gives 0 vertices, which avoids
        // dividing by zero and refuses a draw that reads any element.
        const u64 stride = format.streams.empty() ? 0 : format.streams[0].stride;
        const u64 vertices = stride ? format.streams[0].vertices.size() * 4 / stride : 0;
        const u64 drawn = u64(DrawnElements(d));
        if (d.type == 0) {
            // The sum is the end of the range, so it may equal the count. With 12 vertices, 6
            // elements from offset 6 pass and from offset 7 fail.
            if (u64(d.vbOffset) + drawn > vertices) return Fail(what + ": draws past its stream's vertices");
            return true;
        }
        // This must pass before the loop below, which reads geo->indices up to that same end.
        if (u64(d.ibOffset) + drawn > geo->indices.size()) return Fail(what + ": draws past the geometry's indices");
        // vbOffset is added to each index before the test: index 5 with offset 8 means vertex 13,
        // which a stream of 12 vertices doesn't have.
        for (u64 i = d.ibOffset; i < d.ibOffset + drawn; ++i)
            if (u64(d.vbOffset) + geo->indices[i] >= vertices)
                return Fail(what + ": an index names a vertex past its stream's");
        return true;
    }

    const ModelSource& m_src;
    const std::vector<GeometrySource>& m_geometries;
};

// The source matrix is a flat list, row after row: m[13] becomes entry 1 of row 3.
Mat4 ToMat4(const Matrix& m) {
    Mat4 out;
    for (u32 r = 0; r < 4; ++r) out[r] = {m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]};
    return out;
}

// The sphere around the positions (the first three floats of stream 0) of
// the vertices the node's submeshes draw; false when one of them draws from
// a geometry not described.
bool NodeSphere(const ModelSource& src, const std::vector<GeometrySource>& geometries, u32 node, Sphere* out,
                std::string& error) {
    // One list per axis, as BoundingSphere takes them. They stay empty for a node whose submeshes
    // draw nothing, and BoundingSphere is then called with empty lists.
    std::vector<float> xyz[3];
    for (const LodSource& lod : src.lods)
        for (const SubmeshSource& mesh : lod.meshes) {
            if (mesh.node != node) continue;
            const GeometrySource* geo = Described(geometries, src.geometries[mesh.geometry]);
            // ModelChecker lets such a geometry through, but without its vertices no sphere can be
            // computed. The source can still link to it by giving the node a sphere itself.
            if (!geo) {
                error = src.name + ": node " + src.nodes[node].name + " has no sphere and draws from " +
                        src.geometries[mesh.geometry] + ", which is not described";
                return false;
            }
            const GeoStreamFormatSource& format = geo->streamFormats[mesh.streamFormat];
            // Nothing is lost by skipping: with no streams the checker counted 0 vertices, so this
            // submesh passed only because it draws no elements.
            if (format.streams.empty()) continue;
            const VertexStreamSource& stream = format.streams[0];
            // A position is three 4-byte floats, hence 12 bytes. A shorter stride would make the
            // axis loop below read into the next vertex.
            if (stream.stride < 12) {
                error = src.name + ": node " + src.nodes[node].name + ": stream format " + format.name +
                        " has no position to take a sphere from";
                return false;
            }
            const u64 drawn = u64(DrawnElements(mesh.draw));
            for (u64 i = 0; i < drawn; ++i) {
                // An indexed draw looks its vertex up, a linear one counts up. With vbOffset 8,
                // ibOffset 3 and i = 2, the vertex is 8 + indices[5] when indexed and 10 when
                // linear. ModelChecker has already bounded both.
                const u64 vertex =
                    u64(mesh.draw.vbOffset) + (mesh.draw.type == 1 ? geo->indices[mesh.draw.ibOffset + i] : i);
                // stride / 4 turns bytes into values: at stride 20, vertex 12 starts at value 60
                // and its second coordinate is value 61. A vertex named by several indices is
                // added once for each use.
                for (u32 axis = 0; axis < 3; ++axis)
                    xyz[axis].push_back(stream.vertices[vertex * (stream.stride / 4) + axis]);
            }
        }
    *out = BoundingSphere(xyz[0], xyz[1], xyz[2]);
    return true;
}

}  // namespace

// Packs the last four characters with the first in the lowest byte, so ".mdl" gives 0x6C646D2E on
// any host. Names shorter than four characters give 0. Reading through u8 keeps bytes above 127
// from being sign-extended.
u32 LinkType(const std::string& name) {
    if (name.size() < 4) return 0;
    const u8* e = reinterpret_cast<const u8*>(name.data() + name.size() - 4);
    return u32(e[0]) | u32(e[1]) << 8 | u32(e[2]) << 16 | u32(e[3]) << 24;
}

// Closes a single-blob asset. The image's bytes are moved out, so the caller must not use img
// after success; on failure out is left as it was.
bool FinishAsset(BlobImage& img, u32 alignment, const std::string& name, const std::vector<std::string>& links,
                 WrittenAsset& out, std::string& error) {
    img.Align(alignment);
    // Tested after the padding, so the padding counts towards the limit of a signed 32-bit offset.
    if (img.Size() > u64(std::numeric_limits<s32>::max())) {
        error = name + ": larger than its offsets can address";
        return false;
    }
    out.name = name;
    out.blobs = {std::move(img.bytes)};
    out.links.clear();
    for (const std::string& link : links) out.links.push_back({link, LinkType(link)});
    return true;
}

// Joins the blobs in order with nothing between them. The boundaries can't be seen in the result;
// ContentLines records them.
std::vector<u8> WrittenAsset::File() const {
    std::vector<u8> file;
    for (const std::vector<u8>& blob : blobs) file.insert(file.end(), blob.begin(), blob.end());
    return file;
}

// Gives one "dep" line per link, with the link type in decimal: a link to b.geo from a.mdl reads
// "dep a.mdl b.geo 1868916526". An asset with one blob and no links gives an empty string.
std::string WrittenAsset::ContentLines(const std::string& path) const {
    std::string lines;
    if (blobs.size() > 1) {
        lines = "blobs " + path;
        // The last blob's size is left out because it is whatever remains of the file: blobs of
        // 100, 40 and 8 bytes are listed as "100 40".
        for (u64 i = 0; i + 1 < blobs.size(); ++i) lines += " " + std::to_string(blobs[i].size());
        lines += "\n";
    }
    for (const Dependency& link : links)
        lines += "dep " + path + " " + link.name + " " + std::to_string(link.linkType) + "\n";
    return lines;
}

// Lays the image out as header, geometry links, materials, lods with their submeshes, nodes, then
// strings. Places are kept as offsets and not as pointers, because the buffer can move whenever
// the image grows.
bool BuildModel(const ModelSource& src, const std::vector<GeometrySource>& geometries, WrittenAsset& out,
                std::string& error) {
    if (!ModelChecker(src, geometries, error).Check()) return false;
    // Spheres are settled before any output is made, since a node without one can still fail the
    // build. A sphere given in the source is used as it is.
    std::vector<Sphere> spheres(src.nodes.size());
    for (u32 i = 0; i < src.nodes.size(); ++i) {
        if (src.nodes[i].sphere)
            spheres[i] = *src.nodes[i].sphere;
        else if (!NodeSphere(src, geometries, i, &spheres[i], error))
            return false;
    }

    BlobImage img;
    const u64 numLinks = src.geometries.size();
    // Header and links are reserved together so that the links start right behind the header,
    // where the string pass below expects them.
    img.Reserve(sizeof(ModelBlob) + sizeof(ModelGeoLink) * numLinks);
    img.Put32(offsetof(ModelBlob, geometry), u32(numLinks));

    const u64 numMaterials = src.materials.size();
    img.Put32(offsetof(ModelBlob, numMaterials), u32(numMaterials));
    img.Align(4);
    const u64 materials = img.Reserve(numMaterials * sizeof(MdlMaterialItem));
    if (numMaterials) img.PutRelative(offsetof(ModelBlob, materials), materials);
    // The id is a hash of the material's name. Submeshes store the same hash in their material
    // field, so both must keep using the same function on the same name.
    for (u64 i = 0; i < numMaterials; ++i)
        img.Put32(materials + i * sizeof(MdlMaterialItem) + offsetof(MdlMaterialItem, id),
                  Fnv32a(src.materials[i].name.c_str()));

    const u64 lods = img.List(offsetof(ModelBlob, lods), src.lods.size(), sizeof(MdlLod), 4) + 4;
    // Name fields are collected here and filled in the string pass. The pointers lead into src,
    // which stays unchanged throughout.
    std::vector<std::pair<u64, const SubmeshSource*>> meshNames;
    for (u64 l = 0; l < src.lods.size(); ++l) {
        const LodSource& lod = src.lods[l];
        const u64 at = lods + l * sizeof(MdlLod);
        PutFloats(img, at + offsetof(MdlLod, lodSize), {lod.lodSize});
        // Submeshes 8-aligned: their state-group slots hold pointers once resolved.
        const u64 meshes = img.List(at + offsetof(MdlLod, meshes), lod.meshes.size(), sizeof(MdlSubmesh)) + 4;
        for (u64 m = 0; m < lod.meshes.size(); ++m) {
            const SubmeshSource& s = lod.meshes[m];
            const u64 mesh = meshes + m * sizeof(MdlSubmesh);
            const u64 draw = mesh + offsetof(MdlSubmesh, draw);
            img.Put32(draw + offsetof(MdlDrawDesc, count), u32(s.draw.count));
            img.Put32(draw + offsetof(MdlDrawDesc, vbOffset), u32(s.draw.vbOffset));
            img.Put32(draw + offsetof(MdlDrawDesc, ibOffset), s.draw.ibOffset);
            img.bytes[draw + offsetof(MdlDrawDesc, stencilRef)] = s.draw.stencilRef;
            img.bytes[draw + offsetof(MdlDrawDesc, useStencilRef)] = s.draw.useStencilRef;
            img.bytes[draw + offsetof(MdlDrawDesc, type)] = s.draw.type;
            img.bytes[draw + offsetof(MdlDrawDesc, primitive)] = s.draw.primitive;
            img.Put32(mesh + offsetof(MdlSubmesh, stream), s.streamFormat);
            img.Put32(mesh + offsetof(MdlSubmesh, material), Fnv32a(src.materials[s.material].name.c_str()));
            // The field named shader receives the submesh's position in the model's geometry list,
            // the same order in which the geometry links are written.
            img.Put32(mesh + offsetof(MdlSubmesh, shader), s.geometry);
            img.Put32(mesh + offsetof(MdlSubmesh, materialIndex), s.material);
            img.Put32(mesh + offsetof(MdlSubmesh, parentNode), s.node);
            meshNames.push_back({mesh + offsetof(MdlSubmesh, name), &s});
        }
    }

    // Nodes 16-aligned: they hold Mat4s.
    const u64 numNodes = src.nodes.size();
    const u64 nodes = img.List(offsetof(ModelBlob, nodes), numNodes, sizeof(MdlNode), 16) + 4;
    img.Put32(offsetof(ModelBlob, numNodes), u32(numNodes));
    // Each parent's world matrix is already in here when a child needs it, because the checker
    // accepts only parents with a lower index.
    std::vector<Mat4> worlds(numNodes);
    for (u64 i = 0; i < numNodes; ++i) {
        const NodeSource& n = src.nodes[i];
        const u64 node = nodes + i * sizeof(MdlNode);
        const Mat4 local = ToMat4(n.local);
        // Row vectors: the child's local, then its parent's world.
        worlds[i] = n.parent < 0 ? local : MulMat4(worlds[n.parent], local);
        std::memcpy(img.bytes.data() + node + offsetof(MdlNode, local), &local, sizeof(Mat4));
        std::memcpy(img.bytes.data() + node + offsetof(MdlNode, world), &worlds[i], sizeof(Mat4));
        PutFloats(img, node + offsetof(MdlNode, bsphere), {spheres[i].begin(), spheres[i].end()});
        // The parent is stored as a distance from the node itself: node 5 with parent 2 stores -3.
        // A root stores 0, which no child can have, as its parent comes earlier. With at most 512
        // nodes the lowest value is -511, which fits 16 bits.
        img.Put16(node + offsetof(MdlNode, parentOffset), u16(n.parent < 0 ? 0 : s16(n.parent - s64(i))));
    }

    // Strings last: each appends its bytes.
    img.PutStringOffset(offsetof(ModelBlob, material), src.materialPack);
    // The 8 must equal the size of ModelGeoLink, as the space was reserved with that type.
    for (u64 i = 0; i < numLinks; ++i) img.PutStringOffset(sizeof(ModelBlob) + 8 * i, src.geometries[i]);
    for (u64 i = 0; i < numMaterials; ++i) {
        const u64 item = materials + i * sizeof(MdlMaterialItem);
        img.PutStringOffset(item + offsetof(MdlMaterialItem, name), src.materials[i].name);
        img.PutStringOffset(item + offsetof(MdlMaterialItem, technique), src.materials[i].technique);
    }
    for (const auto& [field, mesh] : meshNames) img.PutStringOffset(field, mesh->name);
    for (u64 i = 0; i < numNodes; ++i)
        img.PutStringOffset(nodes + i * sizeof(MdlNode) + offsetof(MdlNode, name), src.nodes[i].name);
    // The dependencies are the geometries in model order, then the material pack.
    std::vector<std::string> links = src.geometries;
    links.push_back(src.materialPack);
    return FinishAsset(img, 16, src.name, links, out, error);
}

// Builds geometries, then the pack, then the model, and returns them in that order. The results
// gather in a local list, so out is unchanged when a step fails.
bool BuildModelDescription(const ModelDescription& d, std::vector<WrittenAsset>& out, std::string& error) {
    std::vector<WrittenAsset> written;
    if (!d.model && d.geometries.empty() && !d.materialPack) {
        error = "the description has no model, geometry or material pack";
        return false;
    }
    std::map<std::string, int> names;
    for (const GeometrySource& g : d.geometries) {
        // The count is 1 at a name's first use and 2 at its second. Duplicates must be refused
        // because Described returns the first match, so the model would be checked against that
        // one alone.
        if (++names[g.name] > 1) {
            error = "geometry described twice: " + g.name;
            return false;
        }
        if (!BuildGeometry(g, written.emplace_back(), error)) return false;
    }
    if (d.materialPack && !BuildMaterialPack(*d.materialPack, written.emplace_back(), error)) return false;
    if (d.model) {
        const ModelSource& m = *d.model;
        // The materials can be compared only when the pack described here is the one the model
        // names; otherwise the model is built without this check.
        if (d.materialPack && d.materialPack->name == m.materialPack) {
            // What the model's resolve expects of its pack.
            for (const ModelMaterialSource& mm : m.materials) {
                // The search goes by hash, since the hash is what the model's image stores for a
                // material. Comparing the full name afterwards catches two names that share a
                // hash: the first one found has the wrong name and the build fails.
                const PackMaterialSource* found = nullptr;
                for (const PackMaterialSource& pm : d.materialPack->materials)
                    if (Fnv32a(pm.name.c_str()) == Fnv32a(mm.name.c_str())) {
                        found = &pm;
                        break;
                    }
                if (!found || found->name != mm.name || found->technique != mm.technique) {
                    error = m.name + ": material " + mm.name + " is not in " + m.materialPack +
                            " under that name with technique " + mm.technique;
                    return false;
                }
            }
        }
        if (!BuildModel(m, d.geometries, written.emplace_back(), error)) return false;
    }
    // Reached only when each described part has been built, so the caller gets the complete set or
    // nothing new.
    out = std::move(written);
    return true;
}

}  // namespace tavik::content

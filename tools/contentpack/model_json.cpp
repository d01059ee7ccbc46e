// The JSON form of a model description, and the sample model written in it.
#include <cstdio>

#include "contentpack/content_writer.h"
#include "contentpack/json_reader.h"
#include "contentpack/model_writer.h"

namespace tavik::content {

namespace {

// Each reader here takes a JSON value, the path that names it in error messages, and the source
// struct to fill. The && chains stop at the first step that returns false, so one bad value ends
// the whole read and may leave the struct half filled. ParseModelJson therefore reads into a local
// description.
class ModelReader : public JsonReader {
public:
    using JsonReader::JsonReader;

    // The model and the pack are emplaced only when their key is present. BuildModelDescription
    // relies on that to tell a part that was left out from one that is there but empty.
    bool Description(const Value& v, ModelDescription& out) {
        static constexpr const char* kKeys[] = {"model", "geometries", "materialPack"};
        if (!Object(v, "description", kKeys)) return false;
        if (const Value* model = Member(v, "model"))
            if (!Model(*model, "model", out.model.emplace())) return false;
        if (const Value* pack = Member(v, "materialPack"))
            if (!Pack(*pack, "materialPack", out.materialPack.emplace())) return false;
        // Geometry is a private member that needs this reader, so the lambda captures it and
        // passes on the element, its path and the entry to fill.
        return List(v, "geometries", "description", out.geometries,
                    [&](const Value& g, const std::string& at, GeometrySource& o) { return Geometry(g, at, o); });
    }

private:
    // A fixed number of numbers.
    template <class T, std::size_t N>
    bool Fixed(const Value& object, const char* key, const std::string& at, std::array<T, N>& out) {
        // The lookup comes before Numbers so that an absent key counts as success and leaves out
        // with the value it already had. Without it, an absent key could reach the count check
        // below with no values.
        const Value* v = Member(object, key);
        if (!v) return true;
        // The numbers go to a vector first because a JSON array can have any length. out is
        // written only once the count is right: with N = 3, [1, 2] fails with "not 3 numbers" and
        // out is unchanged.
        std::vector<T> values;
        if (!Numbers(object, key, at, values)) return false;
        if (values.size() != N) return Fail(at + "." + key, "not " + std::to_string(N) + " numbers");
        std::copy(values.begin(), values.end(), out.begin());
        return true;
    }
    // For fields where absence means something. The optional stays empty without the key;
    // otherwise emplace() yields the plain array and the call goes to the overload above. A node's
    // sphere depends on this: when it is empty, BuildModel computes one through NodeSphere.
    template <class T, std::size_t N>
    bool Fixed(const Value& object, const char* key, const std::string& at, std::optional<std::array<T, N>>& out) {
        if (!Member(object, key)) return true;
        return Fixed(object, key, at, out.emplace());
    }
    bool Strings(const Value& object, const char* key, const std::string& at, std::vector<std::string>& out) {
        return List(object, key, at, out, [&](const Value& s, const std::string& p, std::string& o) {
            if (!s.IsString()) return Fail(p, "not a string");
            // The length is passed because a JSON string may hold a zero character, at which a
            // plain C string would end. The bytes are copied, so the result doesn't depend on the
            // document staying alive.
            o.assign(s.GetString(), s.GetStringLength());
            return true;
        });
    }
    // Reads a list whose elements are themselves arrays of N numbers, such as the points of a path
    // or cluster.
    template <class T, std::size_t N>
    bool FixedList(const Value& object, const char* key, const std::string& at, std::vector<std::array<T, N>>& out) {
        return List(object, key, at, out, [&](const Value& e, const std::string& p, std::array<T, N>& o) {
            // The size has to match before the loop indexes e, since RapidJSON doesn't allow an
            // index past the end of an array. Unlike Fixed, the numbers go straight into o, so a
            // bad third number leaves the first two written.
            if (!e.IsArray() || e.Size() != N) return Fail(p, "not " + std::to_string(N) + " numbers");
            for (u32 i = 0; i < N; ++i)
                if (!NumberValue(e[i], p + "[" + std::to_string(i) + "]", o[i])) return false;
            return true;
        });
    }

    // Reads the shape of a model only. Whether parents, geometry indices and the like make sense
    // together is decided later, by ModelChecker, when the model is built.
    bool Model(const Value& v, const std::string& at, ModelSource& o) {
        static constexpr const char* kKeys[] = {"name", "materialPack", "geometries", "materials", "nodes", "lods"};
        static constexpr const char* kMaterialKeys[] = {"name", "technique"};
        static constexpr const char* kNodeKeys[] = {"name", "parent", "local", "sphere"};
        static constexpr const char* kLodKeys[] = {"lodSize", "meshes"};
        // Object comes first so that the lookups by key run only after it has accepted v. Fields
        // are found by key, so their order in the JSON doesn't matter; the order of this chain
        // only decides which of several errors is reported.
        return Object(v, at, kKeys) && String(v, "name", at, o.name) && String(v, "materialPack", at, o.materialPack) &&
               Strings(v, "geometries", at, o.geometries) &&
               List(v, "materials", at, o.materials,
                    [&](const Value& m, const std::string& p, ModelMaterialSource& x) {
                        return Object(m, p, kMaterialKeys) && String(m, "name", p, x.name) &&
                               String(m, "technique", p, x.technique);
                    }) &&
               List(v, "nodes", at, o.nodes,
                    [&](const Value& n, const std::string& p, NodeSource& x) {
                        return Object(n, p, kNodeKeys) && String(n, "name", p, x.name) &&
                               Number(n, "parent", p, x.parent) && Fixed(n, "local", p, x.local) &&
                               Fixed(n, "sphere", p, x.sphere);
                    }) &&
               List(v, "lods", at, o.lods, [&](const Value& l, const std::string& p, LodSource& x) {
                   // Lists nest by path: the lambda's p names the lod, and mp, made from it by the
                   // inner List, names the mesh. An error deep in a submesh can thus be traced to
                   // its lod.
                   return Object(l, p, kLodKeys) && Number(l, "lodSize", p, x.lodSize) &&
                          List(l, "meshes", p, x.meshes, [&](const Value& m, const std::string& mp, SubmeshSource& y) {
                              return Submesh(m, mp, y);
                          });
               });
    }

    // geometry, material and node are positions in the model's own lists, and streamFormat is a
    // position in the chosen geometry's formats. They are stored as read; ModelChecker::Submesh
    // compares them with the list sizes.
    bool Submesh(const Value& v, const std::string& at, SubmeshSource& o) {
        static constexpr const char* kKeys[] = {"name", "draw", "geometry", "streamFormat", "material", "node"};
        static constexpr const char* kDrawKeys[] = {"count",         "vbOffset", "ibOffset", "stencilRef",
                                                    "useStencilRef", "type",     "primitive"};
        if (!Object(v, at, kKeys) || !String(v, "name", at, o.name) || !Number(v, "geometry", at, o.geometry) ||
            !Number(v, "streamFormat", at, o.streamFormat) || !Number(v, "material", at, o.material) ||
            !Number(v, "node", at, o.node))
            return false;
        const Value* draw = Member(v, "draw");
        // A submesh without "draw" is accepted and keeps the values DrawSource starts with.
        if (!draw) return true;
        // The nested object gets its own path, so an error in its count is reported under ".draw"
        // and not under the submesh itself.
        const std::string p = at + ".draw";
        DrawSource& d = o.draw;
        return Object(*draw, p, kDrawKeys) && Number(*draw, "count", p, d.count) &&
               Number(*draw, "vbOffset", p, d.vbOffset) && Number(*draw, "ibOffset", p, d.ibOffset) &&
               Number(*draw, "stencilRef", p, d.stencilRef) && Number(*draw, "useStencilRef", p, d.useStencilRef) &&
               Number(*draw, "type", p, d.type) && Number(*draw, "primitive", p, d.primitive);
    }

    // Reads the render data and the physics, path and point data of one geometry. A new field
    // needs its key in the matching key list as well as a step in the chain, because Object is
    // handed that list.
    bool Geometry(const Value& v, const std::string& at, GeometrySource& o) {
        static constexpr const char* kKeys[] = {"name",         "indices32",        "streamFormats",
                                                "indices",      "physicsMaterials", "physicsMeshes",
                                                "physicsBoxes", "curvedPaths",      "pointClouds"};
        static constexpr const char* kFormatKeys[] = {"name", "streams"};
        static constexpr const char* kStreamKeys[] = {"stride", "vertices"};
        static constexpr const char* kMeshKeys[] = {"name", "material", "indices32", "vertices", "indices"};
        static constexpr const char* kBoxKeys[] = {"name", "secondName", "flag", "material", "min", "max"};
        static constexpr const char* kPathKeys[] = {"name", "points"};
        return Object(v, at, kKeys) && String(v, "name", at, o.name) && Bool(v, "indices32", at, o.indices32) &&
               Numbers(v, "indices", at, o.indices) && Strings(v, "physicsMaterials", at, o.physicsMaterials) &&
               List(v, "streamFormats", at, o.streamFormats,
                    [&](const Value& f, const std::string& p, GeoStreamFormatSource& x) {
                        return Object(f, p, kFormatKeys) && String(f, "name", p, x.name) &&
                               List(f, "streams", p, x.streams,
                                    [&](const Value& s, const std::string& sp, VertexStreamSource& y) {
                                        return Object(s, sp, kStreamKeys) && Number(s, "stride", sp, y.stride) &&
                                               Numbers(s, "vertices", sp, y.vertices);
                                    });
                    }) &&
               List(v, "physicsMeshes", at, o.physicsMeshes,
                    [&](const Value& m, const std::string& p, PhysicsMeshSource& x) {
                        return Object(m, p, kMeshKeys) && String(m, "name", p, x.name) &&
                               Number(m, "material", p, x.material) && Bool(m, "indices32", p, x.indices32) &&
                               Numbers(m, "vertices", p, x.vertices) && Numbers(m, "indices", p, x.indices);
                    }) &&
               List(v, "physicsBoxes", at, o.physicsBoxes,
                    [&](const Value& b, const std::string& p, PhysicsBoxSource& x) {
                        return Object(b, p, kBoxKeys) && String(b, "name", p, x.name) &&
                               String(b, "secondName", p, x.secondName) && Bool(b, "flag", p, x.flag) &&
                               Number(b, "material", p, x.material) && Fixed(b, "min", p, x.min) &&
                               Fixed(b, "max", p, x.max);
                    }) &&
               List(v, "curvedPaths", at, o.curvedPaths,
                    [&](const Value& c, const std::string& p, CurvedPathSource& x) {
                        return Object(c, p, kPathKeys) && String(c, "name", p, x.name) &&
                               FixedList(c, "points", p, x.points);
                    }) &&
               List(v, "pointClouds", at, o.pointClouds,
                    [&](const Value& c, const std::string& p, PointCloudSource& x) { return PointCloud(c, p, x); });
    }

    // Split out of Geometry because its clusters are a further list of objects with an optional
    // field of their own.
    bool PointCloud(const Value& v, const std::string& at, PointCloudSource& o) {
        static constexpr const char* kKeys[] = {"name", "transform", "kind", "colour", "colourScale", "clusters"};
        static constexpr const char* kClusterKeys[] = {"firstId", "points", "sphere"};
        return Object(v, at, kKeys) && String(v, "name", at, o.name) && Fixed(v, "transform", at, o.transform) &&
               Number(v, "kind", at, o.kind) && Fixed(v, "colour", at, o.colour) &&
               Number(v, "colourScale", at, o.colourScale) &&
               List(v, "clusters", at, o.clusters, [&](const Value& c, const std::string& p, PointClusterSource& x) {
                   if (!Object(c, p, kClusterKeys) || !FixedList(c, "points", p, x.points) ||
                       !Fixed(c, "sphere", p, x.sphere))
                       return false;
                   // Number needs a plain number to write to, so the optional must be engaged
                   // before the call. Doing that without this test would turn an absent firstId
                   // into a present 0.
                   if (!Member(c, "firstId")) return true;
                   return Number(c, "firstId", p, x.firstId.emplace());
               });
    }

    // Textures, links and shader packs are plain string lists; the other lists hold objects or,
    // for resourceLists, bare arrays. A material's shaderPack is read as a number, not as a name.
    bool Pack(const Value& v, const std::string& at, MaterialPackSource& o) {
        static constexpr const char* kKeys[] = {"name",     "shaderPacks",     "textures",      "links",
                                                "samplers", "constantBuffers", "resourceLists", "materials"};
        static constexpr const char* kMaterialKeys[] = {"name", "technique", "shaderPack", "passMask", "state"};
        return Object(v, at, kKeys) && String(v, "name", at, o.name) && Strings(v, "shaderPacks", at, o.shaderPacks) &&
               Strings(v, "textures", at, o.textures) && Strings(v, "links", at, o.links) &&
               List(v, "constantBuffers", at, o.constantBuffers,
                    [&](const Value& b, const std::string& p, ConstantBufferSource& x) {
                        return ConstantBuffer(b, p, x);
                    }) &&
               List(v, "resourceLists", at, o.resourceLists,
                    [&](const Value& l, const std::string& p, std::vector<s32>& x) {
                        // Each resource list is a bare array with no key of its own, so its
                        // numbers are read one by one with NumberValue. x is resized first so that
                        // x[i] exists; [4, 7] gives two entries and [] gives an empty list.
                        if (!l.IsArray()) return Fail(p, "not an array");
                        x.resize(l.Size());
                        for (u32 i = 0; i < l.Size(); ++i)
                            if (!NumberValue(l[i], p + "[" + std::to_string(i) + "]", x[i])) return false;
                        return true;
                    }) &&
               List(v, "samplers", at, o.samplers,
                    [&](const Value& s, const std::string& p, gx::SamplerDesc& x) { return Sampler(s, p, x); }) &&
               List(v, "materials", at, o.materials, [&](const Value& m, const std::string& p, PackMaterialSource& x) {
                   if (!Object(m, p, kMaterialKeys) || !String(m, "name", p, x.name) ||
                       !String(m, "technique", p, x.technique) || !Number(m, "shaderPack", p, x.shaderPack) ||
                       !Number(m, "passMask", p, x.passMask))
                       return false;
                   const Value* state = Member(m, "state");
                   // The null test must stand first, since State gets the dereferenced pointer. A
                   // material without "state" keeps the defaults of x.state.
                   return !state || State(*state, p + ".state", x.state);
               });
    }
};

// The sample source, embedded from tools/contentpack/samples/ by the build.
constexpr const char kSampleSource[] =
#include "sample_model.inc"
    ;

}  // namespace

// out is replaced only when the whole text has been read. On failure it keeps its former contents
// and error tells why.
bool ParseModelJson(std::string_view json, ModelDescription& out, std::string& error) {
    rapidjson::Document document;
    if (!ParseJsonDocument(json, document, error)) return false;
    ModelDescription description;
    if (!ModelReader(error).Description(document, description)) return false;
    out = std::move(description);
    return true;
}

// The whole description is parsed and built before the first file is written, so a bad description
// leaves the directory as it was. A write that fails midway leaves the earlier files in place.
bool WriteModelFiles(std::string_view json, const std::string& dir, std::string& contentLines, std::string& error) {
    ModelDescription description;
    std::vector<WrittenAsset> assets;
    if (!ParseModelJson(json, description, error) || !BuildModelDescription(description, assets, error)) return false;
    // Cleared only after the build has succeeded, so contentLines keeps its old text when parsing
    // or building fails.
    contentLines.clear();
    for (const WrittenAsset& asset : assets) {
        // The asset's blobs are written as one joined file. Its content lines are added only after
        // the write succeeds, so after a failure contentLines covers just the files written before
        // it.
        if (!WriteFileSafely(dir + "/" + asset.name, asset.File(), error)) return false;
        contentLines += asset.ContentLines(asset.name);
    }
    return true;
}

// Failure is reported on stderr and not to the caller. d is still empty then, because
// ParseModelJson leaves its output alone when it fails.
ModelDescription SampleModel() {
    ModelDescription d;
    std::string error;
    // A broken sample leaves an empty description, which the writer refuses.
    if (!ParseModelJson(kSampleSource, d, error)) fprintf(stderr, "sample model: %s\n", error.c_str());
    return d;
}

// Returns an empty list on failure, since BuildModelDescription fills assets only at its end. When
// the sample doesn't parse, two messages are printed: one for the parse and one for the empty
// description.
std::vector<WrittenAsset> SampleModelAssets() {
    std::vector<WrittenAsset> assets;
    std::string error;
    if (!BuildModelDescription(SampleModel(), assets, error)) fprintf(stderr, "sample model: %s\n", error.c_str());
    return assets;
}

}  // namespace tavik::content

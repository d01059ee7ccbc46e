// The geometry accessors. A loaded blob passed its checks (every range they
// hand out lies inside blob 0); indices from callers are checked here.
#include "tavik/gx/geometry_asset.h"

namespace tavik::gx {

namespace {
// Stands in for the blob while Data() is null, so accessors can read fields without a null test.
// Its offsets are zero, which Name and the physics counts treat as absent.
alignas(16) const GeometryBlob s_emptyGeometry = {};

const char* Text(const StringOffset& s) { return s.Chars(); }

// For the getters that take an index: asking for an item without physics data is reported as a
// caller's mistake. The count methods test the offset themselves and quietly give 0.
const PhysicsHeader* Physics(const GeometryBlob* blob) {
    return tqVerifyMsg(blob->physicalMeshes.offset != 0, "!!blob.physicalMeshes") ? blob->physicalMeshes.Get()
                                                                                  : nullptr;
}
}  // namespace

// The ids of a cluster form one consecutive run, so the first and last describe them all: ids 7,
// 8, 9 give IdBegin 7 and IdEnd 10. The loop asserts this for each id.
u32 PointCloudCluster::IdBegin() const {
    if (!tqVerifyMsg(numPoints, "self.numPoints")) return 0;
    const u32* ids = id.Get();
    for (u32 i = 0; i < numPoints; ++i) tqAssertMsg(ids[0] + i == ids[i], "self.id[0]+i == self.id[i]");
    return ids[0];
}

u32 PointCloudCluster::IdEnd() const {
    if (!tqVerifyMsg(numPoints, "self.numPoints")) return 0;
    // One past the last id, making the range half-open. It reads just the last entry and relies on
    // the run being consecutive.
    return id.Get()[numPoints - 1] + 1;
}

const GeometryBlob* GeometryAsset::Blob() const {
    const auto* blob = static_cast<const GeometryBlob*>(Data());
    return blob ? blob : &s_emptyGeometry;
}

const char* GeometryAsset::Name() const {
    const GeometryBlob* blob = Blob();
    return blob->name.offset ? Text(blob->name) : "";
}

u32 GeometryAsset::NumPhysicsMeshes() const {
    const GeometryBlob* blob = Blob();
    return blob->physicalMeshes.offset ? blob->physicalMeshes.Get()->numMeshes : 0;
}

u32 GeometryAsset::NumPhysicsBoxes() const {
    const GeometryBlob* blob = Blob();
    return blob->physicalMeshes.offset ? blob->physicalMeshes.Get()->numBoxes : 0;
}

u32 GeometryAsset::NumPointClouds() const { return Blob()->pointClouds.Get()->count; }

// A refused index returns the default-constructed description. Otherwise the pointers lead into
// the blob, so they are valid only as long as its data.
PhysicsMeshDesc GeometryAsset::GetPhysicsMesh(u32 i) const {
    PhysicsMeshDesc out;
    const PhysicsHeader* header = Physics(Blob());
    if (!header || !tqVerifyMsg(i < header->numMeshes, "i < header.numMeshes")) return out;
    const PhysicalMesh& mesh = header->meshes.Get()[i];
    out.name = Text(mesh.name);
    out.numVertices = mesh.numVertices;
    out.numTriangles = mesh.numTriangles;
    // Vertices are stored as three elements each, so firstVertex 10 starts at element 30. Widening
    // to 64 bits before the addition keeps large products from wrapping.
    out.vertices = header->vertices.Get() + 3 * u64(mesh.firstVertex);
    // firstIndex counts indices, not bytes, within the array of the chosen width; indexSize tells
    // the caller which width that is.
    if (mesh.indices32) {
        out.indexSize = 4;
        out.indices = header->indices32.Get() + mesh.firstIndex;
    } else {
        out.indexSize = 2;
        out.indices = header->indices16.Get() + mesh.firstIndex;
    }
    out.materialName = Text(header->materialNames.Get()[mesh.materialIndex]);
    return out;
}

PhysicsBoxDesc GeometryAsset::GetPhysicsBox(u32 i) const {
    PhysicsBoxDesc out;
    const PhysicsHeader* header = Physics(Blob());
    if (!header || !tqVerifyMsg(i < header->numBoxes, "i < header.numBoxes")) return out;
    const PhysicalBox& box = header->boxes.Get()[i];
    out.name = Text(box.name);
    out.secondName = Text(box.secondName);
    out.materialName = Text(header->materialNames.Get()[box.materialIndex]);
    out.minCorner = box.minCorner;
    out.maxCorner = box.maxCorner;
    out.flag = box.flag != 0;
    return out;
}

PointCloudDesc GeometryAsset::GetPointCloud(u32 i) const {
    PointCloudDesc out;
    const GeoPointCloud* cloud = Blob()->pointClouds.Get()->At(i);
    if (!cloud) return out;
    out.transform = cloud->transform;
    out.name = Text(cloud->name);
    out.numClusters = cloud->numClusters;
    out.kind = cloud->kind;
    // A missing array is reported and leaves its view at the default, while the rest of the
    // description is still filled in.
    if (tqVerifyMsg(cloud->clusterSpheres.offset, "offset"))
        out.clusterSpheres = {cloud->clusterSpheres.Get(), cloud->numClusters};
    if (tqVerifyMsg(cloud->clusters.offset, "offset")) out.clusters = {cloud->clusters.Get(), cloud->numClusters};
    // The factor is about 1/255, so with a colourScale of 1 a stored 255 becomes about 1.0 and 51
    // about 0.2. A larger colourScale can take the result above 1.
    const float scale = cloud->colourScale * 0.003921569f;
    for (u32 c = 0; c < 4; ++c) out.colour[c] = float(cloud->colour[c]) * scale;
    return out;
}

// Gives the points of the first path alone, as a view into the blob, or an empty view when there
// are no paths.
ArrayView<const TVec4<float>> GeometryAsset::CurvedPathPoints() const {
    const List<GeoCurvedPath>* paths = Blob()->curvedPaths.Get();
    if (paths->count == 0) return {};
    const List<TVec4<float>>* points = paths->Items()[0].points.Get();
    return {points->Items(), points->count};
}

}  // namespace tavik::gx

/*
 * Builds a scene's track from its loaded models: static collision, triggers, per-sector surface
 * materials, point clouds, the driving spline, its spatial index and the bounds.
 * CreatePhysicsMaterials comes first and fills the table that InstantiateScene then reads.
 * InstantiateScene walks m_models and lets the names of boxes, meshes and clouds decide what they
 * become. The physics objects it makes live in the caller's scope, while the track keeps raw
 * pointers to them and into the models, so both must outlast the track's use of them.
 */
#include "track/track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physx/physx.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_asset.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/phys/physx_actor.h"
#include "track/track_names.h"
#include "track/trigger_collection.h"

namespace tavik {
namespace {

constexpr float kTrackBoundsMargin = 175.0f;
constexpr float kTrackBoundsStart = 99000.0f;
constexpr float kTrackNoSplineHalfSize = 4096.0f;
constexpr float kTrackGroundDistance = 500.0f;
// Word 1 of every trigger and unowned static shape: all but the two lowest bits.
constexpr u32 kTrackCollidesWith = 0xFFFFFFFCu;

// Reads each shape's filter data before writing it back, so words 2 and 3 keep their values.
void TrackSetWords(physx::PxShape* const* shapes, u32 count, u32 word0) {
    for (u32 i = 0; i < count; ++i) {
        physx::PxFilterData d = shapes[i]->getSimulationFilterData();
        d.word0 = word0;
        d.word1 = kTrackCollidesWith;
        shapes[i]->setSimulationFilterData(d);
    }
}

// A static trigger at pose with one trigger shape, enabled. Meshes cannot be
// kit triggers: theirs report touches as a fake trigger.
PhysXTrigger* TrackNewTrigger(Scope& scope, PhysicsApi& api, PhysXScene& scene, const BasePhysXShape& shape,
                              const PhysicsMaterial& material, const Mat4& pose) {
    const bool fake = shape.type == PhysicsShapeType::TriMesh;
    physx::PxPhysics* physics = api.GetPhysics();
    if (!physics) return nullptr;
    physx::PxRigidStatic* kit = physics->createRigidStatic(physx::PxTransform());
    if (!kit) return nullptr;
    auto* trigger = scope.New<PhysXTrigger>(scene, kit, fake);
    kit->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, true);
    physx::PxShape** shapes = nullptr;
    // The shapes must exist before their filter words can be set, and the trigger is enabled last,
    // once its shapes, back pointer and pose are in place.
    const u32 count = PhysXActor::AddShape(*kit, &shapes, scope, shape, material, true);
    TrackSetWords(shapes, count, kTriggerGroupBit);
    kit->userData = trigger;
    trigger->SetTransform(pose);
    trigger->SetEnabled(true);
    return trigger;
}

float TrackAxisLength(const TVec4<float>& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

}  // namespace

// m_ownTriggers owns the collection here and m_triggers only points at it. The scope constructor
// leaves m_ownTriggers empty, so the destructor then deletes no collection.
Track::Track() : m_ownTriggers(std::make_unique<TriggerCollection>()) { m_triggers = m_ownTriggers.get(); }

Track::Track(Scope& scope) { m_triggers = scope.New<TriggerCollection>(); }

// Defined here because the header only forward-declares TriggerCollection, and unique_ptr needs
// the complete type to delete it.
Track::~Track() = default;

// Drops the old index first, so a path too short to index leaves GetTrackSpatial null. Pointers
// fetched from it earlier must not be kept across a call.
void Track::BuildTrackSpatial() {
    m_spatial.reset();
    if (!m_pathData.points || m_pathData.points->Count() < 2) return;
    m_spatial = std::make_unique<TrackSpatial>(m_pathData);
    if (m_spatial->NumSamples() == 0) m_spatial.reset();
}

// With mask 0x1 (sector 0, type 0) one sector is set, so sectors 1 and 3 join in: bits 4 and 12
// for the same surface, bit 2 for the barrier beside it, bits 6 and 14 for the neighbours'
// barriers, together 0x5054. With 0x11 two sectors are set, so only their own barriers are added:
// 0x44.
SectorKeyMask::Type SectorKeyMask::Neighboring(Type mask) {
    constexpr u32 kTypes = SectorMaterialKey::TYPE_COUNT;
    u32 sectors = 0;
    for (u32 s = 0; s < kSectors; ++s)
        if ((mask >> (kTypes * s)) & 0xFu) ++sectors;
    const auto bit = [](u32 sector, u32 type) { return Type(1) << (sector * kTypes + type); };
    Type out = 0;
    for (u32 b = 0; b < kSectors * kTypes; ++b) {
        if (!(mask & (Type(1) << b))) continue;
        const u32 sector = b / kTypes, type = b % kTypes;
        const u32 next = sector == kSectors - 1 ? 0 : sector + 1;
        const u32 prev = sector == 0 ? kSectors - 1 : sector - 1;
        // Each sector has four bits but only three surface kinds, so its top bit names no surface:
        // it asserts and adds no keys.
        if (type == 3) {
            tqAssertMsg(false, "false");
            continue;
        }
        if (sectors == 1) out |= bit(next, type) | bit(prev, type);
        // The other surfaces of the sector: barrier beside a road, roads beside a barrier.
        const Type others = type == 2 ? (bit(0, 0) | bit(0, 1)) : bit(0, 2);
        out |= others << (sector * kTypes);
        if (sectors == 1) out |= (others << (next * kTypes)) | (others << (prev * kTypes));
    }
    return out;
}

// Keeps the order of the descriptions, since defaultIndex and asphaltIndex are positions in it.
// Entries and materials belong to the scope, and the table holds only a view of them, so it must
// not be used after the scope unwinds.
void Track::CreatePhysicsMaterials(PhysicsMaterialTable& table, Scope& scope, PhysicsApi& api,
                                   const PhysicsMaterialList& descriptions) {
    u32 n = u32(descriptions.size());
    const bool none = n == 0;
    if (none) {
        // Meshes and boxes still need a default and an asphalt material.
        tqLogError("Track", "No physics materials: one default material serves as default and asphalt");
        n = 1;
    }
    PhysicsMaterialTable::Entry* entries = scope.New<PhysicsMaterialTable::Entry[]>(n);
    table.entries = ArrayView<PhysicsMaterialTable::Entry>(entries, n);
    for (u32 i = 0; i < n; ++i) {
        PhysicsMaterialTable::Entry& e = entries[i];
        // Has to come before descriptions[i], which does not exist when the list is empty.
        if (none) {
            e.name = "default";
            e.material = scope.New<PhysicsMaterial>(api, PhysicsMaterialDesc());
            table.defaultIndex = table.asphaltIndex = 0;
            break;
        }
        const auto& d = descriptions[i];
        e.name = d.key;
        e.material = scope.New<PhysicsMaterial>(api, d.value);
        // Written only on a match: an absent name leaves entry 0, a repeated
        // one its last occurrence.
        if (e.name == "default")
            table.defaultIndex = i;
        else if (e.name == "asphalt")
            table.asphaltIndex = i;
    }
}

// The order of the steps matters: materials are settled before the first actor uses one, and the
// trigger lookup is built after the last Append. The method adds to the pad, trigger and point
// containers without clearing them, so a second run on the same track would add everything again.
void Track::InstantiateScene(Scope& scope, PhysicsApi& api, PhysicsScene& physicsScene,
                             const PhysicsMaterialTable& table, CollisionGroup* barrierGroup,
                             TrackType::Type trackType) {
    // Unchecked downcast: the caller must pass a scene that really is a PhysXScene.
    PhysXScene& scene = static_cast<PhysXScene&>(physicsScene);

    // 1. The spline: link 0 of the first model that has one.
    const gx::GeometryAsset* splineGeo = nullptr;
    for (const gx::ModelAsset* model : m_models) {
        if (!model || model->NumGeometries() == 0) continue;
        const gx::GeometryAsset* geo = model->Geometries(0);
        if (!geo) continue;
        const gx::List<gx::GeoCurvedPath>* paths = geo->Blob()->curvedPaths.Get();
        if (!paths || paths->count == 0) continue;
        // Points into the model's blob without copying, so the model must stay loaded while
        // m_spline or m_pathData is in use. A geometry with several curved paths gives only its
        // first.
        m_spline = &paths->Items()[0];
        // The blob's counted list has the layout of the path data's.
        m_pathData.points = reinterpret_cast<const List<TVec4<float>>*>(m_spline->points.Get());
        splineGeo = geo;
        tqLogInfo("TrackInfo", "Found track spline in %s", geo->Name());
        break;
    }

    // 2-3. Bounds and the spatial index.
    if (splineGeo) {
        const ArrayView<const TVec4<float>> points = splineGeo->CurvedPathPoints();
        // Starts with the box inside out so that the first point sets both sides. A single point
        // with x = 10 gives a minimum of -165 and a maximum of 185. With no points the box stays
        // inverted.
        for (int k = 0; k < 3; ++k) {
            m_boundsMin[k] = kTrackBoundsStart;
            m_boundsMax[k] = -kTrackBoundsStart;
        }
        for (const TVec4<float>& p : points) {
            const float v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                m_boundsMin[k] = std::min(m_boundsMin[k], v[k] - kTrackBoundsMargin);
                m_boundsMax[k] = std::max(m_boundsMax[k], v[k] + kTrackBoundsMargin);
            }
        }
        // When the points are not accepted no index is made, so users of GetTrackSpatial must
        // allow for null even where m_spline is set.
        if (TrackSpatial::Accepts(points)) m_spatial = std::make_unique<TrackSpatial>(points);
    } else {
        tqLogInfo("TrackInfo", "No track spline found");
        for (int k = 0; k < 3; ++k) {
            m_boundsMin[k] = -kTrackNoSplineHalfSize;
            m_boundsMax[k] = kTrackNoSplineHalfSize;
        }
    }

    // 4. The default and asphalt materials.
    const u32 numEntries = table.entries.Size();
    // A table filled by CreatePhysicsMaterials has at least one entry, so the fallback below
    // serves tables that are empty or hold a null material.
    PhysicsMaterial* defaultMaterial =
        table.defaultIndex < numEntries ? table.entries[table.defaultIndex].material : nullptr;
    PhysicsMaterial* asphaltMaterial =
        table.asphaltIndex < numEntries ? table.entries[table.asphaltIndex].material : nullptr;
    if (!defaultMaterial || !asphaltMaterial) {
        tqLogError("Track", "No default physics material: one made from the default description serves");
        PhysicsMaterial* fallback = scope.New<PhysicsMaterial>(api, PhysicsMaterialDesc());
        if (!defaultMaterial) defaultMaterial = fallback;
        if (!asphaltMaterial) asphaltMaterial = fallback;
    }

    // 5. The ground plane, y = -500.
    auto* plane = scope.New<PhysicsPlane>();
    plane->plane[0] = 0.0f;
    plane->plane[1] = 1.0f;
    plane->plane[2] = 0.0f;
    // The plane equation is n.p + d = 0, so with the normal (0, 1, 0) a positive distance of 500
    // puts the ground below the origin.
    plane->plane[3] = kTrackGroundDistance;
    scope.New<PhysXActor>(scene, *plane, *defaultMaterial, Mat4Identity(), nullptr)->SetEnabled(true);

    // 6. The name patterns, once.
    const TrackNamePatterns patterns;

    // 7. Per model and geometry link: boxes, meshes, point clouds.
    for (const gx::ModelAsset* model : m_models) {
        if (!model) continue;
        const u32 modelStart = m_pointClouds.NumPoints();
        for (u32 g = 0; g < model->NumGeometries(); ++g) {
            const gx::GeometryAsset* geo = model->Geometries(g);
            if (!geo) continue;

            for (u32 b = 0; b < geo->NumPhysicsBoxes(); ++b) {
                const gx::PhysicsBoxDesc box = geo->GetPhysicsBox(b);
                const gx::MdlNode* node = model->FindNode(box.name);
                if (!tqVerifyMsg(node, "false")) continue;
                const Mat4& world = node->world;
                float s[3];
                TVec4<float> axis[3];
                bool degenerate = false;
                for (int k = 0; k < 3; ++k) {
                    // A rigid-body pose carries no scale, so each axis of the node is split into
                    // its length, which goes into the box size, and a unit direction, which goes
                    // into the pose.
                    s[k] = TrackAxisLength(world[k]);
                    // Written as a negated comparison so that NaN counts as degenerate too. The
                    // division on the next line may then give useless values, but the box is
                    // skipped before they are read.
                    degenerate |= !(s[k] > 0.0f) || !std::isfinite(s[k]);
                    axis[k] = {world[k].x / s[k], world[k].y / s[k], world[k].z / s[k], world[k].w / s[k]};
                }
                if (degenerate) {
                    // A zero axis would give a pose of NaNs.
                    tqLogWarn("Track", "Physics box %s has an axis of zero length: skipped", box.name);
                    continue;
                }
                // The box need not be centred on its node, while PhysicsBox has only half extents,
                // so the offset moves into the pose. Corners -1 and 3 at scale 2 give lo -2, hi 6,
                // half 4 and centre 2.
                float half[3], centre[3];
                for (int k = 0; k < 3; ++k) {
                    const float lo = box.minCorner[k] * s[k], hi = box.maxCorner[k] * s[k];
                    half[k] = (hi - lo) * 0.5f;
                    centre[k] = (lo + hi) * 0.5f;
                }
                // The centre is already scaled, so it is applied along the unit axes; using the
                // world axes would scale it twice.
                TVec4<float> position = world[3];
                for (int k = 0; k < 3; ++k) {
                    position.x += centre[k] * axis[k].x;
                    position.y += centre[k] * axis[k].y;
                    position.z += centre[k] * axis[k].z;
                }
                const Mat4 pose({axis[0].x, axis[0].y, axis[0].z, 0.0f}, {axis[1].x, axis[1].y, axis[1].z, 0.0f},
                                {axis[2].x, axis[2].y, axis[2].z, 0.0f}, {position.x, position.y, position.z, 1.0f});
                auto* shape = scope.New<PhysicsBox>();
                for (int k = 0; k < 3; ++k) shape->halfExtents[k] = half[k];

                // Boxes without the flag become solid static actors; the flagged ones become
                // triggers.
                if (!box.flag) {
                    scope.New<PhysXActor>(scene, *shape, *defaultMaterial, pose, nullptr)->SetEnabled(true);
                    continue;
                }
                PhysXTrigger* trigger = TrackNewTrigger(scope, api, scene, *shape, *defaultMaterial, pose);
                if (!trigger) continue;
                u32 padSector = 0, padIndex = 0;
                if (IsPadBoxName(box.name) && patterns.MatchPad(box.name, padSector, padIndex)) {
                    // Names count sectors and pads from 1, the stored Pad from 0: sector 4, index
                    // 2 becomes {3, 1}. Numbers out of range leave the trigger in the scene but
                    // without an entry in m_pads.
                    const bool sectorOk = tqVerifyMsg(1 <= padSector, "1 <= sector") &&
                                          tqVerifyMsg(4 >= padSector, "4 >= sector");
                    const bool indexOk =
                        tqVerifyMsg(1 <= padIndex, "1 <= index") && tqVerifyMsg(2 >= padIndex, "2 >= index");
                    // The pad arrays hold four sectors of two pads.
                    if (sectorOk && indexOk) m_pads[trigger] = Pad{padSector - 1, padIndex - 1};
                    continue;
                }
                // A pad name that did not match the pattern stops here, so pad boxes never enter
                // m_triggers.
                if (IsPadBoxName(box.name)) continue;
                // Centred corners live with the track: the loaded asset is left as it is.
                float* corners = scope.Alloc<float>(6);
                // Corners relative to the box centre, which is the trigger's own origin: in the
                // example above they are -4 and 4. The first three floats are the minimum and the
                // last three the maximum.
                for (int k = 0; k < 3; ++k) {
                    corners[k] = box.minCorner[k] * s[k] - centre[k];
                    corners[3 + k] = box.maxCorner[k] * s[k] - centre[k];
                }
                m_triggers->Append(BoxTrigger{trigger, box.name, corners, corners + 3});
            }

            // One clone per surface kind and sector within this geometry. Another geometry makes
            // its own clones, so several materials can map to the same key.
            rde::hash_map<SectorMaterialKey, PhysicsMaterial*> geoMaterials;
            for (u32 m = 0; m < geo->NumPhysicsMeshes(); ++m) {
                const gx::PhysicsMeshDesc mesh = geo->GetPhysicsMesh(m);
                const char* materialName = mesh.materialName;
                PhysicsMaterial* chosen = defaultMaterial;
                const CollisionGroup* group = nullptr;
                bool twoSided = false;
                // Death meshes take no part in the material choice; they become triggers with the
                // default material.
                const bool death = IsDeathTriggerName(materialName);
                if (!death) {
                    if (const char* wanted = PhysicsMaterialSuffix(materialName)) {
                        const size_t len = strlen(wanted);
                        PhysicsMaterial* found = nullptr;
                        // Needs an exact match, and the first entry of that name wins, whereas
                        // defaultIndex and asphaltIndex point to the last one.
                        for (const PhysicsMaterialTable::Entry& e : table.entries) {
                            if (e.name.length() == len && memcmp(e.name.c_str(), wanted, len) == 0) {
                                found = e.material;
                                break;
                            }
                        }
                        if (found)
                            chosen = found;
                        else
                            tqLogWarn("Track", "Physics material %s not found", wanted);
                    }
                    u32 sector = 0, type = 0;
                    if (patterns.MatchSectorMaterial(materialName, sector, type)) {
                        // A sector surface that names no material of its own gets asphalt. The
                        // test compares pointers, so naming the default material explicitly has
                        // the same result.
                        PhysicsMaterial* base = chosen == defaultMaterial ? asphaltMaterial : chosen;
                        twoSided = trackType == TrackType::Type::Tube;
                        if (type == SectorMaterialKey::Barrier) group = barrierGroup;
                        const bool sectorOk = tqVerifyMsg(1 <= sector, "1 <= key.sector") &&
                                              tqVerifyMsg(4 >= sector, "4 >= key.sector");
                        if (sectorOk) {
                            const SectorMaterialKey key{type, sector - 1};
                            // The first mesh of a key decides the clone: later meshes of the same
                            // key in this geometry share it, even if their names ask for another
                            // material.
                            const auto found = geoMaterials.find(key);
                            if (found != geoMaterials.end()) {
                                chosen = found->second;
                            } else {
                                // Cloned because m_materialSectorKeys finds the sector from the
                                // material's address; a material shared between sectors could not
                                // tell them apart.
                                chosen = scope.New<PhysicsMaterial>(api, base->Desc());
                                geoMaterials.insert(key, chosen);
                            }
                        }
                        // Outside the sectors: no clone, the mesh keeps the material it chose.
                    }
                }

                // Taken from the outer scope before the cooking scope opens, so the mesh object
                // outlives the temporary data released when that inner scope closes.
                void* memory = scope.Alloc(sizeof(PhysXTriMesh), alignof(PhysXTriMesh));
                PhysXTriMesh* triMesh = nullptr;
                {
                    Scope cooking(scope, "track cooking");
                    triMesh = new (memory) PhysXTriMesh(cooking, api, mesh.numVertices, mesh.vertexStride,
                                                        mesh.vertices, mesh.numTriangles, mesh.indexSize,
                                                        mesh.indices, twoSided);
                }
                // Placement new does not tell the scope about the object, so its destructor is
                // registered by hand. This comes before the check below so that a mesh without a
                // frontMesh is destroyed as well.
                scope.OnUnwind(triMesh, &Scope::DestructorCallback<PhysXTriMesh>, sizeof(PhysXTriMesh));
                if (!tqVerifyMsg(triMesh->frontMesh, "triMesh")) continue;

                if (death) {
                    if (PhysXTrigger* t = TrackNewTrigger(scope, api, scene, *triMesh, *defaultMaterial, Mat4Identity()))
                        m_deathTriggers.push_back(t);
                } else {
                    // Unlike the boxes, meshes get an identity pose: their vertices are used as
                    // world positions.
                    scope.New<PhysXActor>(scene, *triMesh, *chosen, Mat4Identity(), group)->SetEnabled(true);
                }
            }
            // Inverts the map once all meshes are done, from key to clone into clone to key, the
            // direction in which the track is asked.
            for (const auto& entry : geoMaterials) m_materialSectorKeys[entry.second] = entry.first;

            const u32 geoStart = m_pointClouds.NumPoints();
            bool filed = false;
            for (u32 c = 0; c < geo->NumPointClouds(); ++c) {
                const gx::PointCloudDesc cloud = geo->GetPointCloud(c);
                TrackCloudName read;
                if (!patterns.MatchPointCloud(cloud.name, read)) continue;
                const bool sectorOk = tqVerifyMsg(1 <= read.sector, "1 <= key.sector") &&
                                      tqVerifyMsg(4 >= read.sector, "4 >= key.sector");
                if (read.missingBottom)
                    tqAssertMsg(false, "0 == strncmp(typeb, \"_bottom\", sizeof(\"_bottom\")-1)");
                if (!sectorOk) continue;
                // The operator |= does not short-circuit, so Add runs for every accepted cloud
                // even after filed has become true.
                filed |= m_pointClouds.Add(SectorMaterialKey{read.type, read.sector - 1}, cloud);
            }
            if (filed) tqAssertMsg(m_pointClouds.NumPoints() != geoStart, "numPointsInGeo != 0");
        }
        const u32 modelEnd = m_pointClouds.NumPoints();
        // The range is half open: a start of 120 and an end of 200 cover points 120 to 199. Points
        // are only appended, so the ranges are in ascending order and do not overlap; models
        // without points get none.
        if (modelEnd > modelStart) m_modelPointRanges.push_back(TrackModelPointCloudRange{model, modelStart, modelEnd});
    }
    m_numPoints = m_pointClouds.NumPoints();

    // 8. The trigger lookup, once every trigger is in.
    m_triggers->Build();
}

// Searches in the order of m_models. Comparing the length first rules out prefixes and keeps
// memcmp within both strings. When nothing matches, out is left untouched.
bool Track::FindNodeTransform(const rde::string& name, Mat4& out) const {
    for (const gx::ModelAsset* model : m_models) {
        if (!model) continue;
        for (u32 i = 0; i < model->NodeCount(); ++i) {
            const gx::MdlNode* node = model->Nodes(i);
            if (node && strlen(node->Name()) == name.length() && memcmp(node->Name(), name.c_str(), name.length()) == 0) {
                out = node->world;
                return true;
            }
        }
    }
    return false;
}

void DisposePhysicsTriMeshGraphics(Track& track, gx::GpuDevice& device) {
    for (Track::PhysicsTriMeshGraphics* g : track.m_triMeshGraphics) {
        if (!g) continue;
        if (g->vertexBuffer.IsValid()) device.ReleaseBuffer(g->vertexBuffer);
        if (g->indexBuffer.IsValid()) device.ReleaseBuffer(g->indexBuffer);
        if (g->constantBuffer.IsValid()) device.ReleaseConstantBuffer(g->constantBuffer);
        // Resetting the ids makes a second call harmless, since IsValid then fails. The records
        // themselves stay in the list.
        g->vertexBuffer = BufferId();
        g->indexBuffer = BufferId();
        g->constantBuffer = ConstantBufferId();
    }
}

}  // namespace tavik

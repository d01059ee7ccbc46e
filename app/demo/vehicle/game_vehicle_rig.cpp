// The car's rig: the named nodes of its models, the corner parts hung on the
// chassis, and the set-up each node gets as it enters the car's group.
#include <cstring>

#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/state_group.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik {

namespace {

// Indexed by corner part, so the names have to follow the order of the CornerPartModel values.
constexpr const char* kRigPartNodes[CarConfig::CornerPartModel_NumOf] = {"swingarm_hinge", "swingarm", "hub", "rim",
                                                                          "tyre"};
// Corner order is front left, front right, rear left, rear right. The mirrors, the exterior tyres
// and m_corners are indexed the same way and must keep it.
constexpr const char* kRigChassisHinges[4] = {"swingarm_hinge_fl", "swingarm_hinge_fr", "swingarm_hinge_rl",
                                              "swingarm_hinge_rr"};
constexpr const char* kRigExteriorTyres[4] = {"tyres_fl", "tyres_fr", "tyres_rl", "tyres_rr"};
// Per corner (x, y, z): which axes its part models are mirrored in.
constexpr bool kRigMirrors[4][3] = {{false, true, false}, {true, true, false}, {true, false, false}, {false, false, false}};
// No prefix is the start of another, so a node name can match one camera at most.
constexpr const char* kRigCameraPrefixes[GameVehicleModel::kNumCameraPoints] = {"camera_cockpit", "camera_bonnet",
                                                                                "camera_bumper"};

bool RigNameIs(const gx::MdlNode& node, const char* name) { return std::strcmp(node.Name(), name) == 0; }

// visit(node id, record) for every node of the model in order, until it
// returns false. Model id 0 has none.
template <class Visit>
void ForEachRigNode(const gx::ModelGroup& group, u32 model, Visit&& visit) {
    // Leaves before the group is asked about an id that names no model.
    if (model == 0) return;
    const gx::ModelId id(model);
    const u32 count = group.NodeCount(id);
    // A model's nodes have consecutive ids, so the first id and the count reach all of them.
    const u32 first = group.BeginNode(id).Value();
    for (u32 i = 0; i < count; ++i) {
        const gx::NodeId node(first + i);
        const gx::MdlNode* record = group.NodeInfo(node);
        if (record && !visit(node, *record)) return;
    }
}

// The node's rest relative to the rest of its model's first node.
Mat4 RigRestFromFirstNode(const gx::ModelGroup& group, u32 model, const gx::MdlNode& node) {
    // Multiplying by the inverse of the first node's rest takes out where the model itself stands.
    // With the first node at x = 1 and this one at x = 3, both unrotated, the result is a shift of
    // 2.
    const gx::MdlNode* first = group.NodeInfo(group.BeginNode(gx::ModelId(model)));
    return first ? MulMat4(InverseMat4(first->world), node.world) : node.world;
}

}  // namespace

// Looks up the named nodes in the models already chosen for the car and joins the corner parts to
// the chassis. The order matters: roots are cleared, then found, then attached, and the exterior's
// own tyres come last so that they win over separate tyre models.
void GameVehicleModel::ResolveRig(gx::ModelGroup& group) {
    // Cleared first, so a car without a canopy node doesn't keep the one of an earlier model.
    m_canopyNode = gx::NodeId();
    m_canopyGroup = nullptr;
    // The choice goes by which model exists, not by which holds a canopy: if there is a glass
    // model, the exterior is not searched even when the glass has no such node.
    const u32 canopyModel = bodyModelIds[CarConfig::BodyGlass]  ? bodyModelIds[CarConfig::BodyGlass]
                            : bodyModelIds[CarConfig::Exterior] ? bodyModelIds[CarConfig::Exterior]
                                                                : bodyModelIds[CarConfig::Chassis];
    ForEachRigNode(group, canopyModel, [&](gx::NodeId id, const gx::MdlNode& node) {
        // Compares just the 12 characters of the prefix, so a name with a suffix also matches; the
        // first match ends the walk.
        if (std::strncmp(node.Name(), "glass_canopy", 12) != 0) return true;
        m_canopyNode = id;
        m_canopyGroup = &group;
        return false;
    });

    const u32 aeroInner = bodyModelIds[CarConfig::AeroInner];
    ForEachRigNode(group, aeroInner, [&](gx::NodeId id, const gx::MdlNode& node) {
        // Side 2 means neither pivot. The walk runs on to the end because both sides are wanted,
        // and of two nodes with the same name the later one stays.
        const u32 side = RigNameIs(node, "aero_pivot_l") ? 0 : RigNameIs(node, "aero_pivot_r") ? 1 : 2;
        if (side < 2) {
            m_innerPivotNodes[side] = id;
            m_innerPivotRest[side] = RigRestFromFirstNode(group, aeroInner, node);
        }
        return true;
    });

    const u32 wings = bodyModelIds[CarConfig::Wings];
    ForEachRigNode(group, wings, [&](gx::NodeId id, const gx::MdlNode& node) {
        if (RigNameIs(node, "aero_pivot")) {
            m_spoilerPivotNode = id;
            m_spoilerPivotRest = RigRestFromFirstNode(group, wings, node);
        }
        return true;
    });

    // An invalid root is how the steps below tell that a part is absent, so all of them are
    // cleared before any is looked up.
    for (VehicleModelCorner& corner : m_corners) {
        corner.hingeSwingarmNode = gx::NodeId();
        for (gx::NodeId& root : corner.partRootNodes) root = gx::NodeId();
    }

    for (u32 k = 0; k < 4; ++k) {
        VehicleModelCorner& corner = m_corners[k];
        for (u32 p = 0; p < CarConfig::CornerPartModel_NumOf; ++p) {
            const u32 model = corner.partModelIds[p];
            ForEachRigNode(group, model, [&](gx::NodeId, const gx::MdlNode& node) {
                if (!RigNameIs(node, kRigPartNodes[p])) return true;
                // The root is the model's first node, not the named one, since moving it carries
                // the whole part. The named node supplies the inverse rest, which shifts the part
                // so that this node lands on the origin.
                corner.partRootNodes[p] = group.BeginNode(gx::ModelId(model));
                corner.partInverseRest[p] = InverseRigid(node.world);
                return false;
            });
        }

        ForEachRigNode(group, bodyModelIds[CarConfig::Chassis], [&](gx::NodeId id, const gx::MdlNode& node) {
            if (!RigNameIs(node, kRigChassisHinges[k])) return true;
            corner.chassisHingeNode = id;
            for (u32 axis = 0; axis < 3; ++axis) corner.mirror[axis] = kRigMirrors[k][axis];
            return false;
        });

        if (corner.mirror[0] || corner.mirror[1] || corner.mirror[2]) {
            // The flip is applied on the side of the node's own space, before its local transform.
            // For the front right corner it is a scale of (-1, -1, 1); a second mirror with the
            // same signs would cancel it.
            const Mat4 flip = Mat4Scale(TVec3<float>{corner.mirror[0] ? -1.0f : 1.0f, corner.mirror[1] ? -1.0f : 1.0f,
                                                     corner.mirror[2] ? -1.0f : 1.0f});
            for (u32 p = 0; p < CarConfig::CornerPartModel_NumOf; ++p) {
                if (!corner.partRootNodes[p].IsValid()) continue;
                ForEachRigNode(group, corner.partModelIds[p], [&](gx::NodeId id, const gx::MdlNode& node) {
                    if (std::strstr(node.Name(), "_noflip")) group.SetNodeLocal(id, MulMat4(node.local, flip));
                    return true;
                });
            }
        }

        // This swingarm node belongs to the hinge model and is the mount for the swingarm model,
        // which has a node of the same name.
        ForEachRigNode(group, corner.partModelIds[CarConfig::SwingarmHinge],
                       [&](gx::NodeId id, const gx::MdlNode& node) {
                           if (RigNameIs(node, "swingarm")) corner.hingeSwingarmNode = id;
                           return true;
                       });

        // A part without its named node has no root: it is neither placed nor hung.
        const gx::NodeId hingeRoot = corner.partRootNodes[CarConfig::SwingarmHinge];
        // Hangs the hinge model on the chassis, then the swingarm model on the hinge. With the
        // inverse rest as the root's local, the part's named node meets its mount: if it rests 0.2
        // along x from the model's origin, the root goes to -0.2. Hub, rim and tyre are not
        // attached here; their roots and inverse rests are only kept.
        if (hingeRoot.IsValid() && corner.chassisHingeNode.IsValid()) {
            group.SetNodeLocal(hingeRoot, corner.partInverseRest[CarConfig::SwingarmHinge]);
            group.Attach(hingeRoot, corner.chassisHingeNode);
        }
        const gx::NodeId swingarmRoot = corner.partRootNodes[CarConfig::Swingarm];
        if (swingarmRoot.IsValid() && corner.hingeSwingarmNode.IsValid()) {
            group.SetNodeLocal(swingarmRoot, corner.partInverseRest[CarConfig::Swingarm]);
            group.Attach(swingarmRoot, corner.hingeSwingarmNode);
        }

        if (corner.partRootNodes[CarConfig::Hub].IsValid()) {
            const Mat4& hubInverse = corner.partInverseRest[CarConfig::Hub];
            ForEachRigNode(group, corner.partModelIds[CarConfig::Hub], [&](gx::NodeId, const gx::MdlNode& node) {
                if (!RigNameIs(node, "rim")) return true;
                // Inverting the inverse gives the hub's rest back, and resetting the last row
                // drops its position, leaving the rotation alone.
                corner.hubRestRotation = InverseRigid(hubInverse);
                corner.hubRestRotation.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
                // The rim's rest as seen from the hub: with no rotation, a hub at x = 0.1 and a
                // rim at x = 0.25 give 0.15.
                corner.rimFromHub = MulMat4(hubInverse, node.world);
                return false;
            });
        }
    }

    const u32 exterior = bodyModelIds[CarConfig::Exterior];
    ForEachRigNode(group, exterior, [&](gx::NodeId id, const gx::MdlNode& node) {
        if (RigNameIs(node, "steering_wheel")) {
            m_exteriorSteeringWheel = id;
            return false;
        }
        for (u32 k = 0; k < 4; ++k) {
            if (!RigNameIs(node, kRigExteriorTyres[k])) continue;
            VehicleModelCorner& corner = m_corners[k];
            // A tyre inside the exterior model replaces the corner's separate one. Its root is the
            // tyre node itself, as the first node would move the whole exterior, and the identity
            // says there is no rest to take out.
            corner.partModelIds[CarConfig::Tyre] = exterior;
            corner.partRootNodes[CarConfig::Tyre] = id;
            corner.partInverseRest[CarConfig::Tyre] = Mat4Identity();
        }
        return true;
    });

    ForEachRigNode(group, bodyModelIds[CarConfig::Interior], [&](gx::NodeId id, const gx::MdlNode& node) {
        if (!RigNameIs(node, "steering_wheel")) return true;
        m_interiorSteeringWheel = id;
        return false;
    });
}

// Id 0 means no model and is passed over, for the body as for the corner parts.
void GameVehicleModel::MarkModelsDirty(gx::ModelGroup& group) {
    for (u32 model : bodyModelIds)
        if (model) group.SetModelDirty(gx::ModelId(model));
    for (const VehicleModelCorner& corner : m_corners)
        for (u32 model : corner.partModelIds)
            if (model) group.SetModelDirty(gx::ModelId(model));
}

// Called per node with the vehicle model passed as an untyped pointer. Registered callbacks run
// first and for every node; a camera node then only records its point, and other nodes may get the
// probe lighting. The result is 0 on every path.
u8 GameVehicleModel::InitRigNode(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                                 gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* model,
                                 u32 nodeId) {
    auto* self = static_cast<GameVehicleModel*>(model);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    for (const gx::NodeInitializer& callback : self->m_nodeCallbacks)
        if (callback.function) callback.function(scope, asset, node, writer, objectConstants, callback.userData, nodeId);

    const char* name = node->Name();
    for (u32 k = 0; k < kNumCameraPoints; ++k) {
        const size_t length = std::strlen(kRigCameraPrefixes[k]);
        if (std::strncmp(name, kRigCameraPrefixes[k], length) != 0) continue;
        // The storage is there from construction, zeroed: only the count is published.
        if (int(self->m_numCameraPoints) < int(kNumCameraPoints)) self->m_numCameraPoints = int(kNumCameraPoints);
        VehilceCameraPoint& point = self->m_cameraPoints[k];
        // What follows the prefix picks the field: "camera_bonnet_reverse" is point 1 with
        // "_reverse" left over. An unknown suffix fills nothing, but the node still counts as a
        // camera and gets no lighting.
        const char* rest = name + length;
        const TVec4<float>& at = node->world.rows[3];
        if (*rest == '\0') {
            point.transform = node->world;
            point.hasTransform = true;
        } else if (std::strcmp(rest, "_interest") == 0) {
            point.interest = {at.x, at.y, at.z};
            point.hasInterest = true;
        } else if (std::strcmp(rest, "_reverse") == 0) {
            point.reverseTransform = node->world;
            point.hasReverseTransform = true;
        } else if (std::strcmp(rest, "_reverse_interest") == 0) {
            point.reverseInterest = {at.x, at.y, at.z};
            point.hasReverseInterest = true;
        }
        return 0;
    }

    if (!self->m_probeLighting || !writer) return 0;
    // Created at the first node that needs it and shared by the later ones. If creation fails, the
    // node goes without and the next one tries again.
    if (!self->m_lightingList.Get().IsValid()) {
        gx::GpuDevice* device = writer->Device();
        if (!device) return 0;
        // The probe's texture may not exist yet: the scene update fills the item then.
        const ResourceId item(self->m_probeTexture);
        const bool hasItem = self->m_probeTexture.IsValid();
        self->m_lightingList =
            device->CreateResourceList({"Vehicle Lighting"}, 1, hasItem ? 1 : 0, hasItem ? &item : nullptr);
    }
    if (self->m_lightingList.Get().IsValid()) {
        writer->SetResourceList(kLightingSlot, self->m_lightingList.Get());
        writer->SetShaderOptions(kProbeLightingOption, kProbeLightingOption);
    }
    return 0;
}

// Gives all the points or none: the view is empty until a first camera node has been seen. After
// that some points may still be unfilled, so callers have to look at the has flags of each.
ArrayView<const VehilceCameraPoint> GameVehicleModel::CameraPoints() const {
    const int count = m_numCameraPoints;
    return {m_cameraPoints, count == int(kNumCameraPoints) ? kNumCameraPoints : 0u};
}

}  // namespace tavik

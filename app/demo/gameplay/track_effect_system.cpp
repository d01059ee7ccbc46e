/*
 * Runs the live track effects from laying to removal. Allocate turns a description and the owner's
 * pose into a table row, up to 16 capsules in the area table and one icon. PreTick ages each row,
 * resizes or moves its capsules through AnimateShapes, and then lets ApplyEffect turn the contacts
 * into energy, transfer and force requests for the caller. Reaching a limit only starts a despawn
 * animation; the row, its capsules and its icon stay until Release is called. ExportVisualData
 * moves the icons of attached pads along with their owners.
 */
#include "gameplay/track_effect_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vehicle/vd_vehicle.h"
#include "gameplay/boost_params.h"
#include "gameplay/track_effect_lua.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/phys/physics_scene.h"
#include "track/track_spatial.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

using V3 = TVec3<float>;

constexpr float kTouchWindow = 0.1f;  // s between two counted touches
constexpr float kKmhToMs = 0.2777778f;
constexpr float kBehindMargin = 15.0f;  // m behind the rear wheels
constexpr float kGroundProbe = 10.0f;   // m down from a point to find the ground
constexpr float kPadLift = 0.5f;        // m above a grounded pad's hit
// Bounds the search for the end of one curving-beam segment, which could otherwise go on without
// end where the beam is stuck against a surface.
constexpr u32 kBeamSettleTries = 10;
// A single beam never shrinks to nothing, so its direction survives a
// spawn or despawn at scale 0.
constexpr float kMinBeamLength = 1e-3f;

// In the poses read here row 1 is up, row 2 forward and row 3 the position.
V3 TeRow(const Mat4& m, u32 i) { return {m[i].x, m[i].y, m[i].z}; }
V3 TeV3(const TVec4<float>& v) { return {v.x, v.y, v.z}; }
TVec4<float> TeV4(const V3& v) { return {v.x, v.y, v.z, 0.0f}; }

// A zero (or non-finite) vector keeps the direction it would replace.
V3 TeNormalizeKeep(const V3& v, const V3& previous) {
    const float len = Length(v);
    // The negated comparison also catches NaN, which fails every ordered comparison; infinity
    // needs the second test.
    if (!(len > 0.0f) || !std::isfinite(len)) return previous;
    return Vec3Scale(v, 1.0f / len);
}

// NaN fails the first comparison and gives 0, so the result can be converted to a colour byte.
float TeClamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

bool TeValidShape(u32 type) { return type < TrackEffectShape::COUNT; }

// The closest hit of a ray, else false with the outputs untouched.
bool TeRay(const PhysicsScene* scene, const V3& from, const V3& to, V3& hit, V3& normal) {
    // Without a scene each ray counts as a miss, so callers fall back to their ungrounded points.
    if (!scene) return false;
    RayTraceQuery q;
    q.start[0] = from.x;
    q.start[1] = from.y;
    q.start[2] = from.z;
    q.end[0] = to.x;
    q.end[1] = to.y;
    q.end[2] = to.z;
    float position[3] = {};
    float n[3] = {};
    q.outPosition = position;
    q.outNormal = n;
    if (!scene->RayTrace(q)) return false;
    hit = {position[0], position[1], position[2]};
    normal = {n[0], n[1], n[2]};
    return true;
}

// Segments of a beam or trail: the low byte of the rounded count, 1 for
// none, at most 16.
u32 TeSegmentCount(u32 configured, float sizeMultiplier) {
    // 4 segments at a multiplier of 1.5 give 6, and 20 are cut to 16. The low byte is taken before
    // the cut, so 256 becomes 0 and then 1, not 16.
    const float wanted = float(configured) * sizeMultiplier;
    if (!std::isfinite(wanted)) return 1;
    const u32 n = u32(std::llround(double(wanted)) & 0xFF);
    if (n == 0) return 1;
    return std::min<u32>(n, TrackEffectComponent::kMaxShapes);
}

// The owner's pose and motion as the effects read them.
struct TeVehiclePose {
    V3 position, up, forward, velocity;
    float wheelBase = 3.0f;  // twice the distance to the first wheel contact
};

TeVehiclePose TePoseOf(const VehiclePhysicsResult& s) {
    TeVehiclePose p;
    p.position = TeRow(s.transform, 3);
    p.up = TeRow(s.transform, 1);
    p.forward = TeRow(s.transform, 2);
    p.velocity = s.velocity;
    // The distance runs from the body's origin to the bottom of the contact, so it includes some
    // height. A vehicle with no contact, such as one in the air, keeps the default.
    if (s.contacts.Size() != 0) p.wheelBase = 2.0f * Length(Vec3Sub(p.position, TeV3(s.contacts[0].bottom)));
    return p;
}

V3 TeBehind(const TeVehiclePose& p, float x) {
    // With a wheel base of 3 and x = 2 the point lies 3 + 2 + 15 = 20 m behind the body's origin.
    return Vec3Sub(p.position, Vec3Scale(p.forward, p.wheelBase + x + kBehindMargin));
}

AreaOfEffectShape TeCapsule(const V3& a, const V3& b, float radius) {
    AreaOfEffectShape s;
    s.pointA = a;
    s.pointB = b;
    s.radius = radius;
    return s;
}

// The path sample nearest to position.
bool TeSample(const TrackSpatial* spatial, const V3& position, V3& sample, V3& direction) {
    float loc = 0.0f;
    if (!spatial || !spatial->PositionToLocation(TeV4(position), loc)) return false;
    TVec4<float> p, d;
    spatial->ReadSample(loc, p, d);
    sample = TeV3(p);
    direction = TeV3(d);
    return true;
}

void TeReadConfig(lua_State* L, int index, TrackEffectConfig& out, LuaErrorSink sink) {
    const int type = lua_type(L, index);
    // A script may hand over a plain table, which is read member by member, or a bound
    // configuration object, which is read whole.
    if (type == LUA_TTABLE) {
        FetchLuaTableToValueViaReflection(L, index, LuaRecord<TrackEffectConfig>::Get(), &out, nullptr, true, sink);
    } else {
        FetchLuaObjectCopy(L, index, type, out, sink);
    }
}

}  // namespace

TrackEffectConfig LoadTrackEffectConfig(LuaState& lua, const char* function) {
    return LuaPCallResult<2>(lua, LuaGlobalKey(function), 1, TrackEffectConfig(), &TeReadConfig, "config/",
                             "TrackEffects");
}

void TrackEffectSystem::Allocate(TrackEffectComponentId& outId, const TrackEffectDescription& desc,
                                 const TrackEffectPlacement& where, AreaOfEffectSystem& areas,
                                 BillboardQuads& billboards, const TrackSpatial* spatial, const PhysicsScene* physics,
                                 ArrayView<const TVec4<float>> colours) {
    // Cleared first, so each early return leaves the caller with an invalid id; the real one is
    // stored only once its row has been found.
    outId = TrackEffectComponentId();
    // Without the owner's state there is nowhere to lay the effect.
    if (!tqVerifyMsg(where.state, "e.vehicleState")) return;
    const TrackEffectComponentId id = Table::Allocate();
    TrackEffectComponent* c = Find(id);
    if (!c) return;
    outId = id;
    c->spawnedAtTime = where.now;
    c->lifetimeLimit = desc.lifetimeLimit;
    c->usageTimeLimit = desc.usageTimeLimit;
    c->usageLimit = desc.usageLimit;
    c->abilityMultiplier = desc.abilityMultiplier;
    c->sizeMultiplier = desc.sizeMultiplier;
    c->effectType = desc.effectType;
    c->shapeType = desc.shapeType;
    c->touchLimit = u8(desc.touchLimit & 0xFF);
    c->ownerEnergy = where.ownerEnergy;
    c->ownerVehicle = where.ownerVehicle;
    c->ownerTeam = where.team;

    const TeVehiclePose pose = TePoseOf(*where.state);
    const float size = desc.sizeMultiplier;
    const bool validShape = TeValidShape(desc.shapeType);
    // The shape may be any byte a script supplied, so it is checked before it indexes the table.
    const float spawnTime = validShape ? m_config.spawnTime[desc.shapeType] : 0.0f;
    // Where the vehicle will be when the spawn animation ends, if it keeps its velocity: at 50 m/s
    // and a spawn time of 0.2 s that is 10 m on. Shapes laid here meet the vehicle at full size.
    const V3 lead = Vec3Add(pose.position, Vec3Scale(pose.velocity, spawnTime));

    // Adds one capsule and records its id in the row, which Release later needs to free it. The
    // row itself is passed along, so its fields are filled in before the first call.
    auto add = [&](const AreaOfEffectShape& capsule) {
        if (!tqVerifyMsg(c->numShapes < TrackEffectComponent::kMaxShapes, "numShapes < 16")) return;
        AreaOfEffectComponentId shapeId;
        areas.Allocate(shapeId, id, *c, where.sectorKeyMask, where.teamMask, desc.highPriorityPaint, &capsule);
        c->shapes[c->numShapes++] = shapeId;
    };

    TrackEffectShape::Type shape = desc.shapeType;
    if (!validShape) {
        // Laid and animated as a pad, so it also despawns as one.
        tqAssertMsg(false, "false");
        shape = TrackEffectShape::PadCentered;
        c->shapeType = shape;
    }
    switch (shape) {
        case TrackEffectShape::PadAttached:
        case TrackEffectShape::PadCentered:
        case TrackEffectShape::PadBehind: {
            // Two rays place a pad. The first runs from the vehicle to the wanted point, so a wall
            // or rise in between stops the pad on the near side. The second goes down along the
            // vehicle's up axis to find the ground. Each hit is lifted along its normal, which
            // keeps the second ray from starting inside the surface just hit. If both miss, the
            // pad hangs at the wanted point.
            V3 q = shape == TrackEffectShape::PadBehind ? TeBehind(pose, m_config.singlePadRadius * size) : lead;
            V3 hit, n;
            if (TeRay(physics, pose.position, q, hit, n)) q = Vec3Add(hit, Vec3Scale(n, kPadLift));
            if (TeRay(physics, q, Vec3Sub(q, Vec3Scale(pose.up, kGroundProbe)), hit, n))
                q = Vec3Add(hit, Vec3Scale(n, kPadLift));
            // Equal ends make a sphere, and radius 0 keeps it without extent until AnimateShapes
            // sets the size.
            add(TeCapsule(q, q, 0.0f));
            break;
        }
        case TrackEffectShape::TrackCollar:
        case TrackEffectShape::TrackCollarProjectile: {
            V3 at = pose.position, dir;
            // The result can be ignored because a failed lookup leaves its outputs alone: the
            // collar then stays at the vehicle's position.
            TeSample(spatial, pose.position, at, dir);
            add(TeCapsule(at, at, 0.0f));
            break;
        }
        case TrackEffectShape::SingleBeam:
            // The 0.1 m only records a direction. AnimateShapes reads it back from the two ends
            // and sets the real length and radius.
            add(TeCapsule(lead, Vec3Add(lead, Vec3Scale(pose.forward, 0.1f)), 0.0f));
            break;
        case TrackEffectShape::CurvingBeam: {
            const u32 n = TeSegmentCount(m_config.curvingBeamNumSegments, size);
            // Size scales both the total length and the count, so segments keep their length
            // unless rounding or the cap of 16 steps in: 8 segments over 40 m at size 1.5 become
            // 12 over 60 m, still 5 m each.
            const float segment = size * m_config.curvingBeamLength / float(n);
            const float lift = m_config.curvingBeamElevation;
            const float minLength = size * m_config.curvingBeamMinSegmentLength;
            V3 normal = pose.up;
            V3 s = pose.position;
            V3 hit, hitNormal;
            // Reads hit and normal by reference, so normal has to be taken from the new hit before
            // each call.
            auto grounded = [&]() { return Vec3Add(hit, Vec3Scale(normal, lift)); };
            // With a scene the beam starts at the lead point, or at a surface in the way, and is
            // then dropped to the ground. Without one it runs straight ahead from the vehicle's
            // position.
            if (physics) {
                s = lead;
                if (TeRay(physics, pose.position, lead, hit, hitNormal)) {
                    normal = hitNormal;
                    s = grounded();
                }
                if (TeRay(physics, s, Vec3Sub(s, Vec3Scale(pose.up, kGroundProbe)), hit, hitNormal)) {
                    normal = hitNormal;
                    s = grounded();
                }
            }
            // A made-up point one unit behind the start, so the first segment's direction comes
            // out as the vehicle's forward.
            V3 previous = Vec3Sub(s, pose.forward);
            V3 d = pose.forward;
            for (u32 i = 0; i < n; ++i) {
                // Each segment sets out the way the last one actually went, which makes the beam
                // follow the ground instead of the vehicle's heading.
                d = TeNormalizeKeep(Vec3Sub(s, previous), d);
                previous = s;
                V3 candidate = Vec3Add(s, Vec3Scale(d, segment));
                if (!physics) {
                    s = candidate;
                } else {
                    V3 from = previous;
                    // A try ends at the first surface in the way, else on the ground below the
                    // candidate, else at the end of that downward probe. If this is not beyond the
                    // minimum length, the next try goes on from there with what is left: of a 5 m
                    // segment that got 1 m far, 4 m remain. After the last try the point is kept
                    // as it is.
                    for (u32 tries = 0; tries < kBeamSettleTries; ++tries) {
                        if (TeRay(physics, from, candidate, hit, hitNormal)) {
                            normal = hitNormal;
                            s = grounded();
                        } else {
                            // Down is against the last surface normal and not a fixed world axis,
                            // so the beam can follow banked or overhead track.
                            const V3 below = Vec3Sub(candidate, Vec3Scale(normal, kGroundProbe));
                            if (TeRay(physics, candidate, below, hit, hitNormal)) {
                                normal = hitNormal;
                                s = grounded();
                            } else {
                                s = below;
                            }
                        }
                        const float reached = Length(Vec3Sub(s, previous));
                        if (reached > minLength) break;
                        const V3 on = TeNormalizeKeep(Vec3Sub(s, previous), d);
                        candidate = Vec3Add(s, Vec3Scale(on, segment - reached));
                        from = s;
                    }
                }
                // Minus infinity marks the segment as empty: it is below every real radius, and
                // AnimateShapes replaces it as the beam grows.
                add(TeCapsule(previous, s, -std::numeric_limits<float>::infinity()));
            }
            break;
        }
        case TrackEffectShape::TrailBehind:
        case TrackEffectShape::TrailCentered: {
            const u32 n = TeSegmentCount(m_config.trailNumSegments, size);
            const V3 at = shape == TrackEffectShape::TrailBehind ? TeBehind(pose, m_config.trailRadius) : lead;
            // All segments start at one point, empty and without length; the trail case of
            // AnimateShapes then draws them out one after another.
            for (u32 i = 0; i < n; ++i) add(TeCapsule(at, at, -std::numeric_limits<float>::infinity()));
            break;
        }
    }

    V3 iconUp = pose.up, iconFacing = pose.forward, sample, direction;
    const bool sampled = TeSample(spatial, pose.position, sample, direction);
    if (sampled) {
        // Turned against the path direction, so the icon faces those who come along the track. In
        // a tube its up axis points at the path sample, since the vehicle may be on a wall or the
        // ceiling.
        iconFacing = Vec3Scale(direction, -1.0f);
        if (m_tubeTrack && (sample.x != pose.position.x || sample.y != pose.position.y || sample.z != pose.position.z))
            iconUp = TeNormalizeKeep(Vec3Sub(sample, pose.position), iconUp);
    }
    const bool collar = shape == TrackEffectShape::TrackCollar || shape == TrackEffectShape::TrackCollarProjectile;
    const V3 iconAt = collar && sampled && m_tubeTrack
                          ? sample
                          : Vec3Add(pose.position, Vec3Scale(iconUp, m_config.iconDistAboveVehicle));
    // Entry 0 belongs to no team: team 0 takes entry 1 and team 7 entry 8. A table too short for
    // the team gives white.
    const u32 colourIndex = (where.team & 7u) + 1u;
    const TVec4<float> colour = colourIndex < colours.Size() ? colours[colourIndex] : TVec4<float>{1, 1, 1, 1};
    c->billboardInstance =
        billboards.Spawn(iconAt, iconFacing, iconUp, m_config.iconRadius, {colour.x, colour.y, colour.z},
                         desc.iconTexture.c_str());
}

void TrackEffectSystem::Release(TrackEffectComponentId id, AreaOfEffectSystem& areas, BillboardQuads& billboards) {
    TrackEffectComponent* c = Find(id);
    if (!tqVerifyMsg(c, "m_data.IndexIsValid(idx)")) return;
    const u32 n = std::min<u32>(c->numShapes, TrackEffectComponent::kMaxShapes);
    // The ids are read from the row, so the capsules and the icon go first and the row last; c
    // must not be used after that.
    areas.Release(ArrayView<const AreaOfEffectComponentId>(c->shapes, n));
    billboards.Remove(c->billboardInstance);
    Table::Release(id);
}

// Checks that the row, each of its capsules and its icon still exist. It reports a failure and
// returns it, but repairs nothing.
bool TrackEffectSystem::DbgCheckPtrs(TrackEffectComponentId id, const AreaOfEffectSystem& areas,
                                     ArrayView<const BillboardQuads::IconType> iconTypes) const {
    const TrackEffectComponent* c = Find(id);
    bool ok = c != nullptr;
    if (c) {
        const u32 n = std::min<u32>(c->numShapes, TrackEffectComponent::kMaxShapes);
        for (u32 i = 0; i < n; ++i) ok = ok && areas.IsLive(c->shapes[i]);
        ok = ok && c->billboardInstance.m_billboardTypeIdx != -1 &&
             BillboardInstanceIsLive(iconTypes, c->billboardInstance);
    }
    tqAssertMsg(ok, "ok");
    return ok;
}

// Ageing and animation come before the contacts, so usage and touches added by this tick's
// contacts start a despawn in the next tick at the earliest.
void TrackEffectSystem::PreTick(TrackEffectResults& out, Scope& frameScope, const FrameTimeSample& time,
                                ArrayView<const AoeResult> contacts, AreaOfEffectSystem& areas,
                                const GameVehicleSystem& vehicles, BillboardQuads& billboards,
                                const TrackSpatial* spatial) {
    tqPROFILE_ZONE("TrackEffectSystem");
    const float dt = time.dt;
    for (TrackEffectComponent& c : *this) {
        // A type outside the per-shape tables is left as it is.
        if (!tqVerifyMsg(TeValidShape(c.shapeType), "c->shapeType < TrackEffectShape::COUNT")) continue;
        const float age = float(time.time - c.spawnedAtTime);

        if (c.lifetimeLimit != 0.0f && c.billboardInstance.m_id != 0) {
            if (BillboardTypeComponent* icon = billboards.Get(c.billboardInstance)) {
                const float window = std::min(m_config.iconRevealTime, c.lifetimeLimit);
                // No window: visible until the lifetime ends, then gone.
                const float left = c.lifetimeLimit - age;
                // With a lifetime of 10 s and a reveal time of 2 s the icon is solid up to 8 s,
                // and at 9 s the fade is 0.5 and the alpha 127. The window is never longer than
                // the lifetime, so a new icon starts out solid.
                const float fade = window > 0.0f ? TeClamp01(left / window) : (left > 0.0f ? 1.0f : 0.0f);
                icon->colour[3] = u8(int(255.0f * fade));
            }
        }

        const bool limitReached = (c.lifetimeLimit != 0.0f && age >= c.lifetimeLimit) ||
                                  (c.usageLimit != 0.0f && c.usage >= c.usageLimit) ||
                                  (c.usageTimeLimit != 0.0f && c.usageTime >= c.usageTimeLimit) ||
                                  (c.touchLimit != 0 && c.touches >= c.touchLimit);
        // Testing the animation value as well keeps a despawn going once it has begun, whatever
        // began it. With a despawn time of 0.5 s a tick of 0.02 s adds 0.04, so it takes about 25
        // ticks; a time of 0 finishes in one.
        if (c.despawnAnimation > 0.0f || limitReached) {
            const float despawnTime = m_config.despawnTime[c.shapeType];
            c.despawnAnimation += despawnTime != 0.0f ? dt / despawnTime : 1.0f;
            if (c.despawnAnimation > 1.0f) c.despawnAnimation = 1.0f;
        }

        const float spawnTime = m_config.spawnTime[c.shapeType];
        const float spawn = spawnTime != 0.0f ? TeClamp01(age / spawnTime) : 1.0f;
        // Squaring gives a slow start: halfway through the spawn time the weight is 0.25. Spawn
        // and despawn weights are multiplied for the size, so an effect that ends while still
        // growing shrinks from the size it has.
        const float w = spawn * spawn;
        const float d = TeClamp01(c.despawnAnimation * c.despawnAnimation);
        AnimateShapes(c, (1.0f - d) * w, d, w, time, areas, vehicles, billboards, spatial);
    }

    // A contact makes at most one request of each kind, so the number of contacts is room enough
    // for each array. The arrays belong to the frame scope and must not be used after it ends.
    const u32 worstCase = contacts.Size();
    out = TrackEffectResults();
    out.worstCase = worstCase;
    out.plasma = frameScope.Alloc<PlasmaRequest>(worstCase);
    out.energy = frameScope.Alloc<EnergyRequest>(worstCase);
    out.forces = frameScope.Alloc<VehicleForce>(worstCase);
    out.eXfers = frameScope.Alloc<EnergyTransfer>(worstCase);
    for (u32 i = 0; i < worstCase; ++i) {
        out.plasma[i] = PlasmaRequest();
        out.energy[i] = EnergyRequest();
        out.forces[i] = VehicleForce();
        out.eXfers[i] = EnergyTransfer();
    }
    for (const AoeResult& contact : contacts) {
        // A contact whose effect has no row any more is skipped.
        if (TrackEffectComponent* c = Find(contact.effect)) ApplyEffect(*c, out, vehicles, contact.vehicle, time);
    }
    tqAssertMsg(out.numPlasma <= worstCase, "r.numPlasma <= worstCase");
    tqAssertMsg(out.numEnergy <= worstCase, "r.numEnergy <= worstCase");
    tqAssertMsg(out.numForces <= worstCase, "r.numForces <= worstCase");
    tqAssertMsg(out.numEXfers <= worstCase, "r.numEXfers <= worstCase");
}

// scale is the finished size factor. The two weights come along separately because beams and
// trails change differently while appearing and while going.
void TrackEffectSystem::AnimateShapes(TrackEffectComponent& c, float scale, float despawn, float spawnWeight,
                                      const FrameTimeSample& time, AreaOfEffectSystem& areas,
                                      const GameVehicleSystem& vehicles, BillboardQuads& billboards,
                                      const TrackSpatial* spatial) {
    const u32 n = std::min<u32>(c.numShapes, TrackEffectComponent::kMaxShapes);
    // The capsule of entry i, marked for repainting; null for an empty entry.
    auto capsule = [&](u32 i) -> AreaOfEffectShape* {
        AreaOfEffectComponent* a = areas.Find(c.shapes[i]);
        if (!a) return nullptr;
        // Marking the keys at the lookup means that no branch below can change a capsule without
        // its sectors being marked.
        areas.AddChangedKeys(a->sectorKeyMask);
        return &a->shape;
    };
    const VehiclePhysicsResult* owner = vehicles.GetPhysicsResult(c.ownerVehicle);
    // An owner without a valid result counts as none: an attached pad then stays where it was and
    // a trail stops changing.
    if (owner && !owner->valid) owner = nullptr;
    const float size = c.sizeMultiplier;

    switch (c.shapeType) {
        case TrackEffectShape::PadAttached:
        case TrackEffectShape::PadCentered:
        case TrackEffectShape::PadBehind:
        case TrackEffectShape::TrackCollar:
        case TrackEffectShape::TrackCollarProjectile:
        case TrackEffectShape::SingleBeam: {
            tqAssertMsg(c.numShapes == 1, "c->numShapes == 1");
            if (n == 0) break;
            AreaOfEffectShape* s = capsule(0);
            if (!s) break;
            if (c.shapeType <= TrackEffectShape::PadBehind) {
                s->radius = size * m_config.singlePadRadius * scale;
                if (c.shapeType == TrackEffectShape::PadAttached && owner)
                    s->pointA = s->pointB = TeRow(owner->transform, 3);
            } else if (c.shapeType != TrackEffectShape::SingleBeam) {
                s->radius = size * m_config.trackCollarRadius * scale;
                float loc = 0.0f;
                if (c.shapeType == TrackEffectShape::TrackCollarProjectile && spatial &&
                    spatial->PositionToLocation(TeV4(s->pointA), loc)) {
                    // The step is made in distance along the path and then turned back into a
                    // location. At 360 km/h, which is 100 m/s, a tick of 0.02 s moves the collar 2
                    // m.
                    const float distance =
                        spatial->LocationToDistance(loc) + m_config.trackCollarProjectileKmh * kKmhToMs * time.dt;
                    TVec4<float> x4, d4;
                    spatial->ReadSample(spatial->DistanceToLocation(distance), x4, d4);
                    V3 x = TeV3(x4);
                    BillboardTypeComponent* icon = billboards.Get(c.billboardInstance);
                    // The point is sampled afresh each tick before it is raised, so the lift does
                    // not add up.
                    if (!m_tubeTrack && icon) x = Vec3Add(x, Vec3Scale(icon->up, m_config.iconDistAboveVehicle));
                    s->pointA = s->pointB = x;
                    if (icon) {
                        const V3 facing = Vec3Scale(TeV3(d4), -1.0f);
                        billboards.Move(c.billboardInstance, x, &facing);
                    }
                }
            } else {
                // The radius is full from half scale on, while the length uses the whole range, so
                // the beam first thickens and then only lengthens.
                s->radius = TeClamp01(2.0f * scale) * m_config.singleBeamRadius;
                const V3 dir = TeNormalizeKeep(Vec3Sub(s->pointB, s->pointA), V3{0.0f, 0.0f, 1.0f});
                const float length = std::max(scale * m_config.singleBeamLength * size, kMinBeamLength);
                // A growing beam keeps pointA and reaches forward. A despawning one keeps pointB
                // and draws pointA up to it, so it runs out towards its far end.
                if (despawn <= 0.0f)
                    s->pointB = Vec3Add(s->pointA, Vec3Scale(dir, length));
                else
                    s->pointA = Vec3Sub(s->pointB, Vec3Scale(dir, length));
            }
            break;
        }
        case TrackEffectShape::CurvingBeam: {
            // Counts the segments the animation has passed. With 8 segments and a weight of 0.3 it
            // is 2.4: while appearing, segments 0 and 1 are full, segment 2 has 0.4 of the radius
            // and the others none. While going, 0 and 1 are empty, segment 2 has 0.6 and the
            // others stay full, so the beam vanishes from its start.
            const float h = (despawn > 0.0f ? despawn : spawnWeight) * float(c.numShapes);
            const float kf = std::floor(h);
            const float f = h - kf;
            const u32 k = u32(kf);
            for (u32 i = 0; i < n; ++i) {
                AreaOfEffectShape* s = capsule(i);
                if (!s) continue;
                float v;
                if (despawn > 0.0f)
                    v = i == k ? 1.0f - f : (i < k ? 0.0f : 1.0f);
                else if (spawnWeight >= 1.0f)
                    v = 1.0f;
                else
                    v = i == k ? f : (i < k ? 1.0f : 0.0f);
                s->radius = m_config.curvingBeamRadius * v;
            }
            break;
        }
        case TrackEffectShape::TrailBehind:
        case TrackEffectShape::TrailCentered: {
            if (!owner) break;
            const bool behind = c.shapeType == TrackEffectShape::TrailBehind;
            // An airborne owner lays nothing behind it.
            if (behind && despawn == 0.0f && owner->contacts.Size() == 0) break;
            // Segments are drawn out in order, and the search stops at the first one still too
            // short. If that one was empty, it begins at the end of the one before, so the trail
            // has no gap. When each segment is long enough and has a radius, none is chosen and
            // the trail stays as laid.
            s32 empty = -1, growing = -1;
            AreaOfEffectShape* segments[TrackEffectComponent::kMaxShapes] = {};
            for (u32 i = 0; i < n; ++i) {
                AreaOfEffectShape* s = capsule(i);
                segments[i] = s;
                if (!s) continue;
                // The factor acts on the radius left by the last tick and so builds up: after
                // ticks at 0.1 and 0.2 a segment has 0.9 * 0.8 = 0.72 of its radius.
                if (despawn > 0.0f && s->radius > 0.0f) s->radius *= 1.0f - despawn;
                if (empty < 0 && s->radius <= 0.0f) empty = s32(i);
                if (Length(Vec3Sub(s->pointB, s->pointA)) < m_config.trailSegmentLength) {
                    growing = s32(i);
                    break;
                }
            }
            const s32 active = growing >= 0 ? growing : empty;
            if (active < 0) break;
            AreaOfEffectShape* s = segments[active];
            s->radius = scale * m_config.trailRadius;
            if (active == empty && active > 0 && segments[active - 1]) s->pointA = segments[active - 1]->pointB;
            const TeVehiclePose pose = TePoseOf(*owner);
            s->pointB = behind ? TeBehind(pose, s->radius) : pose.position;
            break;
        }
    }
}

void TrackEffectSystem::ApplyEffect(TrackEffectComponent& c, TrackEffectResults& out, const GameVehicleSystem& vehicles,
                                    GameVehicleId vehicle, const FrameTimeSample& time) {
    // The limits are tested again here because earlier contacts of the same tick may have used
    // them up.
    if (c.touchLimit != 0 && c.touches >= c.touchLimit) return;
    if (c.usageLimit > 0.0f && c.usage >= c.usageLimit) return;
    if (c.usageTimeLimit > 0.0f && c.usageTime >= c.usageTimeLimit) return;
    float a = time.dt;
    if (c.touchLimit != 0) {
        // The window belongs to the effect and not to the vehicle: a second vehicle within 0.1 s
        // of a counted touch gets nothing and uses up nothing.
        if (time.time <= c.lastTouchTime + kTouchWindow) return;
        ++c.touches;
        c.lastTouchTime = time.time;
        // Each counted touch is worth an equal share whatever the tick length: 2 s of usage time
        // over 4 touches makes each one act like 0.5 s of contact.
        a = (c.usageTimeLimit != 0.0f ? c.usageTimeLimit : 1.0f) / float(c.touchLimit);
    }
    // Counted before the vehicle is looked up, so a contact uses up time even when the vehicle
    // lacks the energy row or physics result that a request needs.
    c.usageTime += a;

    const GameVehicle* v = vehicles.Find(vehicle);
    const EnergyComponentId energy = v ? v->m_energy.Get() : EnergyComponentId();
    const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(vehicle);
    if (physics && !physics->valid) physics = nullptr;
    const u32 room = out.worstCase;
    float e = 0.0f;
    switch (c.effectType) {
        case TrackEffect::GiveEnergy:
        case TrackEffect::DrainEnergy: {
            const bool give = c.effectType == TrackEffect::GiveEnergy;
            e = c.abilityMultiplier * (give ? m_config.giveRate : m_config.drainRate) * a;
            if (energy.IsValid() && tqVerifyMsg(out.numEnergy < room, "r.numEnergy <= worstCase"))
                out.energy[out.numEnergy++] = EnergyRequest{energy, (give ? 0.01f : -0.01f) * e};
            break;
        }
        case TrackEffect::StealEnergy:
            e = c.abilityMultiplier * m_config.stealRate * a;
            if (energy.IsValid() && tqVerifyMsg(out.numEXfers < room, "r.numEXfers <= worstCase"))
                out.eXfers[out.numEXfers++] = EnergyTransfer{c.ownerEnergy, energy, 0.01f * e};
            break;
        case TrackEffect::Boost:
            if (physics) {
                const float t = BoostSpeedBlend(physics->localVelocity.z, m_config.boostMaxSpeed);
                // t weights the lower force and the remainder the upper one: with 1000, 5000 and t
                // = 0.25 the force is 250 + 3750 = 4000, before the multiplier.
                const float force =
                    (t * m_config.boostForceMin + (1.0f - t) * m_config.boostForceMax) * c.abilityMultiplier;
                if (tqVerifyMsg(out.numForces < room, "r.numForces <= worstCase")) {
                    VehicleForce& f = out.forces[out.numForces++];
                    f = VehicleForce();
                    f.vehicle = vehicle;
                    f.kind = VehicleForce::LocalForce;
                    f.force = {0.0f, 0.0f, force, 0.0f};
                }
                // The request holds the plain force without a time factor; only the usage is
                // multiplied by time.
                e = force * a;
            }
            break;
        case TrackEffect::Drag:
            if (physics) {
                const V3 body = physics->localVelocity;
                const float k = m_config.dragForce * c.abilityMultiplier;
                if (tqVerifyMsg(out.numForces < room, "r.numForces <= worstCase")) {
                    VehicleForce& f = out.forces[out.numForces++];
                    f = VehicleForce();
                    f.vehicle = vehicle;
                    f.kind = VehicleForce::AeroForce;
                    // The force opposes the vehicle's velocity in its own axes and grows in
                    // proportion to it: k = 2 at 50 m/s gives 100.
                    f.force = TeV4(Vec3Scale(body, -k));
                }
                e = Length(body) * k * a;
            }
            break;
        default:
            tqAssertMsg(false, "false");
            return;
    }
    c.usage += e;
}

void TrackEffectSystem::ExportVisualData(BillboardQuads& billboards, const GameVehicleSystem& vehicles,
                                         const TrackSpatial* spatial) {
    tqPROFILE_ZONE("TrackEffectSystem");
    // One pass: each attached pad's icon follows its own owner, and stays
    // put while that owner has no body.
    for (TrackEffectComponent& c : *this) {
        if (c.shapeType != TrackEffectShape::PadAttached || !c.ownerVehicle.IsValid()) continue;
        // The pose comes from the physics body itself, not from the stored physics result that the
        // animation reads.
        const PhysicsDynamicActor* actor = vehicles.GetDynamicActor(c.ownerVehicle);
        if (!actor) continue;
        const Mat4 pose = actor->GetTransform();
        const V3 p = TeRow(pose, 3);
        V3 u = TeRow(pose, 1), f = TeRow(pose, 2), sample, direction;
        if (TeSample(spatial, p, sample, direction)) {
            f = Vec3Scale(direction, -1.0f);
            if (m_tubeTrack && (sample.x != p.x || sample.y != p.y || sample.z != p.z))
                u = TeNormalizeKeep(Vec3Sub(sample, p), u);
        }
        const BillboardTypeComponent* icon = billboards.Get(c.billboardInstance);
        if (!icon) {
            billboards.Move(c.billboardInstance, p, nullptr);  // reports the stale icon
            continue;
        }
        // Each call turns the icon a twentieth of the way to its target, so about half of a small
        // turn is left after 14 calls. The rate therefore depends on how often this is called. The
        // position is not smoothed, apart from the offset along the smoothed up axis.
        const V3 up = TeNormalizeKeep(Vec3Add(Vec3Scale(u, 0.05f), Vec3Scale(icon->up, 0.95f)), icon->up);
        const V3 facing = TeNormalizeKeep(Vec3Add(Vec3Scale(f, 0.05f), Vec3Scale(icon->fwd, 0.95f)), icon->fwd);
        billboards.Move(c.billboardInstance, Vec3Add(p, Vec3Scale(up, m_config.iconDistAboveVehicle)), &facing, &up);
    }
}

bool TableRowCheck<TrackEffectSystem>::Check(BitStreamBase&, TrackEffectSystem& system) {
    for (const TrackEffectComponent& c : system) {
        // The shape indexes the time tables and the count bounds the walk over the capsule ids, so
        // a row with values outside these ranges makes the whole table fail.
        if (c.effectType > TrackEffect::Drag || !TeValidShape(c.shapeType) || c.ownerTeam > 7) return false;
        if (c.numShapes > TrackEffectComponent::kMaxShapes) return false;
        // Entries past the count would be released with the effect.
        for (u32 i = c.numShapes; i < TrackEffectComponent::kMaxShapes; ++i)
            if (c.shapes[i].IsValid()) return false;
    }
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::TrackEffect::Type);
tqREGISTER_TYPE(tavik::TrackEffectShape::Type);
tqREGISTER_TYPE(tavik::TrackEffectDescription);
tqREGISTER_TYPE(tavik::TrackEffectComponent);
tqREGISTER_TYPE(tavik::TrackEffectConfig);
tqREGISTER_TYPE(tavik::TrackEffectSystem);

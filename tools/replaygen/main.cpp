// Records the AI drivers' sample lap: one car on the game's own vehicle
// simulation, driven round a track by the spline controller at the scripts'
// physics tick for two flying laps after a lap from the grid, saved as a
// replay file under the scene's prefix. Single-threaded with fixed seeds: every run writes the same bytes.
//   replaygen --track ring.model.json --scene ring --user <folder>/
// writes <folder>/replays/ring__v4_... and checks that the AI pack accepts it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_controller.h"
#include "ai/replay_groups.h"
#include "ai/vehicle_replay.h"
#include "contentpack/model_writer.h"
#include "vehicle/vd_vehicle.h"
#include "physx/physx.h"
#include "scene/game_scene.h"
#include "script/game_lua_types.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/math/random.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "track/track.h"
#include "track/track_names.h"
#include "track/track_spatial.h"
#include "vehicle/driver_inputs.h"
#include "vehicle/vehicle_instantiate.h"
#include "vehicle/vehicle_script.h"
#include "vehicle/vehicle_surface.h"

using namespace tavik;

namespace {

constexpr u32 kLaps = 2;  // recorded, after the lap from the grid
constexpr u32 kSeed = 65;
constexpr float kTimeLimit = 600.0f;  // s: a car that never finishes
// The car drops onto the road from this far above the path's point.
constexpr float kStartDrop = 0.3f;
// The race's rule for a car on the spline: one that has stood still for a
// while once the race is under way is reset onto the track.
constexpr float kStuckGrace = 5.0f;  // s
constexpr float kStuckReset = 3.0f;  // s
constexpr float kStuckSpeed = 1.0f;  // m/s
// The scripts' car: the sample configuration's Korvo GT, on a flat track.
constexpr const char* kCarConfig = "default";
constexpr TrackType::Type kTrackType = TrackType::Type::Flat;
// The gameplay's track group collides with every group but the trigger and
// static bits.
constexpr u32 kTrackCollidesWith = 0xFFFFFFFCu;
// The scripts the car's configuration and the physics tick come from.
constexpr const char* kScripts[] = {"vehicles.lua", "gameplay.lua"};

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The track's geometry with the path: the first geometry that has one, as
// the scene finds its spline.
const content::GeometrySource* PathGeometry(const content::ModelDescription& track) {
    for (const content::GeometrySource& g : track.geometries)
        if (!g.curvedPaths.empty() && g.curvedPaths[0].points.size() >= 2) return &g;
    return nullptr;
}

struct LuaErrors {
    u32 count = 0;
    static int OnError(LuaState*, void* user, const char* message) {
        ++static_cast<LuaErrors*>(user)->count;
        fprintf(stderr, "replaygen: script error: %s\n", message ? message : "?");
        return 1;
    }
};

// The static world of the track's physics meshes, each on the material the
// scene would give it: the surface named after "physics_", asphalt for the
// sector roads and barriers, the default otherwise. The barriers join the
// track's collision group; the death trigger below the track is left out.
bool AddTrackMeshes(Scope& scope, PhysXApi& api, PhysXScene& scene, const PhysicsMaterialTable& table,
                    const content::ModelDescription& track) {
    PhysicsMaterial* defaultMaterial = table.entries[table.defaultIndex].material;
    PhysicsMaterial* asphalt = table.entries[table.asphaltIndex].material;
    auto* barriers = scope.New<PhysXCollisionGroup>(scene, CollisionGroupType::OwnGroup);
    barriers->SetCollidesWith(kTrackCollidesWith);
    const TrackNamePatterns patterns;
    u32 meshes = 0;
    for (const content::GeometrySource& g : track.geometries) {
        for (const content::PhysicsMeshSource& m : g.physicsMeshes) {
            if (m.material >= g.physicsMaterials.size() || m.vertices.size() % 3 || m.indices.size() % 3) return false;
            const char* name = g.physicsMaterials[m.material].c_str();
            if (IsDeathTriggerName(name)) continue;
            PhysicsMaterial* material = defaultMaterial;
            if (const char* wanted = PhysicsMaterialSuffix(name)) {
                for (const PhysicsMaterialTable::Entry& e : table.entries)
                    if (e.name == wanted) material = e.material;
            }
            const CollisionGroup* group = nullptr;
            u32 sector = 0, type = 0;
            if (patterns.MatchSectorMaterial(name, sector, type)) {
                if (material == defaultMaterial) material = asphalt;
                if (type == SectorMaterialKey::Barrier) group = barriers;
            }
            void* memory = scope.Alloc(sizeof(PhysXTriMesh), alignof(PhysXTriMesh));
            PhysXTriMesh* mesh = nullptr;
            {
                Scope cooking(scope, "track cooking");
                mesh = new (memory) PhysXTriMesh(cooking, api, u32(m.vertices.size() / 3), 12, m.vertices.data(),
                                                 u32(m.indices.size() / 3), 4, m.indices.data(), false);
            }
            scope.OnUnwind(mesh, &Scope::DestructorCallback<PhysXTriMesh>, sizeof(PhysXTriMesh));
            if (!mesh->frontMesh) return false;
            scope.New<PhysXActor>(scene, *mesh, *material, Mat4Identity(), group)->SetEnabled(true);
            ++meshes;
        }
    }
    return meshes > 0;
}

// On the path at loc, facing along it, kStartDrop above it.
Mat4 PathPose(const TrackSpatial& spatial, float loc) {
    TVec4<float> point, direction;
    spatial.ReadSample(loc, point, direction);
    const float heading = std::atan2(direction.x, direction.z);
    const float s = std::sin(heading), c = std::cos(heading);
    return Mat4({c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f},
                {point.x, point.y + kStartDrop, point.z, 1.0f});
}

// Where a race starts the car: the grid's first place when the track has
// one, else the path's start.
Mat4 StartPose(const content::ModelDescription& track, const TrackSpatial& spatial) {
    if (track.model) {
        for (const content::NodeSource& n : track.model->nodes) {
            if (n.name != "spawn_01") continue;
            const content::Matrix& m = n.local;
            return Mat4({m[0], m[1], m[2], m[3]}, {m[4], m[5], m[6], m[7]}, {m[8], m[9], m[10], m[11]},
                        {m[12], m[13], m[14], m[15]});
        }
    }
    return PathPose(spatial, 0.0f);
}

// What the vehicle table reads back after each tick, for the members the
// controller and the recording use.
VehiclePhysicsResult ReadBack(const VdVehicle& car, const PhysicsDynamicActor& body) {
    VehiclePhysicsResult r;
    r.valid = true;
    r.speed = car.speed;
    r.engineValue = car.engineValue;
    r.wheelsOnGround = s32(std::popcount(car.contactMask & 0xFFu));
    r.transform = body.GetTransform();
    if (const physx::PxRigidDynamic* kit = body.KitActor() ? body.KitActor()->isRigidDynamic() : nullptr) {
        const physx::PxVec3 lin = kit->getLinearVelocity(), ang = kit->getAngularVelocity();
        r.velocity = {lin.x, lin.y, lin.z};
        r.avelocity = {ang.x, ang.y, ang.z};
    }
    const Mat4 inverse = InverseRigid(r.transform);
    r.localVelocity = Vec3FromVec4(TransformVec4(inverse, TVec4FromVec3(r.velocity, 0.0f)));
    r.localAngularVelocity = Vec3FromVec4(TransformVec4(inverse, TVec4FromVec3(r.avelocity, 0.0f)));
    return r;
}

// The local driver's controls as the vehicle table hands them to the car:
// automatic gears, no hand brake unless pulled, the scripts' steering assist.
void ApplyInputs(VdVehicle& car, const VehicleUserInput& in, const VehicleInputSettings& settings, float dt) {
    const float handBrake = in.hbrake.value > 0.5f ? 1.0f : 0.0f;
    car.SetInputs(dt, in.steer.value, in.aux_h.value, in.accel.value, in.brake.value, handBrake, in.slot2.value,
                  settings.steerAssist, settings.steerSpeed, in.downforce.presses != 0, false, true,
                  car.GetConfig().automaticShifting);
}

const char* Arg(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (!strcmp(argv[i], name)) return argv[i + 1];
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const char* trackFile = Arg(argc, argv, "--track");
    const char* scene = Arg(argc, argv, "--scene");
    const char* user = Arg(argc, argv, "--user");
    if (!trackFile || !scene || !user) {
        fprintf(stderr, "usage: replaygen --track TRACK.model.json --scene NAME --user FOLDER/\n");
        return 2;
    }
    std::string json, parseError;
    content::ModelDescription track;
    if (!ReadFile(trackFile, json) || !content::ParseModelJson(json, track, parseError)) {
        fprintf(stderr, "replaygen: %s does not read as a model: %s\n", trackFile, parseError.c_str());
        return 1;
    }
    const content::GeometrySource* pathGeometry = PathGeometry(track);
    if (!pathGeometry) {
        fprintf(stderr, "replaygen: %s holds no track path\n", trackFile);
        return 1;
    }
    std::vector<TVec4<float>> points;
    for (const auto& p : pathGeometry->curvedPaths[0].points) points.push_back({p[0], p[1], p[2], p[3]});
    std::string folder = user;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const std::string replays = folder + "replays";
    std::error_code made;
    std::filesystem::create_directories(replays, made);

    std::vector<u8> arena(64u << 20);
    StackAlloc alloc(arena.data(), arena.size());
    Scope scope(alloc, "replaygen");

    // The scripts: the car's configuration, the surfaces and the tick.
    LuaErrors errors;
    const LuaErrorHandler handler{&errors, &LuaErrors::OnError};
    LuaState* lua = scope.New<LuaState>(nullptr, &handler);
    RegisterGameLuaTypes(lua->L);
    RegisterPhysicsLuaTypes(lua->L);
    for (const char* script : kScripts) {
        const std::string path = std::string(TAVIK_SAMPLE_SCRIPTS "/") + script;
        std::string text;
        if (!ReadFile(path, text) || !LuaDoString(*lua, text.c_str(), script)) {
            fprintf(stderr, "replaygen: %s does not run\n", path.c_str());
            return 1;
        }
    }
    double tickRate = 0.0, minFrameRate = 0.0;
    s32 substeps = 0;
    if (!GameScene::InitTask::ReadTickRate(lua, tickRate, minFrameRate, substeps)) {
        fprintf(stderr, "replaygen: the scripts give no physics tick\n");
        return 1;
    }
    const GameScene::InitTask::PhysicsSteps steps = GameScene::InitTask::GetPhysicsSteps(tickRate, minFrameRate, false);
    const float tick = float(steps.stepLength);
    const CarConfig carConfig = ScriptGetCarConfig(*lua, kCarConfig);
    const char* variant = "";
    for (const auto& entry : carConfig.trackPhysics) {
        if (entry.first != kTrackType) continue;
        variant = entry.second.c_str();
        break;
    }
    const VehiclePhysicsPreset physics = ScriptGetVehiclePhysics(*lua, carConfig.physics.c_str(), variant);
    const VehicleInputSettings inputSettings = ScriptGetVehicleInputSettings(*lua);
    if (errors.count || physics.name.empty()) {
        fprintf(stderr, "replaygen: the scripts give no configuration for the car \"%s\"\n", kCarConfig);
        return 1;
    }

    // The physics scene as the race makes it, without a job pool.
    auto* api = scope.New<PhysXApi>(nullptr, false);
    api->SetVehicleModel(&VehicleSurfaceHooks());
    auto* physicsScene =
        scope.New<PhysXScene>(scope, *api, nullptr, steps.stepLength, steps.maxSteps, steps.quantizeRate, substeps);
    PhysicsMaterialTable materials;
    PhysicsMaterial* bodyMaterial = nullptr;
    {
        LocalScope<4096> temp("materials");
        Track::CreatePhysicsMaterials(materials, scope, *api, ScriptGetPhysicsMaterials(*lua, temp));
        bodyMaterial = scope.New<PhysicsMaterial>(*api, ScriptGetVehicleBodyPhysicsMaterial(*lua, temp));
    }
    if (errors.count || !AddTrackMeshes(scope, *api, *physicsScene, materials, track)) {
        fprintf(stderr, "replaygen: %s gives no usable road\n", trackFile);
        return 1;
    }

    const TrackSpatial spatial(ArrayView<const TVec4<float>>(points.data(), u32(points.size())));
    TVec3<float> lo = Vec3FromVec4(points[0]), hi = lo;
    for (const auto& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    AiController controller(scope, Vec3Sub(lo, {100.0f, 100.0f, 100.0f}), Vec3Add(hi, {100.0f, 100.0f, 100.0f}));
    controller.SetTrackSpatial(&spatial);

    const VehicleConfig& config = physics.config;
    auto* body =
        scope.New<PhysXDynamicActor>(*physicsScene, *MakeVehicleShapes(scope, config), *bodyMaterial,
                                     StartPose(track, spatial), config.bodyMass, nullptr, nullptr, nullptr, nullptr);
    body->SetEnabled(true);
    VdVehicle* car = VdVehicle::Create(scope, *physicsScene, body);
    car->Configure(config);

    bool invalid = false;
    const std::string prefix = std::string(scene) + "_";
    VehicleReplay recorder(scope, prefix.c_str(), ArrayView<const char* const>(), invalid, folder.c_str());

    SeedRand(kSeed);
    const GameVehicleId id;
    const VehicleSampleGameplay gameplay;
    const float lapSamples = float(spatial.NumSamples());
    float previousLoc = 0.0f;
    bool halfway = false;  // this lap has reached the far side of the track
    float stuck = 0.0f;
    // The lap from the grid is not recorded: a ghost matched to a standing
    // start would be held back to its pace wherever it is reset near the
    // line. The recording starts at speed on crossing the line.
    s32 lap = 0;
    float time = 0.0f, recordStart = 0.0f;
    VehicleUserInput input;
    PhysicsStepCallbacks callbacks;
    auto preTick = [&](double, float dt) { ApplyInputs(*car, input, inputSettings, dt); };
    callbacks.onPreTick = preTick;
    std::vector<u8> frameBlock(8u << 20);
    StackAlloc frameAlloc(frameBlock.data(), frameBlock.size());
    Scope frame(frameAlloc, "tick");
    for (u64 n = 0; lap <= s32(kLaps); ++n) {
        const float clock = float(n) * tick;
        time = clock - recordStart;
        if (clock > kTimeLimit) {
            fprintf(stderr, "replaygen: the car did not finish %u laps in %.0f s\n", kLaps + 1, kTimeLimit);
            return 1;
        }
        const VehiclePhysicsResult result = ReadBack(*car, *body);
        float loc = previousLoc;
        spatial.PositionToLocation(result.transform[3], loc);
        // Passing the path's start from its far end finishes a lap once the
        // car has been round: the start may sit just behind the line.
        halfway = halfway || (loc > 0.4f * lapSamples && loc < 0.6f * lapSamples);
        if (halfway && previousLoc > 0.75f * lapSamples && loc < 0.25f * lapSamples) {
            halfway = false;
            if (lap++ == 0) {
                recordStart = clock;
                time = 0.0f;
                recorder.Begin();
            } else {
                recorder.FinishLap(time, lap);
            }
        }
        previousLoc = loc;
        // The controller sets only the controls it drives; the rest are recorded too.
        memset(static_cast<void*>(&input), 0, sizeof(input));
        controller.GetInputs(id, result, input);
        stuck = clock > kStuckGrace && Length(result.velocity) < kStuckSpeed ? stuck + tick : 0.0f;
        if (stuck > kStuckReset) {
            stuck = 0.0f;
            input.reset.presses = 1;
            car->SetSpeed(0.0f);
            body->SetTransformAndVelocity(PathPose(spatial, loc), {}, {}, true);
        }
        if (lap > 0) {
            recorder.WriteSample(time, result, gameplay);
            recorder.WriteInputs(time, input);
        }
        UpdatePhysics(*physicsScene, frame, 0.0f, callbacks, false, 1);
        frame.Unwind();
    }
    recorder.Save(time, false, nullptr, id, nullptr);
    if (!recorder.state->saved || recorder.state->lap <= 0) return 1;

    // The AI pack loads the file back and deletes it when it covers too
    // little of the track: a file that does not survive is no output.
    ReplayFileList files = ListReplayFiles(scope, prefix.c_str(), folder.c_str());
    if (files.Size() != 1) {
        fprintf(stderr, "replaygen: %s holds %u replays of %s, not one\n", replays.c_str(), files.Size(),
                prefix.c_str());
        return 1;
    }
    bool loadFailed = false;
    VehicleReplay check(scope, "pack", files.View(), loadFailed, folder.c_str());
    if (loadFailed || check.loadedCount != 1) {
        fprintf(stderr, "replaygen: the written replay does not load\n");
        return 1;
    }
    check.PrepareTrack(spatial);
    const std::string written = replays + "/" + files.names[0];
    if (!std::filesystem::exists(written)) {
        fprintf(stderr, "replaygen: %s covers too little of the track\n", written.c_str());
        return 1;
    }
    printf("%s (%.1f s)\n", written.c_str(), time);
    return 0;
}

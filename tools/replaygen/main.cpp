// Records the AI drivers' sample lap: one car driven round a track by the
// spline controller at the game's tick for two laps, saved as a replay file
// under the scene's prefix. Fixed seeds: every run writes the same bytes.
//   replaygen --track ring.model.json --scene ring --user <folder>/
// writes <folder>/replays/ring__v4_... and checks that the AI pack accepts it.
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_controller.h"
#include "ai/vehicle_replay.h"
#include "ai/replay_groups.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/math/random.h"
#include "track/track_spatial.h"

using namespace tavik;

namespace {

// "physics".GetTickRate of the sample scripts: 300 ticks a second.
constexpr float kTick = 1.0f / 300.0f;
constexpr u32 kLaps = 2;
constexpr u32 kSeed = 65;
// A plain car: enough pace and grip for the oval, no physics scene needed.
constexpr float kTopSpeed = 25.0f;       // m/s
constexpr float kAcceleration = 8.0f;    // m/s^2 at full throttle
constexpr float kDrag = 0.5f;            // m/s^2 off throttle
constexpr float kWheelbase = 2.6f;       // m
constexpr float kMaxSteer = 0.5f;        // rad
constexpr float kGrip = 15.0f;           // m/s^2: sideways at full lock
// The barriers: the road is 14 m wide, the car 2 m.
constexpr float kWallOffset = 6.0f;      // m from the centre line
constexpr float kScrape = 0.999f;        // speed kept per tick along a wall
constexpr float kTimeLimit = 600.0f;     // s: a car that never finishes

bool ReadSpline(const char* file, std::vector<TVec4<float>>& points) {
    std::ifstream in(file);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("geometries") || !doc["geometries"].IsArray())
        return false;
    // The track's path: the first curved path of the first geometry with one.
    for (const auto& g : doc["geometries"].GetArray()) {
        if (!g.IsObject() || !g.HasMember("curvedPaths") || !g["curvedPaths"].IsArray() || g["curvedPaths"].Empty())
            continue;
        const auto& path = g["curvedPaths"][0];
        if (!path.IsObject() || !path.HasMember("points") || !path["points"].IsArray()) return false;
        for (const auto& p : path["points"].GetArray()) {
            if (!p.IsArray() || p.Size() != 4) return false;
            float v[4];
            for (u32 i = 0; i < 4; ++i) {
                if (!p[i].IsNumber()) return false;
                v[i] = p[i].GetFloat();
            }
            points.push_back({v[0], v[1], v[2], v[3]});
        }
        return points.size() >= 2;
    }
    return false;
}

struct Car {
    TVec3<float> position;
    float heading = 0.0f;  // about +y; 0 faces +z
    float speed = 0.0f;
    float turnRate = 0.0f;

    VehiclePhysicsResult Result() const {
        VehiclePhysicsResult r;
        const float s = std::sin(heading), c = std::cos(heading);
        r.transform[0] = {c, 0.0f, -s, 0.0f};
        r.transform[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        r.transform[2] = {s, 0.0f, c, 0.0f};
        r.transform[3] = TVec4FromVec3(position, 1.0f);
        r.velocity = {s * speed, 0.0f, c * speed};
        r.avelocity = {0.0f, turnRate, 0.0f};
        r.localVelocity = {0.0f, 0.0f, speed};
        r.speed = speed * 3.6f;
        r.wheelsOnGround = 4;
        r.valid = true;
        return r;
    }
    // Negative steer turns towards the car's right, as the controller expects.
    void Step(const VehicleUserInput& in, float dt) {
        const float accel = in.accel.value > 0.0f ? in.accel.value * kAcceleration : -kDrag;
        speed = std::clamp(speed + accel * dt, 0.0f, kTopSpeed);
        const float lock = speed > 0.0f ? std::min(speed / kWheelbase * std::tan(kMaxSteer), kGrip / speed) : 0.0f;
        turnRate = -std::clamp(in.steer.value, -1.0f, 1.0f) * lock;
        heading += turnRate * dt;
        position = Vec3Add(position, TVec3<float>{std::sin(heading) * speed * dt, 0.0f, std::cos(heading) * speed * dt});
    }
    // The spline controller steers by the path's direction alone; the
    // barriers keep the car on the road, sliding along them.
    void KeepOnRoad(const TrackSpatial& spatial, float loc) {
        TVec4<float> centre, direction;
        spatial.ReadSample(loc, centre, direction);
        const TVec3<float> side{direction.z, 0.0f, -direction.x};
        const float sideLength = Length(side);
        if (!(sideLength > 0.0f)) return;
        const TVec3<float> n = Vec3Scale(side, 1.0f / sideLength);
        const float offset = Dot(Vec3Sub(position, Vec3FromVec4(centre)), n);
        if (std::fabs(offset) <= kWallOffset) return;
        const float out = offset > 0.0f ? 1.0f : -1.0f;
        position = Vec3Sub(position, Vec3Scale(n, offset - out * kWallOffset));
        const TVec3<float> forward{std::sin(heading), 0.0f, std::cos(heading)};
        if (Dot(forward, n) * out > 0.0f) heading = std::atan2(direction.x, direction.z);
        speed *= kScrape;
    }
};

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
    std::vector<TVec4<float>> points;
    if (!ReadSpline(trackFile, points)) {
        fprintf(stderr, "replaygen: %s holds no track path\n", trackFile);
        return 1;
    }
    std::string folder = user;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const std::string replays = folder + "replays";
    std::error_code made;
    std::filesystem::create_directories(replays, made);

    std::vector<u8> arena(64u << 20);
    StackAlloc alloc(arena.data(), arena.size());
    Scope scope(alloc, "replaygen");
    const TrackSpatial spatial(ArrayView<const TVec4<float>>(points.data(), u32(points.size())));
    TVec3<float> lo = Vec3FromVec4(points[0]), hi = lo;
    for (const auto& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    AiController controller(scope, Vec3Sub(lo, {100.0f, 100.0f, 100.0f}), Vec3Add(hi, {100.0f, 100.0f, 100.0f}));
    controller.SetTrackSpatial(&spatial);

    bool invalid = false;
    const std::string prefix = std::string(scene) + "_";
    VehicleReplay recorder(scope, prefix.c_str(), ArrayView<const char* const>(), invalid, folder.c_str());

    // On the path's first point, facing along it.
    TVec4<float> start, direction;
    spatial.ReadSample(0.0f, start, direction);
    Car car;
    car.position = Vec3FromVec4(start);
    car.heading = std::atan2(direction.x, direction.z);

    SeedRand(kSeed);
    recorder.Begin();
    const GameVehicleId id;
    const VehicleSampleGameplay gameplay;
    const float lapSamples = float(spatial.NumSamples());
    float previousLoc = 0.0f;
    s32 lap = 1;
    float time = 0.0f;
    for (u64 tick = 0; lap <= s32(kLaps); ++tick) {
        time = float(tick) * kTick;
        if (time > kTimeLimit) {
            fprintf(stderr, "replaygen: the car did not finish %u laps in %.0f s\n", kLaps, kTimeLimit);
            return 1;
        }
        float loc = previousLoc;
        spatial.PositionToLocation(TVec4FromVec3(car.position, 1.0f), loc);
        car.KeepOnRoad(spatial, loc);
        const VehiclePhysicsResult result = car.Result();
        // Passing the path's start from its far end finishes a lap.
        if (previousLoc > 0.75f * lapSamples && loc < 0.25f * lapSamples) {
            ++lap;
            recorder.FinishLap(time, lap);
        }
        previousLoc = loc;
        // The controller sets only the controls it drives; the rest are recorded too.
        VehicleUserInput input;
        memset(static_cast<void*>(&input), 0, sizeof(input));
        controller.GetInputs(id, result, input);
        recorder.WriteSample(time, result, gameplay);
        recorder.WriteInputs(time, input);
        car.Step(input, kTick);
    }
    recorder.Save(time, false, nullptr, id, nullptr);
    if (!recorder.state->saved || recorder.state->lap <= 0) return 1;

    // The AI pack loads the file back and deletes it when it covers too
    // little of the track: a file that does not survive is no output.
    ReplayFileList files = ListReplayFiles(scope, prefix.c_str(), folder.c_str());
    if (files.Size() != 1) {
        fprintf(stderr, "replaygen: %s holds %u replays of %s, not one\n", replays.c_str(), files.Size(), prefix.c_str());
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
    printf("%s\n", written.c_str());
    return 0;
}

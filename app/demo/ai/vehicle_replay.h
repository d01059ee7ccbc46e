#pragma once
// Lap recordings of vehicles: keyframes of the vehicle's motion with its
// gameplay state, and the driver's inputs, both stamped with the race time
// and the lap. Recorders thin their keyframes as they go; a finished
// recording is saved as a replay file, and replay files load back into the
// same state for the AI drivers. The leading bytes of the records are the
// replay file format.
#include <cstddef>

#include "ai/vehicle_inputs.h"
#include "vehicle/vehicle_physics.h"
#include "tavik/core/alloc/chunked_vector.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class ExpoCompetition;
class JobPool;
class Scope;
class TrackSpatial;
namespace internal {
struct ThreadId;
}

// The gameplay state stored with each keyframe; fields whose component the
// vehicle lacks stay 0.
struct VehicleSampleGameplay {
    s32 boostLevel = 0;  // level of the first installed upgrade of the type, 0..3
    s32 engineLevel = 0;
    s32 wheelsLevel = 0;
    s32 capacitorLevel = 0;
    float energystore = 0.0f;
    float plasma = 0.0f;
    u8 isAirmode = 0;
    u8 isBoosting = 0;
    u8 reserved[2] = {};
};
static_assert(sizeof(VehicleSampleGameplay) == 28 && offsetof(VehicleSampleGameplay, energystore) == 16 &&
              offsetof(VehicleSampleGameplay, isAirmode) == 24);

struct VehicleSampleKeyframe2 {
    TVec3<float> position;
    s16 velocity[3] = {};         // x 0.008477364 m/s
    s16 angularVelocity[3] = {};  // x 0.00053264847 rad/s
    u32 rotation = 0;             // CompressQuaternion
    float time = 0.0f;            // race time, s
    float lapTime = 0.0f;
    u32 lap = 0;  // only the low 4 bits count
    VehicleSampleGameplay gameplay;
    // Not stored: filled by loading and the track preparation.
    float location = -1.0f;
    float timeLeft = 0.0f;
    float speed = 0.0f;
    float avgSpeed = 0.0f;
    s32 replayIndex = 0;
    s16 pathIndex = 0;
    bool failure = false;
    u8 reserved = 0;
};
constexpr u32 kReplayKeyframeBytes = 68;
static_assert(offsetof(VehicleSampleKeyframe2, velocity) == 12 && offsetof(VehicleSampleKeyframe2, angularVelocity) == 18 &&
              offsetof(VehicleSampleKeyframe2, rotation) == 24 && offsetof(VehicleSampleKeyframe2, time) == 28 &&
              offsetof(VehicleSampleKeyframe2, lapTime) == 32 && offsetof(VehicleSampleKeyframe2, lap) == 36 &&
              offsetof(VehicleSampleKeyframe2, gameplay) == 40 &&
              offsetof(VehicleSampleKeyframe2, location) == kReplayKeyframeBytes);
constexpr u32 kReplayInputBytes = 100;
constexpr u32 kReplayInputValueBytes = 88;
static_assert(offsetof(VehicleInputs2, location) == kReplayInputBytes);

// A decoded keyframe; a negative time marks one that is not from a recording.
struct VehicleSample {
    TVec3<float> position;
    TVec3<float> velocity;         // m/s
    TVec3<float> angularVelocity;  // rad/s
    TVec4<float> rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float lapTime = 0.0f;
    float time = 0.0f;
    VehicleSampleGameplay gameplay;
};

constexpr float kReplayVelocityScale = 0.0036000002f;
constexpr float kReplayVelocityUnit = 0.008477364f;
constexpr float kReplayAngularScale = 0.057295777f;
constexpr float kReplayAngularUnit = 0.00053264847f;

// A non-finite value stores 0; values beyond the range store the limits.
s16 QuantizeReplayValue(float v, float scale);
TVec3<float> DecodeReplayVelocity(const s16 (&q)[3]);
// The keyframe's forward axis (the third row of its rotation's matrix).
TVec3<float> KeyframeForward(const VehicleSampleKeyframe2& k);

VehicleSampleKeyframe2 PackKeyframe(const VehiclePhysicsResult& result, const VehicleSampleGameplay& gameplay, float time,
                                    float lapTime, s32 lap);
VehicleSample UnpackKeyframe(const VehicleSampleKeyframe2& k);
VehicleSample InterpolateKeyframes(const VehicleSampleKeyframe2& a, const VehicleSampleKeyframe2& b, float t);
VehicleSample InterpolateSamples(const VehicleSample& a, const VehicleSample& b, float t);
// Within 0.5 degree, 0.15 m and 0.5 m/s of the keyframe.
bool ReproducesKeyframe(const VehicleSample& s, const VehicleSampleKeyframe2& m);

// The 88-byte values block of a player's inputs.
VehicleInputs2 EncodeVehicleInputs(const VehicleUserInput& input);

struct ReplayState {
    ChunkedVector<VehicleSampleKeyframe2> m_samples;
    ChunkedVector<VehicleInputs2> m_inputs;
    rde::vector<float> m_lapStartTimes;  // index = lap; 0 and 1 both the race start
    rde::vector<VehicleSampleKeyframe2> m_sortedSamples;
    // KeyframeForward of each sorted sample, made with the list: the ghost
    // search reads it for every candidate of every tick.
    rde::vector<TVec3<float>> m_sortedForwards;
    rde::vector<VehicleInputs2> m_sortedInputs;
    const char* name = "";
    const char* userFolder = "";  // ends in '/', or empty
    bool saved = false;
    bool recording = true;
    bool active = false;
    s32 lap = 0;
    s32 lapFirstSample = 0;
    s32 lapFirstInput = 0;
    s32 lastRequiredKeyframe = 0;
    s32 replayCount = 0;
    mutable Futex lock;  // readers of a const state still take it

    // Posts the save job for the payload of this state (called under lock).
    void SaveToFile(const char* path, const char* fileName, ExpoCompetition* competition, GameVehicleId vehicleId,
                    JobPool* pool);
    // Appends (or, append false, replaces) the records of a whole replay
    // file's bytes; false leaves the state unchanged.
    bool Load(const u8* bytes, u64 size, bool append);
};

class VehicleReplay {
public:
    // Loads the listed files of "replays/" in the user folder; invalid is set
    // when one was invalid (it is then logged and deleted). userFolder null:
    // the program's user folder.
    VehicleReplay(Scope& scope, const char* name, ArrayView<const char* const> files, bool& invalid,
                  const char* userFolder = nullptr);

    void Begin();
    void WriteSample(float time, const VehiclePhysicsResult& result, const VehicleSampleGameplay& gameplay);
    void WriteInputs(float time, const VehicleUserInput& input);
    void FinishLap(float time, s32 lapReached);
    // Once per recording; skip stops the recording without a file.
    void Save(float time, bool skip, ExpoCompetition* competition, GameVehicleId vehicleId, JobPool* pool);

    static bool IsReady(const VehicleReplay* replay) { return replay && replay->ready == 1; }

    // Job entry: prepares the pack for the track, then publishes ready.
    static void InitTrack(void* replay, internal::ThreadId* thread);
    void PrepareTrack(const TrackSpatial& spatial);

    const TrackSpatial* track = nullptr;
    ReplayState* state = nullptr;
    const char* currentFile = nullptr;  // last file opened while loading
    const char* lastLoadedFile = nullptr;
    s32 loadedCount = 0;
    Atomic ready{0};
};

// The AI drivers' recorded laps of the track, "pack".
class VehicleReplayPack {
public:
    VehicleReplayPack(Scope& scope, ArrayView<const char* const> files, const char* userFolder = nullptr);
    VehicleReplay* m_replay;
};

// "%s_%s_%02d_%02d_%04d_%s" of a finish time; a time not finite or outside
// 0..10^6 s names 00_00_0000. False when the name does not fit.
bool FormatReplayFileName(char* out, u32 capacity, const char* name, float time, const char* suffix);

}  // namespace tavik

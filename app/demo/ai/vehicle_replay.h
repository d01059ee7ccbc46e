#pragma once
// One local driver's recording of a race: keyframes of the vehicle's motion
// with the gameplay state beside them, closed lap by lap and written once at
// the finish. Least form: it keeps counts and the finish; the keyframe
// storage and the replay file come with the replay unit.
#include "game/physics/vehicle_physics.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class ExpoCompetition;
class JobPool;
struct UserInputRecord;

// The gameplay state that goes with each keyframe.
struct ReplaySampleExtras {
    s32 boostLevel = 0;
    s32 engineLevel = 0;
    s32 wheelsLevel = 0;
    s32 capacitorLevel = 0;
    float energy = 0.0f;
    float plasma = 0.0f;
    bool isAirmode = false;
    bool isBoosting = false;
};

class VehicleReplay {
public:
    // prefix: the scene name and "_", which names the replay file.
    explicit VehicleReplay(const char* prefix) : m_prefix(prefix ? prefix : "") {}
    virtual ~VehicleReplay() = default;

    // At the race start; samples and inputs before it are not kept.
    virtual void StartRecording();
    // The driver's inputs of a frame; elapsed: seconds since the race start.
    virtual void WriteInputs(float elapsed, const UserInputRecord& input);
    bool IsRecording() const { return m_recording; }
    // time: seconds since the race start.
    virtual void WriteSample(float time, const VehiclePhysicsResult& physics, const ReplaySampleExtras& extras);
    virtual void FinishLap(float time, s32 sector, s32 lap);
    // Once per recording; later calls do nothing. suppressSave keeps the file
    // unwritten.
    virtual void FinishRace(float time, bool suppressSave, ExpoCompetition* competition, GameVehicleId vehicle,
                            JobPool* jobs);
    bool IsFinished() const { return m_finished; }

    rde::string m_prefix;
    u32 m_samples = 0;
    u32 m_inputFrames = 0;
    u32 m_laps = 0;
    float m_lastTime = 0.0f;
    ReplaySampleExtras m_lastExtras;
    bool m_recording = false;
    bool m_finished = false;
    bool m_saveSuppressed = false;
};

}  // namespace tavik

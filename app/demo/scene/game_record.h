#pragma once
// A game record: a race kept frame by frame for playback. So far what the
// record window needs: loading a record file's scene configuration and time
// range, and the playback time the timeline asks for.
#include "config/game_scene_config.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

class GameplayData;
class PhysXScene;
class Scope;
struct UserInputs;

class GameRecord {
public:
    static constexpr u32 kTypeTag = 0xC923BA8Eu;  // FNV-1a of "GameRecord"
    static constexpr u32 kVersion = 300;
    static constexpr u32 kHeaderBytes = 16;
    static constexpr u32 kChunkRecordBytes = 24;        // start, end, uncompressed and compressed size
    static constexpr u32 kMaxHeaderObjectBytes = 1 << 20;  // the frame buffer's size

    // One block on the engine heap; Destroy frees it (null is ignored).
    static GameRecord* Create();
    static void Destroy(GameRecord* record);

    // Reads "%srecords/%s" (the user folder, fileName) into the record; true
    // on success. A bad name or a file that is not a whole record of this
    // version changes nothing and is logged.
    bool LoadRecordFromFile(const char* fileName);

    const GameSceneConfig& Config() const { return m_config; }
    // Earliest and latest simulation time held; -1 when none.
    double StartTime() const { return m_minGameTime; }
    double EndTime() const { return m_maxGameTime; }

    // The time playback is asked to continue from, taken once; -1 when none.
    void RequestPlaybackTime(double time);
    double TakeRequestedPlaybackTime();

    // Recording: opens and writes the frame before the physics step; closes
    // it with the step's results after.
    void BeginSaveFrame(PhysXScene& physics, const UserInputs& inputs, const GameplayData& data);
    void EndSaveFrame(u32 steps, PhysXScene& physics);
    // Playback: the next recorded frame into the simulation, with the step
    // length and count to use (either pointer may be null); false when the
    // record has no further frame. Then the check of the simulation against
    // the record.
    bool BeginLoadFrame(PhysXScene& physics, UserInputs& inputs, GameplayData& data, Scope& frameScope,
                        float* outStepLength, u32* outStepCount);
    void EndLoadFrame(PhysXScene& physics);

private:
    GameRecord() = default;

    GameSceneConfig m_config;
    double m_minGameTime = -1.0;
    double m_maxGameTime = -1.0;
    u32 m_numChunks = 0;
    Atomic64 m_requestedTime{kNoRequest};  // the f64's bits: the timeline writes, the playback reads

    static constexpr s64 kNoRequest = -1;
};

}  // namespace tavik

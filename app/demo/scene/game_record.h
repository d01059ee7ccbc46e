#pragma once
// A game record: a race kept frame by frame so that it can be replayed
// deterministically, and its file. Frames are bit streams of the users'
// inputs and the whole gameplay state, held uncompressed in a working chunk
// of up to 300 frames; a full chunk is compressed by a pool job. Playback
// decompresses one chunk at a time.
//
// Threads: everything runs on the scene's physics task except Compact, which
// owns the working chunk, both scopes and the chunk list while m_compacting
// is set; every operation that touches those waits for it first. The time
// range is read by the developer window from any thread.
#include <cstddef>

#include "config/game_scene_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class FixedTimeStepper;
class GameplayData;
class PhysXScene;
struct UserInputs;
template <int kWrite>
class BitStream;

// The 64-bit words a record stream has begun, the last one perhaps in part.
u32 RecordWordsBegun(const BitStream<1>& out);

namespace bind {
struct TypeBinding;
}
// The layout of type's stream from seed: each replicated member's name,
// kind, format and width, through its sub-objects.
u32 HashStreamLayout(const bind::TypeBinding& type, u32 seed);
// The gameplay object's, defined with the simulation (weak: a reader linked
// without it has none).
u32 GameplayStreamLayoutHash() __attribute__((weak));

class GameRecord {
public:
    static constexpr const char* kLogChannel = "GameRecord";
    static constexpr u32 FRAMES_PER_CHUNK = 300;
    static constexpr u32 kTypeTag = 0xC923BA8Eu;  // FNV-1a of "GameRecord"
    // 301: the header carries the gameplay stream's layout hash and a checksum.
    static constexpr u32 kVersion = 301;
    // Type tag, version, configuration bytes, chunk count, layout hash and
    // the checksum of the 20 bytes before it and the configuration.
    static constexpr u32 kHeaderBytes = 24;
    static constexpr u32 kChunkRecordBytes = 24;           // start, end, uncompressed and compressed size
    static constexpr u32 kFrameBufferWords = 131072;       // 1 MiB
    static constexpr u32 kMaxHeaderObjectBytes = 1 << 20;  // the frame buffer's size
    static constexpr u32 kScopeSize = 4194304;
    static constexpr float kRecordStep = 1.0f / 60.0f;
    // Past the last frame of the last chunk, the chunk still covers this much.
    static constexpr double kChunkEndSlack = 0.016;

    struct FrameEntry {
        double simTime;      // the stepper's simulated time at the start of the frame
        double accumulator;  // the stepper's accumulator then
        const u64* data;     // the frame blob
        u32 bytes;           // a multiple of 8
        float deltaTime;     // the frame's step length
        u32 steps;           // fixed ticks the frame ran; written when it closes
        float interpolationOffset;
        u32 simFrame;  // the stepper's tick count after the frame (low 32 bits)
    };

    struct CompressedChunk {
        double startTime;  // simTime of its first frame
        double endTime;    // simTime of its last frame
        const u8* data;
        u32 compressedBytes;
        u32 uncompressedBytes;  // sizeof(CompressedChunkHeader) + the blobs' sizes
    };

    // The start of every decompressed chunk; slots past count are zero.
    struct CompressedChunkHeader {
        u32 count;
        u32 bytes;
        u32 frameBytes[FRAMES_PER_CHUNK];
        double simTime[FRAMES_PER_CHUNK];
        double accumulator[FRAMES_PER_CHUNK];
        float deltaTime[FRAMES_PER_CHUNK];
        u32 steps[FRAMES_PER_CHUNK];
        float interpolationOffset[FRAMES_PER_CHUNK];
        u32 simFrame[FRAMES_PER_CHUNK];
    };

    // One block on the engine heap; Destroy frees it (null is ignored). With
    // a configuration the record records (and keeps a copy of it); without
    // one it is for playback.
    static GameRecord* Create(const GameSceneConfig* config = nullptr);
    static void Destroy(GameRecord* record);

    // --- Recording ---
    // Opens and writes one record frame; nothing when the simulated time did
    // not advance since the last frame, or once the recording has stopped.
    // The frame is then read back as playback reads it (through
    // frameScope): the inputs as the stream holds them, the gameplay keeping
    // every value that writes its bits, so the race and its playback step
    // from the same state.
    void BeginSaveFrame(PhysXScene& physics, UserInputs& inputs, GameplayData& data, Scope& frameScope);
    // The frame's bit stream into the frame buffer; its size in bytes, or 0
    // when it does not fit the buffer.
    u32 SaveFrame(const UserInputs& inputs, const GameplayData& data);
    // Closes the open frame with the step's results; a full chunk goes to
    // the calling worker's pool to be compressed.
    void EndSaveFrame(u32 steps, PhysXScene& physics);
    // Compresses the working chunk into a new chunk (a pool job).
    void Compact();
    void WaitForCompaction();
    // Compresses what is left of the working chunk and writes a new file
    // "records/" + 8 capital letters under the user folder, making the
    // folder when missing; false, leaving no file, when it cannot be written.
    bool SaveRecordToFile();
    // A frame did not fit the buffer: nothing more is recorded.
    bool RecordingStopped() const { return m_stopped; }

    // --- Playback ---
    // Reads "%srecords/%s" (the user folder, fileName) into the record; true
    // on success. A bad name or a file that is not a whole record of this
    // version changes nothing and is logged.
    bool LoadRecordFromFile(const char* fileName);
    // Loads the next frame into the simulation, or, when a playback time was
    // requested, the frame at or before it (clamped to the record); false at
    // the end of the record or when its data is damaged (logged). Either out
    // pointer may be null.
    bool BeginLoadFrame(PhysXScene& physics, UserInputs& inputs, GameplayData& data, Scope& frameScope,
                        float* outDeltaTime, u32* outSteps);
    // Closes the loaded frame and checks the simulation against the record.
    void EndLoadFrame(PhysXScene& physics);

    // The playback probe: while on, each frame loaded right after the one
    // before it is first compared with the live gameplay, written as a frame
    // writes it. The counts may be read from any thread.
    struct ProbeCounts {
        u32 compared = 0;        // frames compared
        u32 differing = 0;       // of those, frames the live state was apart from
        s64 firstFrame = -1;     // the first of them, by global frame index
        u32 firstBits = 0;       // the bits it differed by
        u32 firstBit = 0;        // the first differing bit of its gameplay object
    };
    void SetPlaybackProbe(bool on) { m_probe = on; }
    ProbeCounts PlaybackProbeCounts() const;
    // Makes chunk index the held one; false (logged) when its data is damaged.
    bool DecompressChunk(u32 index);
    // The chunk search: the chunk whose range holds t, searched forward or
    // backward from the held chunk (-1: none held); -1 when none does, or
    // when a step back over a chunk's start lands on the held one. A chunk
    // ends where the next starts, the last one kChunkEndSlack after its
    // last frame.
    static s32 FindChunk(const CompressedChunk* chunks, u32 numChunks, s32 held, double t, bool forward);
    // The gameplay stream's layout as this build writes it: each replicated
    // member's name, kind, format and width, through the sub-objects of the
    // gameplay and the scene configuration. Fixed for a build.
    static u32 StreamLayoutHash();
    // The header's checksum: of its first 20 bytes, then the configuration.
    static u32 HeaderChecksum(const u8* header, const void* configuration, u32 configurationBytes);

    const GameSceneConfig& Config() const { return m_config; }
    // Earliest and latest simulation time held; -1 when none.
    double StartTime() const { return TimeFromBits(m_minGameTime); }
    double EndTime() const { return TimeFromBits(m_maxGameTime); }
    bool IsRecording() const { return m_recording; }
    u32 NumChunks() const { return m_chunks.size(); }
    const CompressedChunk& Chunk(u32 index) const { return m_chunks[index]; }
    u32 WorkingFrameCount() const { return m_workingChunk.count; }
    const FrameEntry& WorkingFrame(u32 index) const { return m_workingChunk.frames[index]; }
    u32 TotalBytes() const { return m_totalBytes; }
    u32 TotalCompressedBytes() const { return m_totalCompressedBytes; }

    // The time playback is asked to continue from, taken once (by the next
    // BeginLoadFrame); -1 when none.
    void RequestPlaybackTime(double time);
    double TakeRequestedPlaybackTime();

private:
    explicit GameRecord(const GameSceneConfig* config);
    ~GameRecord();
    GameRecord(const GameRecord&) = delete;
    GameRecord& operator=(const GameRecord&) = delete;

    struct WorkingChunk {
        FrameEntry frames[FRAMES_PER_CHUNK];
        u32 count;
        u32 bytes;
    };

    // The requested time, taken; false when none (any time may be asked for).
    bool TakeRequest(double& time);
    static s64 TimeBits(double time);
    static double TimeFromBits(s64 bits);
    void ClearWorkingChunk();
    // Hands Compact to the calling worker's pool, or runs it here.
    void StartCompaction();
    // The frame into the inputs, the gameplay and, when given, the clock;
    // false, with none of them changed, when any part is refused.
    bool LoadFrameBlob(const FrameEntry& entry, UserInputs& inputs, GameplayData& data, Scope& frameScope,
                       FixedTimeStepper* clock);
    // Seeds the race's generator from the record's first frame.
    static void SeedRace(const FrameEntry& entry, GameplayData& data);
    // The probe's comparison of data with the gameplay object of entry.
    void ProbeFrame(const FrameEntry& entry, const GameplayData& data, s64 frame);
    bool WriteRecordFile(const char* folder, u32 objectBytes);

    LocalScope<kScopeSize> m_workingScope{"local"};
    LocalScope<kScopeSize> m_chunkScope{"local"};
    u64* m_frameBuffer = nullptr;
    u64* m_liveImage = nullptr;  // the live gameplay while a frame is restored; made on first use
    WorkingChunk m_workingChunk{};
    rde::vector<CompressedChunk> m_chunks;
    u32 m_totalBytes = 0;
    u32 m_totalCompressedBytes = 0;
    Atomic64 m_minGameTime;  // the f64's bits: the developer window reads them
    Atomic64 m_maxGameTime;
    GameSceneConfig m_config;
    Atomic m_compacting{0};
    void* m_dctx = nullptr;  // the playback's decompression context, made once
    bool m_recording;
    bool m_midFrame = false;
    bool m_stopped = false;
    s64 m_loadedFrame = -1;
    s32 m_loadChunkIdx = -1;
    s32 m_loadFrameIdx = -1;
    double m_prevGameTime = -1.0;
    Atomic64 m_requestedTime{kNoRequest};  // the f64's bits: the timeline writes, the playback reads
    bool m_probe = false;
    Atomic m_probeCompared{0};
    Atomic m_probeDiffering{0};
    Atomic64 m_probeFirstFrame{-1};
    Atomic m_probeFirstBits{0};
    Atomic m_probeFirstBit{0};

    static constexpr s64 kNoRequest = -1;
};

static_assert(sizeof(GameRecord::CompressedChunkHeader) == 10808);
static_assert(offsetof(GameRecord::CompressedChunkHeader, frameBytes) == 8);
static_assert(offsetof(GameRecord::CompressedChunkHeader, simTime) == 1208);
static_assert(offsetof(GameRecord::CompressedChunkHeader, accumulator) == 3608);
static_assert(offsetof(GameRecord::CompressedChunkHeader, deltaTime) == 6008);
static_assert(offsetof(GameRecord::CompressedChunkHeader, steps) == 7208);
static_assert(offsetof(GameRecord::CompressedChunkHeader, interpolationOffset) == 8408);
static_assert(offsetof(GameRecord::CompressedChunkHeader, simFrame) == 9608);

}  // namespace tavik

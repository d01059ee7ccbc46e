// A game record's frames: recording them from the simulation and playing
// them back into it. The chunks and the file are game_record_file.cpp's.
#include "scene/game_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gameplay/controller_task.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/gameplay_clocks.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/gameplay_reflect.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "tavik/core/profile.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/phys/physx_scene.h"

namespace tavik {

u32 GameplayStreamLayoutHash() { return HashStreamLayout(bind::TypeOf<GameplayData>(), kFnv32aOffsetBasis); }

constinit LogSwitch g_gameRecordLog(GameRecord::kLogChannel);


// --- Recording ---

u32 GameRecord::SaveFrame(const UserInputs& inputs, const GameplayData& data) {
    tqAssertMsg(m_recording, "m_recording");
    const u32 users = data.GetNumPlayers();
    if (users > 0xFF) {
        tqLogError(kLogChannel, "%u users do not fit a record frame", users);
        return 0;
    }
    BitStream<1> out(m_frameBuffer, kFrameBufferWords);
    out.WriteBits(users, 8);
    // Players without an input slot (AI drivers past the slots) record neutral inputs.
    const u32 slots = inputs.Count();
    for (u32 i = 0; i < users; ++i) SerializeUserInput(i < slots ? inputs.users[i] : UserInputRecord{}, out);
    SerializeObjectFramed(out, &data, bind::TypeOf<GameplayData>());
    if (out.error) return 0;
    return 8 * RecordWordsBegun(out);
}

void GameRecord::BeginSaveFrame(PhysXScene& physics, UserInputs& inputs, GameplayData& data, Scope& frameScope) {
    if (!tqVerifyMsg(m_recording && !m_midFrame, "m_recording && !m_midFrame")) return;
    if (m_stopped) return;
    const FixedTimeStepper::Time& time = physics.m_stepper.m_time;
    const double gameTime = time.simulatedTime;
    if (gameTime == m_prevGameTime) return;
    tqAssertMsg(gameTime > m_prevGameTime, "gameTime > m_prevGameTime");
    tqPROFILE_ZONE("Save");

    WaitForCompaction();
    if (!tqVerifyMsg(m_workingChunk.count < FRAMES_PER_CHUNK, "m_workingChunk.count < FRAMES_PER_CHUNK")) {
        // A full chunk that was never handed over: compress it here.
        m_compacting = 1;
        Compact();
        m_compacting = 0;
    }
    // The AI drivers' timers outlive scenes: a record starts them afresh, as
    // its playback does, or their leftovers steer the two apart.
    const bool first = m_totalBytes == 0;
    if (first) g_gameplayClocks.Reset();
    const u32 size = SaveFrame(inputs, data);
    if (size == 0) {
        // A cut frame would play back as a different race.
        tqLogError(kLogChannel, "The frame at %.3f s does not fit %u bytes; recording stops here", gameTime,
                   kMaxHeaderObjectBytes);
        m_stopped = true;
        return;
    }

    m_midFrame = true;
    m_prevGameTime = gameTime;
    const double minTime = StartTime();
    if (minTime < 0.0 || gameTime < minTime) m_minGameTime = TimeBits(gameTime);
    if (gameTime > EndTime()) m_maxGameTime = TimeBits(gameTime);

    u64* blob = static_cast<u64*>(m_workingScope->Alloc(size, 8));
    std::memcpy(blob, m_frameBuffer, size);
    FrameEntry& entry = m_workingChunk.frames[m_workingChunk.count];
    entry = FrameEntry{gameTime, time.accumulator, blob, size, kRecordStep, 0, 0.0f, 0};
    ++m_workingChunk.count;
    m_workingChunk.bytes += size;
    m_totalBytes += size;
    tqLogInfoIf(g_gameRecordLog, "Recorded Data Size = %.3fMiB / %.3fMiB", double(m_totalBytes) / 1048576.0,
                double(m_totalCompressedBytes) / 1048576.0);

    // The live race goes on from what playback will restore: the inputs as
    // the stream holds them, and the same read and refresh of the gameplay
    // (which keeps the live values, each writing the bits just written).
    if (!LoadFrameBlob(entry, inputs, data, frameScope, nullptr))
        tqLogError(kLogChannel, "The frame at %.3f s does not read back; its playback will differ", gameTime);
    if (first) SeedRace(entry, data);
}

void GameRecord::SeedRace(const FrameEntry& entry, GameplayData& data) {
    // The first frame is in the record: its playback draws the same numbers.
    data.SeedRandom(Fnv32aBytes(entry.data, entry.bytes));
}

void GameRecord::EndSaveFrame(u32 steps, PhysXScene& physics) {
    if (!tqVerifyMsg(m_recording, "m_recording")) return;
    if (!m_midFrame) return;
    m_midFrame = false;
    if (!tqVerifyMsg(m_workingChunk.count != 0, "m_workingChunk.count != 0")) return;
    const FixedTimeStepper::Time& time = physics.m_stepper.m_time;
    FrameEntry& entry = m_workingChunk.frames[m_workingChunk.count - 1];
    entry.steps = steps;
    entry.interpolationOffset = float(time.interpolationOffset);
    entry.simFrame = time.totalSteps;
    if (m_workingChunk.count == FRAMES_PER_CHUNK) StartCompaction();
}

void GameRecord::StartCompaction() {
    m_compacting.Swap(1);
    const JobPool::Job job{[](void* data, internal::ThreadId*) {
                               auto* record = static_cast<GameRecord*>(data);
                               record->Compact();
                               record->m_compacting = 0;
                           },
                           this};
    internal::ThreadId* thread = GetCurrentThreadInfo();
    if (thread && thread->pool)
        static_cast<JobPool*>(thread->pool)->PushJob(job);
    else
        job.fn(job.data, thread);
}

// --- Playback ---

bool GameRecord::LoadFrameBlob(const FrameEntry& entry, UserInputs& inputs, GameplayData& data, Scope& frameScope,
                               FixedTimeStepper* clock) {
    // The whole frame is staged first: the users' inputs, the frame's time,
    // then the gameplay image (walked before any row changes); the live race
    // takes the inputs and the time only once every part is accepted.
    BitStream<0> in(entry.data, entry.bytes / 8);
    const u32 users = u32(in.ReadBits(8));
    const u32 slots = inputs.Count();
    Scope staging(frameScope, "staging");
    UserInputRecord* staged = staging.Alloc<UserInputRecord>(slots);
    for (u32 i = 0; i < slots; ++i) staged[i] = inputs.users[i];
    for (u32 i = 0; i < users && !in.error; ++i) {
        UserInputRecord unused{};
        if (!DeserializeUserInput(i < slots ? staged[i] : unused, in, false)) in.SetError();
    }
    if (in.error || (clock && !clock->Accepts(entry.simTime))) return false;
    // A value only the live rows refuse stops the restore after its walk,
    // part-way: the live image taken here puts the race back as it was.
    if (!m_liveImage) m_liveImage = static_cast<u64*>(AlignedMalloc(kFrameBufferWords * 8, 8, MemoryTag()));
    if (!tqVerifyMsg(m_liveImage, "m_liveImage")) return false;
    BitStream<1> live(m_liveImage, kFrameBufferWords);
    SerializeObjectFramed(live, &data, bind::TypeOf<GameplayData>());
    if (live.error) return false;
    {
        // A live state that writes this frame stays as it is: the race goes on
        // from its full precision, as it did when it was recorded.
        KeepMatchingValues keep;
        GameplayData_Restore(data, staging, in);
        if (in.error) {
            BitStream<0> back(m_liveImage, RecordWordsBegun(live));
            GameplayData_Restore(data, staging, back);
            tqAssertMsg(!back.error, "!back.error");
            return false;
        }
    }
    for (u32 i = 0; i < slots; ++i) inputs.users[i] = staged[i];
    if (clock) clock->Restore(entry.simTime);
    return true;
}

bool GameRecord::BeginLoadFrame(PhysXScene& physics, UserInputs& inputs, GameplayData& data, Scope& frameScope,
                                float* outDeltaTime, u32* outSteps) {
    tqPROFILE_ZONE("GameRecord_LoadFrame");
    tqAssertMsg(!m_midFrame, "!m_midFrame");
    m_midFrame = false;
    WaitForCompaction();
    if (m_recording) return false;

    const u32 numChunks = m_chunks.size();
    const u32 count = m_workingChunk.count;
    double t;
    s32 f;
    double requested = 0.0;
    const bool seek = TakeRequest(requested) && numChunks > 0;
    if (seek) {
        // The timeline's time: playback goes on from the frame at or before
        // it, whichever chunk holds it; the frame is found once that is held.
        t = std::clamp(requested, m_chunks[0].startTime, m_chunks[numChunks - 1].endTime);
        f = 0;
    } else if (m_loadChunkIdx < 0 && numChunks > 0) {
        t = m_chunks[0].startTime;
        f = 0;
        m_loadFrameIdx = 0;
    } else if (count == 0) {
        return false;
    } else {
        f = m_loadFrameIdx + 1;
        if (f < s32(count)) {
            t = m_workingChunk.frames[f].simTime;
            m_loadFrameIdx = f;
        } else {
            if (m_loadChunkIdx + 1 >= s32(numChunks)) return false;
            t = m_chunks[m_loadChunkIdx + 1].startTime;
            f = 0;
            m_loadFrameIdx = 0;
        }
    }

    bool covered = false, forward = true;
    if (m_loadChunkIdx >= 0 && count > 0) {
        const double first = m_workingChunk.frames[0].simTime;
        const double end = m_loadChunkIdx + 1 < s32(numChunks) ? m_chunks[m_loadChunkIdx + 1].startTime
                                                               : m_workingChunk.frames[count - 1].simTime + kChunkEndSlack;
        covered = t >= first && t < end;
        forward = t > first;
    }
    if (!covered) {
        const s32 found = FindChunk(m_chunks.data(), numChunks, m_loadChunkIdx, t, forward);
        if (found >= 0 && found != m_loadChunkIdx && !DecompressChunk(u32(found))) return false;
    }

    if (seek) {
        if (m_loadChunkIdx < 0) return false;
        while (f + 1 < s32(m_workingChunk.count) && m_workingChunk.frames[f + 1].simTime <= t) ++f;
        m_loadFrameIdx = f;
        // Its state is loaded again even when it was the frame played last.
        m_loadedFrame = -1;
    }

    if (f < 0) return false;
    tqAssertMsg(f < s32(FRAMES_PER_CHUNK), "loadFrameIdx < FRAMES_PER_CHUNK");
    if (f >= s32(m_workingChunk.count)) return false;
    const s64 g = s64(m_loadChunkIdx) * FRAMES_PER_CHUNK + f;
    if (g == m_loadedFrame) {
        if (outDeltaTime) *outDeltaTime = 0.0f;
        if (outSteps) *outSteps = 0;
        return true;
    }
    const FrameEntry& entry = m_workingChunk.frames[f];
    if (g == 0) g_gameplayClocks.Reset();
    // Only a frame that follows the one played last starts from its state.
    if (m_probe && m_loadedFrame >= 0 && g == m_loadedFrame + 1) ProbeFrame(entry, data, g);
    m_loadedFrame = g;
    FixedTimeStepper& stepper = physics.m_stepper;
    if (!LoadFrameBlob(entry, inputs, data, frameScope, &stepper)) {
        tqLogError(kLogChannel, "Frame %lld of the record is damaged; playback ends", static_cast<long long>(g));
        // Nothing further plays.
        m_workingScope->Unwind();
        ClearWorkingChunk();
        return false;
    }
    stepper.m_time.accumulator = entry.accumulator;
    if (g == 0) SeedRace(entry, data);
    if (outDeltaTime) *outDeltaTime = entry.deltaTime;
    if (outSteps) *outSteps = entry.steps;
    m_midFrame = true;
    m_prevGameTime = entry.simTime;
    return true;
}

void GameRecord::ProbeFrame(const FrameEntry& entry, const GameplayData& data, s64 frame) {
    BitStream<0> recorded(entry.data, entry.bytes / 8);
    const u32 users = u32(recorded.ReadBits(8));
    for (u32 i = 0; i < users && !recorded.error; ++i) {
        UserInputRecord skipped{};
        if (!DeserializeUserInput(skipped, recorded, false)) recorded.SetError();
    }
    BitStream<1> out(m_frameBuffer, kFrameBufferWords);
    SerializeObjectFramed(out, &data, bind::TypeOf<GameplayData>());
    if (recorded.error || out.error) return;
    u32 bits = 0, firstBit = 0;
    u64 at = 0;
    const u64 total = out.BitPosition();
    BitStream<0> live(m_frameBuffer, RecordWordsBegun(out));
    while (at < total && !recorded.error) {
        const u32 n = total - at < 32 ? u32(total - at) : 32u;
        const u64 x = live.ReadBits(n) ^ recorded.ReadBits(n);
        if (x && bits == 0) firstBit = u32(at) + u32(__builtin_ctzll(x));
        bits += u32(__builtin_popcountll(x));
        at += n;
    }
    m_probeCompared = m_probeCompared + 1;
    if (bits == 0) return;
    if (m_probeDiffering == 0) {
        m_probeFirstBits = s32(bits);
        m_probeFirstBit = s32(firstBit);
        m_probeFirstFrame = frame;
    }
    m_probeDiffering = m_probeDiffering + 1;
}

GameRecord::ProbeCounts GameRecord::PlaybackProbeCounts() const {
    ProbeCounts c;
    c.compared = u32(int(m_probeCompared));
    c.differing = u32(int(m_probeDiffering));
    c.firstFrame = m_probeFirstFrame;
    c.firstBits = u32(int(m_probeFirstBits));
    c.firstBit = u32(int(m_probeFirstBit));
    return c;
}

void GameRecord::EndLoadFrame(PhysXScene& physics) {
    if (!m_midFrame) return;
    m_midFrame = false;
    const u32 f = u32(m_loadedFrame % FRAMES_PER_CHUNK);
    if (!tqVerifyMsg(f < m_workingChunk.count, "f < m_workingChunk.count")) return;
    const FrameEntry& entry = m_workingChunk.frames[f];
    const FixedTimeStepper::Time& time = physics.m_stepper.m_time;
    const float interp1 = entry.interpolationOffset, interp2 = float(time.interpolationOffset);
    const u32 tick1 = entry.simFrame, tick2 = time.totalSteps;
    tqAssertMsg(std::fabs(interp2 - interp1) < 0.0001f && tick1 == tick2,
                "Abs(interp2-interp1) < 0.0001f && tick1 == tick2");
}

}  // namespace tavik

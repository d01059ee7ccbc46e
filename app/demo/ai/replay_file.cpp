/*
 * Checks, loads and saves replay files. Loading runs from the VehicleReplay constructor through
 * ReplayState::Load to DecodeReplayFile and CheckReplayPayload, and the state changes only after
 * the whole payload has passed. Saving runs the other way: Save takes the lock, SaveToFile copies
 * the records into a job of its own, and the job compresses and writes them, on a pool thread if
 * there is a pool. Both directions share one payload layout: a header of seven words, keyframes,
 * input records, then lap times.
 */
#include "ai/replay_file.h"

#include <zstd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ai/vehicle_replay.h"
#include "core/os/os.h"
#include "core/os/os_file.h"
#include "online/expo_competition.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {

// A lower limit for the payload buffer; longer recordings get the exact size they need.
constexpr u32 kReplaySaveCapacity = 0x400000;
constexpr u32 kReplaySuffixLength = 16;
constexpr int kReplayCompressionLevel = 16;

// Copied rather than cast, because the bytes may not be aligned for a u32.
u32 ReplayReadU32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

bool ReplayFloatsFinite(const u8* p, u32 offset, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        float f;
        memcpy(&f, p + offset + 4 * i, 4);
        if (!std::isfinite(f)) return false;
    }
    return true;
}

// The offsets are those of the keyframe record in the file, so they must change together with its
// layout. One NaN or infinity in a checked float, or a level above 3, rejects the keyframe.
bool ReplayKeyframeValid(const u8* k) {
    if (!ReplayFloatsFinite(k, 0, 3) || !ReplayFloatsFinite(k, 28, 2) || !ReplayFloatsFinite(k, 56, 2)) return false;
    for (u32 i = 0; i < 4; ++i) {
        const u32 level = ReplayReadU32(k + 40 + 4 * i);
        if (level > 3) return false;
    }
    return true;
}

bool ReplayInputValid(const u8* r) {
    return ReplayFloatsFinite(r, 0, 8) && ReplayFloatsFinite(r, 64, 1) && ReplayFloatsFinite(r, 88, 2);
}

// The save job owns this record from posting until it frees it.
struct ReplaySaveJob {
    // Owned by the job and freed in Run after the write.
    u8* payload = nullptr;
    u64 size = 0;
    u64 capacity = 0;
    char path[kUserFolderMax + 256] = {};
    char hiddenPath[kUserFolderMax + 256] = {};
    char fileName[256] = {};
    u16 vehicleId = 0;
    // Not owned. It must outlive the job, which may run long after SaveToFile has returned.
    ExpoCompetition* competition = nullptr;

    void Append(const void* bytes, u64 n) {
        // A block that does not fit is left out whole, so nothing is written past the buffer.
        if (!tqVerifyMsg(size + n <= capacity, "payload fits")) return;
        memcpy(payload + size, bytes, n);
        size += n;
    }
    void Write();
    static void Run(void* job, internal::ThreadId* thread);
};

void ReplaySaveJob::Write() {
    const size_t bound = ZSTD_compressBound(size);
    // The extra 4 bytes hold the magic in front of the compressed frame, so file and report use
    // one buffer.
    u8* buffer = static_cast<u8*>(AlignedMalloc(bound + 4, 16, MemoryTag()));
    if (!buffer) {
        tqLogError("VehicleReplay", "No memory to compress %s", fileName);
        return;
    }
    const size_t packed = ZSTD_compress(buffer + 4, bound, payload, size, kReplayCompressionLevel);
    if (ZSTD_isError(packed)) {
        tqLogError("VehicleReplay", "Could not compress %s: %s", fileName, ZSTD_getErrorName(packed));
        AlignedFree(buffer);
        return;
    }
    memcpy(buffer, &kReplayFileMagic, 4);
    const u64 length = 4 + packed;
    // Written whole under a name no listing takes, then renamed into place:
    // a loader must never see (and delete) a half-written file.
    s32 error = 0;
    // A user folder without "replays/" yet gets one: the lap is not lost.
    char folder[sizeof hiddenPath];
    snprintf(folder, sizeof folder, "%s", hiddenPath);
    // Cutting at the last slash leaves the folder: "u/replays/.saving-x" becomes "u/replays".
    if (char* slash = strrchr(folder, '/')) *slash = 0;
    if (!os::CreateFolders(folder)) tqLogWarn("VehicleReplay", "Could not make the folder %s", folder);
    if (!os::WriteFileReplacing(hiddenPath, buffer, length, &error)) {
        tqLogError("VehicleReplay", "Could not write %s: %s", hiddenPath, os::FileErrorText(error));
    } else if (!os::RenameFile(hiddenPath, path, &error)) {
        tqLogError("VehicleReplay", "Could not save %s: %s", path, os::FileErrorText(error));
        // After a failed rename the hidden file is removed, as no listing would ever show it.
        os::RemoveFile(hiddenPath, &error);
    }
    // The report is made from memory, even when the write to disk failed. The buffer is freed
    // right after the call.
    if (competition) competition->ReportReplay(fileName, buffer, u32(length), vehicleId);
    AlignedFree(buffer);
}

void ReplaySaveJob::Run(void* data, internal::ThreadId*) {
    auto* job = static_cast<ReplaySaveJob*>(data);
    job->Write();
    // The payload goes first because its pointer lives in the job. The job was built by placement
    // new in aligned memory, so it needs an explicit destructor call and AlignedFree instead of
    // delete.
    AlignedFree(job->payload);
    job->~ReplaySaveJob();
    AlignedFree(job);
}

// The name becomes part of a path, so separators and ".." are refused to keep the file inside the
// replay folder.
bool ReplayNameIsSafe(const char* name) { return !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, ".."); }

}  // namespace

// Accepts a payload only if header, sizes and all records agree. The view points into p and owns
// nothing, so p must outlive it; on false, out is unchanged.
bool CheckReplayPayload(const u8* p, u64 size, ReplayPayloadView& out) {
    if (!p || size < kReplayHeaderBytes || size > kReplayPayloadMax) return false;
    if (ReplayReadU32(p) != kReplayFormatTag || ReplayReadU32(p + 4) != kReplayKeyframeBytes ||
        ReplayReadU32(p + 8) != kReplayInputBytes || ReplayReadU32(p + 12) != 4)
        return false;
    const u64 ns = ReplayReadU32(p + 16), ni = ReplayReadU32(p + 20), nl = ReplayReadU32(p + 24);
    // The counts are u64, so even the largest values in a damaged header cannot overflow the sum.
    // The match must be exact: neither missing nor extra bytes pass, and the loops below stay
    // inside the buffer.
    if (kReplayHeaderBytes + ns * kReplayKeyframeBytes + ni * kReplayInputBytes + nl * 4 != size) return false;
    const u8* samples = p + kReplayHeaderBytes;
    const u8* inputs = samples + ns * kReplayKeyframeBytes;
    const u8* lapTimes = inputs + ni * kReplayInputBytes;
    for (u64 i = 0; i < ns; ++i)
        if (!ReplayKeyframeValid(samples + i * kReplayKeyframeBytes)) return false;
    for (u64 i = 0; i < ni; ++i)
        if (!ReplayInputValid(inputs + i * kReplayInputBytes)) return false;
    // Lap times may repeat but not go back. Starting from minus infinity lets the first be any
    // finite value.
    float previous = -INFINITY;
    for (u64 i = 0; i < nl; ++i) {
        float t;
        memcpy(&t, lapTimes + 4 * i, 4);
        if (!std::isfinite(t) || t < previous) return false;
        previous = t;
    }
    out = ReplayPayloadView{samples, inputs, lapTimes, u32(ns), u32(ni), u32(nl)};
    return true;
}

// Takes either a plain payload or a magic followed by one compressed frame. The view points into
// bytes in the first case and into scratch in the second, so the caller must keep both while using
// it.
bool DecodeReplayFile(const u8* bytes, u64 size, rde::vector<u8>& scratch, ReplayPayloadView& out) {
    if (!bytes || size < 4) return false;
    const u32 first = ReplayReadU32(bytes);
    if (first == kReplayFormatTag) return CheckReplayPayload(bytes, size, out);
    if (first != kReplayFileMagic) return false;
    const u8* frame = bytes + 4;
    const size_t frameSize = size_t(size - 4);
    // The frame must state its size, and the limits are checked before scratch grows, so a damaged
    // file cannot ask for a huge buffer.
    const unsigned long long content = ZSTD_getFrameContentSize(frame, frameSize);
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR || content < kReplayHeaderBytes ||
        content > kReplayPayloadMax)
        return false;
    // Exactly one frame fills the rest of the file.
    const size_t frameLength = ZSTD_findFrameCompressedSize(frame, frameSize);
    if (ZSTD_isError(frameLength) || frameLength != frameSize) return false;
    scratch.resize(size_t(content));
    const size_t got = ZSTD_decompress(scratch.data(), scratch.size(), frame, frameSize);
    if (ZSTD_isError(got) || got != content) return false;
    return CheckReplayPayload(scratch.data(), content, out);
}

bool ReplayState::Load(const u8* bytes, u64 size, bool append) {
    rde::vector<u8> scratch;
    ReplayPayloadView view;
    // Decoding comes before any change, so a bad file leaves the records loaded so far as they
    // were.
    if (!DecodeReplayFile(bytes, size, scratch, view)) return false;
    if (!append) {
        replayCount = 0;
        m_samples.Resize(0);
        m_inputs.Resize(0);
    }
    recording = false;
    active = true;
    for (u32 i = 0; i < view.ns; ++i) {
        VehicleSampleKeyframe2 k;
        memcpy(static_cast<void*>(&k), view.samples + u64(i) * kReplayKeyframeBytes, kReplayKeyframeBytes);
        k.lap &= 0xFu;
        // The stored location and replay index are replaced: records get -1 and the number of
        // their file in this state, so those of a second appended file carry 1.
        k.location = -1.0f;
        k.replayIndex = replayCount;
        m_samples.Push(k);
    }
    for (u32 i = 0; i < view.ni; ++i) {
        VehicleInputs2 r;
        memcpy(static_cast<void*>(&r), view.inputs + u64(i) * kReplayInputBytes, kReplayInputBytes);
        r.location = -1.0f;
        r.replayIndex = replayCount;
        m_inputs.Push(r);
    }
    m_lapStartTimes.resize(view.nl, 0.0f);
    if (!append && view.nl) memcpy(m_lapStartTimes.data(), view.lapTimes, u64(view.nl) * 4);
    // Raised only after both loops, so that all records of one file share an index.
    ++replayCount;
    return true;
}

bool FormatReplayFileName(char* out, u32 capacity, const char* name, float time, const char* suffix) {
    int minutes = 0, seconds = 0, millis = 0;
    // A negative, non-finite or huge time is written as zeros, which also keeps the conversions to
    // int in range.
    if (std::isfinite(time) && time >= 0.0f && time <= 1e6f) {
        // A time of 83.5 gives 1 minute, 23 seconds and 500 thousandths, and so
        // "name_v4_01_23_0500_suffix".
        minutes = int(std::floor(time * 0.016666668f));
        seconds = int(time - 60.0f * float(minutes));
        millis = int((time - std::floor(time)) * 1000.0f);
    }
    const int n = snprintf(out, capacity, "%s_%s_%02d_%02d_%04d_%s", name, "v4", minutes, seconds, millis, suffix);
    // snprintf returns the length it wanted, so a result of capacity or more means the name was
    // cut off.
    return n > 0 && u32(n) < capacity;
}

void VehicleReplay::Save(float time, bool skip, ExpoCompetition* competition, GameVehicleId vehicleId, JobPool* pool) {
    ReplayState& s = *state;
    // Held until the return, so the records cannot change while SaveToFile copies them. Without a
    // pool the compression and the write happen under it too.
    FutexLock hold(s.lock);
    if (!s.active || !s.recording || s.saved) return;
    // Set before the checks below, so a recording gets one attempt, even if it is skipped or the
    // save fails.
    s.saved = true;
    s.recording = false;
    if (skip || s.lap <= 0) return;
    if (!ReplayNameIsSafe(s.name)) {
        tqLogWarn("VehicleReplay", "Replay name %s is not a plain file name; not saved", s.name);
        return;
    }
    char suffix[kReplaySuffixLength + 1];
    // Random letters keep two saves with the same name and time from replacing each other.
    for (u32 i = 0; i < kReplaySuffixLength; ++i) suffix[i] = char('A' + Rand() % 26);
    suffix[kReplaySuffixLength] = 0;
    char fileName[256];
    char path[kUserFolderMax + 256];
    if (!FormatReplayFileName(fileName, sizeof(fileName), s.name, time, suffix) ||
        snprintf(path, sizeof(path), "%sreplays/%s", s.userFolder, fileName) >= int(sizeof(path))) {
        tqLogWarn("VehicleReplay", "Replay file name too long for %s", s.name);
        return;
    }
    s.SaveToFile(path, fileName, competition, vehicleId, pool);
}

// The caller holds the state's lock. Everything the job needs is copied, except the competition
// pointer, so recording can go on while it runs.
void ReplayState::SaveToFile(const char* path, const char* fileName, ExpoCompetition* competition,
                             GameVehicleId vehicleId, JobPool* pool) {
    auto* job = static_cast<ReplaySaveJob*>(AlignedMalloc(sizeof(ReplaySaveJob), alignof(ReplaySaveJob), MemoryTag()));
    if (!job) return;
    new (job) ReplaySaveJob();
    const u32 ns = m_samples.Count(), ni = m_inputs.Count(), nl = u32(m_lapStartTimes.size());
    const u64 size = kReplayHeaderBytes + u64(ns) * kReplayKeyframeBytes + u64(ni) * kReplayInputBytes + u64(nl) * 4;
    job->capacity = size > kReplaySaveCapacity ? size : kReplaySaveCapacity;
    job->payload = static_cast<u8*>(AlignedMalloc(job->capacity, 16, MemoryTag()));
    // The temporary file lies in the same folder as the final one, so the rename does not have to
    // move data between volumes.
    const int hidden = snprintf(job->hiddenPath, sizeof(job->hiddenPath), "%sreplays/.saving-%s", userFolder, fileName);
    if (!job->payload || hidden >= int(sizeof(job->hiddenPath))) {
        tqLogError("VehicleReplay", "Could not save %s", fileName);
        AlignedFree(job->payload);
        AlignedFree(job);
        return;
    }
    snprintf(job->path, sizeof(job->path), "%s", path);
    snprintf(job->fileName, sizeof(job->fileName), "%s", fileName);
    job->vehicleId = vehicleId.Value();
    job->competition = competition;
    // The order must match the reads in CheckReplayPayload.
    const u32 header[7] = {kReplayFormatTag, kReplayKeyframeBytes, kReplayInputBytes, 4, ns, ni, nl};
    job->Append(header, sizeof(header));
    // Only the first kReplayKeyframeBytes of a record go to the file, so its saved fields must
    // come first in the file's order.
    for (u32 i = 0; i < ns; ++i) job->Append(&m_samples[i], kReplayKeyframeBytes);
    for (u32 i = 0; i < ni; ++i) job->Append(&m_inputs[i], kReplayInputBytes);
    if (nl) job->Append(m_lapStartTimes.data(), u64(nl) * 4);
    if (pool) {
        // The job may already have run and been freed when this returns, so it must not be touched
        // afterwards.
        pool->PushJob(JobPool::Job{&ReplaySaveJob::Run, job});
    } else {
        ReplaySaveJob::Run(job, nullptr);
    }
}

VehicleReplay::VehicleReplay(Scope& scope, const char* name, ArrayView<const char* const> files, bool& invalid,
                             const char* userFolder) {
    state = scope.New<ReplayState>();
    const size_t nameLength = strlen(name ? name : "") + 1;
    char* nameCopy = scope.Alloc<char>(u32(nameLength));
    memcpy(nameCopy, name ? name : "", nameLength);
    // The name and the folder are copied into the scope, so the state does not depend on the
    // caller's strings.
    state->name = nameCopy;
    char folder[kUserFolderMax] = {};
    // A recorder too: its lap is saved into the user folder, never the working one.
    if (userFolder)
        snprintf(folder, sizeof(folder), "%s", userFolder);
    else
        GetUserFolder(folder);
    const size_t folderLength = strlen(folder) + 1;
    char* folderCopy = scope.Alloc<char>(u32(folderLength));
    memcpy(folderCopy, folder, folderLength);
    state->userFolder = folderCopy;
    // Set before the files are read: a replay with no files, or with none that load, is ready as
    // well.
    ready = 1;

    for (const char* file : files) {
        // The first call only measures. The path is allocated from the scope because currentFile
        // and lastLoadedFile keep pointing to it.
        const int n = snprintf(nullptr, 0, "%sreplays/%s", folder, file);
        char* path = scope.Alloc<char>(u32(n + 1));
        snprintf(path, size_t(n + 1), "%sreplays/%s", folder, file);
        currentFile = path;
        s32 error = 0;
        os::FileHandle f = os::OpenFileRead(path, &error);
        // A file that cannot be opened is passed over, neither deleted nor counted as invalid.
        if (!f) continue;
        u64 size = 0;
        rde::vector<u8> bytes;
        // The limit is the largest size a compressed payload can have plus the magic, checked
        // before the buffer is allocated.
        bool ok = os::GetFileSize(f, &size, &error) && size <= ZSTD_compressBound(kReplayPayloadMax) + 4;
        if (ok) {
            bytes.resize(size_t(size));
            ok = os::ReadFileAt(f, bytes.data(), size, 0, &error) == s64(size);
        }
        // Closed before the removal below, since some systems refuse to delete an open file.
        os::CloseFile(f);
        // The first file that loads replaces the contents and later ones append. Testing
        // loadedCount rather than the position keeps this right when the first file is missing or
        // invalid.
        if (ok) ok = state->Load(bytes.data(), size, loadedCount > 0);
        if (ok) {
            ++loadedCount;
            lastLoadedFile = path;
            continue;
        }
        tqLogWarn("VehicleReplay", "%s is an invalid replay file", path);
        os::RemoveFile(path, &error);
        invalid = true;
    }
}

VehicleReplayPack::VehicleReplayPack(Scope& scope, ArrayView<const char* const> files, const char* userFolder) {
    // The flag is not passed on; loadedCount in the replay tells how many files were taken.
    bool invalid = false;
    m_replay = scope.New<VehicleReplay>(scope, "pack", files, invalid, userFolder);
}

}  // namespace tavik

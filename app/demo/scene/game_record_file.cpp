// A game record's storage: the chunks' compression and their checked
// decompression, and the record file's writer and its checked reader. The
// frames' recording and playback over the simulation are game_record.cpp's.
#include "scene/game_record.h"

#include <zstd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik {

namespace {

// Compact packs the working chunk's frames into a fixed header followed by their blobs and stores
// them as one zstd frame in m_chunkScope. SaveRecordToFile flushes the remaining frames and has
// WriteRecordFile lay the configuration and the chunks out on disk. LoadRecordFromFile brings the
// chunks back still compressed; during playback FindChunk picks one by time and DecompressChunk
// expands it into m_workingScope, where the frame entries point at its blobs. Both directions
// share the working chunk, its scope and m_frameBuffer, so operations wait for m_compacting to
// drop before touching them.
constexpr u32 kRecordHeaderSize = sizeof(GameRecord::CompressedChunkHeader);
// A chunk holds at most 300 frames of at most the frame buffer each.
constexpr u64 kMaxChunkBytes = kRecordHeaderSize + u64(GameRecord::FRAMES_PER_CHUNK) * GameRecord::kMaxHeaderObjectBytes;
// Tries at a free name before the save gives up.
constexpr u32 kRecordNameTries = 64;

// The file's fields sit in plain byte arrays with no alignment promised, so these four helpers
// copy with memcpy instead of casting the pointer. Values keep the machine's own byte order.
u32 ReadRecordU32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
double ReadRecordF64(const u8* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
void PutRecordU32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
void PutRecordF64(u8* p, double v) { std::memcpy(p, &v, 8); }

// A plain name inside the records folder: no folders, nothing above it.
bool IsRecordFileName(const char* name) {
    // The load path is built by pasting the name behind the records folder, so null, empty and the
    // two directory names are refused first.
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // The search for two dots matches anywhere, so "A..B" is refused too, while "RACE.old" passes.
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// A cursor over an open file that keeps offset <= size. The loader also moves offset itself, to
// skip chunk data in its first pass and to rewind for the second.
struct RecordFileReader {
    os::FileHandle file;
    u64 size = 0;
    u64 offset = 0;

    ~RecordFileReader() { os::CloseFile(file); }
    bool Read(void* out, u64 bytes) {
        // Compared by subtraction: offset + bytes could wrap for a huge count, while size - offset
        // cannot as long as offset <= size holds.
        if (bytes > size - offset) return false;
        s32 error = 0;
        // A short read counts as a failure and leaves offset where it was.
        if (os::ReadFileAt(file, out, bytes, offset, &error) != s64(bytes)) return false;
        offset += bytes;
        return true;
    }
};

// Owns the temporary file of a save. Its destructor removes the temporary name on success as well
// as on failure; a finished record lives on under the second name that WriteRecordFile links to
// it.
struct RecordFileWriter {
    os::FileHandle file;
    char path[kUserFolderMax + 64] = {};
    s32 error = 0;
    bool ok = true;

    ~RecordFileWriter() {
        if (file) os::CloseFile(file);
        if (path[0]) os::RemoveFile(path, &error);
    }
    void Write(const void* data, u64 bytes) {
        // The first failure sticks: later writes are skipped and error keeps its cause, so the
        // caller can queue all its writes and test ok once.
        if (ok) ok = os::WriteFile(file, data, bytes, &error);
    }
};

// "continue" feeds until the input is consumed; "end" until the frame is complete.
bool FeedRecordCompressor(ZSTD_CCtx* cctx, ZSTD_outBuffer& output, const void* data, size_t size,
                          ZSTD_EndDirective mode) {
    ZSTD_inBuffer input{data, size, 0};
    for (;;) {
        // Each call advances input.pos and output.pos, so looping carries on where the last call
        // stopped.
        const size_t left = ZSTD_compressStream2(cctx, &output, &input, mode);
        if (ZSTD_isError(left)) {
            tqLogError(GameRecord::kLogChannel, "Chunk compression failed: %s", ZSTD_getErrorName(left));
            return false;
        }
        // In end mode zstd returns the bytes still to be flushed, so 0 means the frame is closed.
        // In continue mode the return value says nothing about completion, and the consumed input
        // is tested instead.
        const bool done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
        if (done) break;
        // The output is sized to the bound, so a full one means no progress.
        if (output.pos == output.size) {
            tqLogError(GameRecord::kLogChannel, "Chunk compression ran out of room");
            return false;
        }
    }
    tqAssertMsg(input.pos == input.size, "input.pos == input.size");
    return true;
}

// Types a layout walk can tell apart; a deeper tree hashes the rest by name.
constexpr u32 kMaxLayoutTypes = 256;

// Hashes a type tree depth first. A type met again adds its name only, which keeps shared types
// cheap and ends cycles.
struct LayoutWalk {
    const bind::TypeBinding* seen[kMaxLayoutTypes];
    u32 numSeen = 0;

    u32 Hash(const bind::TypeBinding& type, u32 hash) {
        // The name goes in before the seen check, so a repeated type still leaves its mark at the
        // place where it is used.
        hash = Fnv32a(type.name ? type.name : "", hash);
        for (u32 i = 0; i < numSeen; ++i)
            if (seen[i] == &type) return hash;
        if (numSeen == kMaxLayoutTypes) return hash;
        // Marked before its members are walked: a type that reaches itself through a member would
        // otherwise recurse without end.
        seen[numSeen++] = &type;
        for (const bind::DataBinding& d : type.members) {
            // Members that are not replicated take no part in the stream, so adding or renaming
            // one leaves old records readable.
            if (!d.format.Replicate()) continue;
            hash = Fnv32a(d.name ? d.name : "", hash);
            const u32 shape[3] = {u32(d.primitive), d.format.word, d.elementSize};
            hash = Fnv32aBytes(shape, sizeof shape, hash);
            if (d.format.IsSubObject() || d.format.IsCustom()) {
                // The sub-object by its own layout, never by its address.
                const bind::TypeBinding* sub = d.format.IsSubObject() ? d.format.extra.subObject : nullptr;
                // Custom members, and sub-objects that name no binding in their format, fall back
                // to the member's own type.
                if (!sub) sub = d.type;
                if (sub) hash = Hash(*sub, hash);
            } else {
                hash = Fnv32aBytes(&d.format.extra.raw, sizeof d.format.extra.raw, hash);
            }
        }
        return hash;
    }
};

}  // namespace

// Each call starts with an empty seen list, so types met under an earlier seed are walked in full
// again.
u32 HashStreamLayout(const bind::TypeBinding& type, u32 seed) {
    LayoutWalk walk;
    return walk.Hash(type, seed);
}

u32 GameRecord::StreamLayoutHash() {
    // A reader built without the simulation (the fuzzers) has no gameplay
    // part; both its writer and its reader go without. Only the linker knows
    // whether the weak definition is there, whatever a unit beside it shows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"
    const bool withGameplay = &GameplayStreamLayoutHash != nullptr;
#pragma GCC diagnostic pop
    // The gameplay hash is the seed of the configuration's walk, so one number changes when either
    // layout does. The static is computed on the first call and reused.
    static const u32 hash =
        HashStreamLayout(bind::TypeOf<GameSceneConfig>(), withGameplay ? GameplayStreamLayoutHash() : 0);
    return hash;
}

// The two hashes are chained, header first. Bytes 20 to 23 hold the checksum itself and stay out,
// so the writer must fill the first 20 bytes before calling this. Chunks are not covered; they
// carry zstd's own checksum, switched on in Compact.
u32 GameRecord::HeaderChecksum(const u8* header, const void* configuration, u32 configurationBytes) {
    return Fnv32aBytes(configuration, configurationBytes, Fnv32aBytes(header, 20));
}

// cursor counts the full words and bit is the position in the next one: cursor 3 with bit 5 gives
// 4 words, cursor 3 with bit 0 gives 3. Callers multiply by 8 for bytes, which keeps stored
// streams whole words long.
u32 RecordWordsBegun(const BitStream<1>& out) { return out.cursor + (out.bit ? 1 : 0); }

// Returns null when either the object or its frame buffer cannot be allocated; otherwise the
// caller owns the record and ends it with Destroy.
GameRecord* GameRecord::Create(const GameSceneConfig* config) {
    void* memory = AlignedMalloc(sizeof(GameRecord), alignof(GameRecord), memory_tags::kScene);
    if (!memory) return nullptr;
    GameRecord* record = new (memory) GameRecord(config);
    // The constructor has no way to report a failed allocation, so the buffer it should have made
    // is tested here.
    if (!record->m_frameBuffer) {
        Destroy(record);
        return nullptr;
    }
    return record;
}

// The object was built by placement new in an aligned block, so the destructor is called by hand
// before the block is freed.
void GameRecord::Destroy(GameRecord* record) {
    if (!record) return;
    record->~GameRecord();
    AlignedFree(record);
}

// The pointer alone decides the record's mode for life: m_recording is not assigned after this.
// Both time bounds start as the bits of -1.0, the "none held" value.
GameRecord::GameRecord(const GameSceneConfig* config)
    : m_minGameTime(TimeBits(-1.0)),
      m_maxGameTime(TimeBits(-1.0)),
      m_config(config ? *config : GameSceneConfig()),
      m_recording(config != nullptr) {
    // 1 << 20 bytes are the same size as kFrameBufferWords: 131072 words of 8 bytes. Frames and
    // the scene configuration both pass through this buffer, one at a time.
    m_frameBuffer = static_cast<u64*>(AlignedMalloc(kMaxHeaderObjectBytes, 8, MemoryTag()));
    // Room for 128 * 300 = 38400 frames, 640 s at kRecordStep, before the list has to grow.
    m_chunks.reserve(128);
}

GameRecord::~GameRecord() {
    // A pending job would write into the scopes about to go.
    WaitForCompaction();
    if (m_dctx) ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(m_dctx));
    AlignedFree(m_frameBuffer);
    AlignedFree(m_liveImage);
}

// Times cross threads in 64-bit integer atomics; copying the bytes keeps the exact double without
// breaking the aliasing rules.
s64 GameRecord::TimeBits(double time) {
    s64 bits;
    std::memcpy(&bits, &time, sizeof bits);
    return bits;
}

double GameRecord::TimeFromBits(s64 bits) {
    double time;
    std::memcpy(&time, &bits, sizeof time);
    return time;
}

// The blobs belong to m_workingScope, not to the entries. Callers unwind that scope as well, and
// clearing here leaves no entry pointing into released memory. m_loadChunkIdx is not touched.
void GameRecord::ClearWorkingChunk() {
    std::memset(m_workingChunk.frames, 0, sizeof m_workingChunk.frames);
    m_workingChunk.count = 0;
    m_workingChunk.bytes = 0;
}

// Must not be called from inside Compact: the flag is set while that runs, and the thread would
// wait for itself.
void GameRecord::WaitForCompaction() {
    tqPROFILE_ZONE("Wait");
    BusyWaitUntilZero(m_compacting, 0, true, false);
}

// The caller sets m_compacting before the call and clears it afterwards, on a pool thread or
// inline. Whether compression succeeds or not, the working chunk is empty on return, so recording
// can go on; after a failure its frames are logged as lost.
void GameRecord::Compact() {
    tqAssertMsg(m_recording, "m_recording");
    if (!tqVerifyMsg(m_workingChunk.count > 0, "m_workingChunk.count > 0")) return;
    tqPROFILE_ZONE("GameRecord_Compact");
    tqAssertMsg(m_workingChunk.count <= FRAMES_PER_CHUNK, "m_workingChunk.count <= FRAMES_PER_CHUNK");
    const u32 count = m_workingChunk.count <= FRAMES_PER_CHUNK ? m_workingChunk.count : FRAMES_PER_CHUNK;
    const u64 b = u64(m_workingChunk.bytes) + kRecordHeaderSize;
    // This is zstd's worst-case size formula, with an extra margin for inputs under 128 KiB. For
    // 100000 bytes of blobs, b is 110808 and the bound is 110808 + 432 + 9 = 111249.
    const u64 bound = b + b / 256 + (b < 131072 ? (131072 - b) / 2048 : 0);
    // The output and the header are scratch beside the blobs in the working scope, and all of it
    // goes with the Unwind at the end.
    u8* output = static_cast<u8*>(m_workingScope->Alloc(bound, 8));

    auto* header = static_cast<CompressedChunkHeader*>(m_workingScope->Alloc(kRecordHeaderSize, 8));
    std::memset(header, 0, kRecordHeaderSize);
    header->count = count;
    header->bytes = m_workingChunk.bytes;
    for (u32 i = 0; i < count; ++i) {
        const FrameEntry& e = m_workingChunk.frames[i];
        header->frameBytes[i] = e.bytes;
        header->simTime[i] = e.simTime;
        header->accumulator[i] = e.accumulator;
        header->deltaTime[i] = e.deltaTime;
        header->steps[i] = e.steps;
        header->interpolationOffset[i] = e.interpolationOffset;
        header->simFrame[i] = e.simFrame;
    }

    bool ok = false;
    ZSTD_outBuffer out{output, size_t(bound), 0};
    if (ZSTD_CCtx* cctx = ZSTD_createCCtx()) {
        // Parameters and the pledged size have to be set before the first byte is fed. The pledge
        // must equal the header plus all blobs exactly, or zstd refuses to end the frame.
        ok = !ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1)) &&
             !ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1)) &&
             // The frame header then carries the size, which playback checks.
             !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(cctx, b)) &&
             FeedRecordCompressor(cctx, out, header, kRecordHeaderSize, ZSTD_e_continue);
        for (u32 i = 0; ok && i < count; ++i) {
            const FrameEntry& e = m_workingChunk.frames[i];
            // Only the last blob closes the zstd frame; with 300 frames that is i = 299. The
            // header can therefore always be fed in continue mode, since count is at least 1.
            ok = FeedRecordCompressor(cctx, out, e.data, e.bytes, i + 1 == count ? ZSTD_e_end : ZSTD_e_continue);
        }
        ZSTD_freeCCtx(cctx);
    } else {
        tqLogError(kLogChannel, "No compression context for a chunk");
    }

    if (ok) {
        // The compressed bytes move to the chunk scope at their exact size, because the working
        // scope is released below.
        u8* data = static_cast<u8*>(m_chunkScope->Alloc(out.pos, 8));
        std::memcpy(data, output, out.pos);
        m_chunks.push_back(CompressedChunk{m_workingChunk.frames[0].simTime, m_workingChunk.frames[count - 1].simTime,
                                           data, u32(out.pos), u32(b)});
        m_totalCompressedBytes += u32(out.pos);
    } else {
        tqLogError(kLogChannel, "%u frames from %.3f s are lost", count, m_workingChunk.frames[0].simTime);
    }
    m_workingScope->Unwind();
    ClearWorkingChunk();
}

// Expects the serialized configuration in the first objectBytes of m_frameBuffer. Everything is
// written under a temporary name, which is linked to the final one at the end.
bool GameRecord::WriteRecordFile(const char* folder, u32 objectBytes) {
    RecordFileWriter writer;
    char prefix[kUserFolderMax + 32];
    const int n = std::snprintf(prefix, sizeof prefix, "%srecords/.record-", folder);
    if (n < 0 || n >= int(sizeof prefix)) return false;
    // A new user folder has none yet; one that cannot be made fails the
    // file's creation below, which says why.
    char records[kUserFolderMax + 32];
    std::snprintf(records, sizeof records, "%srecords", folder);
    os::CreateFolders(records);
    // The temporary file is made in the records folder itself, since a link cannot cross file
    // systems.
    writer.file = os::CreateTemporaryFile(prefix, writer.path, sizeof writer.path, &writer.error);
    if (!writer.file) {
        tqLogError(kLogChannel, "Cannot create a record file in %srecords/: %s", folder,
                   os::FileErrorText(writer.error));
        return false;
    }

    u8 header[kHeaderBytes];
    PutRecordU32(header, kTypeTag);
    PutRecordU32(header + 4, kVersion);
    PutRecordU32(header + 8, objectBytes);
    PutRecordU32(header + 12, m_chunks.size());
    PutRecordU32(header + 16, StreamLayoutHash());
    // Filled last, because it covers the 20 bytes written above it.
    PutRecordU32(header + 20, HeaderChecksum(header, m_frameBuffer, objectBytes));
    writer.Write(header, sizeof header);
    writer.Write(m_frameBuffer, objectBytes);
    // Each chunk's 24-byte record stands directly before its data and there is no index, so a
    // reader gets from one to the next by the compressed size.
    for (const CompressedChunk& c : m_chunks) {
        u8 record[kChunkRecordBytes];
        PutRecordF64(record, c.startTime);
        PutRecordF64(record + 8, c.endTime);
        PutRecordU32(record + 16, c.uncompressedBytes);
        PutRecordU32(record + 20, c.compressedBytes);
        writer.Write(record, sizeof record);
        writer.Write(c.data, c.compressedBytes);
    }
    // The data is synced before the final name appears. After a failed write the sync is skipped
    // and the first error is the one reported.
    if (writer.ok) writer.ok = os::SyncAndCloseFile(writer.file, &writer.error);
    if (!writer.ok) {
        tqLogError(kLogChannel, "Cannot write %s: %s", writer.path, os::FileErrorText(writer.error));
        return false;
    }

    // The whole file gets its name only once written, and never another record's.
    std::mt19937& random = GetThreadRandom();
    for (u32 attempt = 0; attempt < kRecordNameTries; ++attempt) {
        char name[9];
        for (u32 i = 0; i < 8; ++i) {
            const u32 r = random();
            // Scales a 32-bit draw to 0..25 and rounds: 0 gives 'A', 2147483648 gives 12.5 and a
            // little, so 13 and 'N', and 4294967295 gives 'Z'.
            name[i] = char('A' + u32(std::round(double(r) * 25.0 / 4294967295.0)));
        }
        name[8] = 0;
        char path[kUserFolderMax + 32];
        // Needs no length check: the 8 letters are as long as ".record-", whose path was checked
        // against a buffer of the same size.
        std::snprintf(path, sizeof path, "%srecords/%s", folder, name);
        s32 error = 0;
        if (os::LinkFileNew(writer.path, path, &error)) {
            tqLogInfo(kLogChannel, "Game record saved as %s", path);
            return true;
        }
        // A taken name only costs a try; another error would most likely repeat, so it ends the
        // save.
        if (error != EEXIST) {
            tqLogError(kLogChannel, "Cannot name the record %s: %s", path, os::FileErrorText(error));
            return false;
        }
    }
    tqLogError(kLogChannel, "No free record name found in %srecords/", folder);
    return false;
}

bool GameRecord::SaveRecordToFile() {
    if (!tqVerifyMsg(m_recording, "m_recording")) return false;
    WaitForCompaction();
    // The race's last frames: a short chunk, so the file ends where the race did.
    if (m_workingChunk.count > 0) {
        // Compact runs on this thread here, so the flag a pool job would have had is set by hand
        // around it.
        m_compacting = 1;
        Compact();
        m_compacting = 0;
    }
    // The frame buffer is free for reuse: BeginSaveFrame has already copied each frame out of it
    // into the working scope.
    BitStream<1> stream(m_frameBuffer, kFrameBufferWords);
    SerializeObjectFramed(stream, &m_config, bind::TypeOf<GameSceneConfig>());
    if (stream.error) {
        tqLogError(kLogChannel, "The scene configuration does not fit %u bytes", kMaxHeaderObjectBytes);
        return false;
    }
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    return WriteRecordFile(folder, 8 * RecordWordsBegun(stream));
}

// --- Playback ---

bool GameRecord::LoadRecordFromFile(const char* fileName) {
    // Loading goes over the file twice: the first pass checks the header and walks the chunk
    // records, the second stores the chunks. Compressed contents are not opened until
    // DecompressChunk.
    if (!tqVerifyMsg(!m_recording, "!m_recording")) return false;
    if (!IsRecordFileName(fileName)) {
        tqLogError(kLogChannel, "Not a record file name: \"%s\"", fileName ? fileName : "");
        return false;
    }
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    char path[kUserFolderMax + 256];
    const int n = std::snprintf(path, sizeof path, "%srecords/%s", folder, fileName);
    // snprintf returns the length it needed, so a cut path is caught instead of opening some other
    // file.
    if (n < 0 || n >= int(sizeof path)) {
        tqLogError(kLogChannel, "Record name too long: \"%s\"", fileName);
        return false;
    }

    RecordFileReader reader;
    s32 error = 0;
    reader.file = os::OpenFileRead(path, &error);
    if (!reader.file || !os::GetFileSize(reader.file, &reader.size, &error)) {
        tqLogError(kLogChannel, "Cannot read %s: %s", path, os::FileErrorText(error));
        return false;
    }
    auto reject = [&](const char* why) {
        tqLogError(kLogChannel, "%s is not a game record: %s", path, why);
        return false;
    };

    u8 header[kHeaderBytes];
    if (!reader.Read(header, sizeof header)) return reject("too short");
    if (ReadRecordU32(header) != kTypeTag) return reject("wrong type tag");
    if (ReadRecordU32(header + 4) != kVersion) return reject("wrong version");
    const u32 objectBytes = ReadRecordU32(header + 8);
    const u32 numChunks = ReadRecordU32(header + 12);
    if (objectBytes == 0 || objectBytes % 8 != 0 || objectBytes > kMaxHeaderObjectBytes)
        return reject("bad header object size");
    // Another build's stream would decode into garbage.
    if (ReadRecordU32(header + 16) != StreamLayoutHash()) return reject("written by a build of another layout");

    // Everything is checked before the record changes: a failed load keeps it.
    WaitForCompaction();
    // The bytes land in the shared frame buffer, which is scratch and holds nothing a failed load
    // would have to keep.
    if (!reader.Read(m_frameBuffer, objectBytes)) return reject("header object cut short");
    if (ReadRecordU32(header + 20) != HeaderChecksum(header, m_frameBuffer, objectBytes))
        return reject("header checksum mismatch");
    // Decoded into a local, so a damaged configuration leaves m_config as it was.
    GameSceneConfig config;
    BitStream<0> stream(m_frameBuffer, objectBytes / 8);
    DeserializeObjectFramed(stream, &config, bind::TypeOf<GameSceneConfig>());
    if (stream.error) return reject("damaged scene configuration");

    const u64 chunksAt = reader.offset;
    // Refuses an impossible count before looping over it. The product needs 64 bits: 178956971
    // records * 24 would wrap to 8 in 32.
    if (u64(numChunks) * kChunkRecordBytes > reader.size - reader.offset) return reject("more chunks than the file holds");
    double first = -1.0, last = -1.0;
    for (u32 i = 0; i < numChunks; ++i) {
        u8 chunk[kChunkRecordBytes];
        if (!reader.Read(chunk, sizeof chunk)) return reject("chunk record cut short");
        const double start = ReadRecordF64(chunk), end = ReadRecordF64(chunk + 8);
        const u32 uncompressed = ReadRecordU32(chunk + 16);
        const u32 compressed = ReadRecordU32(chunk + 20);
        // Finiteness is tested first because comparisons with NaN are false and would let it
        // through. At this point last is the previous chunk's end; a start equal to it is
        // accepted.
        if (!std::isfinite(start) || !std::isfinite(end) || end < start || (i > 0 && start < last))
            return reject("chunk times out of order");
        if (uncompressed < kRecordHeaderSize || uncompressed > kMaxChunkBytes) return reject("bad chunk size");
        if (compressed > reader.size - reader.offset) return reject("chunk data cut short");
        // Skips the compressed data, so this pass reads only the chunk records.
        reader.offset += compressed;
        if (i == 0) first = start;
        last = end;
    }
    if (reader.offset != reader.size) return reject("bytes after the last chunk");

    // From here on the old record is gone. Its chunks' data lives in the chunk scope, so the list
    // is emptied along with it.
    m_workingScope->Unwind();
    m_chunkScope->Unwind();
    ClearWorkingChunk();
    m_chunks.clear();
    m_totalBytes = 0;
    m_totalCompressedBytes = 0;
    reader.offset = chunksAt;
    for (u32 i = 0; i < numChunks; ++i) {
        u8 chunk[kChunkRecordBytes];
        CompressedChunk c{};
        bool read = reader.Read(chunk, sizeof chunk);
        if (read) {
            // The file stores the uncompressed size before the compressed one, the struct the
            // other way round, hence offset 20 ahead of 16.
            c = CompressedChunk{ReadRecordF64(chunk), ReadRecordF64(chunk + 8), nullptr, ReadRecordU32(chunk + 20),
                                ReadRecordU32(chunk + 16)};
            u8* data = static_cast<u8*>(m_chunkScope->Alloc(c.compressedBytes ? c.compressedBytes : 8, 8));
            read = reader.Read(data, c.compressedBytes);
            c.data = data;
        }
        if (!read) {
            // The file changed under us: nothing of it is kept.
            m_chunks.clear();
            m_chunkScope->Unwind();
            first = last = -1.0;
            m_minGameTime = TimeBits(first);
            m_maxGameTime = TimeBits(last);
            return reject("read failed");
        }
        m_chunks.push_back(c);
        m_totalCompressedBytes += c.compressedBytes;
    }

    m_config = std::move(config);
    // With no chunks in the file both stay -1, which reads as an empty range.
    m_minGameTime = TimeBits(first);
    m_maxGameTime = TimeBits(last);
    // With no chunk held, the next BeginLoadFrame starts at the first chunk. m_loadedFrame at -1
    // keeps frame 0 from being taken for one already loaded.
    m_loadChunkIdx = -1;
    m_loadFrameIdx = -1;
    m_loadedFrame = -1;
    m_prevGameTime = -1.0;
    m_midFrame = false;
    return true;
}

// Take chunks starting at 0, 5 and 10, the last ending at 14.98. Forward from chunk 0, t = 12
// passes the ends 5 and 10 and gives 2. Backward from chunk 2, t = 7 lies before the start 10,
// then at or after 5, and gives 1.
s32 GameRecord::FindChunk(const CompressedChunk* chunks, u32 numChunks, s32 held, double t, bool forward) {
    tqPROFILE_ZONE("ScanChunks");
    // A gap between two chunks belongs to the earlier one, so a time between one's last frame and
    // the next one's start still finds a chunk.
    auto endOf = [&](u32 i) { return i + 1 < numChunks ? chunks[i + 1].startTime : chunks[i].endTime + kChunkEndSlack; };
    if (forward) {
        for (u32 i = held > 0 ? u32(held) : 0; i < numChunks; ++i) {
            // Reached when t lies before the chunk the search began at: the answer is the chunk
            // before that, or -1 ahead of the first.
            if (t < chunks[i].startTime) return s32(i) - 1 != held ? s32(i) - 1 : -1;
            if (t < endOf(i)) return s32(i);
        }
        return -1;
    }
    // With none held the loop does not run and the result is -1; BeginLoadFrame searches forward
    // in that case.
    for (s32 i = held < s32(numChunks) ? held : s32(numChunks) - 1; i >= 0; --i) {
        if (t >= endOf(u32(i))) return i + 1 != held && i + 1 < s32(numChunks) ? i + 1 : -1;
        if (t >= chunks[i].startTime) return i;
    }
    return -1;
}

bool GameRecord::DecompressChunk(u32 index) {
    tqPROFILE_ZONE("DecompressChunk");
    WaitForCompaction();
    // Releases the chunk held before, so FrameEntry data pointers taken from it are dead after
    // this call, even when it fails.
    m_workingScope->Unwind();
    ClearWorkingChunk();
    if (index >= m_chunks.size()) return false;
    // Whatever fails below leaves the chunk held and empty: playback ends.
    m_loadChunkIdx = s32(index);
    m_loadFrameIdx = 0;
    const CompressedChunk& c = m_chunks[index];
    auto reject = [&](const char* why) {
        tqLogError(kLogChannel, "Chunk %u of the record is damaged: %s", index, why);
        m_workingScope->Unwind();
        ClearWorkingChunk();
        return false;
    };
    if (c.uncompressedBytes < kRecordHeaderSize || c.uncompressedBytes > kMaxChunkBytes) return reject("bad size");
    // The size Compact pledged is read from the zstd frame header. zstd's "unknown" and "error"
    // results are larger than any 32-bit value, so they fail the comparison too.
    if (ZSTD_getFrameContentSize(c.data, c.compressedBytes) != c.uncompressedBytes) return reject("size mismatch");
    // ZSTD_decompressDCtx would go on into further frames appended to the first, so the data must
    // be exactly one frame long.
    const size_t frameBytes = ZSTD_findFrameCompressedSize(c.data, c.compressedBytes);
    if (ZSTD_isError(frameBytes) || frameBytes != c.compressedBytes) return reject("not one compressed frame");
    if (!m_dctx) m_dctx = ZSTD_createDCtx();
    if (!m_dctx) return reject("no decompression context");

    u8* buffer = static_cast<u8*>(m_workingScope->Alloc(c.uncompressedBytes, 8));
    const size_t dSize =
        ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(m_dctx), buffer, c.uncompressedBytes, c.data, c.compressedBytes);
    if (ZSTD_isError(dSize)) return reject(ZSTD_getErrorName(dSize));
    const auto* header = reinterpret_cast<const CompressedChunkHeader*>(buffer);
    // The decompressed size must also agree with the blob total the header states, since the blobs
    // are cut out of the buffer by the header's sizes.
    if (dSize != c.uncompressedBytes || dSize != u64(header->bytes) + kRecordHeaderSize) return reject("wrong size");
    // Checked before count is used to index the header's 300-slot arrays.
    if (header->count < 1 || header->count > FRAMES_PER_CHUNK) return reject("bad frame count");
    u64 sum = 0;
    for (u32 i = 0; i < header->count; ++i) {
        const u32 bytes = header->frameBytes[i];
        // Whole words keep each blob aligned for u64 access: the first starts at 10808, which is 8
        // * 1351, in a buffer aligned to 8.
        if (bytes == 0 || bytes % 8 != 0) return reject("bad frame size");
        sum += bytes;
    }
    // With an exact sum the last blob ends where the buffer does, so no entry can point past it.
    if (sum != header->bytes) return reject("frame sizes do not add up");

    const u8* blob = buffer + kRecordHeaderSize;
    for (u32 i = 0; i < header->count; ++i) {
        m_workingChunk.frames[i] =
            FrameEntry{header->simTime[i], header->accumulator[i], reinterpret_cast<const u64*>(blob),
                       header->frameBytes[i], header->deltaTime[i], header->steps[i],
                       header->interpolationOffset[i], header->simFrame[i]};
        blob += header->frameBytes[i];
    }
    // Set only after every check has passed; until then count is 0 and playback sees an empty
    // chunk.
    m_workingChunk.count = header->count;
    m_workingChunk.bytes = header->bytes;
    return true;
}

// There is one slot: a newer request replaces one that has not been taken yet.
void GameRecord::RequestPlaybackTime(double time) { m_requestedTime = TimeBits(time); }

// A result of -1 can also be a request for -1.0; TakeRequest tells the two apart.
double GameRecord::TakeRequestedPlaybackTime() {
    double time = -1.0;
    return TakeRequest(time) ? time : -1.0;
}

bool GameRecord::TakeRequest(double& time) {
    // Reading and clearing are one atomic step, so a request stored meanwhile from another thread
    // is either taken now or left for the next call. kNoRequest has all bits set, a NaN pattern,
    // so it differs from the bits of -1.0 and of every other ordinary time.
    const s64 bits = m_requestedTime.value.exchange(kNoRequest);
    if (bits == kNoRequest) return false;
    time = TimeFromBits(bits);
    return true;
}

}  // namespace tavik

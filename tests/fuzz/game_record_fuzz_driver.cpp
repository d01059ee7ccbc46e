#include "fuzz/game_record_fuzz_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scene/game_record.h"
#include "tavik/core/log.h"

namespace tavik::fuzz {
namespace {

constexpr const char* kInputName = "fuzz-input";
constexpr const char* kEmptyName = "fuzz-empty";
// Times asked of the chunk search per input.
constexpr u32 kMaxSearchedChunks = 64;

std::string s_temporaryFolder;

std::filesystem::path RecordsFolder() {
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    const std::filesystem::path records = std::filesystem::path(folder) / "records";
    std::error_code error;
    std::filesystem::create_directories(records, error);
    return records;
}

bool WriteRecordFile(const char* name, const u8* data, size_t size) {
    const std::filesystem::path path = RecordsFolder() / name;
    // A new file each time: the file system flushes a file truncated and
    // written again when it is closed, which would cost more than the load.
    std::error_code error;
    std::filesystem::remove(path, error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    return bool(out);
}

// A record of no frames, as the game's writer writes it; empty when it
// could not be written.
std::vector<u8> WriteEmptyRecord() {
    const std::filesystem::path records = RecordsFolder();
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(records)) before.push_back(entry.path());
    const GameSceneConfig config;
    GameRecord* recording = GameRecord::Create(&config);
    const bool saved = recording && recording->SaveRecordToFile();
    GameRecord::Destroy(recording);
    std::vector<u8> bytes;
    if (!saved) return bytes;
    for (const auto& entry : std::filesystem::directory_iterator(records)) {
        if (std::find(before.begin(), before.end(), entry.path()) != before.end()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::error_code error;
        std::filesystem::remove(entry.path(), error);
    }
    return bytes;
}

// One playback record for every input (a new one is megabytes, which would
// slow the fuzzer to a crawl): each input starts from the empty record, so
// no input sees another's state, and a refused file must leave it so.
GameRecord* ResetPlayback() {
    static const std::vector<u8> s_empty = WriteEmptyRecord();
    static GameRecord* s_record = GameRecord::Create();
    if (s_empty.empty() || !s_record || !WriteRecordFile(kEmptyName, s_empty.data(), s_empty.size()) ||
        !s_record->LoadRecordFromFile(kEmptyName) || s_record->NumChunks() != 0)
        return nullptr;
    return s_record;
}

u32 HeaderU32(const u8* data, size_t size, size_t at) {
    u32 v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    return v;
}

// Where a chunk's range ends: the next chunk's start, or just past the last
// frame of the last one.
double EndOf(const GameRecord& record, u32 i) {
    return i + 1 < record.NumChunks() ? record.Chunk(i + 1).startTime
                                      : record.Chunk(i).endTime + GameRecord::kChunkEndSlack;
}

// The one chunk whose range holds t, -1 when none does.
s32 Holding(const GameRecord& record, double t) {
    for (u32 i = 0; i < record.NumChunks(); ++i)
        if (t >= record.Chunk(i).startTime && t < EndOf(record, i)) return s32(i);
    return -1;
}

// Searched forward from no chunk and backward from past the last, the
// answer is the chunk that holds t.
bool SearchFinds(const GameRecord& record, double t) {
    const u32 n = record.NumChunks();
    const s32 held = Holding(record, t);
    return GameRecord::FindChunk(&record.Chunk(0), n, -1, t, true) == held &&
           GameRecord::FindChunk(&record.Chunk(0), n, s32(n), t, false) == held;
}

bool ChunkFramesAddUp(GameRecord& record, u32 index) {
    if (!record.DecompressChunk(index)) return record.WorkingFrameCount() == 0;
    const u32 count = record.WorkingFrameCount();
    if (count < 1 || count > GameRecord::FRAMES_PER_CHUNK) return false;
    u64 bytes = 0;
    for (u32 f = 0; f < count; ++f) {
        const GameRecord::FrameEntry& frame = record.WorkingFrame(f);
        if (frame.bytes == 0 || frame.bytes % 8 != 0 || !frame.data) return false;
        // The blobs lie one after the other.
        if (f > 0 && frame.data != record.WorkingFrame(f - 1).data + record.WorkingFrame(f - 1).bytes / 8)
            return false;
        bytes += frame.bytes;
    }
    const GameRecord::CompressedChunk& chunk = record.Chunk(index);
    return bytes + sizeof(GameRecord::CompressedChunkHeader) == chunk.uncompressedBytes;
}

bool CheckLoaded(GameRecord& record, const u8* data, size_t size) {
    const u32 n = record.NumChunks();
    if (n != HeaderU32(data, size, 12)) return false;
    if (n == 0) return record.StartTime() == -1.0 && record.EndTime() == -1.0;
    if (record.StartTime() != record.Chunk(0).startTime || record.EndTime() != record.Chunk(n - 1).endTime)
        return false;
    u64 compressed = 0;
    for (u32 i = 0; i < n; ++i) {
        const GameRecord::CompressedChunk& c = record.Chunk(i);
        if (!(c.endTime >= c.startTime) || (i > 0 && c.startTime < record.Chunk(i - 1).endTime)) return false;
        compressed += c.compressedBytes;
    }
    if (compressed != record.TotalCompressedBytes()) return false;
    for (u32 i = 0; i < n; ++i)
        if (!ChunkFramesAddUp(record, i)) return false;
    for (u32 i = 0; i < n && i < kMaxSearchedChunks; ++i) {
        const GameRecord::CompressedChunk& c = record.Chunk(i);
        for (double t : {c.startTime, c.endTime, 0.5 * (c.startTime + c.endTime), std::nextafter(c.startTime, -1e300),
                         EndOf(record, i)})
            if (!SearchFinds(record, t)) return false;
    }
    for (double t : {-1.0, 0.0, 1e300, double(NAN)})
        if (!SearchFinds(record, t)) return false;
    return true;
}

// An input whose layout hash and checksum are both zero gets this build's,
// so the corpus reaches past the header whatever the gameplay stream's
// layout is when it runs; any other value is read as it stands.
std::vector<u8> Sealed(const u8* data, size_t size) {
    std::vector<u8> bytes(data, data + size);
    constexpr size_t kHeader = GameRecord::kHeaderBytes;
    if (size < kHeader || HeaderU32(data, size, 16) != 0 || HeaderU32(data, size, 20) != 0) return bytes;
    const u32 layout = GameRecord::StreamLayoutHash();
    std::memcpy(bytes.data() + 16, &layout, 4);
    const u32 objectBytes = HeaderU32(data, size, 8);
    if (objectBytes > size - kHeader) return bytes;
    const u32 checksum = GameRecord::HeaderChecksum(bytes.data(), bytes.data() + kHeader, objectBytes);
    std::memcpy(bytes.data() + 20, &checksum, 4);
    return bytes;
}

}  // namespace

bool RunGameRecordInput(const u8* input, size_t size) {
    const std::vector<u8> bytes = Sealed(input, size);
    const u8* data = bytes.data();
    GameRecord* record = ResetPlayback();
    if (!record || !WriteRecordFile(kInputName, data, size)) return false;
    if (record->LoadRecordFromFile(kInputName)) return CheckLoaded(*record, data, size);
    return record->NumChunks() == 0 && record->StartTime() == -1.0 && record->EndTime() == -1.0;
}

void UseTemporaryUserFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "game_record_fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    s_temporaryFolder = folder;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(s_temporaryFolder, error);
    });
}

}  // namespace tavik::fuzz

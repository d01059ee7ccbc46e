#include "scene/game_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/os/os_file.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {

namespace {

constexpr const char* kGameRecordChannel = "GameRecord";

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

// A plain name inside the records folder: no folders, nothing above it.
bool IsRecordFileName(const char* name) {
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\');
}

struct RecordFileReader {
    os::FileHandle file;
    u64 size = 0;
    u64 offset = 0;

    ~RecordFileReader() { os::CloseFile(file); }
    bool Read(void* out, u64 bytes) {
        if (bytes > size - offset) return false;
        s32 error = 0;
        if (os::ReadFileAt(file, out, bytes, offset, &error) != s64(bytes)) return false;
        offset += bytes;
        return true;
    }
};

}  // namespace

GameRecord* GameRecord::Create() {
    void* memory = AlignedMalloc(sizeof(GameRecord), alignof(GameRecord), memory_tags::kScene);
    return memory ? new (memory) GameRecord() : nullptr;
}

void GameRecord::Destroy(GameRecord* record) {
    if (!record) return;
    record->~GameRecord();
    AlignedFree(record);
}

bool GameRecord::LoadRecordFromFile(const char* fileName) {
    if (!IsRecordFileName(fileName)) {
        tqLogError(kGameRecordChannel, "Not a record file name: \"%s\"", fileName ? fileName : "");
        return false;
    }
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    char path[kUserFolderMax + 256];
    const int n = std::snprintf(path, sizeof path, "%srecords/%s", folder, fileName);
    if (n < 0 || n >= int(sizeof path)) return false;

    RecordFileReader reader;
    s32 error = 0;
    reader.file = os::OpenFileRead(path, &error);
    if (!reader.file || !os::GetFileSize(reader.file, &reader.size, &error)) {
        tqLogError(kGameRecordChannel, "Cannot read %s: %s", path, os::FileErrorText(error));
        return false;
    }
    auto reject = [&](const char* why) {
        tqLogError(kGameRecordChannel, "%s is not a game record: %s", path, why);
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

    // Not a per-frame path: a developer's click loads the file.
    std::vector<u64> words(objectBytes / 8);
    if (!reader.Read(words.data(), objectBytes)) return reject("header object cut short");
    GameSceneConfig config;
    BitStream<0> stream(words.data(), u32(words.size()));
    DeserializeObjectFramed(stream, &config, bind::TypeOf<GameSceneConfig>());
    if (stream.error) return reject("damaged scene configuration");

    double first = -1.0, last = -1.0;
    for (u32 i = 0; i < numChunks; ++i) {
        u8 chunk[kChunkRecordBytes];
        if (!reader.Read(chunk, sizeof chunk)) return reject("chunk record cut short");
        const double start = ReadRecordF64(chunk), end = ReadRecordF64(chunk + 8);
        const u32 compressed = ReadRecordU32(chunk + 20);
        if (!std::isfinite(start) || !std::isfinite(end) || end < start || (i > 0 && start < last))
            return reject("chunk times out of order");
        if (compressed > reader.size - reader.offset) return reject("chunk data cut short");
        reader.offset += compressed;
        if (i == 0) first = start;
        last = end;
    }
    if (reader.offset != reader.size) return reject("bytes after the last chunk");

    m_config = std::move(config);
    m_minGameTime = first;
    m_maxGameTime = last;
    m_numChunks = numChunks;
    return true;
}

void GameRecord::RequestPlaybackTime(double time) {
    s64 bits;
    std::memcpy(&bits, &time, sizeof bits);
    m_requestedTime = bits;
}

double GameRecord::TakeRequestedPlaybackTime() {
    const s64 bits = m_requestedTime.value.exchange(kNoRequest);
    if (bits == kNoRequest) return -1.0;
    double time;
    std::memcpy(&time, &bits, sizeof time);
    return time;
}

// least: grown by the record work
void GameRecord::BeginSaveFrame(PhysXScene&, const UserInputs&, const GameplayData&) {}
void GameRecord::EndSaveFrame(u32, PhysXScene&) {}
bool GameRecord::BeginLoadFrame(PhysXScene&, UserInputs&, GameplayData&, Scope&, float*, u32*) { return false; }
void GameRecord::EndLoadFrame(PhysXScene&) {}

}  // namespace tavik

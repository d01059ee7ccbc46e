/*
 * Parses the input as an "nft_data" reply and checks the result against a plain JSON parse, then
 * writes the same bytes to a temporary file and checks what the cache reader returns.
 */
#include "fuzz/tarvel_cache_fuzz_driver.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/os/os_file.h"
#include "tarvel-api/cache/cache_files.h"
#include "tarvel-api/cache/nft_data_reply.h"
#include "tarvel-api/cache/nft_id.h"
#include "tavik/core/json_parse.h"

namespace tavik::fuzz {
namespace {

std::string CacheFuzzFile() {
    // The process id keeps fuzz processes running side by side from sharing a file.
    static const std::string s_path =
        (std::filesystem::temp_directory_path() / ("tarvel_cache_fuzz_" + std::to_string(getpid()))).string();
    return s_path;
}

}  // namespace

void PrepareTarvelCacheInput() { CacheFuzzFile(); }

bool RunTarvelCacheInput(const u8* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    rde::vector<NftDataEntry> entries;
    const bool read = ReadNftDataReply(text, size, entries);
    rapidjson::Document document;
    const bool object = ParseJson(document, text, size) && document.IsObject();
    // The reply must be accepted exactly when the text parses as a JSON object.
    if (read != object) return false;
    if (read && entries.size() > document.MemberCount()) return false;
    for (const NftDataEntry& entry : entries) {
        NftId id;
        if (!id.SetFromPhantasmaId(entry.id.c_str())) return false;
    }

    const std::string path = CacheFuzzFile();
    s32 error = 0;
    // A failed write says nothing about the reader, so it passes.
    if (!os::WriteFileReplacing(path.c_str(), data, size, &error)) return true;
    rde::string content;
    const bool loaded = ReadCacheFile(path.c_str(), content);
    // Removed before the result is judged, so a failed check leaves no file behind.
    os::RemoveFile(path.c_str(), &error);
    if (!loaded) return false;
    const void* nul = size ? memchr(data, 0, size) : nullptr;
    // The bytes "ab", NUL, "c" must load as a text of length 2.
    const size_t expected = nul ? size_t(static_cast<const u8*>(nul) - data) : size;
    return content.length() == expected && memcmp(content.c_str(), data, expected) == 0;
}

}  // namespace tavik::fuzz

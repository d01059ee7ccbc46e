#include "tarvel-api/cache/item_metadata_cache.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/os/os_file.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/cache_files.h"
#include "tarvel-api/web/service_log.h"
#include "tavik/core/log.h"
#include "tavik/web/curl_api.h"

namespace tavik {
namespace {

// Leading blanks, an optional sign, then digits up to the first other
// character; saturated at the 64-bit limits. "4711.json" reads as 4711.
s64 ReadItemIdName(const char* name) {
    while (*name == ' ' || (*name >= '\t' && *name <= '\r')) ++name;
    const bool negative = *name == '-';
    if (*name == '+' || *name == '-') ++name;
    u64 magnitude = 0;
    constexpr u64 kLimit = u64(std::numeric_limits<s64>::max()) + 1;
    for (; *name >= '0' && *name <= '9'; ++name) {
        const u64 digit = u64(*name - '0');
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    if (negative) return magnitude >= kLimit ? std::numeric_limits<s64>::min() : -s64(magnitude);
    return magnitude >= kLimit ? std::numeric_limits<s64>::max() : s64(magnitude);
}

struct MetadataLoad {
    const rde::string* folder;
    std::map<s64, rde::string>* entries;
};

void LoadMetadataFile(void* user, const char* name) {
    const MetadataLoad& load = *static_cast<const MetadataLoad*>(user);
    const s64 id = ReadItemIdName(name);
    if (id == 0) return;
    rde::string path = *load.folder;
    path.append(name);
    os::FileTimes times;
    s32 error = 0;
    if (!os::GetFileTimes(path.c_str(), &times, &error)) return;
    if (times.modified < kItemMetadataCutOff) {
        tqLogInfo("Account", "Ignoring %s (Modified %d < %d)", path.c_str(), s32(times.modified),
                  s32(kItemMetadataCutOff));
        return;
    }
    rde::string text;
    if (!ReadCacheFile(path.c_str(), text) || text.empty()) return;
    load.entries->emplace(id, text);
}

rde::string ItemIdText(s64 id) {
    char text[24];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(id));
    return rde::string(text);
}

}  // namespace

void ItemMetadataCache::Load() {
    m_root = ResolveCacheRoot();
    rde::string items;
    MakeCacheFolder(m_root, kItemCacheFolder, items);
    MakeCacheFolder(m_root, kItemMetadataCacheFolder, m_folder);
    FutexLock lock(m_lock);
    MetadataLoad load{&m_folder, &m_entries};
    ListCacheFolder(m_folder, &LoadMetadataFile, &load);
}

bool ItemMetadataCache::GetMetadata(s64 id, rde::string& text, s32* code) {
    {
        FutexLock lock(m_lock);
        const auto found = m_entries.find(id);
        if (found != m_entries.end() && !found->second.empty()) {
            text = found->second;
            return true;
        }
    }
    CurlHandle handle(false, m_timeoutMs, m_timeoutMs);
    handle.SetReplyLimit(kItemMetadataReplyMaxBytes);
    ReallocBuffer reply;
    reply.SetCapacity(kItemMetadataReplyCapacity);
    char path[sizeof kItemMetadataPath + 24];
    snprintf(path, sizeof path, kItemMetadataPath, static_cast<long long>(id));
    const rde::string& host = GetTarvelSettings().WebStoreHost();
    rde::string url(strstr(host.c_str(), "://") ? "" : "http://");
    url.append(host.c_str(), host.length());
    url.append(path);
    const s32 result = handle.Get(reply, url.c_str());
    if (code) *code = result;
    // One spell for the store, whichever item was asked for.
    GetServiceLog().Note(kItemMetadataEndpoint, result, result == 0 ? handle.Status() : 0);
    if (result != 0 || reply.Size() == 0) return false;
    // An error page is no item's description: kept, it would stand for good.
    if (handle.Status() >= 400) return false;
    const char* body = reply.Text();
    const rde::string received(body, u32(strnlen(body, size_t(reply.Size()))));
    if (received.empty()) return false;
    const rde::string name = ItemIdText(id);
    FutexLock lock(m_lock);
    const auto [entry, inserted] = m_entries.emplace(id, received);
    if (inserted) {
        rde::string file = m_folder;
        file.append(name.c_str(), name.length());
        if (SaveCacheFile(m_root, kItemMetadataCacheFolder, name.c_str(), received))
            tqLogInfo("Account", "Saved %s", file.c_str());
        else
            tqLogInfo("Account", "Failed saving %s", file.c_str());
    }
    text = entry->second;
    return true;
}

u32 ItemMetadataCache::Count() {
    FutexLock lock(m_lock);
    return u32(m_entries.size());
}

ItemMetadataCache& GetItemMetadataCache() {
    static ItemMetadataCache s_cache;
    return s_cache;
}

}  // namespace tavik

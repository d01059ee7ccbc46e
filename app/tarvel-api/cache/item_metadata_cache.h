#pragma once
// The web store's description of each item id, a JSON text passed on
// unread: in memory for the whole run and in "itemdb/Zindra/" of the cache
// root, one file per id named by the id in decimal. An id with a text is not
// asked for again; files last changed before the cut-off are ignored at load,
// so their items are asked for again and the reply replaces the file.
//
// Threads: the inventory's jobs call in at once. The map and the file writes
// are under the cache's Futex; the request runs outside it, so two jobs may
// ask for one id, and the first text stored is the one both get.
#include <map>

#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

inline constexpr char kItemMetadataPath[] = "/api/store/part_info?id=%lld&depth=0";
// The store's item texts in the service log.
inline constexpr char kItemMetadataEndpoint[] = "store part_info";
inline constexpr long kItemMetadataTimeoutMs = 10000;
inline constexpr u64 kItemMetadataReplyCapacity = 16384;
inline constexpr u64 kItemMetadataReplyMaxBytes = 1ull << 20;

// Seconds since 1970 of a UTC calendar time.
constexpr s64 UtcSeconds(s32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second) {
    // Days from the civil date, with the year starting in March.
    const s32 y = year - (month <= 2 ? 1 : 0);
    const s32 era = (y >= 0 ? y : y - 399) / 400;
    const u32 yearOfEra = u32(y - era * 400);
    const u32 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const u32 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const s64 days = s64(era) * 146097 + s64(dayOfEra) - 719468;
    return days * 86400 + s64(hour) * 3600 + s64(minute) * 60 + s64(second);
}
// Files last modified before 2020-04-20 06:00:00 UTC hold stale texts.
inline constexpr s64 kItemMetadataCutOff = UtcSeconds(2020, 4, 20, 6, 0, 0);
static_assert(kItemMetadataCutOff == 1587362400);

class ItemMetadataCache {
public:
    ItemMetadataCache() = default;
    ItemMetadataCache(const ItemMetadataCache&) = delete;
    ItemMetadataCache& operator=(const ItemMetadataCache&) = delete;

    // Resolves the cache root, makes the folders and reads the files.
    void Load();
    // The id's text: cached (*code untouched), or asked of the web store,
    // with the transfer's result in *code. False when the transfer failed,
    // the reply was empty or its status was 400 or above (*code then 0):
    // nothing is kept, so the next call asks again.
    bool GetMetadata(s64 id, rde::string& text, s32* code);

    // Both time-outs of the store request.
    void SetRequestTimeoutMs(long ms) { m_timeoutMs = ms; }
    const rde::string& Folder() const { return m_folder; }
    u32 Count();

private:
    Futex m_lock;
    std::map<s64, rde::string> m_entries;
    rde::string m_root;
    rde::string m_folder;
    long m_timeoutMs = kItemMetadataTimeoutMs;
};

// The library's one instance.
ItemMetadataCache& GetItemMetadataCache();

}  // namespace tavik

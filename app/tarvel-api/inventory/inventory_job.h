#pragma once
// One login key's inventory, read by the library itself: the account from a
// chain node, the ROM text of every game token it owns (memory, then the web
// API's batches, then one chain request per token), each ROM decoded into an
// item; then, on request, a second pass for the items' store texts and the
// tokens' RAM texts. The results are written as the inventory and RAM
// documents.
//
// Threads: every pass runs as jobs on the account's pool, several at once.
// A job writes only the entries of the index it claimed through an atomic
// counter, and the last job of a pass decodes; the owner reads the state
// words and touches data only once the pass that fills it has finished.
// Ending the job waits for every job it queued.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include "tarvel-api/cache/item_metadata_cache.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/inventory/item_data.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

inline constexpr char kSoulSymbol[] = "SOUL";
inline constexpr char kKcalSymbol[] = "KCAL";
inline constexpr char kMervaneSymbol[] = "MERVANE";
// The chain's name of an account without one.
inline constexpr char kAnonymousName[] = "anonymous";
inline constexpr char kItemImagePath[] = "/api/store/part_img?id=%lld";
// The one item sold for a fixed time, whatever its ROM says.
inline constexpr s64 kFixedWindowItemId = 50331651;
inline constexpr u32 kFixedWindowBegin = 1599877800;
inline constexpr u32 kFixedWindowEnd = 1600569000;

using JsonTextWriter = rapidjson::Writer<rapidjson::StringBuffer>;

struct InventoryData {
    u32 m_updateTime = 0;  // seconds since 1970 of the account read
    rde::string m_address;
    rde::string m_name;  // empty for an anonymous account
    rde::string m_soul;
    rde::string m_kcal;
    rde::string m_mervane;
    rde::vector<NftRom> m_roms;
    rde::vector<ItemData> m_items;  // one per m_roms entry
    rde::vector<rde::string> m_rams;  // one per m_roms entry once the RAM pass ran
    rde::vector<std::pair<s64, rde::string>> m_itemMetadata;  // distinct item ids, ascending
};

class InventoryJob {
public:
    // Queues the account read at once. The caches are the library's own
    // unless a test hands in fresh ones.
    InventoryJob(JobPool& pool, const rde::vector<rde::string>& hosts, const char* address,
                 TokenDataCache2& cache = GetTokenDataCache(), ItemMetadataCache& metadata = GetItemMetadataCache());
    // Cancels, then waits until none of its jobs is queued or running. It runs
    // no pool job meanwhile, so it may be called under the owner's locks.
    ~InventoryJob();
    InventoryJob(const InventoryJob&) = delete;
    InventoryJob& operator=(const InventoryJob&) = delete;

    // The owner moves m_ramJobRunning from 0 to 1 first.
    void KickRamJob();
    void WriteInventoryJson(JsonTextWriter& writer, const char* defaultName) const;
    void WriteRamJson(JsonTextWriter& writer) const;
    void DecodeRoms();

    Atomic m_cancel{0};
    InventoryData data;
    rde::vector<rde::string> m_hosts;
    Atomic m_running{1};  // 1 reading, n + 1 down to 1 with n token jobs, 0 finished
    Atomic m_counter{0};  // token jobs' index claims, then RAM jobs finished
    Atomic m_error{0};    // 0, or the failing request's code, or 1
    Atomic m_ramJobRunning{0};  // 0 not started, 1 + next index while running, -1 finished
    Ptr<TokenDataCache2> m_cache;
    Ptr<JobPool> m_pool;
    Ptr<ItemMetadataCache> m_metadata;

private:
    static void RunAccountJob(void* job, internal::ThreadId* thread);
    static void RunFetchJob(void* job, internal::ThreadId* thread);
    static void RunTokenJob(void* job, internal::ThreadId* thread);
    static void RunRamJob(void* job, internal::ThreadId* thread);

    // A full queue fails the pass: the job then runs here, touching no peer.
    void Queue(void (*fn)(void*, internal::ThreadId*));
    // A read pass's job of a cancelled read: ends the pass failed, true.
    bool EndIfCancelled();
    // The last touch of the object by a job.
    void JobDone() { --m_jobs; }

    // Jobs queued and not yet finished.
    Atomic m_jobs{0};
};

}  // namespace tavik

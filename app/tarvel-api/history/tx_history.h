#pragma once
// A login key's transaction history, and the transaction cache folder
// "txdb/" of the cache root, read once when the library loads. Nothing
// requests transactions yet: the history is built and ended with its key,
// and the cache keeps what it read.
//
// Threads: the history's two locks guard its maps; ending it waits for
// whoever holds them. The cache is filled at load, under its lock.
#include <map>

#include "tarvel-api/rpc/chain_records.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

inline constexpr char kTxCacheFolder[] = "txdb/";

class TxHistory {
public:
    // hosts is the account's list, not copied: it outlives the history.
    TxHistory(JobPool& pool, const rde::vector<rde::string>& hosts, const char* address);
    // Takes both locks in order and lets them go, so a holder finishes first.
    ~TxHistory();
    TxHistory(const TxHistory&) = delete;
    TxHistory& operator=(const TxHistory&) = delete;

    const phantasma::rpc::AccountData& Account() const { return m_account; }
    const rde::vector<rde::string>& Hosts() const { return *m_hosts; }
    Futex& TransactionLock() { return m_transactionLock; }
    Futex& PendingLock() { return m_pendingLock; }

private:
    Ptr<JobPool> m_pool;
    u32 m_requested = 0;
    phantasma::rpc::AccountData m_account;  // only the address is set
    std::map<rde::string, rde::string> m_transactions;
    std::map<rde::string, rde::string> m_pending;
    const rde::vector<rde::string>* m_hosts;
    u32 m_fetched = 0;
    Futex m_transactionLock;
    Futex m_pendingLock;
};

class TxHistoryCache {
public:
    TxHistoryCache() = default;
    TxHistoryCache(const TxHistoryCache&) = delete;
    TxHistoryCache& operator=(const TxHistoryCache&) = delete;

    // Makes "txdb/" under the cache root when missing and reads every file
    // whose name does not start with "." under its name; a name already
    // held keeps its text.
    void Load();

    u32 Count();
    // False when no file of that name was read.
    bool Find(const char* name, rde::string& text);

private:
    Futex m_lock;
    std::map<rde::string, rde::string> m_files;
    std::map<s64, rde::string> m_byHeight;
};

// The library's one instance.
TxHistoryCache& GetTxHistoryCache();

}  // namespace tavik

#include "tarvel-api/history/tx_history.h"

#include "tarvel-api/cache/cache_files.h"

namespace tavik {
namespace {

struct TxLoad {
    const rde::string* folder;
    std::map<rde::string, rde::string>* files;
};

void LoadTxFile(void* user, const char* name) {
    const TxLoad& load = *static_cast<const TxLoad*>(user);
    rde::string path = *load.folder;
    path.append(name);
    rde::string text;
    if (!ReadCacheFile(path.c_str(), text)) return;
    load.files->emplace(rde::string(name), text);
}

}  // namespace

TxHistory::TxHistory(JobPool& pool, const rde::vector<rde::string>& hosts, const char* address)
    : m_pool(&pool), m_hosts(&hosts) {
    tqAssertMsg(!hosts.empty(), "!hosts.empty()");
    m_account.address = address ? address : "";
}

TxHistory::~TxHistory() {
    m_transactionLock.Lock();
    m_pendingLock.Lock();
    m_pendingLock.Unlock();
    m_transactionLock.Unlock();
}

void TxHistoryCache::Load() {
    const rde::string root = ResolveCacheRoot();
    rde::string folder;
    MakeCacheFolder(root, kTxCacheFolder, folder);
    FutexLock lock(m_lock);
    TxLoad load{&folder, &m_files};
    ListCacheFolder(folder, &LoadTxFile, &load);
}

u32 TxHistoryCache::Count() {
    FutexLock lock(m_lock);
    return u32(m_files.size());
}

bool TxHistoryCache::Find(const char* name, rde::string& text) {
    FutexLock lock(m_lock);
    const auto found = m_files.find(rde::string(name ? name : ""));
    if (found == m_files.end()) return false;
    text = found->second;
    return true;
}

TxHistoryCache& GetTxHistoryCache() {
    static TxHistoryCache s_cache;
    return s_cache;
}

}  // namespace tavik

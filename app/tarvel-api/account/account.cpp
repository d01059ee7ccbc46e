#include "tarvel-api/account/account.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sodium.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/os/os.h"
#include "core/os/os_sysinfo.h"
#include "core/os/os_thread.h"
#include "core/os/os_timer.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/nft_id.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/tarvel_texts.h"
#include "tarvel-api/web/log_text.h"
#include "tavik/core/log.h"
#include "tavik/web/curl_api.h"

namespace tavik {

Account::Session& Account::Session::operator=(const Session& other) {
    if (this == &other) return *this;
    id = other.id;
    secret.Assign(other.secret);
    address = other.address;
    signingPrivateKey.Assign(other.signingPrivateKey);
    signingPublicKey = other.signingPublicKey;
    boxPrivateKey.Assign(other.boxPrivateKey);
    boxPublicKey = other.boxPublicKey;
    return *this;
}

namespace {

constexpr s32 kLaneWorkers[] = {
#define tqACCOUNT_LANE_COUNT(kind, name, workers) workers,
    tqACCOUNT_LANES(tqACCOUNT_LANE_COUNT)
#undef tqACCOUNT_LANE_COUNT
};
constexpr const char* kLaneNames[] = {
#define tqACCOUNT_LANE_NAME(kind, name, workers) name,
    tqACCOUNT_LANES(tqACCOUNT_LANE_NAME)
#undef tqACCOUNT_LANE_NAME
};
static_assert(std::size(kLaneWorkers) == kAccountLaneCount && std::size(kLaneNames) == kAccountLaneCount);

double SecondsNow() { return double(os::ReadPerformanceCounter()) / double(os::PerformanceFrequency()); }

}  // namespace

Account::Account(TurnEnd turnEnd) : m_turnEnd(turnEnd ? turnEnd : &os::SleepAlertable) {
    m_poolGate = kAccountWorkers;
    for (u32 i = 0; i < kAccountLaneCount; ++i) {
        Lane& lane = m_lanes[i];
        lane.account = this;
        lane.kind = AccountLane(i);
        lane.pool = CreateBackgroundPool(m_poolArena, &WorkerEntry, &lane, kLaneWorkers[i], kAccountPoolName);
    }
    if (m_nodeUpdate.TryLock() && !TryQueue(AccountLane::Inventory, &RunNodeListJob, this)) m_nodeUpdate.Unlock();
}

Account::~Account() {
    // Cancelled before anything waits: transfers end within a poll step and
    // queued jobs release what they hold unrun, so a silent peer cannot hold
    // the shutdown. Jobs this thread runs meanwhile are cancelled too.
    Cancel();
    CurlCancelScope cancel(m_cancel);
    // Scores the game was told went out get their grace, then end as well.
    SendUploadsBeforeTheEnd();
    m_uploadCancel = 1;
    // Keys next, while the workers still run their jobs: a key's inventory
    // job waits for its own jobs as it ends.
    {
        FutexLock lock(m_keysLock);
        DestroyKeys();
    }
    m_stop = 1;
    while (m_poolGate != 0) os::YieldThread();
    // Jobs still queued run here, each releasing what it holds unused.
    for (Lane& lane : m_lanes)
        while (lane.pool->RunJob(nullptr)) {
        }
    // Item files wait on no peer: every one still due is written.
    SavePendingRams();
    FutexLock lock(m_deferredLock);
    for (const Deferred& deferred : m_deferred)
        if (deferred.upload)
            tqLogWarn("Account", kUploadUnsentText, LogText(deferred.board.c_str()).c_str(), kUploadShutdownReason);
}

void Account::SendUploadsBeforeTheEnd() {
    RunDeferredUploads();
    const double end = SecondsNow() + kUploadGraceMs / 1000.0;
    while (m_uploadsPending != 0 && SecondsNow() < end) os::SleepAlertable(1);
}

int Account::WorkerEntry(void* user, internal::ThreadId& thread, u32) {
    Lane& lane = *static_cast<Lane*>(user);
    Account& self = *lane.account;
    // Uploads have a cancel of their own: they outlast the others' by the
    // grace of the end.
    CurlCancelScope cancel(lane.kind == AccountLane::Upload ? self.m_uploadCancel : self.m_cancel);
    u32 step = 0;
    bool longSleep = false;
    while (self.m_stop == 0) {
        if (!thread.pool->RunJob(&thread)) {
            switch (step) {
                case 1:
                    os::YieldThread();
                    break;
                case 3:
                    os::SleepAlertable(longSleep ? 1 : 0);
                    longSleep = !longSleep;
                    break;
                default:
                    CpuPause();
                    break;
            }
            step = (step + 1) % 4;
        }
        // Once cancelled the queue drains at full speed.
        if (self.m_cancel == 0) self.m_turnEnd(kAccountTurnMs);
    }
    --self.m_poolGate;
    return 0;
}

bool Account::TryQueue(AccountLane kind, void (*fn)(void*, internal::ThreadId*), void* data) {
    if (!tqVerifyMsg(kind < AccountLane::Count, "lane")) return false;
    Lane& lane = m_lanes[u32(kind)];
    if (lane.pool->TryPushJob(JobPool::Job{fn, data})) {
        lane.queueFull = 0;
        return true;
    }
    // Once per spell: refusals come as fast as the game asks.
    if (lane.queueFull.SetIfEqual(1, 0))
        tqLogWarn("Account", "The %s request queue is full: requests fail unsent", kLaneNames[u32(kind)]);
    return false;
}

void Account::DestroyKey(Key* key) {
    delete key->inventory.Get();
    key->inventory = nullptr;
    delete key->history.Get();
    key->history = nullptr;
    delete key;
}

void Account::DestroyKeys() {
    for (Key* key : m_keys) DestroyKey(key);
    m_keys.clear();
}

bool Account::ResetKeys() {
    randombytes_buf(m_salt, sizeof m_salt);
    if (m_verifier.Length() != s32(kVerifierBytes)) m_verifier = ProtectedBuffer(kVerifierBytes, nullptr, true);
    bool derived = false;
    {
        ProtectedBuffer::WriteView view = m_verifier.AcquireWrite();
        derived = view.Data() && crypto_pwhash(view.Data(), kVerifierBytes, "", 0, m_salt, m_verifierCost.ops,
                                               m_verifierCost.memory, crypto_pwhash_ALG_ARGON2ID13) == 0;
    }
    if (!derived) {
        m_verifier = ProtectedBuffer();
        m_password = ProtectedBuffer();
        return false;
    }
    {
        FutexLock lock(m_keysLock);
        DestroyKeys();
    }
    if (m_password.Length() != 1) m_password = ProtectedBuffer(1, nullptr, true);
    ProtectedBuffer::WriteView view = m_password.AcquireWrite();
    if (view.Data()) view.Data()[0] = 0;
    return true;
}

void Account::SetLoginKey(const LoginResult& login) {
    ResetKeys();
    FutexLock lock(m_keysLock);
    Key* key = new Key;
    key->kind = kLoginKey;
    key->login = login;
    m_keys.push_back(key);
    const rde::string address = login.session.address.DisplayText();
    key->jobHosts = JobHosts();
    key->inventory = new InventoryJob(Pool(AccountLane::Inventory), key->jobHosts, address.c_str());
    key->history = new TxHistory(Pool(AccountLane::Inventory), key->jobHosts, address.c_str());
    m_displayName = !login.nickname.empty() ? login.nickname : !login.userName.empty() ? login.userName : address;
}

const char* Account::GetName() {
    FutexLock lock(m_keysLock);
    if (!m_displayName.empty()) return m_displayName.c_str();
    for (Key* key : m_keys) {
        if (key->kind == kPrivateKey) return key->encryptedKey.address.Text().c_str();
        if (!key->login.nickname.empty()) return key->login.nickname.c_str();
        if (!key->login.userName.empty()) return key->login.userName.c_str();
    }
    return "";
}

namespace {

const Address& KeyAddress(const Account::Key& key) {
    return key.kind == Account::kLoginKey ? key.login.session.address : key.encryptedKey.address;
}

// A job that may still read RAM is cancelled and kept, as ending it would
// wait for its reads; any other is ended.
void DropJob(Owner<InventoryJob>& job) {
    if (job->m_ramJobRunning > 0) {
        job->m_cancel = 1;
        return;
    }
    delete job.Get();
    job = nullptr;
}

void StartRamRead(InventoryJob& job) {
    if (job.m_ramJobRunning == 0 && job.data.m_rams.size() < job.data.m_roms.size() &&
        job.m_ramJobRunning.SetIfEqual(1, 0))
        job.KickRamJob();
}

template <class Write>
void WriteDocument(rde::string& output, Write write) {
    rapidjson::StringBuffer text;
    JsonTextWriter writer(text);
    write(writer);
    output = rde::string(text.GetString(), rde::string::size_type(text.GetSize()));
}

}  // namespace

InventoryJob* Account::FinishedJob(Key& key, const rde::vector<rde::string>& hosts) {
    if (!key.inventory) {
        if (key.inventoryRetry.Due(Now()))
            key.inventory = new InventoryJob(Pool(AccountLane::Inventory), hosts, KeyAddress(key).DisplayText().c_str());
        return nullptr;
    }
    InventoryJob& job = *key.inventory;
    if (job.m_running != 0) return nullptr;
    if (job.m_error == 0) key.inventoryRetry.Succeeded();
    StartRamRead(job);
    return &job;
}

const char* Account::FetchInventory(rde::string& output, bool refresh, u8* failed) {
    FutexLock lock(m_keysLock);
    if (m_keys.empty()) {
        if (failed) *failed = 1;
        return nullptr;
    }
    const rde::vector<rde::string> hosts = JobHosts();
    for (u32 i = 0; i < m_keys.size(); ++i) {
        Key& key = *m_keys[i];
        if (refresh && key.inventory && key.inventory->m_running == 0) {
            if (key.inventory->m_ramJobRunning > 0) {
                key.inventory->m_cancel = 1;
                continue;
            }
            DropJob(key.inventory);
        }
        InventoryJob* job = FinishedJob(key, hosts);
        if (!job) continue;
        if (job->m_error != 0) {
            DropJob(key.inventory);
            key.inventoryRetry.Failed(Now());
            if (failed) *failed = 1;
            output = kInventoryFailedText;
        } else {
            WriteDocument(output, [&](JsonTextWriter& w) { job->WriteInventoryJson(w, m_displayName.c_str()); });
        }
        return i == 0 ? output.c_str() : nullptr;
    }
    return nullptr;
}

const char* Account::FetchInventoryMetadata(rde::string& output) {
    FutexLock lock(m_keysLock);
    if (m_keys.empty()) return nullptr;
    const rde::vector<rde::string> hosts = JobHosts();
    for (u32 i = 0; i < m_keys.size(); ++i) {
        InventoryJob* job = FinishedJob(*m_keys[i], hosts);
        if (!job || (job->m_ramJobRunning != -1 && !job->data.m_roms.empty())) continue;
        if (job->m_error != 0)
            output = kInventoryFailedText;
        else
            WriteDocument(output, [&](JsonTextWriter& w) { job->WriteRamJson(w); });
        return i == 0 ? output.c_str() : nullptr;
    }
    return nullptr;
}

void Account::SetItemRam(const char* itemId, const char* ram) {
    const rde::vector<u8> bytes = DecodeBase64ToBytes(itemId ? itemId : "", 0);
    NftId id;
    // The game's id text is outside data: nothing is stored for one that is
    // no token id.
    if (bytes.empty() || !id.SetFromBytes(bytes.data(), u32(bytes.size()))) {
        tqLogWarn("Account", "Refused an item RAM for id \"%s\": not a token id", LogText(itemId).c_str());
        return;
    }
    const rde::string key = id.PhantasmaId();
    GetTokenDataCache().SetRam(key.c_str(), rde::string(ram ? ram : ""));
    // The file's write and its flush to disk go to the disk lane, which no
    // peer holds up; an id already pending is written once with its latest
    // text.
    {
        FutexLock lock(m_saveLock);
        if (std::find(m_pendingSaves.begin(), m_pendingSaves.end(), key) == m_pendingSaves.end())
            m_pendingSaves.push_back(key);
    }
    QueueSaves();
}

void Account::QueueSaves() {
    if (!m_saveQueued.SetIfEqual(1, 0)) return;
    if (TryQueue(AccountLane::Disk, &RunSaveJob, this)) return;
    // The ids stay pending for the next poll's try, or the end's.
    m_saveQueued = 0;
    m_saveRefused = 1;
}

void Account::RunSaveJob(void* data, internal::ThreadId*) {
    Account& self = *static_cast<Account*>(data);
    // Cleared before the ids are taken: one pending after this queues anew.
    self.m_saveQueued = 0;
    self.SavePendingRams();
}

void Account::SavePendingRams() {
    rde::vector<rde::string> ids;
    {
        FutexLock lock(m_saveLock);
        ids.swap(m_pendingSaves);
    }
    for (const rde::string& id : ids) GetTokenDataCache().SaveRam(id.c_str());
}

void Account::Defer(DeferredCall call) {
    FutexLock lock(m_deferredLock);
    m_deferred.push_back(Deferred{std::move(call), false, rde::string()});
}

u32 Account::Now() const {
    const Clock clock = m_clock;
    return clock ? clock() : u32(os::GetUnixTimeMs() / 1000);
}

void Account::RunDeferredCalls() {
    if (m_saveRefused.SetIfEqual(0, 1)) QueueSaves();
    const u32 now = Now();
    if (now <= m_nextDeferredRun) return;
    m_nextDeferredRun = now + 2;
    rde::vector<Deferred> calls;
    {
        FutexLock lock(m_deferredLock);
        calls.swap(m_deferred);
    }
    for (Deferred& deferred : calls) deferred.call(*this);
}

void Account::RunDeferredUploads() {
    rde::vector<Deferred> calls;
    {
        FutexLock lock(m_deferredLock);
        calls.swap(m_deferred);
    }
    rde::vector<Deferred> others;
    for (Deferred& deferred : calls) {
        if (!deferred.upload)
            others.push_back(std::move(deferred));
        else
            deferred.call(*this);
    }
    FutexLock lock(m_deferredLock);
    for (Deferred& deferred : others) m_deferred.push_back(std::move(deferred));
}

Account::Key& Account::AddPrivateKeyForTest(const EncryptedKey& encrypted) {
    FutexLock lock(m_keysLock);
    Key* key = new Key;
    key->kind = kPrivateKey;
    key->encryptedKey = encrypted;
    m_keys.push_back(key);
    return *key;
}

}  // namespace tavik

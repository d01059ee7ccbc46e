#include "tarvel-api/account/account.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sodium.h>

#include <utility>

#include "core/os/os.h"
#include "core/os/os_sysinfo.h"
#include "core/os/os_thread.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/nft_id.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/codec/byte_vectors.h"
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

Account::Account(TurnEnd turnEnd) : m_turnEnd(turnEnd ? turnEnd : &os::SleepAlertable) {
    m_poolGate = kAccountWorkers;
    m_pool = CreateBackgroundPool(m_poolArena, &WorkerEntry, this, kAccountWorkers, kAccountPoolName);
    if (m_nodeUpdate.TryLock() && !TryQueue(&RunNodeListJob, this)) m_nodeUpdate.Unlock();
}

Account::~Account() {
    // Cancelled before anything waits: transfers end within a poll step and
    // queued jobs release what they hold unrun, so a silent peer cannot hold
    // the shutdown. Jobs this thread runs meanwhile are cancelled too.
    Cancel();
    CurlCancelScope cancel(m_cancel);
    // Keys next, while the workers still run their jobs: a key's inventory
    // job waits for its own jobs as it ends.
    {
        FutexLock lock(m_keysLock);
        DestroyKeys();
    }
    m_stop = 1;
    while (m_poolGate != 0) os::YieldThread();
    // Jobs still queued run here, each releasing what it holds unused.
    while (m_pool->RunJob(nullptr)) {
    }
}

int Account::WorkerEntry(void* user, internal::ThreadId& thread, u32) {
    Account& self = *static_cast<Account*>(user);
    CurlCancelScope cancel(self.m_cancel);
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

bool Account::TryQueue(void (*fn)(void*, internal::ThreadId*), void* data) {
    if (m_pool->TryPushJob(JobPool::Job{fn, data})) {
        m_queueFull = 0;
        return true;
    }
    // Once per spell: refusals come as fast as the game asks.
    if (m_queueFull.SetIfEqual(1, 0)) tqLogWarn("Account", "The request queue is full: requests fail unsent");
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
    key->inventory = new InventoryJob(*m_pool, key->jobHosts, address.c_str());
    key->history = new TxHistory(*m_pool, key->jobHosts, address.c_str());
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
            key.inventory = new InventoryJob(*m_pool, hosts, KeyAddress(key).DisplayText().c_str());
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
    // The file's write and its flush to disk go to a worker. Run even while
    // the account ends: it waits on no peer.
    auto* save = new rde::string(key);
    const auto run = [](void* data, internal::ThreadId*) {
        auto* saved = static_cast<rde::string*>(data);
        GetTokenDataCache().SaveRam(saved->c_str());
        delete saved;
    };
    if (!TryQueue(run, save)) delete save;
}

void Account::Defer(DeferredCall call) {
    FutexLock lock(m_deferredLock);
    m_deferred.push_back(std::move(call));
}

u32 Account::Now() const {
    const Clock clock = m_clock;
    return clock ? clock() : u32(os::GetUnixTimeMs() / 1000);
}

void Account::RunDeferredCalls() {
    const u32 now = Now();
    if (now <= m_nextDeferredRun) return;
    m_nextDeferredRun = now + 2;
    rde::vector<DeferredCall> calls;
    {
        FutexLock lock(m_deferredLock);
        calls.swap(m_deferred);
    }
    for (DeferredCall& call : calls) call(*this);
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

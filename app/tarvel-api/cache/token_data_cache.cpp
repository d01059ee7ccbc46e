#include "tarvel-api/cache/token_data_cache.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/os/os_file.h"
#include "core/os/os_sysinfo.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/cache_files.h"
#include "tarvel-api/cache/nft_data_reply.h"
#include "tarvel-api/rpc/chain_rpc_api.h"
#include "tarvel-api/web/signed_request.h"
#include "tavik/web/curl_api.h"

namespace tavik {
namespace {

s64 NowSeconds() { return os::GetUnixTimeMs() / 1000; }

struct CacheLoad {
    const rde::string* folder;
    bool ram;
    std::map<rde::string, rde::string>* roms;
    std::map<rde::string, TokenDataCache2::RamEntry>* rams;
};

void LoadTokenFile(void* user, const char* name) {
    const CacheLoad& load = *static_cast<const CacheLoad*>(user);
    rde::string path = *load.folder;
    path.append(name);
    rde::string text;
    if (!ReadCacheFile(path.c_str(), text)) return;
    const rde::string key(name);
    if (!load.ram) {
        load.roms->emplace(key, text);
        return;
    }
    os::FileTimes times;
    s32 error = 0;
    if (!os::GetFileTimes(path.c_str(), &times, &error)) return;
    load.rams->emplace(key, TokenDataCache2::RamEntry{times.changed, text});
}

}  // namespace

void TokenDataCache2::Load() {
    m_root = ResolveCacheRoot();
    rde::string roms;
    rde::string rams;
    MakeCacheFolder(m_root, kRomCacheFolder, roms);
    MakeCacheFolder(m_root, kRamCacheFolder, rams);
    FutexLock lock(m_lock);
    CacheLoad romLoad{&roms, false, &m_roms, &m_rams};
    ListCacheFolder(roms, &LoadTokenFile, &romLoad);
    CacheLoad ramLoad{&rams, true, &m_roms, &m_rams};
    ListCacheFolder(rams, &LoadTokenFile, &ramLoad);
}

bool TokenDataCache2::GetRom(RpcNodeClient& client, const char* id, rde::string& rom, s32* error) {
    if (!id) return false;
    const rde::string key(id);
    {
        FutexLock lock(m_lock);
        const auto found = m_roms.find(key);
        if (found != m_roms.end()) {
            rom = found->second;
            return true;
        }
    }
    phantasma::rpc::ChainRpcApi api(client);
    phantasma::rpc::RpcError outcome;
    const phantasma::rpc::TokenData token = api.GetTokenData(id, &outcome);
    if (outcome.code != 0) {
        if (error) *error = outcome.code;
        return false;
    }
    FutexLock lock(m_lock);
    const auto [entry, inserted] = m_roms.emplace(key, token.rom);
    // Another thread's text when it came first: the file holds that one.
    if (inserted) SaveCacheFile(m_root, kRomCacheFolder, id, token.rom);
    StoreRam(id, NowSeconds(), token.ram);
    rom = entry->second;
    return true;
}

u32 TokenDataCache2::FindCachedRoms(rde::vector<NftRom>& roms) {
    u32 misses = 0;
    FutexLock lock(m_lock);
    for (NftRom& item : roms) {
        if (!item.rom.empty()) continue;
        const auto found = m_roms.find(item.id.PhantasmaId());
        if (found != m_roms.end())
            item.rom = found->second;
        else
            ++misses;
    }
    return misses;
}

u32 TokenDataCache2::RequestNftData(rde::vector<NftRom>& roms) {
    rapidjson::StringBuffer body;
    rapidjson::Writer<rapidjson::StringBuffer> writer(body);
    u32 ids = 0;
    auto open = [&] {
        body.Clear();
        writer.Reset(body);
        writer.StartObject();
        writer.Key("ids");
        writer.StartArray();
        ids = 0;
    };
    // What a batch stored is found by FindCachedRoms below.
    auto post = [&] {
        writer.EndArray();
        writer.EndObject();
        PostNftDataBatch(body.GetString(), u32(body.GetSize()));
    };
    open();
    for (const NftRom& item : roms) {
        if (!item.rom.empty()) continue;
        const rde::string text = item.id.Base64();
        writer.String(text.c_str(), rapidjson::SizeType(text.length()));
        if (++ids == kNftDataBatch) {
            post();
            open();
        }
    }
    if (ids) post();
    return FindCachedRoms(roms);
}

s32 TokenDataCache2::PostNftDataBatch(const char* body, u32 length) {
    CurlHandle handle(false, kNftDataTimeoutMs, kNftDataTimeoutMs);
    handle.SetReplyLimit(kNftDataReplyMaxBytes);
    ReallocBuffer reply;
    reply.SetCapacity(kNftDataReplyCapacity);
    const TarvelSettings& settings = GetTarvelSettings();
    const rde::string url = settings.WebApiUrl(kNftDataCall);
    const ByteView key(reinterpret_cast<const u8*>(settings.HmacKey().c_str()), settings.HmacKey().length());
    if (!PostSigned(handle, reply, url.c_str(), body, length, key)) return -1;
    rde::vector<NftDataEntry> entries;
    if (!ReadNftDataReply(reply.Text(), reply.Size(), entries)) return -1;
    FutexLock lock(m_lock);
    for (const NftDataEntry& entry : entries) m_roms[entry.id] = entry.rom;
    return s32(entries.size());
}

rde::string TokenDataCache2::GetRam(const char* id) {
    const rde::string key(id ? id : "");
    const s64 now = NowSeconds();
    FutexLock lock(m_lock);
    const auto found = m_rams.find(key);
    if (found != m_rams.end() && now - found->second.time <= kRamMaxAgeSeconds) return found->second.text;
    m_rams[key] = RamEntry{now, rde::string()};
    return rde::string();
}

void TokenDataCache2::SetRam(const char* id, const rde::string& text) {
    if (!id) return;
    const s64 now = NowSeconds();
    FutexLock lock(m_lock);
    m_rams[rde::string(id)] = RamEntry{now, text};
}

bool TokenDataCache2::SaveRam(const char* id) {
    // Saves of one id on two workers must not leave the older text last.
    FutexLock saving(m_saveLock);
    RamEntry entry;
    if (!FindRamEntry(id, entry)) return false;
    return SaveCacheFile(m_root, kRamCacheFolder, id, entry.text);
}

void TokenDataCache2::StoreRam(const char* id, s64 time, const rde::string& text) {
    m_rams[rde::string(id)] = RamEntry{time, text};
    SaveCacheFile(m_root, kRamCacheFolder, id, text);
}

u32 TokenDataCache2::RomCount() {
    FutexLock lock(m_lock);
    return u32(m_roms.size());
}

bool TokenDataCache2::FindRamEntry(const char* id, RamEntry& entry) {
    FutexLock lock(m_lock);
    const auto found = m_rams.find(rde::string(id ? id : ""));
    if (found == m_rams.end()) return false;
    entry = found->second;
    return true;
}

TokenDataCache2& GetTokenDataCache() {
    static TokenDataCache2 s_cache;
    return s_cache;
}

}  // namespace tavik

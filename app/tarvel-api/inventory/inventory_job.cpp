#include "tarvel-api/inventory/inventory_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/os/os_sysinfo.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/inventory/item_rom.h"
#include "tarvel-api/rpc/chain_rpc_api.h"
#include "tarvel-api/web/log_text.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik {
namespace {

InventoryJob& Self(void* job) { return *static_cast<InventoryJob*>(job); }

void WriteText(JsonTextWriter& writer, const rde::string& text) {
    writer.String(text.c_str(), rapidjson::SizeType(text.length()));
}

void WriteKey(JsonTextWriter& writer, const rde::string& text) {
    writer.Key(text.c_str(), rapidjson::SizeType(text.length()));
}

void WriteItem(JsonTextWriter& writer, const NftRom& rom, const ItemData& item) {
    char image[160];
    std::snprintf(image, sizeof image, kItemImagePath, static_cast<long long>(item.itemId));
    rde::string url("http://");
    url.append(GetTarvelSettings().WebStoreHost().c_str());
    url.append(image);
    const rde::string base64 = rom.id.Base64();
    const size_t extra = std::find(item.extra.begin(), item.extra.end(), u8(0)) - item.extra.begin();

    writer.StartObject();
    writer.Key("img_url");
    WriteText(writer, url);
    writer.Key("rom");
    WriteText(writer, rom.rom);
    writer.Key("token");
    writer.String(phantasma::rpc::kGameTokenSymbol);
    writer.Key("id_phantasma");
    WriteText(writer, rom.id.PhantasmaId());
    writer.Key("id_tarvel");
    WriteText(writer, base64);
    writer.Key("counter");
    WriteText(writer, item.counter.ToString());
    writer.Key("timestamp");
    writer.Int(s32(item.timestamp));
    writer.Key("item_id");
    writer.Int64(item.itemId);
    writer.Key("seed");
    writer.Int64(s64(item.seed));
    writer.Key("season");
    writer.Int(s32(item.season));
    writer.Key("type");
    writer.Int(s32(item.type));
    writer.Key("extra");
    writer.String(reinterpret_cast<const char*>(item.extra.data()), rapidjson::SizeType(extra));
    writer.Key("mintedFor");
    WriteText(writer, item.mintedFor.DisplayText());
    u32 begin = item.timedBegin;
    u32 end = item.timedEnd;
    if (item.itemId == kFixedWindowItemId) {
        begin = kFixedWindowBegin;
        end = kFixedWindowEnd;
    }
    if (begin != 0 || end != 0) {
        writer.Key("timed");
        writer.StartObject();
        writer.Key("begin");
        writer.Uint(begin);
        writer.Key("end");
        writer.Uint(end);
        writer.EndObject();
    }
    writer.EndObject();
}

}  // namespace

InventoryJob::InventoryJob(JobPool& pool, const rde::vector<rde::string>& hosts, const char* address,
                           TokenDataCache2& cache, ItemMetadataCache& metadata)
    : m_hosts(hosts), m_cache(&cache), m_pool(&pool), m_metadata(&metadata) {
    data.m_address = address ? address : "";
    Queue(&RunAccountJob);
}

InventoryJob::~InventoryJob() {
    m_cancel = 1;
    BusyWaitUntilZero(m_jobs, 0, false, false);
}

void InventoryJob::Queue(void (*fn)(void*, internal::ThreadId*)) {
    ++m_jobs;
    if (m_pool->TryPushJob(JobPool::Job{fn, this})) return;
    // A full queue fails the read; the job runs here only to account for
    // itself, touching no peer once the read has failed.
    m_error = 1;
    m_cancel = 1;
    fn(this, nullptr);
}

bool InventoryJob::EndIfCancelled() {
    if (m_cancel == 0) return false;
    m_error = 1;
    m_running = 0;
    JobDone();
    return true;
}

void InventoryJob::RunAccountJob(void* job, internal::ThreadId*) {
    InventoryJob& self = Self(job);
    InventoryData& data = self.data;
    if (self.EndIfCancelled()) return;
    RpcNodeClient client(self.m_hosts);
    phantasma::rpc::ChainRpcApi api(client);
    phantasma::rpc::RpcError error;
    const phantasma::rpc::AccountData account = api.GetAccount(data.m_address.c_str(), &error);
    if (error.code != 0) {
        self.m_error = error.code;
        self.m_running = 0;
        self.JobDone();
        return;
    }
    data.m_name = account.name == kAnonymousName ? rde::string() : account.name;
    data.m_updateTime = u32(os::GetUnixTimeMs() / 1000);
    for (const phantasma::rpc::Balance& balance : account.balances) {
        if (balance.symbol == kSoulSymbol) {
            data.m_soul = balance.amount;
        } else if (balance.symbol == kKcalSymbol) {
            data.m_kcal = balance.amount;
        } else if (balance.symbol == kMervaneSymbol) {
            data.m_mervane = balance.amount;
        } else if (balance.symbol == phantasma::rpc::kGameTokenSymbol) {
            data.m_roms.clear();
            for (const rde::string& text : balance.ids) {
                // A node's id text that is no token id names nothing we can read.
                NftId id;
                if (!id.SetFromPhantasmaId(text.c_str())) {
                    tqLogInfo("Account", "Skipped a token id that is not a number: %s",
                              LogText(text.c_str(), text.length()).c_str());
                    continue;
                }
                data.m_roms.push_back(NftRom{id, rde::string()});
            }
            data.m_items.clear();
            data.m_items.resize(data.m_roms.size());
        }
    }
    self.m_counter = 0;
    const u32 missing = self.m_cache->FindCachedRoms(data.m_roms);
    if (!data.m_roms.empty() && missing != 0) {
        self.Queue(&RunFetchJob);
    } else {
        self.DecodeRoms();
        self.m_running = 0;
    }
    self.JobDone();
}

void InventoryJob::RunFetchJob(void* job, internal::ThreadId*) {
    InventoryJob& self = Self(job);
    InventoryData& data = self.data;
    if (self.EndIfCancelled()) return;
    if (self.m_cache->RequestNftData(data.m_roms) == 0) {
        self.DecodeRoms();
        self.m_running = 0;
        self.JobDone();
        return;
    }
    const u32 count = u32(data.m_roms.size());
    self.m_running = int(count + 1);
    for (u32 i = 0; i < count; ++i) self.Queue(&RunTokenJob);
    self.JobDone();
}

void InventoryJob::RunTokenJob(void* job, internal::ThreadId*) {
    InventoryJob& self = Self(job);
    InventoryData& data = self.data;
    const int index = self.m_counter.value.fetch_add(1);
    if (tqVerifyMsg(index >= 0 && u32(index) < data.m_roms.size(), "index < data.m_roms.size()")) {
        NftRom& entry = data.m_roms[u32(index)];
        if (self.m_error == 0 && self.m_cancel == 0) {
            RpcNodeClient client(self.m_hosts);
            rde::string rom;
            s32 code = 0;
            if (self.m_cache->GetRom(client, entry.id.PhantasmaId().c_str(), rom, &code))
                entry.rom = rom;
            else
                self.m_error = code != 0 ? code : 1;
        } else {
            self.m_error = 1;
        }
    }
    if (--self.m_running == 1) {
        self.DecodeRoms();
        self.m_running = 0;
    }
    self.JobDone();
}

void InventoryJob::DecodeRoms() {
    for (u32 i = 0; i < data.m_roms.size() && i < data.m_items.size(); ++i) {
        const NftRom& entry = data.m_roms[i];
        if (entry.rom.empty()) continue;
        const rde::vector<u8> bytes = DecodeHexToBytes(entry.rom.c_str(), s32(entry.rom.length()));
        ItemData temp;
        if (!bytes.empty() && DecodeItemRom(ArrayView<const u8>(bytes.data(), u32(bytes.size())), temp)) {
            tqAssertMsg(temp.itemId != 0, "temp.itemId");
            data.m_items[i] = temp;
        } else {
            tqLogInfo("Account", "Failed decoding NFT %s", entry.id.PhantasmaId().c_str());
        }
    }
}

void InventoryJob::KickRamJob() {
    tqAssertMsg(m_ramJobRunning == 1, "m_ramJobRunning == 1");
    rde::vector<s64> ids;
    for (const ItemData& item : data.m_items)
        if (item.itemId != 0) ids.push_back(item.itemId);
    if (data.m_roms.empty() || ids.empty()) {
        m_ramJobRunning = -1;
        return;
    }
    std::sort(ids.begin(), ids.end());
    ids.resize(u32(std::unique(ids.begin(), ids.end()) - ids.begin()));
    tqAssertMsg(data.m_itemMetadata.size() == 0, "data.m_itemMetadata.size() == 0");
    data.m_itemMetadata.clear();
    for (s64 id : ids) data.m_itemMetadata.push_back({id, rde::string()});
    m_counter = 0;
    data.m_rams.clear();
    data.m_rams.resize(data.m_roms.size());
    for (u32 i = 0; i < data.m_roms.size(); ++i) Queue(&RunRamJob);
}

void InventoryJob::RunRamJob(void* job, internal::ThreadId*) {
    InventoryJob& self = Self(job);
    InventoryData& data = self.data;
    const u32 index = u32(self.m_ramJobRunning.value.fetch_add(1) - 1);
    if (self.m_cancel != 0) {
        self.m_error = 1;
    } else {
        if (index < data.m_itemMetadata.size()) {
            std::pair<s64, rde::string>& entry = data.m_itemMetadata[index];
            rde::string text;
            s32 code = 0;
            if (self.m_metadata->GetMetadata(entry.first, text, &code))
                entry.second = text;
            else
                self.m_error = code != 0 ? code : 1;
        }
        if (index < data.m_roms.size()) {
            if (self.m_error == 0)
                data.m_rams[index] = self.m_cache->GetRam(data.m_roms[index].id.PhantasmaId().c_str());
            else
                self.m_error = 1;
        }
    }
    if (++self.m_counter == int(data.m_roms.size())) self.m_ramJobRunning = -1;
    self.JobDone();
}

void InventoryJob::WriteInventoryJson(JsonTextWriter& writer, const char* defaultName) const {
    writer.StartObject();
    writer.Key("update_time");
    writer.Uint(data.m_updateTime);
    writer.Key("address");
    WriteText(writer, data.m_address);
    writer.Key("name");
    if (data.m_name.empty())
        writer.String(defaultName ? defaultName : "");
    else
        WriteText(writer, data.m_name);
    writer.Key("balances");
    writer.StartObject();
    writer.Key("soul");
    WriteText(writer, data.m_soul);
    writer.Key("kcal");
    WriteText(writer, data.m_kcal);
    writer.Key("mervane");
    WriteText(writer, data.m_mervane);
    writer.Key("qova");
    writer.StartObject();
    for (u32 i = 0; i < data.m_roms.size(); ++i) {
        WriteKey(writer, data.m_roms[i].id.Base64());
        WriteItem(writer, data.m_roms[i], i < data.m_items.size() ? data.m_items[i] : ItemData());
    }
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
}

void InventoryJob::WriteRamJson(JsonTextWriter& writer) const {
    writer.StartObject();
    writer.Key("ram");
    writer.StartObject();
    for (u32 i = 0; i < data.m_roms.size(); ++i) {
        WriteKey(writer, data.m_roms[i].id.Base64());
        if (i < data.m_rams.size())
            WriteText(writer, data.m_rams[i]);
        else
            writer.String("");
    }
    writer.EndObject();
    writer.Key("meta");
    writer.StartObject();
    for (const auto& [id, text] : data.m_itemMetadata) {
        char name[24];
        std::snprintf(name, sizeof name, "%lld", static_cast<long long>(id));
        writer.Key(name);
        WriteText(writer, text);
    }
    writer.EndObject();
    writer.EndObject();
}

}  // namespace tavik

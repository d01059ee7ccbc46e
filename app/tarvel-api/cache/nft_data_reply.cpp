#include "tarvel-api/cache/nft_data_reply.h"

#include "tarvel-api/cache/nft_id.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik {

bool ReadNftDataReply(const char* text, u64 length, rde::vector<NftDataEntry>& entries) {
    rapidjson::Document document;
    const JsonParseResult parsed = ParseJson(document, text, length);
    if (!parsed || !document.IsObject()) {
        tqLogWarn("Tarvel", "nft_data reply refused: %s", parsed ? "not an object" : parsed.error);
        return false;
    }
    for (const auto& member : document.GetObject()) {
        if (!member.name.IsString() || !member.value.IsString()) continue;
        const rde::vector<u8> bytes = DecodeBase64ToBytes(member.name.GetString(), s32(member.name.GetStringLength()));
        NftId id;
        if (!id.SetFromBytes(bytes.data(), bytes.size())) continue;
        entries.push_back(
            NftDataEntry{id.PhantasmaId(), rde::string(member.value.GetString(), member.value.GetStringLength())});
    }
    return true;
}

}  // namespace tavik

#include "tarvel-api/api/tarvel_api_link.h"

#include "tarvel-api/tarvel_texts.h"

namespace tavik {

TarvelApiLink::TarvelApiLink(u32 flags, const char* applicationId, const TarvelApiCallbacks* config)
    : TarvelApiImpl(flags, config) {
    if (applicationId) ApplicationId() = applicationId;
}

// The boot pipe's first request is the protocol version; with no platform
// client running it cannot be sent.
bool TarvelApiLink::Initialize() {
    if (Config() && Config()->log) Config()->log(0, kLinkProtocolVersionFailedText);
    return false;
}

// Every failure of a connection sets the failed flag.
bool TarvelApiLink::FetchInventory(bool, bool* failed) {
    if (failed) *failed = true;
    return false;
}

bool TarvelApiLink::FetchInventoryMetadata(bool* failed) {
    if (failed) *failed = true;
    return false;
}

bool TarvelApiLink::SetItemRam(const TarvelApiTextPair*, s32, const char*) { return false; }

TarvelApiLeaderboard TarvelApiLink::FindLeaderboard(const char* name) {
    if (!name) return nullptr;
    return &BoardRecord(name);
}

s32 TarvelApiLink::GetLeaderboardData(TarvelApiLeaderboard board, s32, s32, TarvelApiLeaderboardCallback, void*) {
    return board ? 0 : -1;
}

s32 TarvelApiLink::UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                                         const TarvelApiTextPair*, s32) {
    if (!board || !scores || scoreCount < 1) return -1;
    return 0;
}

}  // namespace tavik

#pragma once
// Link mode: the library talks to the desktop platform client over its
// pipes. This is its least form: no pipe is opened, so it behaves as when no
// platform client is running: Initialize reports that and fails.
#include "tarvel-api/api/tarvel_api_impl.h"

namespace tavik {

class TarvelApiLink : public TarvelApiImpl {
public:
    TarvelApiLink(u32 flags, const char* applicationId, const TarvelApiCallbacks* config);

    bool Initialize() override;
    bool IsReady() override { return false; }
    const char* GetRootDirectory() override { return nullptr; }
    s32 Authorize() override { return 1; }
    s32 IsLoggedIn() override { return 0; }
    s32 Poll() override { return TarvelApiImpl::Poll(); }
    bool FetchInventory(bool refresh, bool* failed) override;
    bool FetchInventoryMetadata(bool* failed) override;
    bool SetItemRam(const TarvelApiTextPair* items, s32 count, const char* symbol) override;
    TarvelApiLeaderboard FindLeaderboard(const char* name) override;
    s32 GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end, TarvelApiLeaderboardCallback callback,
                           void* user) override;
    s32 UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                              const TarvelApiTextPair* tags, s32 tagCount) override;
};

}  // namespace tavik

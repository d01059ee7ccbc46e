/*
 * Gives tests a concrete TarvelApiImpl that initializes and is ready at once, yet is never logged
 * in and answers false or 0 to inventory and score requests.
 */
#pragma once
// The API object's shared part alone: every mode's own slot answers nothing.
#include "tarvel-api/api/tarvel_api_impl.h"

namespace tavik::test {

class BareTarvelApi : public TarvelApiImpl {
public:
    BareTarvelApi() : TarvelApiImpl(0, nullptr) {}
    bool Initialize() override { return true; }
    bool IsReady() override { return true; }
    s32 Authorize() override { return 1; }
    s32 IsLoggedIn() override { return 0; }
    bool FetchInventory(bool, bool*) override { return false; }
    bool FetchInventoryMetadata(bool*) override { return false; }
    bool SetItemRam(const TarvelApiTextPair*, s32, const char*) override { return false; }
    // Boards are still found: the handle is the address of the base's record.
    TarvelApiLeaderboard FindLeaderboard(const char* name) override { return &BoardRecord(name); }
    // The callback is not called, so no completion follows.
    s32 GetLeaderboardData(TarvelApiLeaderboard, s32, s32, TarvelApiLeaderboardCallback, void*) override { return 0; }
    s32 UploadLeaderboardData(TarvelApiLeaderboard, const s32*, s32, const TarvelApiTextPair*, s32) override {
        return 0;
    }
};

}  // namespace tavik::test

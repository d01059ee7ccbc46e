// The library's settings: built-in values by default, and a base address
// that calls append to.
#include <gtest/gtest.h>

#include "tarvel-api/api/tarvel_settings.h"

namespace tavik {
namespace {

TEST(TarvelSettings, DefaultsAndCallAddresses) {
    TarvelSettings settings;
    EXPECT_STREQ(settings.WebApiBase().c_str(), kDefaultWebApiBase);
    // Only the default's length is pinned here; its text is compared after the Reset.
    EXPECT_EQ(settings.HmacKey().length(), 14u);
    EXPECT_STREQ(settings.WebApiUrl(kSteamAuthCall).c_str(), "https://api.tarvel.net/api/steam_auth");

    settings.SetWebApiBase("http://127.0.0.1:4000/api");
    settings.SetHmacKey("k");
    settings.SetWebStoreHost("127.0.0.1:4001");
    EXPECT_STREQ(settings.WebStoreHost().c_str(), "127.0.0.1:4001");
    // The call's address is built from the base in force when WebApiUrl is called, so a changed
    // base applies at once, joined to the call's name by one slash.
    EXPECT_STREQ(settings.WebApiUrl(kSteamAuthCall).c_str(), "http://127.0.0.1:4000/api/steam_auth");
    EXPECT_STREQ(settings.HmacKey().c_str(), "k");
    // One Reset brings back all three values changed above.
    settings.Reset();
    EXPECT_STREQ(settings.WebApiBase().c_str(), kDefaultWebApiBase);
    EXPECT_STREQ(settings.HmacKey().c_str(), kDefaultHmacKey);
    EXPECT_STREQ(settings.WebStoreHost().c_str(), kDefaultWebStoreHost);
}

}  // namespace
}  // namespace tavik

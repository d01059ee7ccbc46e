#pragma once
// The library's settings: where the platform web API and the web store live,
// the key of every "HMAC" header, and the leaderboards' score key and
// suffix. Read here only, with the built-in values as defaults; tests point
// them at a server on 127.0.0.1. One process-wide instance serves
// the library; tests use fresh ones or restore the defaults.
#include "tavik/rde/basic_string.h"

namespace tavik {

// The platform web API's base address: its host followed by "/api/".
inline constexpr char kDefaultWebApiBase[] = "https://api.tarvel.net/api/";
// The web store's host, without a scheme (its addresses are plain http).
inline constexpr char kDefaultWebStoreHost[] = "store.tarvel.net";
// The application's key of the "HMAC" signature header.
inline constexpr char kDefaultHmacKey[] = "Tv7qKr2mZw9LxE";
static_assert(sizeof(kDefaultHmacKey) == 14 + 1, "the HMAC key is 14 characters");

// The key of the score token of a leaderboard upload, and the word that
// ends the token's text.
inline constexpr char kDefaultScoreKey[] = "Rb3xWq8LmZ5tHc1V";
static_assert(sizeof(kDefaultScoreKey) == 16 + 1, "the score key is 16 characters");
inline constexpr char kDefaultScoreSuffix[] = "kestra";
static_assert(sizeof(kDefaultScoreSuffix) == 6 + 1, "the score suffix is a six-letter word");

// Read when the built library loads, and ignored unless set: the web API base
// and the web store host, so a test points the library it loads at its own
// server.
inline constexpr char kWebApiBaseVariable[] = "TAVIK_TARVEL_WEB_API";
inline constexpr char kWebStoreHostVariable[] = "TAVIK_TARVEL_STORE_HOST";

// Platform web API calls, appended to the base address.
inline constexpr char kSteamAuthCall[] = "steam_auth";

class TarvelSettings {
public:
    TarvelSettings() { Reset(); }

    void Reset();
    // A base without its closing "/" gets one, so calls append cleanly.
    void SetWebApiBase(const char* base);
    void SetHmacKey(const char* key);
    // A host, with its port when it has one ("127.0.0.1:4000").
    void SetWebStoreHost(const char* host);
    void SetScoreKey(const char* key);
    void SetScoreSuffix(const char* suffix);
    // The addresses the environment variables above name, where set.
    void ApplyEnvironment();

    const rde::string& WebApiBase() const { return m_webApiBase; }
    const rde::string& HmacKey() const { return m_hmacKey; }
    const rde::string& WebStoreHost() const { return m_webStoreHost; }
    const rde::string& ScoreKey() const { return m_scoreKey; }
    const rde::string& ScoreSuffix() const { return m_scoreSuffix; }
    // The base address followed by the call's name.
    rde::string WebApiUrl(const char* call) const;

private:
    rde::string m_webApiBase;
    rde::string m_hmacKey;
    rde::string m_webStoreHost;
    rde::string m_scoreKey;
    rde::string m_scoreSuffix;
};

TarvelSettings& GetTarvelSettings();

}  // namespace tavik

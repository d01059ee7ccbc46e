/*
 * Holds the addresses and keys as strings that start from built-in defaults; setters replace them
 * one by one, with null stored as an empty string.
 */
#include "tarvel-api/api/tarvel_settings.h"

#include <cstdlib>

namespace tavik {

void TarvelSettings::Reset() {
    m_webApiBase = kDefaultWebApiBase;
    m_hmacKey = kDefaultHmacKey;
    m_webStoreHost = kDefaultWebStoreHost;
    m_scoreKey = kDefaultScoreKey;
    m_scoreSuffix = kDefaultScoreSuffix;
}

void TarvelSettings::SetScoreKey(const char* key) { m_scoreKey = key ? key : ""; }

void TarvelSettings::SetScoreSuffix(const char* suffix) { m_scoreSuffix = suffix ? suffix : ""; }

void TarvelSettings::SetWebApiBase(const char* base) {
    m_webApiBase = base ? base : "";
    // "host/api" becomes "host/api/", and an empty base becomes "/" alone. The empty test comes
    // first, as length() - 1 needs a last character.
    if (m_webApiBase.empty() || m_webApiBase.c_str()[m_webApiBase.length() - 1] != '/') m_webApiBase.append("/");
}

void TarvelSettings::SetHmacKey(const char* key) { m_hmacKey = key ? key : ""; }

void TarvelSettings::SetWebStoreHost(const char* host) { m_webStoreHost = host ? host : ""; }

void TarvelSettings::ApplyEnvironment() {
    const char* base = getenv(kWebApiBaseVariable);
    // A variable that is set but empty counts as unset and keeps the current value.
    if (base && base[0]) SetWebApiBase(base);
    const char* host = getenv(kWebStoreHostVariable);
    if (host && host[0]) SetWebStoreHost(host);
}

rde::string TarvelSettings::WebApiUrl(const char* call) const {
    rde::string url = m_webApiBase;
    if (call) url.append(call);
    return url;
}

TarvelSettings& GetTarvelSettings() {
    // Built on the first call, with the defaults in place.
    static TarvelSettings s_settings;
    return s_settings;
}

}  // namespace tavik

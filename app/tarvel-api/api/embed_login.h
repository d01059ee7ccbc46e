#pragma once
// Embed mode's login: the game's Steam ticket posted to the web API's
// "steam_auth" call, and the reply read into the account's login result. The
// reply holds the session secret and private keys, so it is read in place
// and its bytes wiped, and those values go straight into locked buffers.
#include "tarvel-api/account/account.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

inline constexpr long kLoginTimeoutMs = 10000;
inline constexpr u64 kLoginReplyCapacity = 16384;
// The most a login reply may hold: larger ones stop while they download.
inline constexpr u64 kLoginReplyMaxBytes = 1ull << 20;
inline constexpr u32 kLoginNonceBytes = 16;
inline constexpr u32 kLoginBodyCapacity = 256;
// The application id of a reply that names none: a valid address text.
inline constexpr char kFallbackApplicationId[] = "P2KEb84fe3YRTaBu9ocorfZjAN8jNpZ15ZBCzpUh1QoVXyx";
static_assert(sizeof(kFallbackApplicationId) == 47 + 1);

// {"app_id":..,"tarvel_nonce":..,"ticket":..}: the ticket in upper-case hex.
rde::string LoginRequestBody(u64 steamAppId, const rde::vector<u8>& ticket, const char* nonce);
// 16 fresh random bytes in Base64: 24 characters.
rde::string LoginNonce();

// Reads the NUL-terminated reply text in place (it is changed). False, with
// nothing kept, unless "user_id" is a string or an unsigned 64-bit number,
// "session_id", "secret" and "address" are strings and the address is valid.
// applicationId gets "app_id", or the fallback.
bool ReadLoginReply(char* text, Account::LoginResult& login, rde::string& applicationId);

}  // namespace tavik

#pragma once
// The records of the chain node's getAccount and getTokenData results, and
// their readers. Every field is named after the reply member it comes from.
//
// Readers never fail: a member that is missing or of the wrong kind reads as
// an empty text, an empty list or 0. A number the record needs that cannot be
// read also sets the caller's parse flag (only ever set, never cleared), from
// which the client makes its "unreadable reply" code. Texts hold no numbers,
// so a token never sets the flag.
#include <rapidjson/document.h>

#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik::phantasma::rpc {

using JsonValue = rapidjson::Value;

struct Balance {
    rde::string chain;
    rde::string amount;  // as the node writes it
    rde::string symbol;
    u32 decimals = 0;
    rde::vector<rde::string> ids;
};

struct StakeData {
    rde::string amount;
    u32 time = 0;
    rde::string unclaimed;
};

struct Archive {
    rde::string name;
    rde::string hash;
    u32 time = 0;
    u32 size = 0;
    rde::string encryption;
    s32 blockCount = 0;
    rde::vector<s32> missingBlocks;
    rde::vector<rde::string> owners;
};

struct StorageData {
    u32 available = 0;
    u32 used = 0;
    rde::string avatar;
    rde::vector<Archive> archives;
};

struct AccountData {
    rde::string address;
    rde::string name;
    StakeData stakes;
    rde::string stake;
    rde::string unclaimed;
    rde::string relay;
    rde::string validator;
    StorageData storage;
    rde::vector<Balance> balances;
    rde::vector<rde::string> txs;
};

struct TokenProperty {
    rde::string Key;
    rde::string Value;
};

struct TokenData {
    rde::string ID;
    rde::string series;
    rde::string mint;
    rde::string chainName;
    rde::string ownerAddress;
    rde::string creatorAddress;
    rde::string ram;
    rde::string rom;
    rde::string status;
    rde::vector<TokenProperty> infusion;
    rde::vector<TokenProperty> properties;
};

// The first member named key of an object; null when there is none or value
// is no object.
const JsonValue* FindJsonMember(const JsonValue& value, const char* key);

// A number read from one value: a JSON integer in the type's range, or a
// string holding a decimal number (saturated to 64 bits, low 32 bits kept).
// Anything else gives 0 and sets flag.
s32 ReadJsonInt32Value(const JsonValue* value, bool& flag);
u32 ReadJsonUInt32Value(const JsonValue* value, bool& flag);

rde::string ReadJsonText(const JsonValue& value, const char* key);
s32 ReadJsonInt32(const JsonValue& value, const char* key, bool& flag);
u32 ReadJsonUInt32(const JsonValue& value, const char* key, bool& flag);

Balance ParseBalance(const JsonValue& value, bool& flag);
StakeData ParseStake(const JsonValue& value, bool& flag);
Archive ParseArchive(const JsonValue& value, bool& flag);
StorageData ParseStorage(const JsonValue& value, bool& flag);
AccountData ParseAccount(const JsonValue& value, bool& flag);
TokenProperty ParseTokenProperty(const JsonValue& value, bool& flag);
TokenData ParseTokenData(const JsonValue& value, bool& flag);

}  // namespace tavik::phantasma::rpc

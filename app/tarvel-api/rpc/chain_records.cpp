#include "tarvel-api/rpc/chain_records.h"

#include <cstring>
#include <limits>

namespace tavik::phantasma::rpc {
namespace {

// A missing member reads as JSON null.
const JsonValue& MissingMemberValue() {
    static const JsonValue s_null;
    return s_null;
}

const JsonValue& MemberOrNull(const JsonValue& value, const char* key) {
    const JsonValue* member = FindJsonMember(value, key);
    return member ? *member : MissingMemberValue();
}

bool IsDecimalSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading white space, an optional sign, then digits up to the first other
// character; no digits give 0, a value past the 64-bit range its nearest limit.
s64 ParseDecimal64(const char* text, u32 length) {
    u32 i = 0;
    while (i < length && IsDecimalSpace(text[i])) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude is gathered up to 2^63, the most negative value's.
    constexpr u64 kLimit = u64(1) << 63;
    u64 magnitude = 0;
    bool over = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const u64 digit = u64(text[i] - '0');
        if (over || magnitude > (kLimit - digit) / 10) {
            over = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) return over || magnitude == kLimit ? std::numeric_limits<s64>::min() : -s64(magnitude);
    return over || magnitude == kLimit ? std::numeric_limits<s64>::max() : s64(magnitude);
}

// The value's low 32 bits when it is a string or an integer within [lo, hi].
bool ReadRecordLow32(const JsonValue* value, s64 lo, s64 hi, u32& out) {
    if (!value) return false;
    if (value->IsString()) {
        out = u32(u64(ParseDecimal64(value->GetString(), value->GetStringLength())));
        return true;
    }
    if (!value->IsInt64()) return false;
    const s64 number = value->GetInt64();
    if (number < lo || number > hi) return false;
    out = u32(u64(number));
    return true;
}

rde::string RecordText(const JsonValue& value) {
    if (!value.IsString()) return rde::string();
    return rde::string(value.GetString(), value.GetStringLength());
}

rde::vector<rde::string> ReadTextList(const JsonValue& value, const char* key) {
    rde::vector<rde::string> list;
    const JsonValue& array = MemberOrNull(value, key);
    if (!array.IsArray()) return list;
    for (const JsonValue& element : array.GetArray()) list.push_back(RecordText(element));
    return list;
}

template <class Record>
rde::vector<Record> ReadRecordList(const JsonValue& value, const char* key, Record (*parse)(const JsonValue&, bool&),
                                   bool& flag) {
    rde::vector<Record> list;
    const JsonValue& array = MemberOrNull(value, key);
    if (!array.IsArray()) return list;
    for (const JsonValue& element : array.GetArray()) list.push_back(parse(element, flag));
    return list;
}

}  // namespace

const JsonValue* FindJsonMember(const JsonValue& value, const char* key) {
    if (!value.IsObject() || !key) return nullptr;
    const size_t length = strlen(key);
    // In member order, so a repeated key gives its first value.
    for (const auto& member : value.GetObject()) {
        if (member.name.IsString() && member.name.GetStringLength() == length &&
            memcmp(member.name.GetString(), key, length) == 0)
            return &member.value;
    }
    return nullptr;
}

s32 ReadJsonInt32Value(const JsonValue* value, bool& flag) {
    u32 low = 0;
    if (ReadRecordLow32(value, std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max(), low)) return s32(low);
    flag = true;
    return 0;
}

u32 ReadJsonUInt32Value(const JsonValue* value, bool& flag) {
    u32 low = 0;
    if (ReadRecordLow32(value, 0, std::numeric_limits<u32>::max(), low)) return low;
    flag = true;
    return 0;
}

rde::string ReadJsonText(const JsonValue& value, const char* key) { return RecordText(MemberOrNull(value, key)); }

s32 ReadJsonInt32(const JsonValue& value, const char* key, bool& flag) {
    return ReadJsonInt32Value(FindJsonMember(value, key), flag);
}

u32 ReadJsonUInt32(const JsonValue& value, const char* key, bool& flag) {
    return ReadJsonUInt32Value(FindJsonMember(value, key), flag);
}

Balance ParseBalance(const JsonValue& value, bool& flag) {
    Balance balance;
    balance.chain = ReadJsonText(value, "chain");
    balance.amount = ReadJsonText(value, "amount");
    balance.symbol = ReadJsonText(value, "symbol");
    balance.decimals = ReadJsonUInt32(value, "decimals", flag);
    balance.ids = ReadTextList(value, "ids");
    return balance;
}

StakeData ParseStake(const JsonValue& value, bool& flag) {
    StakeData stake;
    stake.amount = ReadJsonText(value, "amount");
    stake.time = ReadJsonUInt32(value, "time", flag);
    stake.unclaimed = ReadJsonText(value, "unclaimed");
    return stake;
}

Archive ParseArchive(const JsonValue& value, bool& flag) {
    Archive archive;
    archive.name = ReadJsonText(value, "name");
    archive.hash = ReadJsonText(value, "hash");
    archive.time = ReadJsonUInt32(value, "time", flag);
    archive.size = ReadJsonUInt32(value, "size", flag);
    archive.encryption = ReadJsonText(value, "encryption");
    archive.blockCount = ReadJsonInt32(value, "blockCount", flag);
    const JsonValue& blocks = MemberOrNull(value, "missingBlocks");
    if (blocks.IsArray()) {
        // An unreadable element still takes its place, as 0.
        for (const JsonValue& element : blocks.GetArray())
            archive.missingBlocks.push_back(ReadJsonInt32Value(&element, flag));
    }
    archive.owners = ReadTextList(value, "owners");
    return archive;
}

StorageData ParseStorage(const JsonValue& value, bool& flag) {
    StorageData storage;
    storage.available = ReadJsonUInt32(value, "available", flag);
    storage.used = ReadJsonUInt32(value, "used", flag);
    storage.avatar = ReadJsonText(value, "avatar");
    storage.archives = ReadRecordList(value, "archives", &ParseArchive, flag);
    return storage;
}

AccountData ParseAccount(const JsonValue& value, bool& flag) {
    AccountData account;
    if (!value.IsObject()) flag = true;
    account.address = ReadJsonText(value, "address");
    account.name = ReadJsonText(value, "name");
    account.stakes = ParseStake(MemberOrNull(value, "stakes"), flag);
    account.stake = ReadJsonText(value, "stake");
    account.unclaimed = ReadJsonText(value, "unclaimed");
    account.relay = ReadJsonText(value, "relay");
    account.validator = ReadJsonText(value, "validator");
    account.storage = ParseStorage(MemberOrNull(value, "storage"), flag);
    account.balances = ReadRecordList(value, "balances", &ParseBalance, flag);
    account.txs = ReadTextList(value, "txs");
    return account;
}

TokenProperty ParseTokenProperty(const JsonValue& value, bool&) {
    TokenProperty property;
    property.Key = ReadJsonText(value, "Key");
    property.Value = ReadJsonText(value, "Value");
    return property;
}

TokenData ParseTokenData(const JsonValue& value, bool& flag) {
    TokenData token;
    token.ID = ReadJsonText(value, "ID");
    token.series = ReadJsonText(value, "series");
    token.mint = ReadJsonText(value, "mint");
    token.chainName = ReadJsonText(value, "chainName");
    token.ownerAddress = ReadJsonText(value, "ownerAddress");
    token.creatorAddress = ReadJsonText(value, "creatorAddress");
    token.ram = ReadJsonText(value, "ram");
    token.rom = ReadJsonText(value, "rom");
    token.status = ReadJsonText(value, "status");
    token.infusion = ReadRecordList(value, "infusion", &ParseTokenProperty, flag);
    token.properties = ReadRecordList(value, "properties", &ParseTokenProperty, flag);
    return token;
}

}  // namespace tavik::phantasma::rpc

#include "tarvel-api/chain/base58.h"

#include <cstring>

#include "tarvel-api/chain/big_integer.h"

namespace tavik {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
static_assert(sizeof kAlphabet - 1 == 58);

// 58^48 > 2^280: no longer text fits the buffer, and its value would only
// cost time.
constexpr s32 kMaxFittingCharacters = 48;
// Counting alone reads the value too, at a cost that grows with the square
// of the length: longer outside text is refused.
constexpr size_t kMaxCountedCharacters = 256;

s32 DigitValue(char c) {
    for (s32 i = 0; i < 58; ++i)
        if (kAlphabet[i] == c) return i;
    return -1;
}

}  // namespace

rde::string EncodeBase58(const u8* bytes) {
    if (!bytes) return rde::string();
    u8 littleEndian[kBase58InputBytes + 1] = {};
    bool allZero = true;
    for (s32 i = 0; i < kBase58InputBytes; ++i) {
        littleEndian[i] = bytes[kBase58InputBytes - 1 - i];
        allZero = allZero && bytes[i] == 0;
    }
    BigInteger value = BigInteger::FromSignedBytes(littleEndian, sizeof littleEndian);
    const BigInteger base(58);
    // At most 47 digits and 34 leading '1' characters.
    char digits[2 * kBase58InputBytes + 1];
    s32 count = 0;
    while (!(value < base)) {
        BigInteger quotient, remainder;
        value.DivMod(base, quotient, remainder);
        digits[count++] = kAlphabet[remainder.ToInt32()];
        value = quotient;
    }
    if (!allZero) digits[count++] = kAlphabet[value.ToInt32()];
    for (s32 i = 0; i < kBase58InputBytes && bytes[i] == 0; ++i) digits[count++] = '1';
    for (s32 i = 0, k = count - 1; i < k; ++i, --k) {
        const char c = digits[i];
        digits[i] = digits[k];
        digits[k] = c;
    }
    return rde::string(digits, u32(count));
}

s32 DecodeBase58(u8* buffer, const char* text, s32 length) {
    if (!text || length < 0) return -1;
    const size_t n = length > 0 ? size_t(length) : strlen(text);
    if (n == 0) return 0;
    if (n > (buffer ? size_t(kMaxFittingCharacters) : kMaxCountedCharacters)) return -1;
    // Horner's rule: the same value as summing digit * 58^position.
    BigInteger value(0);
    const BigInteger base(58);
    for (size_t i = 0; i < n; ++i) {
        const s32 digit = DigitValue(text[i]);
        if (digit < 0) return -1;
        value = value * base + BigInteger(digit);
    }
    size_t zeros = 0;
    while (zeros < n && text[zeros] == '1') ++zeros;
    const u64 count = zeros + (value.BitLength() + 7) / 8;
    if (count > 0x7FFFFFFF) return -1;
    if (!buffer) return s32(count);
    if (count > u64(kBase58BufferBytes)) return -1;
    memset(buffer, 0, zeros);
    u8* digits = buffer + zeros;
    const s32 written = value.ToUnsignedBytes(digits, kBase58BufferBytes - s32(zeros));
    for (s32 i = 0, k = written - 1; i < k; ++i, --k) {
        const u8 b = digits[i];
        digits[i] = digits[k];
        digits[k] = b;
    }
    return s32(count);
}

}  // namespace tavik

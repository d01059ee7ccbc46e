// Decimal text to and from BigInteger: the form the chain and the web API
// write token and item ids in. Callers check a conversion by a round trip.
#include <algorithm>
#include <cstring>

#include "tarvel-api/chain/big_integer.h"

namespace tavik {
namespace {

constexpr char kDigitSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr u32 kRadix = 10;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The digit's value, or the radix or more for a character that is none.
u32 DecimalDigit(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const char* at = c ? strchr(kDigitSet, c) : nullptr;
    return at ? u32(at - kDigitSet) : u32(sizeof kDigitSet);
}

}  // namespace

BigInteger::BigInteger(const char* text, bool* error) : BigInteger() {
    if (!text || !*text || strcmp(text, "0") == 0) return;
    const char* begin = text;
    const char* end = text + strlen(text);
    while (begin < end && IsLineBreak(*begin)) ++begin;
    while (end > begin && IsLineBreak(end[-1])) --end;
    bool negative = false;
    if (begin < end && *begin == '-') {
        negative = true;
        ++begin;
    }
    const BigInteger ten(kRadix);
    BigInteger sum;
    BigInteger place(1);
    for (const char* c = end; c-- > begin;) {
        const u32 digit = DecimalDigit(*c);
        if (digit >= kRadix) {
            // Zero keeps the canonical form the arithmetic relies on.
            if (error) *error = true;
            return;
        }
        sum = sum + place * BigInteger(digit);
        if (c > begin) place = place * ten;
    }
    m_sign = negative ? -1 : 1;
    AssignLimbs(sum.m_limbs.data(), sum.m_limbs.size());
}

rde::string BigInteger::ToString() const {
    if (BitLength() == 0) return rde::string("0");
    const BigInteger ten(kRadix);
    BigInteger t = FromLimbs(m_limbs.data(), m_limbs.size());
    rde::vector<char> digits;
    while (t.m_sign != 0) {
        BigInteger quotient, remainder;
        t.DivMod(ten, quotient, remainder);
        digits.push_back(kDigitSet[remainder.m_limbs.empty() ? 0 : remainder.m_limbs[0]]);
        t = std::move(quotient);
    }
    if (m_sign < 0) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return rde::string(digits.data(), digits.size());
}

}  // namespace tavik

/*
 * Parses one input as a decimal BigInteger and checks the outcome against a second, separate
 * reading of the same text. The limbs must be canonical even when the parse is refused; then the
 * verdict, the printed form and the byte count are compared in turn, and the first mismatch
 * returns false.
 */
#include "fuzz/big_integer_text_fuzz_driver.h"

#include <string>

#include "tarvel-api/chain/big_integer.h"

namespace tavik::fuzz {
namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Zero is one limb of 0 with sign 0. Anything else needs a nonzero top limb and a sign of 1 or -1,
// so limbs {5, 0} fail.
bool IsCanonical(const BigInteger& v) {
    const rde::vector<u32>& limbs = v.Limbs();
    if (limbs.empty()) return false;
    const bool zero = limbs.size() == 1 && limbs[0] == 0;
    if (!zero && limbs[limbs.size() - 1] == 0) return false;
    return zero ? v.Sign() == 0 : v.Sign() == 1 || v.Sign() == -1;
}

}  // namespace

bool RunBigIntegerTextInput(const u8* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();
    bool error = false;
    const BigInteger value(c, &error);
    if (!IsCanonical(value)) return false;
    if (error && value.Sign() != 0) return false;

    // The grammar, independently.
    const std::string whole(c);
    size_t begin = 0, end = whole.size();
    while (begin < end && IsLineBreak(whole[begin])) ++begin;
    while (end > begin && IsLineBreak(whole[end - 1])) --end;
    const bool negative = begin < end && whole[begin] == '-';
    const std::string digits = whole.substr(begin + (negative ? 1 : 0), end - begin - (negative ? 1 : 0));
    bool valid = true;
    // With no digits the loop never runs, so "" and "-" count as valid.
    for (const char d : digits) valid = valid && IsDigit(d);
    if (valid == error) return false;

    // Plain text prints back as itself.
    const bool plain = valid && begin == 0 && end == whole.size() && !digits.empty() &&
                       (digits[0] != '0' || (digits.size() == 1 && !negative));
    if (plain && whole != value.ToString().c_str()) return false;
    // Bits round up to whole bytes: 9 bits need (9 + 7) / 8 = 2.
    return value.ToBytes().size() == (value.BitLength() + 7) / 8;
}

}  // namespace tavik::fuzz

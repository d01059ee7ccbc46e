/*
 * Does signed integer arithmetic on a sign and a vector of 32-bit limbs, lowest limb first. The
 * free helpers work on bare magnitudes and ignore signs; the operators choose the helper and the
 * sign, then pass the raw limbs through WithSign, which trims them. Comparison, division and
 * equality rely on that trimming, because they take a longer limb array for a larger number.
 * Division splits by divisor length, and the byte conversions at the end read and write the same
 * limbs in little-endian order.
 */
#include "tarvel-api/chain/big_integer.h"

#include <bit>
#include <utility>

namespace tavik {
namespace {

using LimbArray = rde::vector<u32>;

// Limbs past the end read as 0, so loops can walk operands of different lengths without padding
// them.
u32 LimbAt(const LimbArray& limbs, u32 i) { return i < limbs.size() ? limbs[i] : 0; }

LimbArray ZeroLimbs(u32 count) {
    LimbArray limbs;
    limbs.resize(count, 0);
    return limbs;
}

// The magnitude helpers leave their results untrimmed: the caller normalises.
LimbArray AddMagnitudes(const LimbArray& a, const LimbArray& b) {
    const u32 n = a.size() > b.size() ? a.size() : b.size();
    if (n == 0) return LimbArray();
    // The extra limb takes the last carry: 0xFFFFFFFF + 1 gives the limbs {0, 1}.
    LimbArray r = ZeroLimbs(n + 1);
    u64 carry = 0;
    for (u32 i = 0; i < n; ++i) {
        const u64 s = u64(LimbAt(a, i)) + LimbAt(b, i) + carry;
        r[i] = u32(s);
        carry = s >> 32;
    }
    r[n] = u32(carry);
    return r;
}

// a >= b.
LimbArray SubtractMagnitudes(const LimbArray& a, const LimbArray& b) {
    const u32 n = a.size() > b.size() ? a.size() : b.size();
    LimbArray r = ZeroLimbs(n);
    s64 borrow = 0;
    for (u32 i = 0; i < n; ++i) {
        const s64 d = s64(LimbAt(a, i)) - s64(LimbAt(b, i)) - borrow;
        // The cast wraps a negative difference modulo 2^32, and the borrow repays it from the next
        // limb. For {0, 1} - {1}, the first step gives -1, stored as 0xFFFFFFFF with borrow 1, and
        // the second gives 0.
        r[i] = u32(d);
        borrow = d < 0 ? 1 : 0;
    }
    return r;
}

LimbArray MultiplyMagnitudes(const LimbArray& a, const LimbArray& b) {
    if (a.empty() || b.empty()) return LimbArray();
    LimbArray r = ZeroLimbs(a.size() + b.size() + 1);
    for (u32 i = 0; i < a.size(); ++i) {
        if (a[i] == 0) continue;
        u64 carry = 0;
        for (u32 j = 0; j < b.size(); ++j) {
            // This cannot overflow: (2^32 - 1)^2 plus two further limbs of at most 2^32 - 1 is
            // exactly 2^64 - 1.
            const u64 t = u64(a[i]) * b[j] + carry + r[i + j];
            r[i + j] = u32(t);
            carry = t >> 32;
        }
        // A plain store is enough, since earlier rows ended at least one limb lower and left this
        // one 0.
        r[i + b.size()] = u32(carry);
    }
    return r;
}

LimbArray ShiftLimbsLeft(const LimbArray& limbs, u32 bits) {
    const u32 w = bits / 32, s = bits % 32;
    if (limbs.empty()) return LimbArray();
    const bool grows = s != 0 && (u64(limbs.back()) << s) >> 32 != 0;
    LimbArray r = ZeroLimbs(limbs.size() + w + (grows ? 1 : 0));
    for (u32 i = 0; i < limbs.size(); ++i) {
        const u64 v = u64(limbs[i]) << s;
        // Or-ing keeps the bits that the limb below has already pushed up into this one.
        r[i + w] |= u32(v);
        if (i + w + 1 < r.size()) r[i + w + 1] |= u32(v >> 32);
    }
    return r;
}

LimbArray ShiftLimbsRight(const LimbArray& limbs, u32 bits) {
    const u32 w = bits / 32, s = bits % 32;
    if (w >= limbs.size()) return LimbArray();
    LimbArray r = ZeroLimbs(limbs.size() - w);
    // The upper neighbour is shifted as 64 bits because s may be 0: a shift by 32 is then valid,
    // and its low half is 0, which leaves the limb unchanged.
    for (u32 k = 0; k < r.size(); ++k) r[k] = limbs[k + w] >> s | u32(u64(LimbAt(limbs, k + w + 1)) << (32 - s));
    if (r.size() > 0 && r.back() == 0) r.pop_back();
    return r;
}

// |a| <=> |b| as -1, 0, 1.
int CompareMagnitudes(const LimbArray& a, const LimbArray& b) {
    // Valid only for trimmed arrays: a zero top limb would make the smaller number look larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (u32 i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

struct SignedMagnitude {
    LimbArray limbs;
    bool negative;
};

// a + b from their magnitudes and whether each counts as negative: the sum's
// sign table, which subtraction uses with b's sign turned.
SignedMagnitude AddSigned(const LimbArray& a, bool aNegative, const LimbArray& b, bool bNegative) {
    if (aNegative == bNegative) return {AddMagnitudes(a, b), aNegative};
    // Opposite signs subtract the smaller magnitude from the larger, as SubtractMagnitudes
    // requires, and the larger one's sign wins: 3 + (-5) becomes -(5 - 3).
    if (CompareMagnitudes(a, b) < 0) return {SubtractMagnitudes(b, a), bNegative};
    return {SubtractMagnitudes(a, b), aNegative};
}

}  // namespace

BigInteger::BigInteger(s64 value) {
    m_sign = value < 0 ? -1 : value > 0 ? 1 : 0;
    // Negating after the cast avoids signed overflow: the most negative s64 gives 2^63.
    const u64 magnitude = value < 0 ? 0 - u64(value) : u64(value);
    const u32 words[2] = {u32(magnitude), u32(magnitude >> 32)};
    AssignLimbs(words, 2);
}

BigInteger BigInteger::FromLimbs(const u32* limbs, u32 count) {
    BigInteger value;
    // Set before AssignLimbs, which resets it to 0 if no non-zero limb is left.
    value.m_sign = 1;
    value.AssignLimbs(limbs, count);
    return value;
}

void BigInteger::AssignLimbs(const u32* words, u32 count) {
    if (!words) count = 0;
    while (count > 0 && words[count - 1] == 0) --count;
    // The old limbs go before the new ones are copied, so words must not point into this value's
    // own array.
    m_limbs.clear();
    if (count == 0) {
        m_limbs.push_back(0);
        m_sign = 0;
        return;
    }
    m_limbs.resize(count, 0);
    for (u32 i = 0; i < count; ++i) m_limbs[i] = words[i];
    // A non-zero value is never sign 0: equality and Normalize count on it.
    if (m_sign == 0) m_sign = 1;
}

void BigInteger::Normalize() {
    while (m_limbs.size() > 1 && m_limbs.back() == 0) m_limbs.pop_back();
    if (m_limbs.empty()) m_limbs.push_back(0);
    if (m_limbs.size() == 1 && m_limbs[0] == 0) m_sign = 0;
}

bool BigInteger::operator==(const BigInteger& other) const {
    return m_sign == other.m_sign && CompareMagnitudes(m_limbs, other.m_limbs) == 0;
}

bool BigInteger::Compare(const BigInteger& other, bool less) const {
    // With different signs the order of -1, 0 and 1 settles it, and the magnitudes need no look.
    if (m_sign != other.m_sign) return less == (m_sign < other.m_sign);
    int order = CompareMagnitudes(m_limbs, other.m_limbs);
    if (m_sign < 0) order = -order;
    return less ? order < 0 : order > 0;
}

u32 BigInteger::BitLength() const {
    u32 top = m_limbs.size();
    while (top > 0 && m_limbs[top - 1] == 0) --top;
    if (top == 0) return 0;
    // The limbs {0, 1}, which are 2^32, give 32 + 1 = 33.
    return 32 * (top - 1) + u32(std::bit_width(m_limbs[top - 1]));
}

s32 BigInteger::ToInt32() const {
    if (m_limbs.empty()) return 0;
    const s32 low = s32(m_limbs[0] & 0x7FFFFFFFu);
    return m_sign < 0 ? -low : low;
}

BigInteger BigInteger::WithSign(const rde::vector<u32>& limbs, bool negative) {
    BigInteger value = FromLimbs(limbs.data(), limbs.size());
    value.Normalize();
    if (negative && value.m_sign != 0) value.m_sign = -1;
    return value;
}

BigInteger BigInteger::operator+(const BigInteger& other) const {
    const SignedMagnitude sum = AddSigned(m_limbs, m_sign < 0, other.m_limbs, other.m_sign < 0);
    return WithSign(sum.limbs, sum.negative);
}

BigInteger BigInteger::operator-(const BigInteger& other) const {
    // The last argument is the other value's sign turned, so a zero counts as negative here. That
    // does no harm: adding a zero magnitude changes nothing, and WithSign gives a zero result sign
    // 0.
    const SignedMagnitude difference = AddSigned(m_limbs, m_sign < 0, other.m_limbs, other.m_sign >= 0);
    return WithSign(difference.limbs, difference.negative);
}

BigInteger BigInteger::operator*(const BigInteger& other) const {
    return WithSign(MultiplyMagnitudes(m_limbs, other.m_limbs), m_sign * other.m_sign < 0);
}

BigInteger BigInteger::operator/(const BigInteger& other) const {
    BigInteger quotient, remainder;
    DivMod(other, quotient, remainder);
    return quotient;
}

void BigInteger::DivMod(const BigInteger& divisor, BigInteger& quotient, BigInteger& remainder) const {
    // Results go through locals: either may be this value or the divisor.
    BigInteger q, r;
    if (divisor.m_sign == 0) {
        // Zero and zero.
    } else if (m_limbs.size() < divisor.m_limbs.size()) {
        // Fewer limbs means a smaller magnitude, so the quotient stays 0. A smaller dividend with
        // as many limbs goes through the division below and ends the same way.
        r = *this;
    } else {
        if (divisor.m_limbs.size() == 1) {
            DivideSingleLimb(divisor.m_limbs[0], q, r);
        } else {
            DivideMultiLimb(divisor, q, r);
        }
        // Truncated division: the remainder keeps the dividend's sign.
        if (q.m_sign != 0) q.m_sign = m_sign * divisor.m_sign;
        // Both helpers divide magnitudes only, so signs are set here: -7 by 2 comes back as 3 and
        // 1 and becomes -3 and -1.
        if (r.m_sign != 0) r.m_sign = m_sign;
    }
    quotient = std::move(q);
    remainder = std::move(r);
}

void BigInteger::DivideSingleLimb(u32 divisor, BigInteger& quotient, BigInteger& remainder) const {
    LimbArray q = ZeroLimbs(m_limbs.size());
    u64 rest = 0;
    for (u32 k = m_limbs.size(); k-- > 0;) {
        // rest is below the divisor, so x / divisor always fits one limb.
        const u64 x = rest << 32 | m_limbs[k];
        q[k] = u32(x / divisor);
        rest = x % divisor;
    }
    const u32 r = u32(rest);
    quotient = FromLimbs(q.data(), q.size());
    remainder = FromLimbs(&r, 1);
}

// Knuth's Algorithm D, base 2^32: each quotient limb is estimated from the top
// two limbs of the window, corrected against the divisor's second limb, and
// settled by multiplying back, so a still-high estimate only costs a
// subtraction.
void BigInteger::DivideMultiLimb(const BigInteger& divisor, BigInteger& quotient, BigInteger& remainder) const {
    // Needs n >= 2 and m >= n, which DivMod ensures; the reads of y[n - 2] and w[j - 2] depend on
    // it.
    const u32 m = m_limbs.size(), n = divisor.m_limbs.size();
    LimbArray q = ZeroLimbs(m - n + 1);
    LimbArray x = m_limbs;
    x.push_back(0);
    // Shifting both operands leaves the quotient unchanged and sets the divisor's top bit, which
    // keeps the estimate from its top limb close to the true quotient limb.
    const u32 shift = u32(std::countl_zero(divisor.m_limbs[n - 1]));
    // Neither grows: x has a zero top limb, the divisor's top gains only
    // leading zeros' worth of bits.
    LimbArray w = ShiftLimbsLeft(x, shift);
    w.resize(m + 1, 0);
    const LimbArray y = ShiftLimbsLeft(divisor.m_limbs, shift);
    const BigInteger shiftedDivisor = FromLimbs(y.data(), n);
    const u64 y1 = y[n - 1], y2 = y[n - 2];
    constexpr u64 kBase = u64(1) << 32;
    for (u32 j = m; j >= n; --j) {
        const u64 t = u64(w[j]) << 32 | w[j - 1];
        u64 qhat = t / y1;
        u64 rhat = t % y1;
        // The order of the tests matters: qhat * y2 fits 64 bits only once qhat is below 2^32.
        // Dividing 2^64 by 2^32 + 1, the last round has t = 2^63 and y1 = 2^31, so qhat starts at
        // 2^32 and drops to 0xFFFFFFFF, the right limb.
        while (qhat >= kBase || qhat * y2 > (rhat << 32 | w[j - 2])) {
            --qhat;
            rhat += y1;
            // From here rhat << 32 would lose its top bit, and the second-limb test could no
            // longer hold anyway.
            if (rhat >= kBase) break;
        }
        const BigInteger window = FromLimbs(w.data() + (j - n), n + 1);
        BigInteger product = shiftedDivisor * BigInteger(s64(qhat));
        while (product > window) {
            product = product - shiftedDivisor;
            --qhat;
        }
        const BigInteger difference = window - product;
        // The partial remainder replaces the window for the next round. The difference is trimmed,
        // so LimbAt supplies zeros that clear the old high limbs.
        for (u32 k = 0; k <= n; ++k) w[j - n + k] = LimbAt(difference.m_limbs, k);
        q[j - n] = u32(qhat);
    }
    quotient = FromLimbs(q.data(), q.size());
    // What is left in w is the remainder times 2^shift, so it is shifted back; in the 2^64
    // example, 2^31 becomes 1.
    const LimbArray r = ShiftLimbsRight(w, shift);
    remainder = FromLimbs(r.data(), r.size());
}

BigInteger BigInteger::Pow(BigInteger base, BigInteger exponent) {
    BigInteger result(1);
    const BigInteger one(1);
    // An exponent of zero or less never enters the loop, which leaves the result at 1.
    for (BigInteger counter(0); counter < exponent; counter = counter + one) result = result * base;
    return result;
}

BigInteger BigInteger::FromUnsignedBytes(const u8* bytes, u32 count, s32 sign) {
    if (!bytes) count = 0;
    LimbArray limbs = ZeroLimbs((count + 3) / 4);
    for (u32 i = 0; i < count; ++i) limbs[i / 4] |= u32(bytes[i]) << (8 * (i % 4));
    BigInteger value;
    // AssignLimbs keeps a negative sign, turns 0 into +1 for non-zero bytes, and resets the sign
    // when all bytes are zero.
    value.m_sign = sign < 0 ? -1 : sign > 0 ? 1 : 0;
    value.AssignLimbs(limbs.data(), limbs.size());
    return value;
}

rde::vector<u8> BigInteger::NegateTwosComplement(const u8* bytes, u32 count) {
    rde::vector<u8> inverted;
    inverted.resize(count, 0);
    for (u32 i = 0; i < count; ++i) inverted[i] = u8(~bytes[i]);
    // For -5 as {0xFB, 0xFF}, the inverted bytes are {0x04, 0x00}, and adding 1 gives the
    // magnitude 5.
    return (FromUnsignedBytes(inverted.data(), count, 1) + BigInteger(1)).ToSignedBytes();
}

BigInteger BigInteger::FromSignedBytes(const u8* bytes, u32 count) {
    if (!bytes || count == 0) return BigInteger(s64(0));
    if (bytes[count - 1] == 0xFF) {
        const rde::vector<u8> magnitude = NegateTwosComplement(bytes, count);
        return FromUnsignedBytes(magnitude.data(), magnitude.size(), -1);
    }
    // 0x00 is the positive sign byte; any other last byte is read as part of
    // a positive value, so the result stays canonical.
    return FromUnsignedBytes(bytes, count, 1);
}

rde::vector<u8> BigInteger::ToSignedBytes() const {
    // The extra byte carries the sign: 255 becomes {0xFF, 0x00}, since a lone 0xFF would read back
    // as -1.
    const u32 length = (BitLength() + 7) / 8 + 1;
    rde::vector<u8> bytes;
    bytes.resize(length, 0);
    for (u32 i = 0; i < length; ++i) bytes[i] = u8(LimbAt(m_limbs, i / 4) >> (8 * (i % 4)));
    if (m_sign >= 0) return bytes;
    for (u8& b : bytes) b = u8(~b);
    // The inner call is on a positive value, so it goes no deeper, and its closing 0x00 is then
    // overwritten with 0xFF. For -5, {0x05, 0x00} inverts to {0xFA, 0xFF}, plus 1 gives {0xFB,
    // 0xFF, 0x00}, and the result is {0xFB, 0xFF, 0xFF}.
    rde::vector<u8> negative = (FromUnsignedBytes(bytes.data(), length, 1) + BigInteger(1)).ToSignedBytes();
    negative.back() = 0xFF;
    return negative;
}

s32 BigInteger::ToUnsignedBytes(u8* buffer, s32 capacity) const {
    const u32 n = (BitLength() + 7) / 8;
    if (n > 0x7FFFFFFFu) return 0;
    if (!buffer) return s32(n);
    // A return of 0 is also what the value zero gives, so a caller that must tell them apart asks
    // for the size first with no buffer.
    if (capacity < 0 || u32(capacity) < n) return 0;
    WriteMagnitudeBytes(buffer, n);
    return s32(n);
}

rde::vector<u8> BigInteger::ToBytes() const {
    rde::vector<u8> bytes;
    bytes.resize((BitLength() + 7) / 8, 0);
    WriteMagnitudeBytes(bytes.data(), bytes.size());
    return bytes;
}

void BigInteger::WriteMagnitudeBytes(u8* out, u32 count) const {
    // The caller provides room for count bytes; positions above the top limb are written as 0.
    for (u32 i = 0; i < count; ++i) out[i] = u8(LimbAt(m_limbs, i / 4) >> (8 * (i % 4)));
}

}  // namespace tavik

#pragma once
// The library's signed arbitrary-precision integer: chain address bodies on
// their way to and from Base58, ROM numbers, token and item ids. A plain
// value, owned by one caller at a time; nothing is tuned, the inputs are a
// few dozen bytes. No operation fails: a zero divisor gives 0 and 0.
//
// Canonical form, which every operation leaves: at least one limb, no zero
// limb above the top non-zero one, sign 0 exactly for zero (one 0 limb).
#include <type_traits>

#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class BigInteger {
public:
    BigInteger() : BigInteger(s64(0)) {}
    // The magnitude is taken as unsigned, so the most negative value works.
    explicit BigInteger(s64 value);
    // Every other integer type, so that BigInteger(0) is a number, not a null text.
    template <class I>
    requires std::is_integral_v<I>
    explicit BigInteger(I value) : BigInteger(s64(value)) {}
    // Decimal text, NUL-terminated: an optional "-", then digits. Carriage
    // returns and line feeds are trimmed at both ends, nothing else. Null,
    // empty and trimmed-away texts are zero and leave the flag alone. Any
    // other character gives zero and sets *error (never cleared here).
    explicit BigInteger(const char* text, bool* error = nullptr);

    // A magnitude: sign +1, or 0 when the limbs are all zero.
    static BigInteger FromLimbs(const u32* limbs, u32 count);
    // The limbs less their high zero words; none left makes the value zero. A
    // non-zero result keeps a negative sign and is otherwise positive.
    void AssignLimbs(const u32* words, u32 count);
    // Drops zero top limbs and makes a zero value sign 0.
    void Normalize();

    s32 Sign() const { return m_sign; }
    const rde::vector<u32>& Limbs() const { return m_limbs; }

    bool operator==(const BigInteger& other) const;
    // this < other when less, this > other otherwise; false for equal values.
    // Negative values order by value.
    bool Compare(const BigInteger& other, bool less) const;
    bool operator<(const BigInteger& other) const { return Compare(other, true); }
    bool operator>(const BigInteger& other) const { return Compare(other, false); }
    // 0 for zero, else the index of the top set bit + 1.
    u32 BitLength() const;
    // The lowest limb with bit 31 cleared, negated for a negative value: the
    // small-integer view of values known to be below 2^31.
    s32 ToInt32() const;

    BigInteger operator+(const BigInteger& other) const;
    BigInteger operator-(const BigInteger& other) const;
    BigInteger operator*(const BigInteger& other) const;
    // Truncates toward zero.
    BigInteger operator/(const BigInteger& other) const;
    // The quotient truncates toward zero; the remainder has the dividend's
    // sign, so dividend = quotient * divisor + remainder.
    void DivMod(const BigInteger& divisor, BigInteger& quotient, BigInteger& remainder) const;
    // One multiplication per unit of the exponent; 1 for an exponent <= 0.
    static BigInteger Pow(BigInteger base, BigInteger exponent);

    // Little-endian byte strings.
    static BigInteger FromUnsignedBytes(const u8* bytes, u32 count, s32 sign);
    // The last byte is the sign: 0xFF negative (two's complement), 0x00
    // positive; any other last byte reads the whole string as a positive value.
    static BigInteger FromSignedBytes(const u8* bytes, u32 count);
    // ceil(BitLength / 8) + 1 bytes ending in 0x00 for a non-negative value;
    // one byte more, ending in 0xFF 0xFF, for a negative one.
    rde::vector<u8> ToSignedBytes() const;
    // The magnitude's ceil(BitLength / 8) bytes, the sign ignored; with no
    // buffer the count only; 0 and nothing written for a smaller capacity.
    s32 ToUnsignedBytes(u8* buffer, s32 capacity) const;
    // The same bytes as an array: empty for zero.
    rde::vector<u8> ToBytes() const;
    // Decimal, "-" before a negative value; no leading zeros, no "+".
    rde::string ToString() const;

private:
    // The limbs as a canonical value, negative when asked and not zero.
    static BigInteger WithSign(const rde::vector<u32>& limbs, bool negative);
    // The bytes inverted, plus 1, as signed bytes: the magnitude of a
    // negative signed-byte string.
    static rde::vector<u8> NegateTwosComplement(const u8* bytes, u32 count);
    void DivideSingleLimb(u32 divisor, BigInteger& quotient, BigInteger& remainder) const;
    void DivideMultiLimb(const BigInteger& divisor, BigInteger& quotient, BigInteger& remainder) const;
    // The magnitude's lowest count bytes, least significant first.
    void WriteMagnitudeBytes(u8* out, u32 count) const;

    s32 m_sign = 0;
    rde::vector<u32> m_limbs;
};

}  // namespace tavik

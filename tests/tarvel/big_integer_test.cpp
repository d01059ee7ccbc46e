// The library's big integers: the canonical form, the sign tables, Knuth's
// division against 128-bit arithmetic, and the signed byte strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tarvel-api/chain/big_integer.h"

namespace tavik {
namespace {

using u128 = unsigned __int128;

BigInteger B(s64 v) { return BigInteger(v); }
// Limbs are 32 bits each, least significant first: {0, 1} is 2^32. The result is never negative.
BigInteger L(std::vector<u32> limbs) { return BigInteger::FromLimbs(limbs.data(), u32(limbs.size())); }
// FromLimbs takes no sign, so a negative value too wide for B comes from a subtraction.
BigInteger Negative(std::vector<u32> limbs) { return B(0) - L(limbs); }
// Goes through DivMod and not operator/, so the tables test DivMod itself; the random test checks
// that both agree.
BigInteger Quotient(const BigInteger& a, const BigInteger& b) {
    BigInteger q, r;
    a.DivMod(b, q, r);
    return q;
}
BigInteger Remainder(const BigInteger& a, const BigInteger& b) {
    BigInteger q, r;
    a.DivMod(b, q, r);
    return r;
}
std::vector<u32> LimbsOf(const BigInteger& v) {
    return std::vector<u32>(v.Limbs().data(), v.Limbs().data() + v.Limbs().size());
}

// Always passes four limbs and relies on FromLimbs to drop the high zeros, so the result compares
// equal to a computed value.
BigInteger FromU128(u128 v) {
    std::vector<u32> limbs;
    for (int i = 0; i < 4; ++i) limbs.push_back(u32(v >> (32 * i)));
    return L(limbs);
}
// The magnitude, when it has at most four limbs.
bool ToU128(const BigInteger& v, u128& out) {
    // Answers false and leaves out untouched when the value is wider than 128 bits.
    if (v.Limbs().size() > 4) return false;
    out = 0;
    // Starts at the top limb; testing i before the decrement keeps the unsigned index from
    // wrapping. {0, 1} gives 1, then 1 << 32 | 0 = 2^32.
    for (u32 i = v.Limbs().size(); i-- > 0;) out = out << 32 | v.Limbs()[i];
    return true;
}

// Names a value in failure messages by sign and decimal limbs, lowest first: 2^32 reads "+[0 1 ]".
std::string Describe(const BigInteger& v) {
    std::string text = v.Sign() < 0 ? "-[" : v.Sign() > 0 ? "+[" : "0[";
    for (u32 limb : LimbsOf(v)) text += std::to_string(limb) + " ";
    return text + "]";
}

// Canonical means that a value has no high zero limbs, that zero is sign 0 with the single limb 0,
// and that the limbs hold the magnitude with the sign kept apart.
TEST(TarvelBigInteger, KeepsTheCanonicalFormThroughEveryOperation) {
    // Division truncates toward zero, so -7 / 2 is -3 with remainder -1, and dividing by zero
    // gives 0 for both results. (2^32 - 1)^2 is 2^64 - 2^33 + 1, hence the limbs 1 and 0xFFFFFFFE.
    // Pow treats the exponent -1 like 0 and answers 1.
    const struct {
        const char* what;
        BigInteger got;
        s32 sign;
        std::vector<u32> limbs;
    } cases[] = {
        {"0", B(0), 0, {0}},
        {"-1", B(-1), -1, {1}},
        {"the most negative 64-bit value", B(INT64_MIN), -1, {0, 0x80000000u}},
        {"(2^32 - 1) + 1", B(0xFFFFFFFF) + B(1), 1, {0, 1}},
        {"-2^31 + -2^31", B(-2147483648LL) + B(-2147483648LL), -1, {0, 1}},
        {"-2 + 5", B(-2) + B(5), 1, {3}},
        {"-5 + 2", B(-5) + B(2), -1, {3}},
        {"2 + -5", B(2) + B(-5), -1, {3}},
        {"5 + -2", B(5) + B(-2), 1, {3}},
        {"5 + -5", B(5) + B(-5), 0, {0}},
        {"5 - 7", B(5) - B(7), -1, {2}},
        {"7 - 7", B(7) - B(7), 0, {0}},
        {"-3 - -5", B(-3) - B(-5), 1, {2}},
        {"-5 - -3", B(-5) - B(-3), -1, {2}},
        {"3 - -5", B(3) - B(-5), 1, {8}},
        {"-3 - 5", B(-3) - B(5), -1, {8}},
        {"0 - 4", B(0) - B(4), -1, {4}},
        {"2^32 - 1", L({0, 1}) - B(1), 1, {0xFFFFFFFFu}},
        {"-3 * 4", B(-3) * B(4), -1, {12}},
        {"-3 * -4", B(-3) * B(-4), 1, {12}},
        {"-3 * 0", B(-3) * B(0), 0, {0}},
        {"(2^32 - 1)^2", B(0xFFFFFFFF) * B(0xFFFFFFFF), 1, {1, 0xFFFFFFFEu}},
        {"2^64 / 2^32", L({0, 0, 1}) / L({0, 1}), 1, {0, 1}},
        {"2^64 % 2^32", Remainder(L({0, 0, 1}), L({0, 1})), 0, {0}},
        {"5 / 7", Quotient(B(5), B(7)), 0, {0}},
        {"5 % 7", Remainder(B(5), B(7)), 1, {5}},
        {"7 / 2^40", Quotient(B(7), B(1LL << 40)), 0, {0}},
        {"7 % 2^40", Remainder(B(7), B(1LL << 40)), 1, {7}},
        {"x / 0", Quotient(B(12345), B(0)), 0, {0}},
        {"x % 0", Remainder(B(12345), B(0)), 0, {0}},
        {"-7 / 2", B(-7) / B(2), -1, {3}},
        {"7 / -2", B(7) / B(-2), -1, {3}},
        {"-7 / -2", B(-7) / B(-2), 1, {3}},
        {"-7 % 2 keeps the dividend's sign", Remainder(B(-7), B(2)), -1, {1}},
        {"-7 % -2", Remainder(B(-7), B(-2)), -1, {1}},
        {"7 % -2", Remainder(B(7), B(-2)), 1, {1}},
        {"-6 % 2", Remainder(B(-6), B(2)), 0, {0}},
        {"Pow(58, 0)", BigInteger::Pow(B(58), B(0)), 1, {1}},
        {"Pow(58, 2)", BigInteger::Pow(B(58), B(2)), 1, {3364}},
        {"Pow(58, -1)", BigInteger::Pow(B(58), B(-1)), 1, {1}},
        {"Pow(2, 40)", BigInteger::Pow(B(2), B(40)), 1, {0, 256}},
        {"limbs with high zeros", L({5, 0, 0}), 1, {5}},
        {"all-zero limbs", L({0, 0}), 0, {0}},
        {"no limbs", L({}), 0, {0}},
    };
    for (const auto& c : cases) {
        // Sign and limbs are compared directly, so a wrong form cannot hide behind operator==.
        EXPECT_EQ(c.got.Sign(), c.sign) << c.what;
        EXPECT_EQ(LimbsOf(c.got), c.limbs) << c.what;
    }
}

TEST(TarvelBigInteger, AnswersItsQueries) {
    // BitLength ignores the sign: -5 has 3 bits. ToInt32 keeps the low 31 bits of the magnitude
    // and then applies the sign, so 0xFFFFFFFF gives 0x7FFFFFFF, while 2^32 and the most negative
    // 64-bit value give 0.
    const struct {
        BigInteger value;
        u32 bits;
        s32 int32;
    } cases[] = {
        {B(0), 0, 0},
        {B(1), 1, 1},
        {B(0xFFFFFFFF), 32, 0x7FFFFFFF},
        {B(1LL << 32), 33, 0},
        {B((1LL << 31) + 1), 32, 1},  // bit 31 cleared
        {B(-5), 3, -5},
        {B(INT64_MIN), 64, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.BitLength(), c.bits) << Describe(c.value);
        EXPECT_EQ(c.value.ToInt32(), c.int32) << Describe(c.value);
    }

    // Order by value, negatives included; equal values are neither.
    const BigInteger ordered[] = {Negative({0, 1}), B(-5), B(-3), B(0), B(3), B(0xFFFFFFFF), L({0, 1})};
    for (u32 i = 0; i < std::size(ordered); ++i) {
        for (u32 k = 0; k < std::size(ordered); ++k) {
            // The second argument picks the question: true asks for less, false for greater. At i
            // == k both must answer false.
            EXPECT_EQ(ordered[i].Compare(ordered[k], true), i < k) << i << " < " << k;
            EXPECT_EQ(ordered[i].Compare(ordered[k], false), i > k) << i << " > " << k;
            EXPECT_EQ(ordered[i] == ordered[k], i == k) << i << " == " << k;
        }
    }

    // A value set from words keeps a negative sign and is never sign 0 unless zero.
    BigInteger v(0);
    const u32 five[] = {5, 0};
    // The high zero limb is dropped, and a value that was 0 becomes positive.
    v.AssignLimbs(five, 2);
    EXPECT_EQ(v, B(5));
    BigInteger n(-3);
    n.AssignLimbs(five, 1);
    EXPECT_EQ(n, B(-5));
    // five + 1 points at the zero limb: the old negative sign must not survive on a zero.
    n.AssignLimbs(five + 1, 1);
    EXPECT_EQ(n.Sign(), 0);
    EXPECT_EQ(LimbsOf(n), std::vector<u32>{0});
}

// Random magnitudes of 1-6 limbs, some with the divisor shapes that make the
// quotient estimate too large: a top limb of 0x80000000 and dividend limbs
// equal to the divisor's.
TEST(TarvelBigInteger, ArithmeticHoldsItsIdentitiesOverRandomValues) {
    std::mt19937_64 random(0x7A12E1u);
    // A quarter of the limbs are 0 and a quarter all ones, which makes long carries and borrows
    // common. High limbs may be 0, so trimming is tested and some divisors are zero.
    auto limbs = [&](u32 count) {
        std::vector<u32> out(count);
        for (u32& limb : out) {
            switch (random() % 4) {
                case 0:
                    limb = 0;
                    break;
                case 1:
                    limb = 0xFFFFFFFFu;
                    break;
                default:
                    limb = u32(random());
                    break;
            }
        }
        return out;
    };
    for (int round = 0; round < 4000; ++round) {
        std::vector<u32> x = limbs(1 + u32(random() % 6));
        std::vector<u32> y = limbs(1 + u32(random() % 6));
        if (round % 3 == 0) {
            // Set before the copy below, so that the dividend gets this top limb too. With four
            // limbs in x and two in y, x[3] becomes y[1] and x[2] becomes y[0].
            y.back() = 0x80000000u;
            // The dividend's top limbs are the divisor's.
            for (u32 i = 0; i < y.size() && i < x.size(); ++i) x[x.size() - 1 - i] = y[y.size() - 1 - i];
        }
        const BigInteger a = random() % 2 ? L(x) : B(0) - L(x);
        const BigInteger b = random() % 2 ? L(y) : B(0) - L(y);
        SCOPED_TRACE(Describe(a) + " and " + Describe(b));

        EXPECT_EQ(a + b - b, a);
        EXPECT_EQ(a - b + b, a);
        EXPECT_EQ(a * b, b * a);
        BigInteger q, r;
        a.DivMod(b, q, r);
        // With a zero divisor both results are 0, so q * b + r = a would fail for any other
        // dividend; the round ends here.
        if (b.Sign() == 0) {
            EXPECT_EQ(q.Sign(), 0);
            EXPECT_EQ(r.Sign(), 0);
            continue;
        }
        EXPECT_EQ(q * b + r, a);
        EXPECT_EQ(a / b, q);
        // The identity alone would accept q = 0 and r = a. Together with the sign of r and a
        // remainder smaller than the divisor, it leaves only the truncated quotient.
        EXPECT_TRUE(r.Sign() == 0 || r.Sign() == a.Sign());
        const BigInteger rMagnitude = L(LimbsOf(r)), bMagnitude = L(LimbsOf(b));
        EXPECT_TRUE(rMagnitude < bMagnitude);

        // Magnitudes against 128-bit arithmetic, where they fit.
        const BigInteger am = L(LimbsOf(a)), bm = L(LimbsOf(b));
        u128 ua, ub, got;
        // Values of five or six limbs are covered by the identities alone. ub cannot be 0 below,
        // as zero divisors have already left the round.
        if (!ToU128(am, ua) || !ToU128(bm, ub)) continue;
        BigInteger mq, mr;
        am.DivMod(bm, mq, mr);
        ASSERT_TRUE(ToU128(mq, got));
        EXPECT_TRUE(got == ua / ub);
        ASSERT_TRUE(ToU128(mr, got));
        EXPECT_TRUE(got == ua % ub);
        // Tests for overflow without overflowing: the sum fits only if ua is at most the largest
        // value minus ub.
        if (ua <= ~u128(0) - ub) {
            EXPECT_EQ(am + bm, FromU128(ua + ub));
        }
        if (ua >= ub) {
            EXPECT_EQ(am - bm, FromU128(ua - ub));
        }
        // The zero test comes first because the second half divides by ua.
        if (ua == 0 || ub <= ~u128(0) / ua) {
            EXPECT_EQ(am * bm, FromU128(ua * ub));
        }
    }
}

TEST(TarvelBigInteger, SignedBytesEndInTheirSignAndReadBack) {
    // Bytes run lowest first. A positive value is its magnitude and then one 00, even where the
    // top bit is clear: 127 is 7F 00. A negative value is the two's complement over the
    // magnitude's bytes and then two FF: -256 has the magnitude 00 01, which becomes 00 FF, then
    // FF FF. Zero is a single 00.
    const struct {
        BigInteger value;
        std::vector<u8> bytes;  // empty: only the round trip is checked
    } cases[] = {
        {B(0), {0x00}},
        {B(1), {0x01, 0x00}},
        {B(-1), {0xFF, 0xFF, 0xFF}},
        {B(127), {0x7F, 0x00}},
        {B(-127), {}},
        {B(128), {0x80, 0x00}},
        {B(-128), {0x80, 0xFF, 0xFF}},
        {B(-256), {0x00, 0xFF, 0xFF, 0xFF}},
        {B(1LL << 32), {0, 0, 0, 0, 1, 0}},
        {B(-(1LL << 32)), {}},
        {B(INT64_MIN), {}},
    };
    for (const auto& c : cases) {
        const rde::vector<u8> bytes = c.value.ToSignedBytes();
        const std::vector<u8> got(bytes.data(), bytes.data() + bytes.size());
        if (!c.bytes.empty()) {
            EXPECT_EQ(got, c.bytes) << Describe(c.value);
        }
        EXPECT_EQ(BigInteger::FromSignedBytes(bytes.data(), bytes.size()), c.value) << Describe(c.value);
    }

    // Reading accepts shorter forms than ToSignedBytes writes: one FF is enough for -1, and 00 FF
    // is -256.
    const struct {
        std::vector<u8> bytes;
        BigInteger value;
    } reads[] = {
        {{0xFF}, B(-1)},
        {{0x05, 0x00}, B(5)},
        {{}, B(0)},
        {{0x00, 0x00}, B(0)},
        {{0x00, 0xFF}, B(-256)},
        {{0x05, 0x07}, B(0x0705)},  // no sign byte: read as a positive value
        {{0x01, 0x02, 0x03, 0x04, 0x00}, B(0x04030201)},
    };
    for (const auto& r : reads) {
        const BigInteger got = BigInteger::FromSignedBytes(r.bytes.data(), u32(r.bytes.size()));
        EXPECT_EQ(got, r.value) << Describe(got);
        EXPECT_EQ(LimbsOf(got), LimbsOf(r.value)) << Describe(got);
    }
}

TEST(TarvelBigInteger, UnsignedBytesFitTheirBufferOrWriteNothing) {
    const BigInteger v = B(0x0102);
    u8 out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // A buffer that is too small gets no partial value; the 0xEE fill proves it.
    EXPECT_EQ(v.ToUnsignedBytes(out, 1), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(v.ToUnsignedBytes(out, -1), 0);
    // A null buffer with size 0 asks for the size needed, here 2.
    EXPECT_EQ(v.ToUnsignedBytes(nullptr, 0), 2);
    EXPECT_EQ(v.ToUnsignedBytes(out, 2), 2);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[1], 0x01);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(B(-0x0102).ToUnsignedBytes(out, 4), 2);  // the sign is ignored
    // Zero takes no bytes, so a result of 0 can mean either the value 0 or a buffer that was
    // refused.
    EXPECT_EQ(B(0).ToUnsignedBytes(out, 4), 0);
    const u8 bytes[] = {0x02, 0x01, 0x00};
    // The third argument is the sign, and the high zero byte is dropped. With no bytes the result
    // is 0 whatever sign is asked for.
    EXPECT_EQ(BigInteger::FromUnsignedBytes(bytes, 3, -1), B(-0x0102));
    EXPECT_EQ(BigInteger::FromUnsignedBytes(bytes, 0, 1).Sign(), 0);
}

}  // namespace
}  // namespace tavik

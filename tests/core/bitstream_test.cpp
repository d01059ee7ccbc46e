/*
 * Runs the bit stream as a writer (BitStream<1>) and as a reader (BitStream<0>) over word arrays
 * that the test owns, and compares the outcome with a slow bit model or with words worked out by
 * hand. Sizes are given in 64-bit words, positions in bits. The cases cover fields that straddle
 * words, the flags at the end of the buffer, and rewinding through SaveState and RestoreState. A
 * rewind moves the position back and can clear atEnd, while error stays set.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/harness.h"
#include "tavik/core/replication/bitstream.h"

namespace tavik {
namespace {

// Bit-by-bit model of the layout: bit k of the stream is bit k % 64 of word k / 64.
struct BitModel {
    std::vector<bool> bits;
    void Append(u64 value, u32 n) {
        for (u32 i = 0; i < n; ++i) bits.push_back((value >> i) & 1);
    }
    // Bits past the last appended one stay zero, so a comparison with these words also requires
    // the writer to clear the unused top of its last word.
    std::vector<u64> Words(size_t count) const {
        std::vector<u64> w(count, 0);
        for (size_t k = 0; k < bits.size(); ++k)
            if (bits[k]) w[k / 64] |= u64{1} << (k % 64);
        return w;
    }
};

// A value of n bits with both its lowest and highest bit set.
u64 Pattern(u32 n) { return (0x9E3779B97F4A7C15ull & BitMask(n)) | 1 | (u64{1} << (n - 1)); }

TEST(BitStream, EveryWidthAtEveryOffsetAcrossWords) {
    for (u32 offset = 0; offset < 128; ++offset) {
        for (u32 n = 1; n <= 64; ++n) {
            // Exactly the words needed, so a write past them is caught.
            const u32 total = offset + n + 7;
            // Offset 127 with n = 64 makes 198 bits, which rounds up to four words. The all-ones
            // fill exposes any bit the writer leaves uncleared.
            std::vector<u64> words((total + 63) / 64, ~u64{0});
            BitModel model;
            BitStream<1> w(words.data(), static_cast<u32>(words.size()));
            for (u32 done = 0; done < offset;) {
                // An offset of 30 is reached in chunks of 13, 13 and 4 bits. The value is masked
                // to the chunk because a value wider than its count raises an assertion.
                const u32 chunk = offset - done < 13 ? offset - done : 13;
                w.WriteBits(0x1A2B & BitMask(chunk), chunk);
                model.Append(0x1A2B & BitMask(chunk), chunk);
                done += chunk;
            }
            w.WriteBits(Pattern(n), n);
            model.Append(Pattern(n), n);
            // Seven known bits after the pattern show that the pattern moved the position by
            // exactly n and did not spill upwards.
            w.WriteBits(0x55, 7);
            model.Append(0x55, 7);
            ASSERT_FALSE(w.error) << offset << " " << n;
            ASSERT_EQ(w.BitPosition(), total);
            ASSERT_EQ(words, model.Words(words.size())) << offset << " " << n;

            BitStream<0> r(words.data(), static_cast<u32>(words.size()));
            for (u32 done = 0; done < offset;) {
                const u32 chunk = offset - done < 13 ? offset - done : 13;
                ASSERT_EQ(r.ReadBits(chunk), 0x1A2B & BitMask(chunk));
                done += chunk;
            }
            ASSERT_EQ(r.ReadBits(n), Pattern(n)) << offset << " " << n;
            ASSERT_EQ(r.ReadBits(7), 0x55u);
            ASSERT_FALSE(r.error);
        }
    }
}

TEST(BitStream, EndIsKnownBeforeTheFirstAccess) {
    u64 word = 0;
    EXPECT_TRUE(BitStream<0>(&word, 0).atEnd);
    EXPECT_TRUE(BitStream<1>(&word, 0).atEnd);
    EXPECT_TRUE(BitStream<0>(nullptr, 4).atEnd);
    EXPECT_FALSE(BitStream<0>(&word, 1).atEnd);
    EXPECT_FALSE(BitStream<1>(&word, 1).atEnd);
}

TEST(BitStream, WriterInitialisesEveryWordItEnters) {
    std::vector<u64> words(3, ~u64{0});
    BitStream<1> w(words.data(), 3);
    w.WriteBits(1, 1);
    w.WriteBits(0, 64);  // ends inside word 1, which must now be clean
    w.WriteBits(0, 63);  // ends exactly at the boundary: word 2 starts clean
    EXPECT_EQ(words, (std::vector<u64>{1, 0, 0}));
}

TEST(BitStream, WriterOutOfRoomSetsErrorAndKeepsWhatFits) {
    std::vector<u64> words(2);
    BitStream<1> w(words.data(), 2);
    w.WriteBits(~u64{0}, 64);
    w.WriteBits(0x3F, 60);
    EXPECT_FALSE(w.error);
    EXPECT_FALSE(w.atEnd);
    // The refusal sets atEnd although 4 bits are free, so the single bit written next is dropped
    // too, even though it would have fitted.
    w.WriteBits(0x1F, 5);  // 4 bits left
    EXPECT_TRUE(w.error);
    EXPECT_TRUE(w.atEnd);
    EXPECT_EQ(words[1], 0x3Fu);  // nothing of the refused value
    w.WriteBit(true);
    EXPECT_EQ(words[1], 0x3Fu);

    // Exactly full is not an error; one more bit is.
    BitStream<1> full(words.data(), 2);
    full.WriteBits(1, 64);
    full.WriteBits(2, 64);
    EXPECT_TRUE(full.atEnd);
    EXPECT_FALSE(full.error);
    full.WriteBit(false);
    EXPECT_TRUE(full.error);
}

TEST(BitStream, ReaderPastTheEndSetsErrorAndReadsZero) {
    const u64 words[2] = {~u64{0}, ~u64{0}};
    BitStream<0> r(words, 2);
    EXPECT_EQ(r.ReadBits(64), ~u64{0});
    EXPECT_EQ(r.ReadBits(60), BitMask(60));
    EXPECT_FALSE(r.error);
    // Five bits are asked for and four remain: the result is zero, not the four remaining ones,
    // and the read of one bit below gets zero as well.
    EXPECT_EQ(r.ReadBits(5), 0u);
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.atEnd);
    EXPECT_EQ(r.ReadBits(1), 0u);

    BitStream<0> exact(words, 2);
    exact.ReadBits(64);
    exact.ReadBits(64);
    EXPECT_TRUE(exact.atEnd);
    EXPECT_FALSE(exact.error);
}

TEST(BitStream, RestoreUndoesLaterBitsAndKeepsTheError) {
    std::vector<u64> words(3);
    BitStream<1> w(words.data(), 3);
    w.WriteBits(0x2A, 40);
    const BitStreamBase::Position saved = w.SaveState();
    w.WriteBits(~u64{0}, 64);  // crosses into word 1
    w.WriteBits(BitMask(50), 50);
    w.SetError();
    w.RestoreState(saved);
    EXPECT_EQ(w.BitPosition(), 40u);
    EXPECT_TRUE(w.error);
    w.WriteBits(0x5, 3);
    w.WriteBits(0x77, 64);
    // After the rewind to bit 40, the 3-bit value takes bits 40 to 42 and the next starts at 43,
    // leaving 21 of its 64 bits in this word. Old ones above bit 40 must be gone for this to
    // match. The writes land although error is still set.
    EXPECT_EQ(words[0], 0x2Au | (u64{0x5} << 40) | (u64{0x77} << 43));
    EXPECT_EQ(words[1], 0u);  // 0x77 >> 21

    // A reader rewinds too.
    BitStream<0> r(words.data(), 3);
    r.ReadBits(40);
    const BitStreamBase::Position at = r.SaveState();
    EXPECT_EQ(r.ReadBits(3), 5u);
    r.RestoreState(at);
    EXPECT_EQ(r.ReadBits(3), 5u);

    // A rewind out of the buffer's end clears atEnd but not the error.
    BitStream<1> small(words.data(), 1);
    const BitStreamBase::Position start = small.SaveState();
    small.WriteBits(0, 64);
    small.WriteBit(true);
    ASSERT_TRUE(small.error);
    small.RestoreState(start);
    EXPECT_FALSE(small.atEnd);
    EXPECT_TRUE(small.error);
}

TEST(BitStream, ValueWiderThanItsCountIsReportedAndMasked) {
    u64 word = 0;
    BitStream<1> w(&word, 1);
    {
        test::ExpectAssertions expect;
        // 0x1FF needs nine bits; the ninth is cut off, so it cannot reach the field that would
        // follow.
        w.WriteBits(0x1FF, 8);
        EXPECT_TRUE(expect.Saw("(data & mask) == data"));
    }
    EXPECT_EQ(word, 0xFFu);
}

}  // namespace
}  // namespace tavik

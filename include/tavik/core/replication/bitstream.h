#pragma once
// Bit streams over 64-bit words: values are stored least significant bit
// first from the low end of each word upwards and may continue in the next
// word. BitStream<0> reads, BitStream<1> writes; both share one state record.
//
// The `error` flag is the only failure result: a reader sets it when asked
// for bits past the end of its buffer, a writer when a value does not fit in
// what is left (nothing of that value is written). Once `atEnd` is set, reads
// return 0 and writes do nothing (and set `error`).
//
// A stream belongs to one thread at a time.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

struct BitStreamState {
    u32 cursor = 0;        // index of the current word
    u32 bit = 0;           // next bit inside it, 0 to 63
    u64* begin = nullptr;  // first word
    u64* end = nullptr;    // one past the last word
    u8 atEnd = 0;          // no bit left
    u8 error = 0;          // the content must not be trusted
};

// All ones in the low n bits, 1 <= n <= 64.
constexpr u64 BitMask(u32 n) { return n >= 64 ? ~u64{0} : (u64{1} << n) - 1; }

class BitStreamBase : public BitStreamState {
public:
    // The state plus the word under the cursor: restoring it undoes every
    // bit a writer wrote since, as a writer initialises each later word when
    // it enters it.
    struct Position {
        BitStreamState state;
        u64 word;
    };

    void SetError() { error = 1; }
    Position SaveState() const { return {*this, begin + cursor < end ? begin[cursor] : 0}; }
    // Bits read or written so far.
    u64 BitPosition() const { return u64{cursor} * 64 + bit; }
    u32 NumWords() const { return static_cast<u32>(end - begin); }
    u64 RemainingBits() const { return (u64{NumWords()} - cursor) * 64 - bit; }

protected:
    BitStreamBase(u64* words, u32 count) {
        begin = words;
        end = words ? words + count : words;
        atEnd = begin == end;
    }
    // The position goes back; an error found since stays.
    bool Rewind(const Position& p) {
        if (!tqVerifyMsg(p.state.begin == begin && p.state.end == end && p.state.cursor <= NumWords(),
                         "state of this stream")) {
            SetError();
            return false;
        }
        const u8 err = error | p.state.error;
        static_cast<BitStreamState&>(*this) = p.state;
        error = err;
        return true;
    }
    bool CheckCount(u32 n) {
        if (tqVerifyMsg(n <= 64, "numBits <= 64")) return true;
        SetError();
        return false;
    }
    // Past the end: nothing is read or written, the stream is spent.
    bool Room(u32 n) {
        if (!atEnd && n <= RemainingBits()) return true;
        atEnd = 1;
        error = 1;
        return false;
    }
    void Advance(u32 next) {
        if (next >= 64) {
            ++cursor;
            next -= 64;
        }
        bit = next;
        atEnd = begin + cursor >= end;
    }
};

template <int Write>
class BitStream;

template <>
class BitStream<0> : public BitStreamBase {
public:
    BitStream() : BitStreamBase(nullptr, 0) {}
    // The words are only read.
    BitStream(const u64* words, u32 count) : BitStreamBase(const_cast<u64*>(words), count) {}

    // The next n bits (0 to 64); 0 past the end.
    u64 ReadBits(u32 n) {
        if (n == 0 || !CheckCount(n) || !Room(n)) return 0;
        u64 value = begin[cursor] >> bit;
        const u32 next = bit + n;
        // bit > 0 here, so the shift stays below 64.
        if (next > 64) value |= begin[cursor + 1] << (64 - bit);
        Advance(next);
        return value & BitMask(n);
    }
    bool ReadBit() { return ReadBits(1) != 0; }
    void RestoreState(const Position& p) { Rewind(p); }
};

template <>
class BitStream<1> : public BitStreamBase {
public:
    BitStream() : BitStreamBase(nullptr, 0) {}
    BitStream(u64* words, u32 count) : BitStreamBase(words, count) {
        if (!atEnd) begin[0] = 0;
    }

    // Appends the low n bits (0 to 64) of value, which must fit.
    void WriteBits(u64 value, u32 n) {
        if (n == 0 || !CheckCount(n)) return;
        if (!tqVerifyMsg((value & BitMask(n)) == value, "(data & mask) == data")) value &= BitMask(n);
        if (!Room(n)) return;
        begin[cursor] |= value << bit;
        const u32 next = bit + n;
        if (next >= 64 && begin + cursor + 1 < end) begin[cursor + 1] = bit ? value >> (64 - bit) : 0;
        Advance(next);
    }
    void WriteBit(bool flag) { WriteBits(flag ? 1 : 0, 1); }
    void RestoreState(const Position& p) {
        if (Rewind(p) && begin + cursor < end) begin[cursor] = p.word;
    }
};

}  // namespace tavik

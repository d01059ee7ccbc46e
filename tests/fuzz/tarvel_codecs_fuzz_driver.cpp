/*
 * Runs one input through the text decoders and the big-integer code, comparing each result with a
 * rule worked out here or with a round trip. Each decoder check asks for the size or count,
 * decodes into a heap buffer and, where the text is canonical, encodes it back.
 * RunTarvelCodecsInput calls the checks in turn and stops at the first that fails.
 */
#include "fuzz/tarvel_codecs_fuzz_driver.h"

#include <cstring>
#include <memory>
#include <string>

#include "tarvel-api/chain/address.h"
#include "tarvel-api/chain/base58.h"
#include "tarvel-api/chain/big_integer.h"
#include "tavik/core/byte_codecs.h"
#include "tarvel-api/codec/byte_vectors.h"

namespace tavik::fuzz {
namespace {

// A heap block of exactly n bytes, so the sanitizer sees any overrun.
std::unique_ptr<u8[]> Exact(s32 n) { return std::unique_ptr<u8[]>(new u8[size_t(n > 0 ? n : 0)]); }

template <class Vector>
bool SameBytes(const Vector& v, const u8* bytes, s32 n) {
    // With n of 0 the data pointers are not touched, as they may be null.
    return v.size() == u32(n) && (n == 0 || memcmp(v.data(), bytes, size_t(n)) == 0);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool CheckBase16(const char* text, s32 length) {
    const s32 n = DecodeBase16(nullptr, 0, text, length);
    const bool prefixed = length >= 2 && text[0] == '0' && text[1] == 'x';
    const s32 digits = prefixed ? length - 2 : length;
    // The size query looks only at the length and prefix: "0x1234" gives 2, while an odd count
    // such as "0xABC" gives 0.
    if (n != (digits > 0 && digits % 2 == 0 ? digits / 2 : 0)) return false;
    auto bytes = Exact(n);
    const s32 written = DecodeBase16(bytes.get(), n, text, length);
    const char* first = text + (prefixed ? 2 : 0);
    s32 valid = 0;
    while (valid < digits && IsHexDigit(first[valid])) ++valid;
    // Decoding stops at the first pair that is not two hex digits. "12G4" has two valid digits and
    // writes 1 byte, "1G34" has one and writes none.
    if (written != (n > 0 ? valid / 2 : 0)) return false;
    // A shorter buffer stops at its capacity.
    if (n > 1 && DecodeBase16(bytes.get(), n / 2, text, length) != (written < n / 2 ? written : n / 2)) return false;
    // Unlike the raw decoder, the wrapper must not return a partial result: one bad digit leaves
    // it empty.
    const rde::vector<u8> wrapped = DecodeHexToBytes(text, length);
    if (written == n && n > 0) {
        if (!SameBytes(wrapped, bytes.get(), n)) return false;
        // Back to the digits, upper-cased.
        const rde::string again = EncodeBase16(bytes.get(), n);
        if (again.length() != u32(digits)) return false;
        for (s32 i = 0; i < digits; ++i)
            if (again.c_str()[i] != (first[i] >= 'a' && first[i] <= 'f' ? char(first[i] - 'a' + 'A') : first[i]))
                return false;
        // The export's copy, whole and cut.
        const s32 needed = EncodeBase16ToBuffer(nullptr, 0, bytes.get(), n);
        // Two characters for each byte plus the terminating NUL.
        if (needed != 2 * n + 1) return false;
        std::unique_ptr<char[]> out(new char[size_t(needed)]);
        if (EncodeBase16ToBuffer(out.get(), needed, bytes.get(), n) != needed || strcmp(out.get(), again.c_str()) != 0)
            return false;
        // A buffer of n characters must hold n - 1 digits and a NUL: with n of 3, two digits and
        // the terminator.
        if (EncodeBase16ToBuffer(out.get(), n, bytes.get(), n) != n || out[n - 1] != 0 ||
            strncmp(out.get(), again.c_str(), size_t(n - 1)) != 0)
            return false;
    } else if (!wrapped.empty()) {
        return false;
    }
    return true;
}

bool CheckBase64(const char* text, s32 length) {
    const s32 n = DecodeBase64(nullptr, 0, text, length);
    const rde::vector<u8> wrapped = DecodeBase64ToBytes(text, length);
    // A refused length must give -1 from the size query and an empty vector from the wrapper.
    if (n < 0) return n == -1 && wrapped.empty();
    // Padding can take away at most two bytes, so 8 characters must give 4, 5 or 6.
    if (length % 4 != 0 || n > length / 4 * 3 || n < length / 4 * 3 - 2) return false;
    auto bytes = Exact(n);
    // One byte too few must be refused outright, not filled as far as it goes.
    if (n > 0 && DecodeBase64(bytes.get(), n - 1, text, length) != -1) return false;
    const s32 result = DecodeBase64(bytes.get(), n, text, length);
    // The wrapper keeps the size whatever the characters.
    if (wrapped.size() != u32(n)) return false;
    // The size query does not look at every character, so a bad one may show up only here, as -1.
    if (result != 0) return result == -1;
    if (!SameBytes(wrapped, bytes.get(), n)) return false;
    const s32 size = EncodeBase64(nullptr, 0, bytes.get(), n);
    if (size != length + 1) return false;
    std::unique_ptr<char[]> out(new char[size_t(size)]);
    if (EncodeBase64(out.get(), size, bytes.get(), n) != 0 || EncodeBase64(out.get(), size - 1, bytes.get(), n) != -1)
        return false;
    // Only the bits under the padding may differ: the last character before it.
    const s32 padding = length / 4 * 3 - n;
    // "QR==" decodes to the single byte 0x41, which encodes as "QQ==". Only index 1, which is 4 -
    // 1 - 2, may differ.
    for (s32 i = 0; i < length; ++i)
        if (out[i] != text[i] && !(padding > 0 && i == length - 1 - padding)) return false;
    const rde::string again = EncodeBytesToBase64(bytes.get(), n);
    return strcmp(again.c_str(), out.get()) == 0;
}

bool CheckBase58(const char* text, s32 length) {
    const s32 count = DecodeBase58(nullptr, text, length);
    auto bytes = Exact(kBase58BufferBytes);
    const s32 written = DecodeBase58(bytes.get(), text, length);
    // Texts over 48 characters must be refused whatever they contain.
    if (length > 48) return written == -1;
    // A count too large for the fixed buffer must turn into -1 instead of a cut result.
    if (written != (count > kBase58BufferBytes ? -1 : count)) return false;
    // 34 bytes encode back to the very text.
    if (written == kBase58InputBytes) {
        const rde::string again = EncodeBase58(bytes.get());
        if (again.length() != u32(length) || memcmp(again.c_str(), text, size_t(length)) != 0) return false;
    }
    return true;
}

bool CheckAddress(const char* text, s32 length) {
    bool error = false;
    const Address address = Address::Parse(text, length, &error);
    // A failed parse must still return a defined value: the null address, of kind 2, with zero
    // first and last bytes.
    if (error) return address.IsNull() && address.Kind() == 2 && address.Bytes()[0] == 0 && address.Bytes()[33] == 0;
    // Its text is the one parsed, but for an "X" over a kind above 3, which
    // formats with "S".
    const rde::string& again = address.Text();
    // The first character is left out here because it may change; it is compared on its own below.
    if (again.length() != u32(length) || memcmp(again.c_str() + 1, text + 1, size_t(length - 1)) != 0) return false;
    const bool reformats = text[0] == 'X' && address.Kind() > 3;
    if (again.c_str()[0] != (reformats ? 'S' : text[0])) return false;
    if (reformats) return true;
    bool again_error = false;
    // Length 0 makes Parse find the end of the text itself, so this covers the NUL-terminated form
    // too.
    const Address back = Address::Parse(again.c_str(), 0, &again_error);
    return !again_error && memcmp(back.Bytes(), address.Bytes(), Address::kSize) == 0;
}

bool CheckNumbers(const u8* data, size_t size) {
    if (size == 0) return true;
    // Keeps at least one byte for b when size exceeds 1. With 5 bytes and a first byte of 6, split
    // is 1 + 6 % 4 = 3, so a gets bytes 1 and 2 and b gets bytes 3 and 4.
    const size_t split = 1 + (size > 1 ? data[0] % (size - 1) : 0);
    const BigInteger a = BigInteger::FromSignedBytes(data + 1, u32(split - 1));
    const BigInteger b = BigInteger::FromSignedBytes(data + split, u32(size - split));
    for (const BigInteger* v : {&a, &b}) {
        const rde::vector<u8> bytes = v->ToSignedBytes();
        // The bits rounded up to bytes, plus one sign byte, or two for a negative value. 255 has 8
        // bits and takes 2 bytes.
        const u32 expected = (v->BitLength() + 7) / 8 + (v->Sign() < 0 ? 2 : 1);
        if (bytes.size() != expected || !(BigInteger::FromSignedBytes(bytes.data(), bytes.size()) == *v)) return false;
        if (bytes.back() != (v->Sign() < 0 ? 0xFF : 0x00)) return false;
        const s32 n = v->ToUnsignedBytes(nullptr, 0);
        auto magnitude = Exact(n);
        if (v->ToUnsignedBytes(magnitude.get(), n) != n) return false;
        // The unsigned bytes carry no sign, so it has to be passed back in separately.
        if (!(BigInteger::FromUnsignedBytes(magnitude.get(), u32(n), v->Sign()) == *v)) return false;
    }
    if (!(a + b - b == a) || !(a - b + b == a)) return false;
    BigInteger quotient, remainder;
    a.DivMod(b, quotient, remainder);
    // Division by zero must not trap; it gives zero for both results.
    if (b.Sign() == 0) return quotient.Sign() == 0 && remainder.Sign() == 0;
    // Together with the checks below this means division that truncates toward zero: -7 by 2 gives
    // -3 and remainder -1.
    if (!(quotient * b + remainder == a) || !(a / b == quotient)) return false;
    // |remainder| < |b|, with the dividend's sign.
    const BigInteger zero(0);
    const BigInteger bMagnitude = b.Sign() < 0 ? zero - b : b;
    const BigInteger rMagnitude = remainder.Sign() < 0 ? zero - remainder : remainder;
    return rMagnitude < bMagnitude && (remainder.Sign() == 0 || remainder.Sign() == a.Sign());
}

}  // namespace

bool RunTarvelCodecsInput(const u8* data, size_t size) {
    // Texts with an explicit length, so a zero byte is a character like any
    // other; the NUL-terminated readings are checked against them.
    const std::string text(reinterpret_cast<const char*>(data), size < 0x10000 ? size : 0x10000);
    const s32 length = s32(text.size());
    if (length > 0) {
        if (!CheckBase16(text.data(), length) || !CheckBase64(text.data(), length) ||
            !CheckBase58(text.data(), length) || !CheckAddress(text.data(), length))
            return false;
        // Stops at the first NUL, and a result of 0 is skipped because a length of 0 asks the
        // decoders to measure the text themselves.
        const s32 terminated = s32(strlen(text.c_str()));
        if (terminated > 0 &&
            (DecodeBase16(nullptr, 0, text.c_str(), 0) != DecodeBase16(nullptr, 0, text.data(), terminated) ||
             DecodeBase64(nullptr, 0, text.c_str(), 0) != DecodeBase64(nullptr, 0, text.data(), terminated) ||
             DecodeBase58(nullptr, text.c_str(), 0) != DecodeBase58(nullptr, text.data(), terminated)))
            return false;
    }
    // The numbers use the whole input, including bytes beyond the 65536 kept for the texts.
    return CheckNumbers(data, size);
}

}  // namespace tavik::fuzz

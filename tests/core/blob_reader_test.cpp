// The shared blob reader: bounds in 64 bits, self-relative offsets, string
// references and hash-sorted name lists, against the writer's images.
#include <gtest/gtest.h>

#include <vector>

#include "contentpack/blob_image.h"
#include "tavik/core/blob/blob_reader.h"

namespace tavik {
namespace {

TEST(BlobReader, BoundsHoldForValuesThatWouldWrap) {
    std::vector<u8> bytes(64);
    const BlobReader b{bytes.data(), u32(bytes.size())};
    struct Case {
        u64 pos, count, element;
        bool fits;
    };
    // 0x40000001 elements of 4 bytes take 0x100000004 bytes, which 32 bits would cut to 4. 2^62
    // elements of 4 bytes wrap to 0 even in 64 bits, so multiplying first is not enough. An empty
    // array may start at 64, the very end, but not at 65.
    const Case cases[] = {
        {0, 16, 4, true},
        {60, 1, 4, true},
        {61, 1, 4, false},
        {64, 0, 4, true},
        {65, 0, 4, false},
        {0, 0x40000001, 4, false},
        {0, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {4, u64(1) << 62, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.FitsArray(c.pos, c.count, c.element), c.fits) << c.pos << " " << c.count << " " << c.element;
    u64 target = 0;
    // 8 - 9 lies before the blob and 8 + 56 = 64 is one past it, while 8 + 55 = 63 is the last
    // byte.
    EXPECT_FALSE(b.Relative(8, -9, &target));
    EXPECT_FALSE(b.Relative(8, 56, &target));
    EXPECT_TRUE(b.Relative(8, 55, &target));
    EXPECT_EQ(target, 63u);
    EXPECT_FALSE(b.Offset(0, &target)) << "a zero offset is none";
    EXPECT_FALSE(b.Offset(62, &target)) << "the field itself must fit";
}

TEST(BlobReader, StringReferencesAreCheckedWhole) {
    content::BlobImage img;
    // The eight bytes hold the reference: the hash first, then the offset to the string. The
    // string follows at byte 8 with its length, the characters at 9 to 16 and the zero at 17; the
    // damage positions below depend on this layout.
    img.Reserve(8);
    img.PutStringOffset(0, "POSITION");
    const BlobReader good{img.bytes.data(), u32(img.bytes.size())};
    const char* text = nullptr;
    u32 length = 0;
    ASSERT_TRUE(good.StringRef(0, &text, &length));
    EXPECT_STREQ(text, "POSITION");
    EXPECT_EQ(length, 8u);

    struct Damage {
        const char* what;
        u64 at;
        u8 value;
    };
    const Damage damages[] = {
        {"hash", 0, 0x55},
        {"length past the end", 8, 200},
        {"no zero after the characters", 17, 'X'},
        {"a zero among the characters", 10, 0},
        {"offset outside", 7, 0x40},
    };
    for (const Damage& d : damages) {
        // A fresh copy for each row keeps one damage from hiding the next.
        std::vector<u8> bad = img.bytes;
        bad[d.at] = d.value;
        const BlobReader b{bad.data(), u32(bad.size())};
        EXPECT_FALSE(b.StringRef(0, &text)) << d.what;
    }
    const BlobReader cut{img.bytes.data(), u32(img.bytes.size() - 1)};
    EXPECT_FALSE(cut.StringRef(0, &text)) << "the zero outside the blob";
}

TEST(BlobReader, NameListsSortedByHashAreSearchedByHash) {
    const std::vector<std::string> names = {"pos3", "null", "pos3_uv2", "skinned"};
    const std::vector<u32> order = content::HashOrder(names);
    content::BlobImage img;
    const u64 list = img.Reserve(4 * names.size());
    // order[i] is the index in names of the i-th smallest hash, so the stored list ascends, as the
    // search requires.
    for (u32 i = 0; i < order.size(); ++i) img.Put32(list + 4 * i, Fnv32a(names[order[i]].c_str()));
    const BlobReader b{img.bytes.data(), u32(img.bytes.size())};
    ASSERT_TRUE(b.SortedHashes(list, u32(names.size())));
    // The search returns the position in the sorted list, not in names; a caller has to map it
    // back through order.
    for (u32 i = 0; i < order.size(); ++i)
        EXPECT_EQ(b.FindSortedHash(list, u32(names.size()), Fnv32a(names[order[i]].c_str())), s64(i));
    EXPECT_EQ(b.FindSortedHash(list, u32(names.size()), Fnv32a("missing")), -1);
    for (u32 i = 0; i < order.size(); ++i) img.Put32(list + 4 * i, Fnv32a(names[order[order.size() - 1 - i]].c_str()));
    EXPECT_FALSE(b.SortedHashes(list, u32(names.size()))) << "descending";
}

TEST(BlobReader, UnalignedWordsAndPointersRoundTrip) {
    // With the array aligned to 8, offsets 3 and 13 are certain to be misaligned for a pointer and
    // a u32.
    alignas(8) u8 bytes[24] = {};
    const char* text = "x";
    StoreUnaligned(bytes + 3, text);
    StoreUnaligned<u32>(bytes + 13, 0xA1B2C3D4u);
    EXPECT_EQ(LoadUnaligned<const char*>(bytes + 3), text);
    EXPECT_EQ(LoadUnaligned<u32>(bytes + 13), 0xA1B2C3D4u);
}

}  // namespace
}  // namespace tavik

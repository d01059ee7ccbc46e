/*
 * Checks the rde containers through their public calls: growth, erasure and moves of vector,
 * lookup and erasure in hash_map, and comparison of strings. Beside return values the tests use
 * ExpectAssertions, which collects the text of failed assertions, and GetTotalMemoryUsage, read
 * before and after to show whether memory was taken or given back. The map is also run against
 * std::map on a fixed random sequence, so a failing step can be repeated.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"

namespace tavik {
namespace {

TEST(RdeVector, GrowsAndKeepsItsElements) {
    rde::vector<rde::string> v;
    for (int i = 0; i < 100; ++i) v.push_back(rde::string(std::to_string(i).c_str()));
    ASSERT_EQ(v.size(), 100u);
    // Pushing one of its own elements while growing must copy it first.
    while (v.size() != v.capacity()) v.push_back(rde::string("filler"));
    // The loop above leaves size equal to capacity, so this push has to grow while its argument
    // still refers to the old storage.
    v.push_back(v[0]);
    EXPECT_STREQ(v.back().c_str(), "0");

    // Removes "1" and closes the gap, which brings "2" to index 1.
    v.erase(v.begin() + 1);
    EXPECT_STREQ(v[1].c_str(), "2");
    v.insert(v.begin(), rde::string("first"));
    EXPECT_STREQ(v[0].c_str(), "first");
    EXPECT_STREQ(v[1].c_str(), "0");
    // The last element is the copy of "0" pushed above, so filling the gap from the end puts "0"
    // in front.
    v.erase_unordered(v.begin());
    EXPECT_STREQ(v[0].c_str(), "0");

    rde::vector<rde::string> copy(v);
    EXPECT_EQ(copy.size(), v.size());
    rde::vector<rde::string> moved(static_cast<rde::vector<rde::string>&&>(copy));
    EXPECT_TRUE(copy.empty());
    moved.resize(3);
    EXPECT_EQ(moved.size(), 3u);
    moved.resize(5, rde::string("x"));
    EXPECT_STREQ(moved[4].c_str(), "x");
}

TEST(RdeVector, OutOfRangeIsReported) {
    rde::vector<int> v;
    v.push_back(1);
    test::ExpectAssertions expect;
    v[1] = 5;
    EXPECT_TRUE(expect.Saw("i < size()"));
    EXPECT_EQ(v.size(), 1u);
    // This pop empties the vector; the next one has nothing to remove and must be reported.
    v.pop_back();
    v.pop_back();
    EXPECT_TRUE(expect.Saw("!empty()"));
}

TEST(RdeHashMap, EmptyMapsShareOneEntryAndAllocateNothing) {
    const s64 before = GetTotalMemoryUsage();
    rde::hash_map<int, int> a, b;
    EXPECT_EQ(a.find(3), a.end());
    EXPECT_EQ(a.begin(), a.end());
    EXPECT_EQ(a.erase(3), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(GetTotalMemoryUsage(), before);
    // The memory check has to come before this line, the first insertion. The lookup after the
    // move then shows that a moved-from map answers like an empty one.
    a[1] = 2;
    a.clear();
    rde::hash_map<int, int> c(static_cast<rde::hash_map<int, int>&&>(a));
    EXPECT_EQ(a.find(1), a.end());
    (void)b;
}

TEST(RdeHashMap, RandomOperationsMatchAReferenceMap) {
    rde::hash_map<u32, u32> map;
    std::map<u32, u32> reference;
    std::mt19937 rng(7);
    for (int step = 0; step < 50000; ++step) {
        // With 2000 keys over 50000 steps a key comes up about 25 times, so keys get overwritten,
        // erased and inserted again.
        const u32 key = rng() % 2000;
        switch (rng() % 3) {
            case 0:
                map[key] = static_cast<u32>(step);
                reference[key] = static_cast<u32>(step);
                break;
            case 1:
                ASSERT_EQ(map.erase(key), reference.erase(key));
                break;
            default: {
                auto it = map.find(key);
                auto ref = reference.find(key);
                ASSERT_EQ(it == map.end(), ref == reference.end());
                if (ref != reference.end()) {
                    ASSERT_EQ(it->second, ref->second);
                }
            }
        }
    }
    EXPECT_EQ(map.size(), reference.size());
    std::map<u32, u32> seen;
    // Copying into an ordered map takes the iteration order out of the comparison.
    for (const auto& kv : map) seen[kv.first] = kv.second;
    EXPECT_EQ(seen, reference);
}

// Every key hashes to a reserved value: the map must remap, not misread.
struct SentinelHash {
    // Odd keys get one hash and even keys the other, so the 50 keys below form two groups of 25
    // colliding ones.
    rde::hash_value_t operator()(int key) const { return key % 2 ? 0xFFFFFFFFu : 0xFFFFFFFEu; }
};

TEST(RdeHashMap, KeysHashingToReservedValuesStillWork) {
    rde::hash_map<int, int, SentinelHash> map;
    for (int i = 0; i < 50; ++i) map.insert(i, i * 10);
    // Opens gaps among colliding entries; the odd keys must still be found.
    for (int i = 0; i < 50; i += 2) map.erase(i);
    for (int i = 0; i < 50; ++i) {
        auto it = map.find(i);
        if (i % 2) {
            ASSERT_NE(it, map.end());
            EXPECT_EQ(it->second, i * 10);
        } else {
            EXPECT_EQ(it, map.end());
        }
    }
}

TEST(RdeHashMap, StringKeys) {
    // Read outside the block, so both maps are destroyed before the total is compared.
    const s64 before = GetTotalMemoryUsage();
    {
        rde::hash_map<rde::string, rde::string> map;
        for (int i = 0; i < 40; ++i) {
            const std::string k = "log" + std::to_string(i);
            map[rde::string(k.c_str())] = rde::string(std::string(50, 'x').c_str());
        }
        auto inserted = map.insert(rde::string("log3"), rde::string("other"));
        EXPECT_FALSE(inserted.second);
        EXPECT_EQ(map.size(), 40u);
        EXPECT_NE(map.find(rde::string("log39")), map.end());
        rde::hash_map<rde::string, rde::string> copy(map);
        EXPECT_EQ(copy.size(), 40u);
    }
    EXPECT_EQ(GetTotalMemoryUsage(), before);
}

TEST(RdeString, TextsWithAZeroByteCompareByTheirWholeLength) {
    const char bytes[] = {'a', 0, 'b'};
    rde::string a, same, other;
    a.assign(bytes, 3);
    same.assign(bytes, 3);
    // Two bytes, 'a' and 0, make this a prefix of a. A comparison that stopped at the zero byte
    // would call the two equal.
    other.assign(bytes, 2);
    EXPECT_TRUE(a == same);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == other);
    EXPECT_TRUE(other < a) << "shorter first, as for any two texts";
    EXPECT_TRUE(rde::string("ab") < rde::string("b0"));
}

}  // namespace
}  // namespace tavik

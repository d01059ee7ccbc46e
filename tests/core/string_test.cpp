/*
 * Pins down how the engine's string, its scope-allocated copies, its search helpers and its FNV
 * hash behave at their edges. Buffer addresses, the memory total and the scope cursor are compared
 * before and after a call, since they show whether a block was reused, replaced or not needed at
 * all. Table-driven cases cover the searches, and an assertion catcher wraps the calls that are
 * expected to report misuse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/core/string.h"
#include "tavik/rde/basic_string.h"

namespace tavik {
namespace {

TEST(String, CapacityGrowsInStepsOf32) {
    const struct {
        u32 length;
        // The length is rounded up to a multiple of 32 and the terminator is not counted: 32
        // characters still give 32, 33 give 64. Length 0 has no capacity.
        u32 capacity;
    } cases[] = {{0, 0}, {1, 32}, {3, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        rde::string s(text.c_str());
        EXPECT_EQ(s.capacity(), c.capacity) << c.length;
        EXPECT_EQ(s.length(), c.length);
        EXPECT_STREQ(s.c_str(), text.c_str());
    }
}

TEST(String, EmptyStringCostsNoBlock) {
    // The total must be read before the strings are built, since the test only looks at the
    // difference.
    const s64 before = GetTotalMemoryUsage();
    rde::string s;
    rde::string t("");
    EXPECT_EQ(GetTotalMemoryUsage(), before);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(t.empty());
}

TEST(String, AssignReallocatesWhenTheTerminatorWouldFillTheBuffer) {
    rde::string s("abc");
    ASSERT_EQ(s.capacity(), 32u);
    const char* before = s.c_str();
    // 30 + 1 = 31 is below the capacity of 32, so the existing buffer is reused and the address
    // stays.
    s = std::string(30, 'y').c_str();
    EXPECT_EQ(s.c_str(), before);
    s = std::string(31, 'z').c_str();
    EXPECT_NE(s.c_str(), before);  // 31 + 1 >= 32
    EXPECT_EQ(s.length(), 31u);
    // 31 rounds up to 32 again, so only the changed address reveals the new buffer.
    EXPECT_EQ(s.capacity(), 32u);
}

TEST(String, AssignFromItsOwnCharactersReadsNoFreedMemory) {
    rde::string s(std::string(64, 'a').c_str());
    ASSERT_EQ(s.capacity(), 64u);
    s.assign(s.c_str() + 1);  // 63 + 1 >= 64: a new buffer, the old one is the source
    EXPECT_EQ(std::string(s.c_str()), std::string(63, 'a'));

    rde::string t("hello world");
    // Here the text fits, so "world" moves to the front of the buffer it already lies in; source
    // and destination are the same block.
    t.assign(t.c_str() + 6);
    EXPECT_STREQ(t.c_str(), "world");

    test::ExpectAssertions expect;
    // Assigning the string's own start is reported as misuse, yet the text must survive it.
    t.assign(t.c_str());
    EXPECT_TRUE(expect.Saw("str != m_data"));
    EXPECT_STREQ(t.c_str(), "world");
}

TEST(String, CopyAndSelfAssignment) {
    rde::string a("first");
    rde::string b(a);
    EXPECT_STREQ(b.c_str(), "first");
    // Different addresses show that the copy owns its own characters.
    EXPECT_NE(b.c_str(), a.c_str());
    b = b;
    EXPECT_STREQ(b.c_str(), "first");
    rde::string c;
    c = a;
    EXPECT_TRUE(c == a);
    // The cast does what std::move does; the moved-from string must be left empty and usable.
    rde::string d(static_cast<rde::string&&>(c));
    EXPECT_STREQ(d.c_str(), "first");
    EXPECT_TRUE(c.empty());
}

TEST(String, CompareOrdersByLengthFirst) {
    // Length decides before any character does, so "b" sorts before "aa". Characters count only
    // between equal lengths, and the result is exactly -1, 0 or 1.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"b", "aa", -1}, {"ab", "aa", 1}, {"aa", "ab", -1},  {"aa", "aa", 0},
        {"", "", 0},     {"a", "", 1},    {"\x80", "a", -1},  // characters compare as signed
    };
    for (const auto& c : cases) EXPECT_EQ(rde::string(c.a).compare(c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(String, WideStringsUseTheirOwnAlignment) {
    rde::basic_string<wchar_t> w(L"wide text");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w.c_str()) % alignof(wchar_t), 0u);
    EXPECT_EQ(w.length(), 9u);
    EXPECT_EQ(w.compare(L"wide text"), 0);
}

TEST(ScopeStrings, PrintfAndDuplicates) {
    LocalScope<1024> scope;
    EXPECT_STREQ(ScopePrintf(scope, "%s-%d", "lap", 3), "lap-3");

    u8* cursor = scope.Allocator().Cursor();
    char* empty1 = ScopeStrDup(scope, "");
    char* empty2 = ScopeStrDup(scope, nullptr);
    EXPECT_EQ(empty1, empty2);
    EXPECT_STREQ(empty1, "");
    // Empty and null sources share one empty text, so the cursor does not move and no scope memory
    // is spent.
    EXPECT_EQ(scope.Allocator().Cursor(), cursor);

    char* copy = ScopeStrDup(scope, "track");
    EXPECT_STREQ(copy, "track");
    // The count is an upper limit: 5 cuts "steering" to "steer", while 10 stops at the end of
    // "abc".
    EXPECT_STREQ(ScopeStrNDup(scope, "steering", 5), "steer");
    EXPECT_STREQ(ScopeStrNDup(scope, "abc", 10), "abc");
    // The copies before it have odd sizes, so this one lands on a multiple of 16 only if each
    // allocation is aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ScopeStrNDup(scope, "x", 1)) % 16, 0u);
}

TEST(ScopeStrings, WideConversions) {
    LocalScope<1024> scope;
    wchar_t* w = ScopeToWide(scope, "Wheel 1");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % alignof(wchar_t), 0u);
    EXPECT_EQ(std::wstring(w), L"Wheel 1");
    EXPECT_STREQ(ScopeToNarrow(scope, w), "Wheel 1");

    // Tests run in the C locale, which has no meaning for bytes above 0x7F.
    u8* cursor = scope.Allocator().Cursor();
    // A failed conversion yields an empty text, not null, and gives back whatever scope space it
    // used.
    EXPECT_EQ(ScopeToWide(scope, "\xff\xfe")[0], L'\0');
    EXPECT_EQ(scope.Allocator().Cursor(), cursor);
    const wchar_t unencodable[] = {0x20AC, 0};
    EXPECT_STREQ(ScopeToNarrow(scope, unencodable), "");
}

TEST(StringSearch, FindInsensitive) {
    const char* text = "Logitech G29 Racing Wheel";
    // "Logitech " has 9 characters and "G29 " has 4, so the match starts at 13 and keeps its own
    // capital letter.
    EXPECT_EQ(StringFindInsensitive(text, "racing"), text + 13);
    EXPECT_EQ(StringFindInsensitive(text, "LOGITECH"), text);
    // The text ends one letter before the word does, so the search must stop at the terminator.
    EXPECT_EQ(StringFindInsensitive(text, "wheels"), nullptr);
    // An empty word finds nothing, unlike strstr, which would return the text itself.
    EXPECT_EQ(StringFindInsensitive(text, ""), nullptr);
    EXPECT_EQ(StringFindInsensitive("", "a"), nullptr);
    EXPECT_EQ(StringFindInsensitive(nullptr, "a"), nullptr);
    EXPECT_EQ(StringFindInsensitive(text, nullptr), nullptr);
}

TEST(StringSearch, FindInsensitiveAndErase) {
    // The blanks or tabs after the word go with it, those before it stay: "Driving Force Pro"
    // keeps its last blank. A word that is not found leaves the output empty, not a copy of the
    // text.
    const struct {
        const char* text;
        const char* word;
        bool found;
        const char* result;
    } cases[] = {
        {"PRO   Wheel", "pro", true, "Wheel"},
        {"Driving Force Pro", "PRO", true, "Driving Force "},
        {"G29 pro\tshifter", "Pro", true, "G29 shifter"},
        {"Wheel", "pro", false, ""},
    };
    for (const auto& c : cases) {
        char out[64] = {};
        EXPECT_EQ(StringFindInsensitiveAndErase(ArrayView<char>(out), c.text, c.word), c.found) << c.text;
        EXPECT_STREQ(out, c.result) << c.text;
    }

    // Output and input may be the same buffer.
    char inPlace[] = "Thrustmaster PRO T300";
    EXPECT_TRUE(StringFindInsensitiveAndErase(ArrayView<char>(inPlace), inPlace, "pro"));
    EXPECT_STREQ(inPlace, "Thrustmaster T300");

    // "Wheel" needs 6 bytes with its terminator and the buffer has 4, so the call reports once,
    // returns false and leaves an empty text.
    char small[4];
    test::ExpectAssertions expect;
    EXPECT_FALSE(StringFindInsensitiveAndErase(ArrayView<char>(small), "PRO Wheel", "pro"));
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_STREQ(small, "");
}

TEST(StringSearch, ReplaceAll) {
    // Matches are taken without overlap from the left: "aaa" becomes "b" plus the remaining "a".
    // Inserted text is not searched again, or "y" to "yy" would never end. An empty search text
    // changes nothing.
    const struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},           {"abc", "", "x", "abc"},
        {"xyz", "y", "yy", "xyyz"},         {"aaaa", "a", "", ""},
        {"no match", "q", "r", "no match"}, {"a.b.c", ".", "::", "a::b::c"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(StringReplaceAll(c.text, c.search, c.replacement).c_str(), c.result) << c.text;
    // Longer than one capacity step.
    std::string expected;
    // 200 characters become 400, so the result has to grow well past its first buffer.
    for (int i = 0; i < 200; ++i) expected += "bc";
    EXPECT_EQ(std::string(StringReplaceAll(std::string(200, 'a').c_str(), "a", "bc").c_str()), expected);
}

TEST(Fnv32a, KnownValuesAndChaining) {
    // The static_assert also requires the hash to be usable at compile time. With no characters
    // the start value comes back unchanged.
    static_assert(Fnv32a("") == 0x811C9DC5u);
    EXPECT_EQ(Fnv32a(""), 0x811C9DC5u);
    EXPECT_EQ(Fnv32a("a"), 0xE40C292Cu);
    EXPECT_EQ(Fnv32a("foobar"), 0xBF9CF968u);
    // A null text adds nothing and returns the seed.
    EXPECT_EQ(Fnv32a(nullptr, 1234u), 1234u);
    // The hash of one part can seed the next, which works because the terminator is not hashed.
    EXPECT_EQ(Fnv32a("bar", Fnv32a("foo")), Fnv32a("foobar"));
}

}  // namespace
}  // namespace tavik

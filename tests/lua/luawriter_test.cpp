// LuaWriter over small reflected records: keys, every member kind, counted
// members and the depth limit.
#include "tavik/lua/luawriter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "tavik/rde/basic_string.h"

namespace tavik::test {
// Checks the exact text LuaWriter produces, down to the tabs and the carriage return in each line
// end. Small reflected records are filled in and written through their type binding as one named
// table; keys, numbers and indentation are checked by calling the writer directly. Fields are
// written in the order in which they are reflected, so moving one in a tqREFLECT list changes the
// expected text.
struct LwShade {
    enum Type : s32 { Dark = 0, Light = 2 };
};
struct LwInner {
    s32 a = 0;
};
struct LwKinds {
    LwShade::Type shade = LwShade::Light;
    LwInner* inner = nullptr;
    rde::basic_string<char> label;
    s8 tiny = -3;
    u16 wide = 65535;
    // All 32 bits are set, which reads as -1 in a signed number, and -1 is the text expected for
    // it; huge is the same in 64 bits.
    u32 big = 4294967295u;
    u64 huge = 0xFFFFFFFFFFFFFFFFull;
    bool flag = false;
    float tenth = 0.1f;
    float small = 1e-07f;
    double half = 0.5;
};
// Each count stands ahead of the array it governs. One is signed and the other is not, so the
// cases can set -1 in the first and 200 in the second, and both can exceed the length of their
// arrays.
struct LwCounted {
    s8 count = 0;
    s16 values[4] = {1, 2, 3, 4};
    u8 inners = 0;
    LwInner list[2];
};
}  // namespace tavik::test

// The script name is what stands before the dot in LwShade.Light.
tqREFLECT(tavik::test::LwShade::Type, "enum tavik::test::LwShade::Type", bind::ScriptName("LwShade"),
          tqENUMERATOR(Dark), tqENUMERATOR(Light));
tqREFLECT(tavik::test::LwInner, "struct tavik::test::LwInner", tqFIELD(a));
tqREFLECT(tavik::test::LwKinds, "struct tavik::test::LwKinds", tqFIELD(shade),
          tqFIELD(inner, bind::DataFormatSubObject()), tqFIELD(label, bind::DataFormatString()), tqFIELD(tiny),
          tqFIELD(wide), tqFIELD(big), tqFIELD(huge), tqFIELD(flag), tqFIELD(tenth), tqFIELD(small), tqFIELD(half));
// The header width of 8 matches the s8 and u8 counts, and the raw width of 16 matches the s16
// elements, so a change of field type needs its number changed here too.
tqREFLECT(tavik::test::LwCounted, "struct tavik::test::LwCounted",
          tqFIELD(count, bind::DataFormatVarArrayHeader(8)),
          tqFIELD(values, bind::DataFormatVarArray(bind::DataFormatRaw(16))),
          tqFIELD(inners, bind::DataFormatVarArrayHeader(8)),
          tqFIELD(list, bind::DataFormatVarArray(bind::DataFormatSubObject())));

namespace tavik::test {
namespace {

// The text of one table "t" holding record's members, as the pipeline
// window writes its settings.
template <class T>
std::string LuaWriterTable(const T& record, const char* name = "t") {
    LuaWriter w;
    w.WriteTable(name, &record, bind::TypeOf<T>());
    return w.Text();
}

TEST(LuaWriter, KeysQuoteNamesThatAreNotIdentifiers) {
    struct Case {
        const char* name;
        int depth;
        const char* text;
    };
    // At depth 0 a bracketed key needs _G in front, because Lua has no statement that starts with
    // a bracket; inside a table the brackets alone will do. A null name is written like an empty
    // one.
    const Case cases[] = {
        {"plain_1", 0, "plain_1 = "},  {"_x", 2, "\t\t_x = "},
        {"1st", 0, "_G[\"1st\"] = "},  {"a b", 0, "_G[\"a b\"] = "},
        {"1st", 1, "\t[\"1st\"] = "},  {"a\"b", 1, "\t[\"a\"b\"] = "},
        {"", 0, "_G[\"\"] = "},        {nullptr, 1, "\t[\"\"] = "},
    };
    for (const Case& c : cases) {
        LuaWriter w;
        // Set directly, to try a depth without opening tables first.
        w.m_indent = c.depth;
        w.WriteKey(c.name);
        EXPECT_EQ(w.Text(), c.text) << (c.name ? c.name : "(null)") << " at " << c.depth;
    }
}

TEST(LuaWriter, EveryMemberKindHasItsText) {
    LwKinds k;
    k.label = "say \"hi\"";
    EXPECT_EQ(LuaWriterTable(k),
              "t = {\r\n"
              "\tshade = LwShade.Light,\r\n"  // the null pointer leaves no line
              "\tlabel = \"say \"hi\"\",\r\n"
              "\ttiny = -3,\r\n"
              "\twide = 65535,\r\n"
              "\tbig = -1,\r\n"
              "\thuge = -1,\r\n"
              "\tflag = false,\r\n"
              "\ttenth = 0.1,\r\n"
              "\tsmall = 1e-07,\r\n"
              "\thalf = 0.5,\r\n"
              "}\r\n");

    LwInner inner{7};
    k.inner = &inner;
    // The enum has s32 as its fixed underlying type, so it can hold 5. With no enumerator to name,
    // the number itself is written.
    k.shade = LwShade::Type(5);  // no enumerator
    const std::string text = LuaWriterTable(k);
    // The pointer that left no line above now gives a nested table, in its reflected place between
    // shade and label.
    EXPECT_NE(text.find("\tshade = 5,\r\n\tinner = {\r\n\t\ta = 7,\r\n\t},\r\n\tlabel"), std::string::npos) << text;
}

TEST(LuaWriter, CountedMembersWriteWhatTheRecordCounts) {
    struct Case {
        s8 count;
        u8 inners;
        const char* text;
    };
    // With a count of 1 the outer table is dropped: values is a plain 1, and list holds the
    // record's own members. From 2 on, each element is an entry. A count of 9 stops at the 4
    // values, 200 stops at the 2 records, and -1 gives an empty table, though the count itself is
    // written unchanged.
    const Case cases[] = {
        // Nothing counted: empty tables keep the script valid.
        {0, 0, "t = {\r\n\tcount = 0,\r\n\tvalues = {},\r\n\tinners = 0,\r\n\tlist = {},\r\n}\r\n"},
        {-1, 0, "t = {\r\n\tcount = -1,\r\n\tvalues = {},\r\n\tinners = 0,\r\n\tlist = {},\r\n}\r\n"},
        // One element follows its key.
        {1, 1, "t = {\r\n\tcount = 1,\r\n\tvalues = 1,\r\n\tinners = 1,\r\n\tlist = {\r\n\t\ta = 10,\r\n\t},\r\n}\r\n"},
        {2, 2,
         "t = {\r\n\tcount = 2,\r\n\tvalues = {\r\n\t\t1,\r\n\t\t2,\r\n\t},\r\n\tinners = 2,\r\n"
         "\tlist = {\r\n\t\t{\r\n\t\t\ta = 10,\r\n\t\t},\r\n\t\t{\r\n\t\t\ta = 11,\r\n\t\t},\r\n\t},\r\n}\r\n"},
        // Counts past the array stop at its length.
        {9, 200,
         "t = {\r\n\tcount = 9,\r\n\tvalues = {\r\n\t\t1,\r\n\t\t2,\r\n\t\t3,\r\n\t\t4,\r\n\t},\r\n\tinners = 200,\r\n"
         "\tlist = {\r\n\t\t{\r\n\t\t\ta = 10,\r\n\t\t},\r\n\t\t{\r\n\t\t\ta = 11,\r\n\t\t},\r\n\t},\r\n}\r\n"},
    };
    for (const Case& c : cases) {
        LwCounted r;
        r.count = c.count;
        r.inners = c.inners;
        r.list[0].a = 10;
        r.list[1].a = 11;
        // Converted because an s8 would be printed as a character.
        EXPECT_EQ(LuaWriterTable(r), c.text) << int(c.count);
    }
}

TEST(LuaWriter, NumbersAndTheDepthLimit) {
    LuaWriter w;
    w.WriteInt(-5, false);
    w.m_indent = 2;
    // The number needs more than 32 bits. The true asks for the indentation that the -5 above goes
    // without.
    w.WriteInt64(-9000000000ll, true);
    EXPECT_EQ(w.Text(), "-5,\r\n\t\t-9000000000,\r\n");
    EXPECT_EQ(std::string(w.GetIndent()), "\t\t");

    // The deepest level the limit accepts.
    w.m_indent = 63;
    EXPECT_EQ(std::string(w.GetIndent()).size(), 63u);
    {
        ExpectAssertions expect;
        w.Indent();  // depth 64
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("m_indent >= 0 && m_indent < 64"));
        EXPECT_STREQ(w.GetIndent(), "") << "no indentation past the limit";
        w.m_indent = 0;
        w.Unindent(false);  // depth -1
        // The total runs on from above: 1 from Indent, 1 from the GetIndent call in the check for
        // an empty string, and 2 more here. Removing that check would change the number.
        EXPECT_EQ(expect.Count(), 4);  // Unindent, then its GetIndent
    }
}

}  // namespace
}  // namespace tavik::test

tqREGISTER_TYPE(tavik::test::LwShade::Type);
tqREGISTER_TYPE(tavik::test::LwInner);
tqREGISTER_TYPE(tavik::test::LwKinds);
tqREGISTER_TYPE(tavik::test::LwCounted);

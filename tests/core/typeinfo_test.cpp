/*
 * Checks the printable type names and everything derived from them: their hashes, the id words of
 * bound types and the table of interned names. A name is either declared with tqTYPE_NAME or
 * composed from the names of its parts, with qualifiers added behind it. Hashes are taken over the
 * exact text, so a single blank more or less would change them; that is why the expected texts are
 * spelled out in full.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/typeinfo.h"

namespace tavik {
// A declaration without a body is enough, since a type is only named here and never created.
struct tag_GameVehicleId;
namespace test {
struct NamedThing {};
struct OtherThing {};
template <class A, class B>
struct Pair {};
}  // namespace test
}  // namespace tavik

tqTYPE_NAME(tavik::test::NamedThing, "struct tavik::test::NamedThing");
// The text is used as written and is not checked against the C++ keyword: this type is a struct
// and is still called a class in the name.
tqTYPE_NAME(tavik::test::OtherThing, "class tavik::test::OtherThing");
tqTYPE_NAME(tavik::tag_GameVehicleId, "struct tavik::tag_GameVehicleId");
// A declared instance text, given with or without its final blank.
tqTYPE_NAME((tavik::test::Pair<int, float>), "struct tavik::test::Pair<int,float> ");
// The inner parentheses keep the macro from splitting its arguments at the comma. This text lacks
// the final blank, yet Get returns the name with it, so both spellings lead to the same result.
tqTYPE_NAME((tavik::test::Pair<float, int>), "struct tavik::test::Pair<float,int>");

namespace tavik {
namespace {

TEST(TypeNameTest, DeclaredAndDerivedForms) {
    // A template instance ends in "> " when named by value, and that blank then separates a
    // following "const &", "&" or "*", so no second one appears. For these class types const is
    // written after the name, whereas "const char *" puts it first. The names of the arguments are
    // inserted in full.
    struct Case {
        const char* got;
        const char* expected;
    } cases[] = {
        {TypeName<int>::Get(), "int"},
        {TypeName<unsigned int>::Get(), "unsigned int"},
        {TypeName<test::NamedThing>::Get(), "struct tavik::test::NamedThing"},
        {TypeName<const test::NamedThing&>::Get(), "struct tavik::test::NamedThing const &"},
        {TypeName<test::OtherThing&>::Get(), "class tavik::test::OtherThing &"},
        {TypeName<test::OtherThing*>::Get(), "class tavik::test::OtherThing *"},
        {TypeName<const char*>::Get(), "const char *"},
        {TypeName<u64>::Get(), "unsigned __int64"},
        {TypeName<u16>::Get(), "unsigned short"},
        {TypeName<TVec4<float>>::Get(), "struct tavik::TVec4<float> "},
        {TypeName<const TVec3<float>&>::Get(), "struct tavik::TVec3<float> const &"},
        {TypeName<TVec4<float>*>::Get(), "struct tavik::TVec4<float> *"},
        {TypeName<PrimitiveWrap<u16, tag_GameVehicleId, 1>>::Get(),
         "struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> "},
        {TypeName<const PrimitiveWrap<u16, tag_GameVehicleId, 1>&>::Get(),
         "struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> const &"},
        {TypeName<test::Pair<int, float>>::Get(), "struct tavik::test::Pair<int,float> "},
        {TypeName<test::Pair<int, float>&>::Get(), "struct tavik::test::Pair<int,float> &"},
        {TypeName<test::Pair<float, int>>::Get(), "struct tavik::test::Pair<float,int> "},
        // An argument that ends in '>' is closed with "> >".
        {TypeName<TVec3<test::Pair<int, float>>>::Get(), "struct tavik::TVec3<struct tavik::test::Pair<int,float> > "},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.got, c.expected);
    // One buffer per form, handed out unchanged.
    EXPECT_EQ(TypeName<test::OtherThing*>::Get(), TypeName<test::OtherThing*>::Get());
    // This compares addresses, not characters: repeated calls must return the same buffer, so
    // callers may keep the pointer.
    EXPECT_EQ(TypeName<TVec4<float>>::Get(), TypeName<TVec4<float>>::Get());
}

TEST(TypeNameTest, ValueReferenceAndConstReferenceAreDistinct) {
    using V = TVec4<float>;
    const char* names[] = {TypeName<V>::Get(), TypeName<V&>::Get(), TypeName<const V&>::Get()};
    const u32 hashes[] = {TypeName<V>::Hash(), TypeName<V&>::Hash(), TypeName<const V&>::Hash()};
    // Compares each pair of forms once and checks each hash against its own text. Equal hashes
    // would make a value and a reference to it look like the same type.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hashes[i], Fnv32a(names[i])) << names[i];
        for (int j = i + 1; j < 3; ++j) {
            EXPECT_STRNE(names[i], names[j]);
            EXPECT_NE(hashes[i], hashes[j]);
        }
    }
    // The final blank of an instance name is hashed too.
    EXPECT_EQ(TypeName<V>::Hash(), Fnv32a("struct tavik::TVec4<float> "));
}

TEST(TypeNameTest, TooLongNameIsReportedAndCut) {
    test::ExpectAssertions expect;
    char buffer[internal::kTypeNameBufferSize];
    internal::NameWriter w(buffer);
    // Longer than the buffer, so the text is cut within the x characters and the later " *" finds
    // no room.
    std::string longText(600, 'x');
    w.Text("struct ");
    w.Text(longText.c_str());
    w.Text(" *");
    EXPECT_TRUE(expect.Saw("length+1 <= bufLen"));
    // One byte remains for the terminator, and the reported length matches the cut text, not the
    // length asked for.
    EXPECT_EQ(strlen(buffer), internal::kTypeNameBufferSize - 1);
    EXPECT_EQ(w.Length(), internal::kTypeNameBufferSize - 1);
}

TEST(TypeNameTest, FirstCallsFromSeveralThreadsShareOneName) {
    // A type no other test names, so these are its first calls.
    using Fresh = TVec3<test::Pair<float, int>>;
    // Several threads make it likely that two of them reach the unfinished name at the same time.
    constexpr int kThreads = 4;
    const char* seen[kThreads] = {};
    u32 hashes[kThreads] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own array elements, so no lock is needed. The index is captured
    // by value because the loop changes it while threads are starting.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            seen[i] = TypeName<const Fresh&>::Get();
            hashes[i] = TypeName<const Fresh&>::Hash();
        });
    // All threads must have ended before their results are read.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        // Equal addresses show that one shared buffer was made, not one for each thread.
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(hashes[i], Fnv32a("struct tavik::TVec3<struct tavik::test::Pair<float,int> > const &"));
    }
    EXPECT_STREQ(seen[0], "struct tavik::TVec3<struct tavik::test::Pair<float,int> > const &");
}

TEST(TypeIdTest, EachBoundTypeHasTwoDistinctWordsDrawnFromOneCounter) {
    // Two ids for each of two types. They are read before the next id is drawn, so with a rising
    // counter each has to lie between 1 and next - 1; 0 is never handed out.
    const u32 words[] = {LuaTypeId<test::NamedThing>::pointerId, LuaTypeId<test::NamedThing>::boxId,
                         LuaTypeId<test::OtherThing>::pointerId, LuaTypeId<test::OtherThing>::boxId};
    EXPECT_NE(&LuaTypeId<test::NamedThing>::pointerId, &LuaTypeId<test::NamedThing>::boxId);
    const u32 next = AssignTypeId();
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(words[i], 1u);
        EXPECT_LT(words[i], next);
        // Starts at i + 1, so each pair is compared once and no word with itself.
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(words[i], words[j]);
    }
}

TEST(TypeNameTest, HashIsFnvOfThePrintableName) {
    EXPECT_EQ(TypeName<float>::Hash(), Fnv32a("float"));
    EXPECT_EQ(TypeName<const test::NamedThing&>::Hash(), Fnv32a("struct tavik::test::NamedThing const &"));
    // The two names differ in keyword and type name, and their hashes must differ as well.
    EXPECT_NE(TypeName<test::NamedThing>::Hash(), TypeName<test::OtherThing>::Hash());
}

TEST(InternedNamesTest, EqualTextsShareOneCopyThatOutlivesTheCaller) {
    InternedNames names;
    std::string text = "vehicleparts.json";
    const char* a = names.Intern(text.c_str());
    // Overwriting the caller's text proves that the table keeps a copy and not the pointer it was
    // given.
    text = "something else entirely";
    const char* b = names.Intern("vehicleparts.json");
    // Equal texts give equal pointers, so interned names can be compared by address.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "vehicleparts.json");
    EXPECT_NE(names.Intern("other.json"), a);
    // Two different texts were added; the repeated one is not counted again.
    EXPECT_EQ(names.Count(), 2u);
    // Null passes through as null and is kept apart from the empty text, which is stored like any
    // other.
    EXPECT_EQ(names.Intern(nullptr), nullptr);
    // The empty text is a name like any other.
    EXPECT_STREQ(names.Intern(""), "");
    EXPECT_EQ(names.Intern(""), names.Intern(""));
}

}  // namespace
}  // namespace tavik

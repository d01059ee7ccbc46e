#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/harness.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/typeinfo.h"

namespace tavik::test {
struct NamedThing {};
struct OtherThing {};
}  // namespace tavik::test

tqTYPE_NAME(tavik::test::NamedThing, "struct tavik::test::NamedThing");
tqTYPE_NAME(tavik::test::OtherThing, "class tavik::test::OtherThing");

namespace tavik {
namespace {

TEST(TypeNameTest, DeclaredAndDerivedForms) {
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
    };
    for (const Case& c : cases) EXPECT_STREQ(c.got, c.expected);
    // One buffer per form, handed out unchanged.
    EXPECT_EQ(TypeName<test::OtherThing*>::Get(), TypeName<test::OtherThing*>::Get());
}

TEST(TypeNameTest, HashIsFnvOfThePrintableName) {
    EXPECT_EQ(TypeName<float>::Hash(), Fnv32a("float"));
    EXPECT_EQ(TypeName<const test::NamedThing&>::Hash(), Fnv32a("struct tavik::test::NamedThing const &"));
    EXPECT_NE(TypeName<test::NamedThing>::Hash(), TypeName<test::OtherThing>::Hash());
}

TEST(InternedNamesTest, EqualTextsShareOneCopyThatOutlivesTheCaller) {
    InternedNames names;
    std::string text = "vehicleparts.json";
    const char* a = names.Intern(text.c_str());
    text = "something else entirely";
    const char* b = names.Intern("vehicleparts.json");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "vehicleparts.json");
    EXPECT_NE(names.Intern("other.json"), a);
    EXPECT_EQ(names.Count(), 2u);
    EXPECT_EQ(names.Intern(nullptr), nullptr);
    // The empty text is a name like any other.
    EXPECT_STREQ(names.Intern(""), "");
    EXPECT_EQ(names.Intern(""), names.Intern(""));
}

}  // namespace
}  // namespace tavik

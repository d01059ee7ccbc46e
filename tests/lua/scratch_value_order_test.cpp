// Tables a call reads as values become temporaries of its scratch scope:
// each ends when the call does, newest first, also when reading a later
// one raises part way.
#include <string>
#include <vector>

#include "lua/lua_support.h"

namespace tavik::test {
struct OrderProbe {
    int tag = 0;
    static inline std::vector<int>* s_ended = nullptr;
    ~OrderProbe() {
        if (s_ended) s_ended->push_back(tag);
    }
};
}  // namespace tavik::test

tqTYPE_NAME(tavik::test::OrderProbe, "struct tavik::test::OrderProbe");

template <>
struct tavik::LuaRecord<tavik::test::OrderProbe> {
    static const bind::TypeBinding& Get();
};

namespace tavik::test {
namespace {

int SumTags(const OrderProbe& a, const OrderProbe& b) { return a.tag + b.tag; }

const bind::DataBinding kOrderMembers[] = {
    {nullptr, "tag", offsetof(OrderProbe, tag), offsetof(OrderProbe, tag), 4, 4, bind::DataBinding::S32,
     &LuaFetchMember<int>, {}, nullptr},
};
const bind::FunctionBinding kOrderFunctions[] = {{"Sum", nullptr, nullptr, &LuaFnCallWrapper<&SumTags>}};
bind::TypeBinding MakeOrderRecord() {
    bind::TypeBinding t{};
    t.name = "OrderProbe";
    t.size = sizeof(OrderProbe);
    t.alignment = alignof(OrderProbe);
    t.members = kOrderMembers;
    t.functions = kOrderFunctions;
    t.luaFlags = bind::TypeBinding::kLuaExposed | bind::TypeBinding::kLuaSetMembersTable;
    return t;
}
const bind::TypeBinding kOrderRecord = MakeOrderRecord();

}  // namespace
}  // namespace tavik::test

const tavik::bind::TypeBinding& tavik::LuaRecord<tavik::test::OrderProbe>::Get() { return tavik::test::kOrderRecord; }

namespace tavik::test {
namespace {

class ScratchValueOrder : public LuaFixture {
protected:
    ScratchValueOrder() {
        RegisterType(L, kOrderRecord);
        OrderProbe::s_ended = &ended;
    }
    ~ScratchValueOrder() override { OrderProbe::s_ended = nullptr; }

    std::vector<int> ended;
};

TEST_F(ScratchValueOrder, TwoTablesEndNewestFirstWithTheCall) {
    EXPECT_EQ(Eval("OrderProbe.Sum({tag = 1}, {tag = 2})"), "3");
    EXPECT_EQ(ended, (std::vector<int>{2, 1}));
}

TEST_F(ScratchValueOrder, ALuaErrorInALaterTableStillEndsEveryTemporary) {
    EXPECT_NE(Error("OrderProbe.Sum({tag = 1}, {tag = 'x'})").find("Expected int, received string (x)"),
              std::string::npos);
    // The second was listed before its table was read.
    EXPECT_EQ(ended, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace tavik::test

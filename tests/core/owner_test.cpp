/*
 * Drives the ownership and handle types into misuse while an ExpectAssertions object is alive,
 * then checks which assertion texts it saw and that execution carried on. For the interface tests,
 * a small service bumps a counter owned by the test when it is destroyed, so destruction can be
 * checked after the object is gone. The counter and the pointers handed to the owners are locals,
 * declared before the scopes that use them, because destructors still reach them at scope end.
 */
#include <gtest/gtest.h>

#include "support/harness.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/core/ptr.h"

namespace tavik {

struct tag_TestId;
using TestId = PrimitiveWrap<u16, tag_TestId, 1>;

// A service with a separate implementation, as engine services are built.
class TestService : public Interface<TestService> {
public:
    static TestService* New(Scope& scope, int* destroyed);
    int Value() const;

protected:
    TestService() = default;
    ~TestService() = default;
};

class TestServiceImpl : public TestService {
public:
    explicit TestServiceImpl(int* destroyed) : m_destroyed(destroyed) {}
    ~TestServiceImpl() { ++*m_destroyed; }
    int* m_destroyed;
};

// An explicit specialization must be declared before the first use that would instantiate it, so
// it stands ahead of New.
template <>
struct Implementation<TestService> {
    using Type = TestServiceImpl;
};

TestService* TestService::New(Scope& scope, int* destroyed) {
    auto* impl = new (scope.Alloc<TestServiceImpl>()) TestServiceImpl(destroyed);
    // Placement new never destroys the object by itself; this registration is what makes the scope
    // do it.
    scope.OnUnwind(impl, &Interface<TestService>::Instance_Destruct, sizeof(TestServiceImpl));
    return impl;
}
int TestService::Value() const { return 42; }

namespace {

TEST(Owner, ReportsALeakOnceWhenOverwritten) {
    int a = 1, b = 2;
    Owner<int> owner;
    owner = &a;
    {
        test::ExpectAssertions expect;
        owner = &b;
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("p == 0"));
    }
    EXPECT_EQ(*owner, 2);
    owner = nullptr;  // released: no report
    owner = &a;
    owner = nullptr;
}

TEST(Owner, ReportsALeakWhenItEndsHolding) {
    int a = 1;
    test::ExpectAssertions expect;
    {
        Owner<int> owner;
        owner = &a;
    }
    // Read before the null dereference below adds a report of its own.
    EXPECT_EQ(expect.Count(), 1);
    Owner<int> empty;
    *empty = 5;  // reported, reaches the sink
    EXPECT_TRUE(expect.Saw("p"));
}

TEST(OwnId, ReportsALeakOfAHeldId) {
    OwnId<TestId> id;
    id = TestId::FromIndex(4);
    {
        test::ExpectAssertions expect;
        id = TestId::FromIndex(5);
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("p == T(0)"));
    }
    // The new id is stored despite the report. Values are index plus one: index 5 gives 6, which
    // leaves 0 free for the invalid id.
    EXPECT_EQ(id.Get().Value(), 6);
    // Releases the id now; otherwise the destructor would report it after expect is gone.
    id = TestId();
    test::ExpectAssertions expect;
    {
        OwnId<u32> raw;
        raw = 7u;
    }
    EXPECT_TRUE(expect.Saw("p == T(0)"));
}

TEST(PrimitiveWrap, ZeroIsTheInvalidId) {
    static_assert(sizeof(TestId) == 2);
    EXPECT_FALSE(TestId().IsValid());
    const TestId id = TestId::FromIndex(0);
    EXPECT_TRUE(id.IsValid());
    EXPECT_EQ(id.Value(), 1);
    EXPECT_EQ(id.Index(), 0u);
    EXPECT_TRUE(TestId(3) == TestId::FromIndex(2));
}

TEST(Ptr, NullUseIsReportedAndHarmless) {
    int x = 3;
    Ptr<int> p(&x);
    EXPECT_EQ(*p, 3);
    Ptr<int> null;
    test::ExpectAssertions expect;
    *null = 9;
    EXPECT_TRUE(expect.Saw("p"));
    EXPECT_EQ(x, 3);
}

TEST(Interface, ServiceIsDestroyedThroughItsScope) {
    int destroyed = 0;
    {
        LocalScope<256> scope;
        TestService* service = TestService::New(scope, &destroyed);
        EXPECT_EQ(service->Value(), 42);
    }
    EXPECT_EQ(destroyed, 1);

    // Scope::New of the implementation is the other accepted way.
    {
        LocalScope<256> scope;
        scope->New<TestServiceImpl>(&destroyed);
    }
    // The counter carries over from the first block, so one more destruction makes 2.
    EXPECT_EQ(destroyed, 2);
}

TEST(Interface, DestructionOutsideTheScopeIsReported) {
    int destroyed = 0;
    test::ExpectAssertions expect;
    { TestServiceImpl direct(&destroyed); }
    EXPECT_TRUE(expect.Saw("false"));
    EXPECT_EQ(destroyed, 1);

    Interface<TestService>::Instance_Destruct(nullptr);
    EXPECT_TRUE(expect.Saw("p"));
}

}  // namespace
}  // namespace tavik

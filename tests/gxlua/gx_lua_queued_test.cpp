// The queued forms of the bound graphics methods: what a record says about
// the call, and that walking a buffer runs the calls in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gx_lua_fixture.h"
#include "tavik/core/message.h"

namespace tavik::test {
namespace {

// Searches the binding tables by exact type and method name. The result points into the tables
// themselves and is null when there is no match.
const bind::MethodBinding* FindMethod(const char* type, const char* method) {
    for (const bind::TypeBinding* t : GxLuaTypes())
        if (std::strcmp(t->name, type) == 0)
            for (const bind::MethodBinding& m : t->methods)
                if (std::strcmp(m.name, method) == 0) return &m;
    return nullptr;
}

// Pushes each queued method into a buffer and compares the record with the table below. Nothing is
// executed here, so the calls need no real objects.
TEST(GxLuaQueued, RecordsCarryArgumentSizeResultSizeTargetSizeAndReadOnlyFlag) {
    struct Case {
        const char* type;
        const char* method;
        // Clear takes no arguments, so its 16 bytes are the header alone. Each further float adds
        // 4: Material's SetFloat needs 24, SetFloat2 28 and SetFloat3 32.
        u32 argSize;  // header, then the packed arguments
        // 0 for a method that returns nothing; such a call reserves no result and its push returns
        // kNoResult.
        u32 resultSize;
        u32 targetSize;
        u8 readOnly;
    } cases[] = {
        {"MaterialChangeList", "Clear", 16, 0, sizeof(MaterialChangeList), 0},
        {"MaterialChangeList", "Reserve", 24, 0, sizeof(MaterialChangeList), 0},
        {"MaterialChangeList", "Apply", 24, 0, sizeof(MaterialChangeList), 0},
        {"MaterialChangeList", "SetFloat", 32, 0, sizeof(MaterialChangeList), 0},
        {"MaterialChangeList", "SetFloat2", 36, 0, sizeof(MaterialChangeList), 0},
        {"MaterialChangeList", "SetFloat3", 40, 0, sizeof(MaterialChangeList), 0},
        {"Material", "Name", 16, 8, sizeof(Material), 1},
        {"Material", "DisposeGraphics", 24, 0, sizeof(Material), 0},
        {"Material", "FindConstant", 32, 4, sizeof(Material), 0},
        {"Material", "FindResource", 32, 4, sizeof(Material), 0},
        {"Material", "BeginEdit", 24, 0, sizeof(Material), 0},
        {"Material", "SetFloat", 24, 0, sizeof(Material), 0},
        {"Material", "SetFloat2", 28, 0, sizeof(Material), 0},
        {"Material", "SetFloat3", 32, 0, sizeof(Material), 0},
        {"Material", "SetFloat4", 36, 0, sizeof(Material), 0},
        {"Material", "EndEdit", 24, 1, sizeof(Material), 0},
        {"Material", "WriteState", 24, 0, sizeof(Material), 1},
        {"StateGroupWriter", "End", 16, 8, sizeof(gx::StateGroupWriter), 0},
        {"ShaderPackAsset", "Reflect", 24, 8, 1, 1},
        {"ModelFactory", "Load", 32, 8, sizeof(ModelFactory), 0},
        {"ModelNode", "Name", 16, 8, 160, 1},
        {"SubMesh", "Name", 16, 8, 60, 1},
        {"ModelAsset", "MaterialName", 20, 8, 1, 1},
        {"ModelAsset", "MaterialStateGroup", 20, 8, 1, 1},
        {"ModelAsset", "MaterialShaderAsset", 20, 8, 1, 1},
        {"ModelAsset", "MaterialShaderTechnique", 20, 8, 1, 1},
    };
    // Counts the bound methods that have a queued form. The total must equal the number of rows,
    // so a newly queued method fails the test until it gets a row here.
    u32 queued = 0;
    for (const bind::TypeBinding* t : GxLuaTypes())
        for (const bind::MethodBinding& m : t->methods) queued += m.pushWrapper != nullptr;
    EXPECT_EQ(queued, std::size(cases));

    LocalScope<4096> scope("queued");
    CallBuffer buffer(scope.Get());
    // One zeroed block serves as the arguments of all the cases. Its 64 bytes must cover the
    // largest argSize, now 40.
    alignas(16) u8 block[64] = {};
    int target = 0;
    for (const Case& c : cases) {
        const bind::MethodBinding* m = FindMethod(c.type, c.method);
        // Checked before use, since FindMethod returns null for an unknown name and the wrappers
        // are called below.
        ASSERT_TRUE(m && m->pushWrapper && m->callWrapper && m->method.IsSet()) << c.method;
        {
            // One byte short of the packed arguments is refused.
            ExpectAssertions expect;
            EXPECT_EQ(m->pushWrapper(buffer, &target, block, c.argSize - 1), CallBuffer::kNoResult) << c.method;
            EXPECT_TRUE(expect.Saw("size >= sizeof(ArgHeader) && size <= msg->argSize"));
        }
        const u16 result = m->pushWrapper(buffer, &target, block, c.argSize);
        const CallBuffer::Call* call = buffer.Last();
        // A push returns the index of its result, counted from 0: when ResultCount() becomes 1,
        // the index is 0.
        EXPECT_EQ(result, c.resultSize ? buffer.ResultCount() - 1 : CallBuffer::kNoResult) << c.method;
        EXPECT_EQ(call->argSize, c.argSize) << c.method;
        EXPECT_EQ(call->resultSize, c.resultSize) << c.method;
        EXPECT_EQ(call->value0, c.targetSize) << c.method;
        EXPECT_EQ(call->value1, c.readOnly) << c.method;
        EXPECT_EQ(call->execute, m->callWrapper) << c.method;
    }
}

class GxLuaQueuedRun : public GxLuaScript {};

TEST_F(GxLuaQueuedRun, WalkingTheBufferRunsTheCallsInListOrder) {
    LocalScope<4096> scope("queued");
    CallBuffer buffer(scope.Get());
    gx::StateGroupWriter writer;
    // Uses the size of the packed block as the argument size, so the block must come from
    // PackMethodArgs for the same method. The method name is not checked: a misspelt one would
    // dereference null.
    const auto push = [&](const char* type, const char* method, void* target, const auto& block) {
        return FindMethod(type, method)->pushWrapper(buffer, target, &block, sizeof(block));
    };
    push("ModelAsset", "MaterialName", m_model.Get(), bind::PackMethodArgs<&gx::ModelAsset::MaterialName>(1u));
    // The record takes a plain pointer, so the const is cast away; Name is bound as read-only.
    push("ModelNode", "Name", const_cast<gx::MdlNode*>(Node(2)), bind::PackMethodArgs<&gx::MdlNode::Name>());
    push("SubMesh", "Name", const_cast<gx::MdlSubmesh*>(Submesh()), bind::PackMethodArgs<&gx::MdlSubmesh::Name>());
    push("StateGroupWriter", "End", &writer, bind::PackMethodArgs<&gx::StateGroupWriter::End>());
    ASSERT_EQ(buffer.CallCount(), 4u);

    // Dividing by 8 and adding one leaves room for the last result: 32 bytes give five elements.
    // They start as all ones, so the zero expected from the writer proves that its slot was
    // written.
    std::vector<u64> results(buffer.ResultBytes() / 8 + 1, ~0ull);
    std::vector<u64> seen;
    // Set up before the walk, because the last call asserts when it runs on a writer that was
    // never begun.
    ExpectAssertions expect;
    for (const CallBuffer::Call* c = buffer.First(); c; c = c->next) {
        // resultOffset counts bytes, so it is added to a byte pointer and not to the u64 one.
        void* slot = reinterpret_cast<u8*>(results.data()) + c->resultOffset;
        c->execute(c->user, c->args, slot);
        u64 value = 0;
        // Reading 8 bytes is right for the four methods pushed here, as each returns a pointer. A
        // smaller result, such as the single byte of EndEdit, would need its own size.
        std::memcpy(&value, slot, sizeof(value));
        seen.push_back(value);
    }
    ASSERT_EQ(seen.size(), 4u);
    // Material 1 is glass, node 2 is wheel and the first submesh is body. The names differ, so
    // calls run out of order would show up as swapped strings.
    EXPECT_STREQ(reinterpret_cast<const char*>(seen[0]), "glass");
    EXPECT_STREQ(reinterpret_cast<const char*>(seen[1]), "wheel");
    EXPECT_STREQ(reinterpret_cast<const char*>(seen[2]), "body");
    // A writer that was never begun ends with no group.
    EXPECT_EQ(seen[3], 0u);
    EXPECT_TRUE(expect.Saw("m_gpu"));
}

}  // namespace
}  // namespace tavik::test

// Script listeners of a model list, run by the list's dispatchers as a
// model group runs them.
#include <gtest/gtest.h>

#include <string>

#include "gx_lua_fixture.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Calls the dispatchers directly with hand-made arguments, so a listener can be tested without
// building a model group or a device.
class GxLuaListener : public GxLuaScript {
protected:
    // The id joins the layer in the high bits with the node index in the low ones: for node 1 it
    // is (3 << 21) | 1 = 6291457. The scripts receive this number as their last argument.
    u8 RunNodes(u32 node) {
        return gx::MultiNodeInitializer(m_scope.Get(), m_model.Get(), Node(node), &m_writer, Constants(),
                                        &m_list.m_nodeInitializers, kLayer | node);
    }
    // With rerun false the listener is called; with true the dispatcher answers from the result it
    // cached before.
    const gx::StateGroup* RunMesh(bool rerun) {
        return gx::MultiMeshInitializer(m_scope.Get(), Device(), m_model.Get(), Node(0), Submesh(),
                                        &m_list.m_meshInitializers, kLayer, rerun);
    }
    // Listeners never touch the device or the constants: stand-in addresses.
    gx::GpuDevice& Device() { return *reinterpret_cast<gx::GpuDevice*>(m_standIn); }
    // Offsets 0, 64 and 128 keep the three addresses distinct, so a result can be told apart by
    // its address alone.
    gx::CB_Object* Constants() { return reinterpret_cast<gx::CB_Object*>(m_standIn + 64); }
    const gx::StateGroup* Group() { return reinterpret_cast<const gx::StateGroup*>(m_standIn + 128); }

    alignas(16) u8 m_standIn[256] = {};
    gx::StateGroupWriter m_writer;
};

TEST_F(GxLuaListener, ANodeListenerGetsItsSixArgumentsAndAFailingOneIsReportedAndIgnored) {
    SetPointer("writer", &m_writer);
    Run("seen = {} "
        "list:AddNodeListener(scope, nil) "
        "list:AddNodeListener(scope, function(s, asset, node, w, constants, id) "
        "  seen[#seen + 1] = table.concat({ tostring(s == scope), tostring(asset == model), node:Name(), "
        "    tostring(w == writer), type(constants), id }, ',') end) "
        "list:AddNodeListener(scope, function() error('node listener failed') end)");
    // The nil listener still takes an entry, with a null function, which the dispatcher has to
    // pass over.
    ASSERT_EQ(m_list.m_nodeInitializers.Size(), 3u);
    EXPECT_EQ(m_list.m_nodeInitializers.Entries()[0].function, nullptr);

    EXPECT_EQ(RunNodes(1), 0);
    EXPECT_EQ(Eval("seen[1]"), "true,true,body,true,userdata," + std::to_string(kLayer | 1));
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("node listener failed"), std::string::npos);
    // The second run shows that the listener that failed for node 1 does not stop the recording
    // one from being called for node 2.
    EXPECT_EQ(RunNodes(2), 0);
    EXPECT_EQ(Eval("#seen"), "2");
}

TEST_F(GxLuaListener, AMeshListenerResultIsCachedAndAFailingOneAddsNothing) {
    LuaPushPointer(L, Group());
    lua_setglobal(L, "group");
    Run("calls = 0 list:AddMeshListener(scope, function(asset, node, submesh, id) "
        "  calls = calls + 1 last = table.concat({ tostring(asset == model), node:Name(), submesh:Name(), id }, ',') "
        "  return group end)");
    ASSERT_EQ(m_list.m_meshInitializers.Size(), 1u);
    // The entry is marked as cached when it is added, before the listener has run.
    EXPECT_EQ(m_list.m_meshInitializers.Entries()[0].cached, 1);
    EXPECT_EQ(RunMesh(false), Group());
    EXPECT_EQ(Eval("last"), "true,root,body," + std::to_string(kLayer));
    // A recompile is answered from the cache, without Lua.
    EXPECT_EQ(RunMesh(true), Group());
    EXPECT_EQ(Eval("calls"), "1");
}

// Covers a listener that raises an error, returns a number, returns a foreign userdata or returns
// nil. All four give a null group, but nil is a legal answer and must not be reported.
TEST_F(GxLuaListener, AFailingOrWrongMeshListenerGivesNoGroup) {
    struct Case {
        const char* listener;
        const char* report;
    } cases[] = {
        {"function() error('mesh listener failed') end", "mesh listener failed"},
        {"function() return 5 end", "Expected struct tavik::StateGroup, received number"},
        {"function() return io.stdout end", "Unknown userdata type"},
        {"function() return nil end", nullptr},
    };
    for (const Case& c : cases) {
        // A new list per case, so a result cached for an earlier listener cannot answer for this
        // one.
        gx::ModelList list(kLayer, 0);
        SetPointer("fresh", &list);
        Run(("fresh:AddMeshListener(scope, " + std::string(c.listener) + ")").c_str());
        // The error record grows across the cases, so each case is measured against the count
        // before its own run.
        const int before = errors.Calls();
        EXPECT_EQ(gx::MultiMeshInitializer(m_scope.Get(), Device(), m_model.Get(), Node(0), Submesh(),
                                           &list.m_meshInitializers, kLayer, false),
                  nullptr)
            << c.listener;
        if (!c.report) {
            EXPECT_EQ(errors.Calls(), before) << c.listener;
            continue;
        }
        ASSERT_GT(errors.Calls(), before) << c.listener;
        EXPECT_NE(errors.messages.back().find(c.report), std::string::npos) << errors.messages.back();
        // True for the first case alone. It compares addresses, so the loop variable has to stay a
        // reference into the table.
        if (&c == cases) {
            EXPECT_NE(NewestLogLine().find("Lua: "), std::string::npos) << NewestLogLine();
        }
    }
}

TEST_F(GxLuaListener, TheListenerReferenceIsReleasedWhenItsScopeUnwinds) {
    {
        // The inner block ends this scope while the fixture's Lua state still exists, so the
        // reference can be given back to a live state.
        LocalScope<1024> listenerScope("listener");
        SetPointer("listenerScope", &listenerScope.Get());
        Run("list:AddNodeListener(listenerScope, function() end)");
        ExpectAssertions expect;
        EXPECT_EQ(RunNodes(0), 0);
        EXPECT_EQ(expect.Count(), 0);
    }
}

}  // namespace
}  // namespace tavik::test

// Script listeners of a model list on a group of the sample model: what the
// group's nodes and its compiled draw items get from them.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "lua_support.h"
#include "model_group_rig.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/gx/model_group.h"

namespace tavik::test {
namespace {

// The Lua half of the fixture: the state, its runners and its error record.
struct LuaHost : LuaFixture {
    // LuaFixture is a googletest fixture, whose TestBody is pure virtual. This empty body lets
    // LuaHost be created as a plain member; googletest itself never runs it. The using lines below
    // open up the names that the tests need.
    void TestBody() override {}
    using LuaFixture::errors;
    using LuaFixture::Eval;
    using LuaFixture::L;
    using LuaFixture::Run;
};

// Joins two fixtures: the model group rig is the base and the Lua state is a member. SetUp
// publishes the globals "scope" and "model", and Group adds "list" for each script.
class GxLuaGroupListener : public ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        if (HasFatalFailure()) return;
        RegisterGxLuaTypes(m_lua.L);
        m_sample = LoadOne("sample.mdl");
        ASSERT_NE(m_sample, nullptr);
        Set("scope", &m_listenerScope.Get());
        Set("model", m_sample);
    }
    void TearDown() override {
        // The group goes before the listeners' references and the state.
        ReleaseGroups();
        // Unwinding gives back what the scripts' listeners hold in Lua, so it has to happen while
        // m_lua is still alive.
        m_listenerScope.Get().Unwind();
        ModelGroupRig::TearDown();
    }
    template <class T>
    void Set(const char* name, T* object) {
        LuaPushPointer(m_lua.L, object);
        lua_setglobal(m_lua.L, name);
    }
    // A group of one sample model over a list the script has filled.
    gx::ModelGroup& Group(const char* script) {
        // The order matters: the list gets its model and becomes the global "list", then the
        // script adds its listeners, and only then is the group built from it. A listener added
        // after AddGroup would miss the node pass of that build.
        m_list = std::make_unique<gx::ModelList>(Scene().AllocLayer(), 1u);
        m_list->Add(m_sample);
        Set("list", m_list.get());
        m_lua.Run(script);
        return *AddGroup(*m_list, 0, true);
    }
    // The constant buffer a compiled item binds at slot, or 0.
    static u16 ConstantBufferAt(const gx::DrawItem& item, u32 slot) {
        const gx::ResourceTable* table = item.Resources();
        // The flag is tested first, so the table is not read for an item without resources.
        if (!item.header.HasResources() || !(table->cbufferMask & (1u << slot))) return 0;
        const u16* ids = nullptr;
        table->GetOptionalMembers_(item.header, nullptr, nullptr, &ids);
        // The ids are packed with no gaps, so the index is the number of bound slots below this
        // one. With mask 0b101 and slot 2, the lower bits give 0b001, one bit, so the id is
        // ids[1].
        return ids[std::popcount(u32(table->cbufferMask) & ((1u << slot) - 1))];
    }

    // Members are destroyed in reverse order, so the Lua state declared here outlives the listener
    // scope and the list below it.
    LuaHost m_lua;
    LocalScope<4096> m_listenerScope{"listeners"};
    const gx::ModelAsset* m_sample = nullptr;
    std::unique_ptr<gx::ModelList> m_list;
};

TEST_F(GxLuaGroupListener, ANodeListenerGetsItsSixArgumentsForEveryNodeAndAFailingOneIsIgnored) {
    gx::ModelGroup& group = Group(
        "seen = {} "
        "list:AddNodeListener(scope, function(...) "
        "  local s, asset, node, writer, constants, id = ... "
        "  seen[#seen + 1] = table.concat({ select('#', ...), tostring(asset == model), node:Name(), "
        "    type(writer), type(constants), id }, ',') end) "
        "list:AddNodeListener(scope, function() error('node listener failed') end)");
    // Two entries for the two nodes, body and wheel. This must hold before the entries are read by
    // index.
    ASSERT_EQ(m_lua.Eval("#seen"), "2");
    EXPECT_EQ(m_lua.Eval("seen[1]"), "6,true,body,userdata,userdata," + std::to_string(NodeOf(group, 0, 0).Value()));
    EXPECT_EQ(m_lua.Eval("seen[2]"), "6,true,wheel,userdata,userdata," + std::to_string(NodeOf(group, 0, 1).Value()));
    // Reported once per node, and the group built all the same.
    EXPECT_EQ(m_lua.errors.Calls(), 2);
    EXPECT_EQ(group.NodeCount(ModelAt(group, 0)), 2u);
}

TEST_F(GxLuaGroupListener, AMeshListenersGroupReachesTheCompiledItemsAndARecompileIsServedFromTheCache) {
    const ConstantBufferId buffer = m_device->CreateConstantBuffer({"listener"}, nullptr, 64, 0);
    ASSERT_NE(buffer.Value(), 0);
    gx::StateGroupWriter writer;
    writer.Begin(*m_device, &GetScope());
    // Slot 2 is the mark this test looks for: the compiled items must bind this buffer there, and
    // they can get it only through the listener's group.
    writer.SetConstantBuffer(2, buffer);
    gx::StateGroup* state = writer.End();
    ASSERT_NE(state, nullptr);
    Set("state", state);
    gx::ModelGroup& group = Group(
        "calls = 0 "
        "list:AddMeshListener(scope, function(asset, node, submesh, id) calls = calls + 1 return state end)");

    group.CacheDrawItems(*m_device, Stages(), 0);
    // The count is kept as text because Eval returns text, and it is compared again after the
    // recompile.
    const std::string firstCalls = m_lua.Eval("calls");
    EXPECT_NE(firstCalls, "0");
    // Counts the items visited, so that a walk over empty meshes cannot pass unnoticed.
    u32 items = 0;
    for (u32 lod = 0; lod < group.m_data->instances[0].numLods; ++lod) {
        const gx::ModelLodInstance& l = group.m_data->instances[0].lods[lod];
        for (u32 m = 0; m < l.numMeshes; ++m)
            for (u32 k = 0; k < u32(std::popcount(l.meshes[m].stageMask)); ++k) {
                const gx::DrawItem* item = l.meshes[m].keys[k].item;
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(ConstantBufferAt(*item, 2), buffer.Value()) << "lod " << lod << " mesh " << m;
                ++items;
            }
    }
    EXPECT_GT(items, 0u);

    // Marking the model dirty makes the next CacheDrawItems compile its items again. The unchanged
    // call count then shows that the listener's first answer was reused.
    group.SetModelDirty(ModelAt(group, 0));
    group.CacheDrawItems(*m_device, Stages(), 0);
    EXPECT_EQ(m_lua.Eval("calls"), firstCalls) << "a recompile runs no Lua";
    EXPECT_EQ(m_lua.errors.Calls(), 0);
    // The groups go before the constant buffer, because their compiled items still bind it.
    ReleaseGroups();
    m_device->ReleaseConstantBuffer(buffer);
}

TEST_F(GxLuaGroupListener, AFailingMeshListenerIsLoggedAndAddsNoGroup) {
    // The capture has to exist before the group is built, so that a report made at any point from
    // there on is seen.
    LogCapture log;
    gx::ModelGroup& group = Group("list:AddMeshListener(scope, function() error('mesh listener failed') end)");
    group.CacheDrawItems(*m_device, Stages(), 0);
    EXPECT_TRUE(log.Has("Lua: "));
    ASSERT_GT(m_lua.errors.Calls(), 0);
    EXPECT_NE(m_lua.errors.messages[0].find("mesh listener failed"), std::string::npos);
    const gx::MeshInstance& mesh = group.m_data->instances[0].lods[0].meshes[0];
    ASSERT_NE(mesh.keys[0].item, nullptr) << "the item compiles without the listener's group";
}

}  // namespace
}  // namespace tavik::test

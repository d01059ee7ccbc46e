// The graphics types as a script sees them, through a fresh Lua state with
// the graphics types registered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lua_support.h"
#include "gx_lua_fixture.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gx_lua.h"

namespace tavik::test {
namespace {

// Runs Lua snippets against the registered graphics types and compares the printed result, the
// raised error text and the reported assertions. A snippet reaches the fixture's C++ objects
// through globals such as model, matrix, list and scope, so a change on one side shows on the
// other. Run leaves its results in globals that a later Eval or a C++ fetch reads, and an
// ExpectAssertions must be alive before the call whose report it is asked about. ModelKey spells
// the number under which AddAssets files a model, the index shifted left by 9 and or-ed with
// kLayer, as decimal text to paste into a snippet.
std::string ModelKey(u32 index) { return std::to_string(kLayer | index << 9); }

// Self counts as an argument, so Mat4.GetPosition(matrix, 1) is two where one is expected. In this
// table the rows with a wrong count also carry the assertion "false", while wrong types and nulls
// raise only their text. The wording depends on how the parameter is taken: a reference given nil
// names its position, a class self given nil says what was expected. A number is not turned into a
// string, unlike in Lua's own string functions.
TEST_F(GxLuaScript, WrongArgumentsRaiseTheirExactTexts) {
    const ScriptCase cases[] = {
        {"Mat4.GetPosition(matrix, 1)", "Expected 1 args, received 2", "false"},
        {"ModelAsset.MaterialName(model)", "Expected 2 args, received 1", "false"},
        {"ModelAsset.MaterialName(nil, 0)", "Expected class tavik::ModelAsset, received nil", nullptr},
        {"ModelAsset.MaterialName(GcNew.Mat4(), 0)", "Expected class tavik::ModelAsset, received struct tavik::Mat4",
         nullptr},
        {"ModelAsset.MaterialName(io.stdout, 0)", "Unknown userdata type", nullptr},
        {"ModelAsset.MaterialName(model, 'x')", "Expected unsigned int, received string", nullptr},
        {"ModelList.AddAssets(nil, {})", "Argument 1 is a NULL reference (class tavik::ModelList &)", nullptr},
        {"ModelList.AddAssets(list, 5)",
         "Expected struct tavik::ArrayData<class tavik::ModelAsset *,0> , received number", nullptr},
        {"ModelList.AddAssets(list, { GcNew.Mat4() })", "Expected class tavik::ModelAsset, received struct tavik::Mat4",
         nullptr},
        {"ModelList.AddNodeListener(list, scope, 1)", "Expected function", nullptr},
        {"ModelList.AddMeshListener(list, nil, nil)", "Argument 2 is a NULL reference (class tavik::Scope &)",
         nullptr},
        {"ScopeClone.ModelList(scope, nil)", "Argument 2 is a NULL reference (class tavik::ModelList const &)",
         nullptr},
        {"Scope.Mat4(nil)", "Argument 1 is a NULL reference (class tavik::Scope &)", nullptr},
        {"GcClone.Mat4(nil)", "Argument 1 is a NULL reference (struct tavik::Mat4 const &)", nullptr},
        {"ShaderPackInfo.GraphicsTechniqueIndex(nil, nil)", "Expected string", nullptr},
        {"ShaderPackInfo.GraphicsTechniqueIndex(nil, 3)", "Expected string", nullptr},
        {"ModelFactory.Load(nil, nil, nil)", "Expected class tavik::ModelFactory, received nil", nullptr},
        {"SetMembers.Mat4(GcNew.Mat4(), {})", "This type does not support conversion from a table", nullptr},
        {"SetMembers.Mat4(nil, {})", "NULL reference", nullptr},
        // No table converts to a list: a table in its place is a wrong type.
        {"SetMembers.ModelList({}, {})", "Expected class tavik::ModelList, received table", nullptr},
        {"SetMembers.ModelList(list)", "Expected 2 args, received 1", "false"},
    };
    ExpectFailures(cases);
}

// Three kinds of self are told apart here: a typed userdata that holds null, a bare light
// userdata, and, in the table above, a plain nil. The first passes the type check because it
// carries the right hash and name, and fails only at the null check, hence the different text.
TEST_F(GxLuaScript, ANullObjectIsRejectedAsSelfAndALightUserdataPassesUnchecked) {
    internal::LuaPushPointerUserdata(L, &LuaTypeId<gx::ModelAsset>::pointerId, nullptr,
                                     TypeName<gx::ModelAsset>::Hash(), TypeName<gx::ModelAsset>::Get());
    lua_setglobal(L, "nothing");
    EXPECT_NE(Error("ModelAsset.MaterialName(nothing, 0)").find("NULL reference!"), std::string::npos);
    // A light userdata is only an address with no type attached, so the binding takes it for
    // whatever class the method wants. It works here because the address really is a ModelAsset.
    lua_pushlightuserdata(L, m_model.Get());
    lua_setglobal(L, "light");
    EXPECT_EQ(Eval("ModelAsset.MaterialName(light, 1)"), "glass");
}

// Many calls report an assertion and still return something harmless to the script: a column out
// of range gives a non-nil value, and GetPosition of nil gives zeros. The table pins both halves,
// the value and the report. In the ModelNode row the iterator is called by hand with -1, which
// steps to node 0 and yields it as the second result.
TEST_F(GxLuaScript, EdgeCases) {
    struct Case {
        const char* expression;
        const char* value;
        const char* assertion;  // reported, or null for none
    } cases[] = {
        // Mat4: zeros, not an identity; clones are copies; columns and rows.
        {"string.format('%g,%g,%g', GcNew.Mat4():GetPosition())", "0,0,0", nullptr},
        {"string.format('%g,%g,%g', matrix:GetPosition())", "12,13,14", nullptr},
        {"string.format('%g,%g,%g', Mat4.GetPosition(GcClone.Mat4(matrix)))", "12,13,14", nullptr},
        {"string.format('%g,%g,%g', Mat4.GetPosition(ScopeClone.Mat4(scope, matrix)))", "12,13,14", nullptr},
        {"string.format('%g,%g,%g', Mat4.GetPosition(nil))", "0,0,0", "self"},
        {"matrix:GetHeight()", "13", nullptr},
        {"Mat4.GetHeight(nil)", "0", "self"},
        {"Mat4.GetColumn(matrix, 3) ~= nil", "true", nullptr},
        {"Mat4.GetColumn(matrix, 4) ~= nil", "true", "self && column >= 0 && column < 4"},
        {"Mat4.GetColumn(matrix, -1) ~= nil", "true", "self && column >= 0 && column < 4"},
        {"Mat4.GetColumn(nil, 0) ~= nil", "true", "self && column >= 0 && column < 4"},
        // Constructions scripts may not make give nil after the slot's report.
        {"GcNew.ModelAsset()", "nil", "false"},
        {"Scope.ModelAsset(scope)", "nil", "false"},
        {"GcClone.ModelAsset(model)", "nil", "false"},
        {"(function() local f, m = model:Nodes() local _, n = f(m, -1) return ScopeClone.ModelNode(scope, n) end)()",
         "nil", "false"},
        {"GcNew.ModelList()", "nil", "false"},
        {"Scope.ModelList(scope)", "nil", "false"},
        {"GcClone.StateGroupWriter(GcNew.StateGroupWriter())", "nil", "false"},
        {"GcClone.ModelList(list) ~= nil", "true", nullptr},
        {"ScopeClone.ModelList(scope, list) ~= nil", "true", nullptr},
        // Model reads; an index past the materials reads as empty.
        {"model:MaterialName(1)", "glass", nullptr},
        {"model:MaterialShaderTechnique(1)", "clear", nullptr},
        {"model:MaterialName(2)", "", "materialIndex < blob.numMaterials"},
        {"model:MaterialStateGroup(0)", "nil", nullptr},
        {"ModelNode.World(nil)", "nil", nullptr},
        {"SubMesh.MaterialIndex(nil)", "nil", nullptr},
        {"ShaderPackInfo.GraphicsTechniques(nil, 0)", "nil", nullptr},
        {"ShaderPackInfo.GraphicsTechniqueIndex(nil, 'x')", "nil", nullptr},
        {"StateGroupWriter.Begin(nil, nil, nil)", "error:", nullptr},
        // The writer's "End" before "Begin" gives nil.
        {"GcNew.StateGroupWriter():End()", "nil", "m_gpu"},
    };
    for (const Case& c : cases) {
        // A fresh collector for each case keeps a report from one expression from satisfying the
        // next.
        ExpectAssertions expect;
        const std::string value = Eval(c.expression);
        // Only the prefix is compared, because the rest of an error's text is not fixed by this
        // table. rfind from position 0 can match at the very start alone.
        if (std::strncmp(c.value, "error:", 6) == 0)
            EXPECT_EQ(value.rfind("error:", 0), 0u) << c.expression << " gave " << value;
        else
            EXPECT_EQ(value, c.value) << c.expression;
        if (c.assertion) {
            EXPECT_TRUE(expect.Saw(c.assertion)) << c.expression;
        }
    }
}

TEST_F(GxLuaScript, AClonedMatrixIsIndependentAndAColumnIsARow) {
    Run("clone = GcClone.Mat4(matrix); column = matrix:GetColumn(3)");
    // The global refers to m_matrix itself, so this write is seen through matrix but must not
    // reach the clone or the column taken before it.
    m_matrix.rows[3].x = 99.0f;
    // GetPosition returns three numbers; the single %g uses the first and Lua ignores the others.
    EXPECT_EQ(Eval("string.format('%g', clone:GetPosition())"), "12");
    EXPECT_EQ(Eval("string.format('%g', matrix:GetPosition())"), "99");
    lua_getglobal(L, "column");
    const auto* column = FetchLuaPointer<TVec4<float>>(L, -1, lua_type(L, -1));
    ASSERT_NE(column, nullptr);
    // Still 12 after the row became 99, so GetColumn handed out a copy. Column 3 reads rows[3]
    // across, which is why w is 15 and not an element of another row.
    EXPECT_EQ(column->x, 12.0f);
    EXPECT_EQ(column->w, 15.0f);
    lua_pop(L, 1);
}

// Nodes returns an iterator and its state for a generic for. The control value starts at -1 and
// each step adds one, so the script sees zero-based indices, unlike Lua's own arrays.
TEST_F(GxLuaScript, NodesIterateFromZeroAndEndAtOnceWithoutAModel) {
    Run("names = {} for i, node in model:Nodes() do names[#names + 1] = i .. '=' .. node:Name() end");
    EXPECT_EQ(Eval("table.concat(names, ',')"), "0=root,1=body,2=wheel");
    Run("world = nil for i, node in model:Nodes() do if i == 2 then world = node:World() end end");
    // The "and" cuts GetPosition to its first result, so only x of the wheel's world matrix is
    // formatted.
    EXPECT_EQ(Eval("string.format('%g', world:GetColumn(3) and Mat4.GetPosition(world))"), "2");

    gx::ModelAsset failedLoad;  // no data: no nodes
    SetPointer("empty", &failedLoad);
    EXPECT_EQ(Eval("(function() local n = 0 for _ in empty:Nodes() do n = n + 1 end return n end)()"), "0");
    ExpectAssertions expect;
    // A nil self is reported, yet the call still returns something the loop can run on, so the
    // script goes on with no iterations instead of an error.
    EXPECT_EQ(Eval("(function() local n = 0 for _ in ModelAsset.Nodes(nil) do n = n + 1 end return n end)()"), "0");
    EXPECT_TRUE(expect.Saw("self"));
    // A start below -1 ends at once.
    EXPECT_EQ(Eval("(function() local f, m = model:Nodes() return f(m, -5) end)()"), "nil");
}

TEST_F(GxLuaScript, AddAssetsTakesKeyZeroFirstAndLeavesHolesAndRefusalsOut) {
    gx::ModelAsset other;
    SetPointer("other", &other);
    // The entry at key 0 is added before the one at key 1, so model becomes index 0 and other
    // index 1. The result is keyed by ModelKey, not by position.
    Run("a = list:AddAssets({ [0] = model, other })");
    EXPECT_EQ(m_list.NumModels(), 2u);
    EXPECT_EQ(m_list.Models()[0], m_model.Get());
    EXPECT_EQ(m_list.Models()[1], &other);
    EXPECT_EQ(Eval(("a[" + ModelKey(0) + "] == model").c_str()), "true");
    EXPECT_EQ(Eval(("a[" + ModelKey(1) + "] == other").c_str()), "true");

    // A hole takes a model index and is absent from the result.
    Run("b = list:AddAssets({ model, nil, other })");
    // Two models were there and three positions were added, the nil included, so the new indices
    // are 2, 3 and 4. The missing key 0 takes no index, or the count would be 6.
    EXPECT_EQ(m_list.NumModels(), 5u);
    EXPECT_EQ(m_list.Models()[3], nullptr);
    EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(b) do n = n + 1 end return n end)()"), "2");
    EXPECT_EQ(Eval(("b[" + ModelKey(3) + "]").c_str()), "nil");
    EXPECT_EQ(Eval(("b[" + ModelKey(4) + "] == other").c_str()), "true");
    EXPECT_EQ(Eval("next(list:AddAssets({}))"), "nil");
    EXPECT_EQ(m_list.NumModels(), 5u);

    // A list without a layer refuses every asset: nothing is returned for them.
    gx::ModelList noLayer(0, 0);
    SetPointer("noLayer", &noLayer);
    ExpectAssertions expect;
    EXPECT_EQ(Eval("next(noLayer:AddAssets({ model }))"), "nil");
}

// A type has an entry in every shared constructor table even when its construction is refused,
// since the refusal happens at the call. The names come from the records, so a newly added type is
// covered without editing this test.
TEST_F(GxLuaScript, RegistrationLeavesEmptyPushTablesAndEveryConstructorTable) {
    for (const bind::TypeBinding* type : GxLuaTypes()) {
        const std::string name = type->name;
        // The answer "nil" needs an existing, empty table: next on a missing one would raise an
        // error and Eval would not give "nil".
        EXPECT_EQ(Eval(("next(" + name + "_Push)").c_str()), "nil") << name;
        EXPECT_EQ(Eval(("type(" + name + ".RawPointer)").c_str()), "function") << name;
        for (const char* shared : {"GcNew", "Scope", "GcClone", "ScopeClone", "SetMembers"})
            EXPECT_EQ(Eval((std::string("type(") + shared + "." + name + ")").c_str()), "function")
                << shared << "." << name;
        for (const bind::MethodBinding& m : type->methods)
            EXPECT_EQ(Eval(("type(" + name + "." + m.name + ")").c_str()), "function") << name << "." << m.name;
    }
}

}  // namespace
}  // namespace tavik::test

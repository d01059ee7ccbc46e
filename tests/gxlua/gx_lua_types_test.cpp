// The records of the fourteen graphics types and what scripts may build
// from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gx_lua_fixture.h"

namespace tavik::test {
namespace {

// Checks the binding records of the graphics types field by field, then uses the constructors,
// conversions and methods that those records offer to scripts. The first two tests read GxLuaTypes
// directly and need no Lua state. The others go through GxLuaBuild, which adds placeholder objects
// as globals, runs a snippet and fetches the resulting object back into C++ by its global name.
// Record order matters, since the member test picks its type by position.
constexpr const char* kMaterialLabel = "const char*, const ShaderPackAsset&, const Technique&, const Sta";
// Both labels stop in the middle of a word because constructor names are held to 64 characters;
// the length checks at the end of the first test keep these expected strings at that size.
constexpr const char* kConstantBufferLabel = "GpuDevice&, const ShaderPackAsset&, const CBuffer&, bool, Consta";

// Reordering, adding or dropping a record breaks this table on purpose. Sizes written as sizeof
// follow the native type, while literal ones such as 64 and 16 for Mat4 pin the layout itself.
TEST(GxLuaTypes, FourteenRecordsInRegistrationOrder) {
    struct Case {
        const char* name;
        u32 size;
        u32 alignment;
        u32 members;
        // Compared by position: a constructor with its own argument list comes first, then
        // "[default]", then "[copy]". The presence of a label does not mean scripts may use it, as
        // the refused constructions below show.
        std::vector<const char*> constructors;
        std::vector<const char*> methods;
        // Whether the record must have a luaBoxGc entry. StateGroupWriter has one, and the last
        // test watches such a writer being collected.
        bool boxGc;
    } cases[] = {
        {"MaterialChangeList", sizeof(MaterialChangeList), alignof(MaterialChangeList), 0,
         {"uint, uint", "[default]", "[copy]"},
         {"Clear", "Reserve", "Apply", "SetFloat", "SetFloat2", "SetFloat3"},
         true},
        {"Material", sizeof(Material), alignof(Material), 0,
         {kMaterialLabel, "[default]", "[copy]"},
         {"Name", "DisposeGraphics", "FindConstant", "FindResource", "BeginEdit", "SetFloat", "SetFloat2",
          "SetFloat3", "SetFloat4", "EndEdit", "WriteState"},
         true},
        {"ConstantBuffer", sizeof(ConstantBuffer), alignof(ConstantBuffer), 0,
         {kConstantBufferLabel, "[default]", "[copy]"}, {}, true},
        {"CB_ClippingPlanes", 192, 16, 8, {"[default]", "[copy]"}, {}, false},
        {"StateGroupWriter", sizeof(gx::StateGroupWriter), alignof(gx::StateGroupWriter), 0,
         {"[default]", "[copy]"}, {"Begin", "End"}, true},
        {"ShaderPackAsset", 1, 1, 0, {"[default]", "[copy]"}, {"Reflect"}, false},
        {"ShaderPackInfo", 1, 1, 0, {"[default]", "[copy]"}, {"GraphicsTechniqueIndex", "GraphicsTechniques"}, false},
        {"ModelFactory", sizeof(ModelFactory), alignof(ModelFactory), 0, {"[default]", "[copy]"}, {"Load"}, true},
        {"ModelNode", 160, 16, 0, {"[default]", "[copy]"}, {"World", "Name"}, false},
        {"SubMesh", 60, 4, 0, {"[default]", "[copy]"}, {"MaterialIndex", "Name"}, false},
        {"ModelAsset", 1, 1, 0, {"[default]", "[copy]"},
         {"Nodes", "MaterialName", "MaterialStateGroup", "MaterialShaderAsset", "MaterialShaderTechnique"}, false},
        {"ModelList", sizeof(gx::ModelList), alignof(gx::ModelList), 0, {"[default]", "[copy]"},
         {"AddNodeListener", "AddMeshListener", "AddAssets"}, true},
        {"ModelGroup", sizeof(gx::ModelGroup), alignof(gx::ModelGroup), 0, {"[default]", "[copy]"}, {"NodeAt"}, true},
        {"Mat4", 64, 16, 0, {"[default]", "[copy]"}, {"GetPosition", "GetHeight", "GetColumn"}, false},
    };
    const auto types = GxLuaTypes();
    // Fatal on a mismatch, because the loop indexes cases by the number of records. The same holds
    // for the constructor and method counts inside it.
    ASSERT_EQ(types.Size(), std::size(cases));
    for (u32 i = 0; i < types.Size(); ++i) {
        const bind::TypeBinding& t = *types[i];
        const Case& c = cases[i];
        EXPECT_STREQ(t.name, c.name);
        EXPECT_EQ(t.size, c.size) << c.name;
        EXPECT_EQ(t.alignment, c.alignment) << c.name;
        EXPECT_EQ(t.members.Size(), c.members) << c.name;
        ASSERT_EQ(t.constructors.Size(), c.constructors.size()) << c.name;
        for (u32 k = 0; k < t.constructors.Size(); ++k) EXPECT_STREQ(t.constructors[k].name, c.constructors[k]);
        ASSERT_EQ(t.methods.Size(), c.methods.size()) << c.name;
        for (u32 k = 0; k < t.methods.Size(); ++k) {
            EXPECT_STREQ(t.methods[k].name, c.methods[k]) << c.name;
            EXPECT_NE(t.methods[k].luaCall, nullptr) << c.methods[k];
            // Hand-written entries have no native slot and no queued form.
            EXPECT_EQ(t.methods[k].method.IsSet(), t.methods[k].pushWrapper != nullptr) << c.methods[k];
        }
        EXPECT_EQ(t.luaBoxGc != nullptr, c.boxGc) << c.name;
        EXPECT_NE(t.luaRegister, nullptr) << c.name;
        EXPECT_TRUE(t.functions.Empty() && t.enumMembers.Empty()) << c.name;
    }
    EXPECT_EQ(std::strlen(kMaterialLabel), 64u);
    EXPECT_EQ(std::strlen(kConstantBufferLabel), 64u);
}

TEST(GxLuaTypes, ClippingPlaneMembersAreTheEightTuningFloats) {
    const char* names[] = {"disintegrate_end",    "disintegrate_grid",   "disintegrate_normal_detail",
                           "disintegrate_speedA", "disintegrate_speedB", "disintegrate_speedC",
                           "disintegrate_noise",  "cameraDistance"};
    // Position 3 is CB_ClippingPlanes in the order fixed by the test above.
    const bind::TypeBinding& t = *GxLuaTypes()[3];
    ASSERT_EQ(t.members.Size(), std::size(names));
    for (u32 i = 0; i < t.members.Size(); ++i) {
        EXPECT_STREQ(t.members[i].name, names[i]);
        EXPECT_EQ(t.members[i].primitive, bind::DataBinding::Float);
        EXPECT_EQ(t.members[i].size, 4u);
        // The whole word is compared, so besides an array size of one no other format bit may be
        // set.
        EXPECT_EQ(t.members[i].format.word, 1u << bind::DataFormat::kArraySizeShift) << "not replicated";
        EXPECT_NE(t.members[i].luaFetch, nullptr);
    }
    EXPECT_EQ(t.members[0].offset, 144u);
    // Eight floats packed from 144 would put the last at 172. It sits at 180, so 8 bytes between
    // them belong to no registered member; the last one ends at 184, within the record's 192
    // bytes.
    EXPECT_EQ(t.members[7].offset, 180u);
}

// Adds the globals device, material, nullMaterial and planes to those of the script fixture. All
// of them are borrowed addresses, so the members behind them must stay in place while a test runs.
class GxLuaBuild : public GxLuaScript {
protected:
    GxLuaBuild() {
        // Stand-ins for objects these calls only pass on or never reach.
        lua_pushlightuserdata(L, m_standIn);
        // As a light userdata it carries no type, so the snippets can pass device for a GpuDevice,
        // a shader pack or a constant buffer description alike and get as far as the argument
        // under test.
        lua_setglobal(L, "device");
        // This one is typed, so it passes as a Material self and a mismatch elsewhere can name its
        // class in the error text.
        internal::LuaPushPointerUserdata(L, &LuaTypeId<Material>::pointerId, m_standIn, TypeName<Material>::Hash(),
                                         TypeName<Material>::Get());
        lua_setglobal(L, "material");
        internal::LuaPushPointerUserdata(L, &LuaTypeId<Material>::pointerId, nullptr, TypeName<Material>::Hash(),
                                         TypeName<Material>::Get());
        lua_setglobal(L, "nullMaterial");
        SetPointer("planes", &m_planes);
    }
    // Fetches a script global as a native pointer. The object stays owned by whoever made it: for
    // a collected object, the pointer holds only while the Lua global still refers to it, since
    // the stack slot is popped before returning.
    template <class T>
    T* Global(const char* name) {
        lua_getglobal(L, name);
        T* object = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        return object;
    }

    alignas(16) u8 m_standIn[64] = {};
    CB_ClippingPlanes m_planes;
};

// Arguments are converted in order, and the first that fails decides the text. In the
// ConstantBuffer rows the three device values and true pass, so 'x' fails as the id; with 1 as the
// id, the 5 after it fails as the byte view. Scope constructors count the scope too, so a change
// list needs 3 arguments there and 2 through GcNew.
TEST_F(GxLuaBuild, MaterialSelfAndArgumentTexts) {
    const ScriptCase cases[] = {
        {"Material.Name(nil)", "Expected class tavik::Material, received nil", nullptr},
        {"Material.Name(nullMaterial)", "NULL reference!", nullptr},
        {"Material.Name(material, 1)", "Expected 1 args, received 2", "false"},
        {"ModelAsset.MaterialName(material, 0)", "Expected class tavik::ModelAsset, received class tavik::Material",
         nullptr},
        {"Material.FindConstant(material, device, nil)", "Expected string", nullptr},
        {"Material.FindResource(material, device, nil)", "Expected string", nullptr},
        {"Material.FindConstant(material, nil, 'x')", "Argument 2 is a NULL reference (class tavik::GpuDevice &)",
         nullptr},
        {"Material.SetFloat(material, 'a', 1)", "Expected int, received string", nullptr},
        {"Material.EndEdit(material, 3)", "Expected class tavik::GpuContext, received number", nullptr},
        {"MaterialChangeList.SetFloat(GcNew.MaterialChangeList(1, 1), model, 0, 1)",
         "Expected class tavik::Material, received class tavik::ModelAsset", nullptr},
        {"ModelGroup.NodeAt(nil, 0, 0)", "Argument 1 is a NULL reference (class tavik::ModelGroup &)", nullptr},
        {"GcNew.MaterialChangeList()", "Expected 2 args, received 0", "false"},
        {"Scope.MaterialChangeList(scope, 1)", "Expected 3 args, received 2", "false"},
        {"GcNew.Material('m', device, device)", "Expected 4 args, received 3", "false"},
        {"GcNew.ConstantBuffer(device, device, device, true, 'x', device)",
         "Expected struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_ConstantBufferId,0> , received string",
         nullptr},
        {"GcNew.ConstantBuffer(device, device, device, true, 1, 5)",
         "Expected struct tavik::ArrayView<unsigned char const > , received number", nullptr},
        {"GcClone.Material(nil)", "Argument 1 is a NULL reference (class tavik::Material const &)", nullptr},
        {"SetMembers.CB_ClippingPlanes(planes, 5)", "This type does not support conversion from a table", nullptr},
        {"SetMembers.CB_ClippingPlanes({}, {})", "if a scratch scope is provided", "scratch"},
        {"SetMembers.Material(material, {})", "This type does not support conversion from a table", nullptr},
    };
    ExpectFailures(cases);
}

// A refusal is a report and a nil result, not a Lua error, so a script that does not look at the
// result keeps running. Arguments must be well formed to get that far: GcClone.Material(nil)
// raises an error instead.
TEST_F(GxLuaBuild, RefusedConstructionsGiveNil) {
    for (const char* expression : {"GcClone.Material(material)", "ScopeClone.Material(scope, material)",
                                   "GcNew.ModelGroup()", "Scope.ModelGroup(scope)", "GcNew.ShaderPackAsset()",
                                   "Scope.ModelFactory(scope)"}) {
        ExpectAssertions expect;
        EXPECT_EQ(Eval(expression), "nil") << expression;
        EXPECT_TRUE(expect.Saw("false")) << expression;
    }
}

// A nil material is accepted when a command is queued, whereas an object of another class raises
// an error.
TEST_F(GxLuaBuild, ChangeListsAreBuiltWithTheirTwoSizesAndSkipACommandWithoutMaterial) {
    Run("a = GcNew.MaterialChangeList(16, 4) b = Scope.MaterialChangeList(scope, 8, 2) "
        "a:SetFloat(nil, 3, 1.5) a:SetFloat2(nil, 4, 1, 2) c = GcClone.MaterialChangeList(a)");
    auto* a = Global<MaterialChangeList>("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Global<MaterialChangeList>("b"), nullptr);
    EXPECT_EQ(a->Commands().Size(), 2u);
    // One value from SetFloat and two from SetFloat2 share a single float array.
    EXPECT_EQ(a->Floats().Size(), 3u);
    auto* c = Global<MaterialChangeList>("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Commands().Size(), 2u);
    // The clone has command storage of its own, so clearing a leaves c alone.
    EXPECT_NE(c->Commands().Data(), a->Commands().Data());
    // Commands without a material are skipped, logged once, and stay queued.
    Run("a:Apply(device) a:Apply(device)");
    // Apply does not use up the list; only Clear empties it, so a list can be applied again.
    EXPECT_EQ(a->Commands().Size(), 2u);
    Run("a:Clear()");
    EXPECT_EQ(a->Commands().Size(), 0u);
}

TEST_F(GxLuaBuild, ClippingPlanesFromATableKeepTheirDefaults) {
    {
        ExpectAssertions expect;
        Run("p = GcClone.CB_ClippingPlanes({ disintegrate_end = 7, unknown = 1 })");
        // The table names one of the eight registered members, which leaves 7 reports; the unknown
        // key adds none. The block ends the collector before the later snippets run.
        EXPECT_EQ(expect.Count(), 7);  // each member the table left out
    }
    const auto* p = Global<CB_ClippingPlanes>("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->disintegrate_end, 7.0f);
    EXPECT_EQ(p->cameraDistance, 4.0f);
    // disintegrate_scale is not among the registered members, so scripts cannot set it and it
    // keeps the struct's default.
    EXPECT_EQ(p->disintegrate_scale, 1.5f);
    // The record asks for an alignment of 16, and the memory given to a collected object has to
    // honour it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);

    // Members the table does not name are left as they are, and planes points at m_planes, so the
    // result can be read straight from the fixture.
    Run("SetMembers.CB_ClippingPlanes(planes, { cameraDistance = 9, unknown = 1 })");
    EXPECT_EQ(m_planes.cameraDistance, 9.0f);
    EXPECT_EQ(m_planes.disintegrate_end, 3.0f);
    // This table names all eight members, so no member falls back to its default here.
    Run("q = GcNew.CB_ClippingPlanes() s = ScopeClone.CB_ClippingPlanes(scope, { disintegrate_noise = 2, "
        "disintegrate_end = 1, disintegrate_grid = 1, disintegrate_normal_detail = 1, disintegrate_speedA = 1, "
        "disintegrate_speedB = 1, disintegrate_speedC = 1, cameraDistance = 1 })");
    EXPECT_EQ(Global<CB_ClippingPlanes>("q")->disintegrate_grid, 2.0f);
    EXPECT_EQ(Global<CB_ClippingPlanes>("s")->disintegrate_noise, 2.0f);
}

// The id wraps an unsigned short: 65537 is 65536 + 1, and dropping the bits above the sixteenth
// leaves 1.
TEST_F(GxLuaBuild, AConstantBufferIdIsCutTo16Bits) {
    lua_pushnumber(L, 65537);
    ConstantBufferId id;
    FetchLuaValue<ConstantBufferId>(L, -1, lua_type(L, -1), id, nullptr, nullptr);
    lua_pop(L, 1);
    EXPECT_EQ(id.Value(), 1u);
}

TEST_F(GxLuaBuild, AWriterCollectedAfterBeginWithoutEndIsReported) {
    {
        ExpectAssertions expect;
        // Clearing w and collecting inside the block forces the writer's end to fall within this
        // collector's life. End has already released the writer's state, so nothing is reported.
        Run("w = GcNew.StateGroupWriter() w:Begin(device, scope) group = w:End() w = nil collectgarbage()");
        EXPECT_EQ(expect.Count(), 0);
        EXPECT_EQ(Eval("group ~= nil"), "true");
    }
    ExpectAssertions expect;
    // Without End the writer still holds its allocator and device when collected, and the check
    // names both fields.
    Run("w = GcNew.StateGroupWriter() StateGroupWriter.Begin(w, device, scope) w = nil collectgarbage()");
    EXPECT_TRUE(expect.Saw("m_alloc == 0 && m_gpu == 0"));
}

}  // namespace
}  // namespace tavik::test

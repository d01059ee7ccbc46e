#pragma once
// A fresh Lua state with the graphics types registered, and a small model
// read straight from a written blob, as globals "scope", "model", "list"
// and "matrix".
#include <cstring>
#include <string>
#include <vector>

#include "lua_support.h"
#include "model_blob_builder.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gx_lua.h"

namespace tavik::test {

// A model read straight from a written blob (never acquired: links stay
// unresolved, names and nodes read as written).
class BlobModel {
public:
    explicit BlobModel(const MdlSrc& src) {
        const std::vector<u8> bytes = BuildModel(src);
        m_storage.resize(bytes.size() / 16 + 1);
        memcpy(m_storage.data(), bytes.data(), bytes.size());
        m_asset.m_data = m_storage.data();
    }
    gx::ModelAsset* Get() { return &m_asset; }

private:
    struct alignas(16) Block {
        u8 bytes[16];
    };
    std::vector<Block> m_storage;
    gx::ModelAsset m_asset;
};

constexpr u32 kLayer = 3u << 21;

// A script that must fail: a part of its message, and the assertion it
// reports first (or null).
struct ScriptCase {
    const char* source;
    const char* text;
    const char* assertion;
};

class GxLuaScript : public LuaFixture {
protected:
    GxLuaScript() {
        RegisterGxLuaTypes(L);
        SetPointer("scope", &m_scope.Get());
        SetPointer("model", m_model.Get());
        SetPointer("list", &m_list);
        SetPointer("matrix", &m_matrix);
        m_matrix.rows[3] = {12.0f, 13.0f, 14.0f, 15.0f};
        m_matrix.rows[1] = {4.0f, 5.0f, 6.0f, 7.0f};
    }
    template <class T>
    void SetPointer(const char* name, T* object) {
        LuaPushPointer(L, object);
        lua_setglobal(L, name);
    }
    // Each script fails with its text and reports its assertion.
    template <size_t N>
    void ExpectFailures(const ScriptCase (&cases)[N]) {
        for (const ScriptCase& c : cases) {
            ExpectAssertions expect;
            const std::string message = Error(c.source);
            EXPECT_NE(message.find(c.text), std::string::npos) << c.source << " gave: " << message;
            if (c.assertion) {
                EXPECT_TRUE(expect.Saw(c.assertion)) << c.source;
            }
        }
    }
    const gx::MdlNode* Node(u32 i) { return m_model.Get()->Nodes(i); }
    const gx::MdlSubmesh* Submesh() { return m_model.Get()->Lods(0)->meshes.Get()->At(0); }

    LocalScope<4096> m_scope{"gx lua test"};
    BlobModel m_model{MdlSrc{.pack = "", .materials = {{"paint"}, {"glass", "clear"}},
                             .nodes = {{"root"}, {"body", -1, 1.0f}, {"wheel", -1, 2.0f}}}};
    gx::ModelList m_list{kLayer, 0};
    Mat4 m_matrix;
};

}  // namespace tavik::test

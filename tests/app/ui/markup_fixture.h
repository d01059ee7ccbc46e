#pragma once
// libRocket's stand-in over documents held in memory, with one context to
// load them into: markup code runs for real without the "uidata" pack.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <vector>
#include <string>

#include "librocket/rocket_core.h"
#include "tavik/core/alloc/scope.h"
#include "support/rocket_memory_files.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/ui/markup_context.h"
#include "tavik/ui/markup_document.h"

namespace tavik::test {

using MemoryMarkupFiles = RocketMemoryFiles;

// The kit starts only with a clock and a renderer; these draw nothing.
class QuietMarkupSystem final : public Rocket::Core::SystemInterface {
public:
    float GetElapsedTime() override { return 0; }
};
class QuietMarkupRender final : public Rocket::Core::RenderInterface {
public:
    void RenderGeometry(Rocket::Core::Vertex*, int, int*, int, Rocket::Core::TextureHandle,
                        const Rocket::Core::Vector2f&) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
};

class MarkupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Rocket::Core::SetSystemInterface(&m_system);
        Rocket::Core::SetRenderInterface(&m_render);
        Rocket::Core::SetFileInterface(&m_files);
        ASSERT_TRUE(Rocket::Core::Initialise());
        m_context = MarkupDeferredContext::New(m_scope, 332, 138, "MarkupTest");
        ASSERT_NE(m_context->Native(), nullptr);
    }
    void TearDown() override {
        for (MarkupDocument* d : m_loaded) m_context->UnloadDocument(d);
        m_scope.Unwind();
        Rocket::Core::Shutdown();
    }
    MarkupDocument* Load(const char* name, const char* source) {
        m_files.files[name] = source;
        MarkupDocument* d = m_context->LoadDocument(name);
        if (d) m_loaded.push_back(d);
        return d;
    }
    static Rocket::Core::Element* Native(MarkupElement* e) { return reinterpret_cast<Rocket::Core::Element*>(e); }

    QuietMarkupSystem m_system;
    QuietMarkupRender m_render;
    MemoryMarkupFiles m_files;
    std::vector<u8> m_block = std::vector<u8>(256 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "markup"};
    MarkupDeferredContext* m_context = nullptr;
    std::vector<MarkupDocument*> m_loaded;  // the caller's references, given back at the end
};

}  // namespace tavik::test

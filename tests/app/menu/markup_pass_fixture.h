#pragma once
// libRocket over documents in memory with the real markup renderer, so a
// panel's render shows as draw data in the frame's list. Owners made in
// m_scope release their markup and textures in DisposeMarkupOwners, before
// the scope unwinds.
#include <vector>

#include "app/ui/markup_fixture.h"
#include "tavik/ui/markup_draw_list.h"
#include "ui/markup_render_fixture.h"

namespace tavik::test {

inline constexpr const char* kMarkupPassPage = "<rml><body><div id=\"t\">one</div></body></rml>";

class MarkupPassFixture : public MarkupRenderFixture {
protected:
    void SetUp() override {
        MarkupRenderFixture::SetUp();
        if (HasFatalFailure()) return;
        Rocket::Core::SetSystemInterface(&m_system);
        Rocket::Core::SetFileInterface(&m_files);
        Rocket::Core::SetRenderInterface(&Render());
        ASSERT_TRUE(Rocket::Core::Initialise());
        m_files.files["page.rml"] = kMarkupPassPage;
    }
    void TearDown() override {
        DisposeMarkupOwners();
        m_scope.Unwind();
        Rocket::Core::Shutdown();
        MarkupRenderFixture::TearDown();
    }
    virtual void DisposeMarkupOwners() {}
    void Release(OwnId<TextureId>& id) {
        const TextureId t = id.Get();
        id = TextureId();
        if (t.IsValid()) m_device->ReleaseTexture(t);
    }
    // The draw data one markup pass of fn recorded.
    template <class F>
    u32 Pass(F&& fn) {
        Scope& scratch = Scratch();
        MarkupDrawList* list = scratch.New<MarkupDrawList>(m_device);
        fn(scratch, *list);
        const u32 n = list->NumDrawData();
        scratch.Delete(list);
        return n;
    }

    QuietMarkupSystem m_system;
    RocketMemoryFiles m_files;
    std::vector<u8> m_block = std::vector<u8>(256 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "markup owners"};
};

}  // namespace tavik::test

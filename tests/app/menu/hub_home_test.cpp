// The home page's graphics over the menu renderer on the Direct3D 11
// stand-in: per item a markup target, a "GameMode" list and an edge-glow
// material, all given back by the release; and the page's two screen
// textures from the sample content.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/loop/systems_rig.h"
#include "app/render/menu_frame_fixture.h"
#include "menu/hub_home.h"
#include "menu/hub_textures.h"
#include "render/menu_depth_states.h"
#include "support/harness.h"
#include "thread/support.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {
namespace {

constexpr u16 kBackground = 40, kClouds = 41;

class HubHomeGraphics : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        m_storage[0].m_data = TextureFactory::DataOf(TextureId(kBackground));
        m_storage[1].m_data = TextureFactory::DataOf(TextureId(kClouds));
    }
    void DisposeOwnGraphics() override {
        for (HubHome* page : m_pages) page->ReleaseGraphics(*m_device);
    }
    // A page of the documents, its textures set as LoadTextures leaves them.
    HubHome& Page(std::vector<rde::string> names, u32 width, u32 height, bool textures = true) {
        HubHome* page = GetScope().New<HubHome>(GetScope(), nullptr, width, height, -0.5f, 8.25f, "CurvedMenuSetup",
                                                "LevelSelectQuad", ArrayView<const rde::string>(names.data(), u32(names.size())),
                                                ArrayView<const UpdateRMLData>(), -1);
        if (textures) {
            page->m_background = TextureAsset(&m_storage[0]);
            page->m_clouds = TextureAsset(&m_storage[1]);
        }
        m_pages.push_back(page);
        return *page;
    }
    // Every item's target, list and material as the set-up should leave them.
    void ExpectItemGraphics(const HubHome& page) {
        std::vector<u32> materials;
        for (u32 i = 0; i < page.m_items.size(); ++i) {
            SCOPED_TRACE(i);
            const HubInfoItem& item = *page.m_items[i];
            const TextureId texture = item.m_texture.Get();
            ASSERT_TRUE(texture.IsValid());
            const gx::TextureInfo info = m_device->GetTextureInfo(texture);
            EXPECT_STREQ(info.name, "HubInfoItemRML");
            EXPECT_EQ(info.width, item.m_width);
            EXPECT_EQ(info.height, item.m_height);
            EXPECT_EQ(info.flags & RMLQuad::kTextureFlags, RMLQuad::kTextureFlags) << "a markup target";

            const ResourceListId list = page.m_resourceLists[i].Get();
            ASSERT_TRUE(list.IsValid());
            const gx::ResourceListImpl* impl = D11().m_resourceLists[list.Value()];
            ASSERT_NE(impl, nullptr);
            EXPECT_STREQ(impl->name, "GameMode");
            EXPECT_EQ(Items(list), (std::vector<u16>{kBackground, kClouds, 0}));

            const u32 key = page.m_materials[i];
            ASSERT_LT(key, m_menu->Quads().materials.size());
            materials.push_back(key);
            const gx::StateGroup* merged = m_menu->Quads().materials[key].stateGroup.Get();
            EXPECT_EQ(merged->Technique(), TechniqueState("hologram_menu_unlit_edgeglow")->Technique());
            EXPECT_EQ(gx::GetResList(*merged, 0), gx::AsResourceList(texture).Value()) << "the item's texture";
            EXPECT_EQ(gx::GetResList(*merged, 1), list.Value());
            EXPECT_EQ(merged->DepthStencil(), MenuDepthTestedStates(GetScope(), *m_device)->DepthStencil());
        }
        for (u32 i = 1; i < materials.size(); ++i) EXPECT_NE(materials[i], materials[i - 1]) << "one per item";
    }
    static void ExpectNoGraphics(const HubHome& page) {
        for (u32 i = 0; i < page.m_items.size(); ++i) {
            EXPECT_FALSE(page.m_items[i]->m_texture.Get().IsValid()) << i;
            EXPECT_FALSE(page.m_resourceLists[i].Get().IsValid()) << i;
            EXPECT_EQ(page.m_materials[i], HubHome::kNoMaterial) << i;
        }
    }

    AssetStorage m_storage[2];
    std::vector<HubHome*> m_pages;
};

TEST_F(HubHomeGraphics, EachItemGetsATargetOfItsSizeAListAndAnEdgeGlowMaterial) {
    HubHome& page = Page({"a.rml", "b.rml", "c.rml"}, 80, 50);
    HubHome& other = Page({"d.rml"}, 120, 20);
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    other.InitializeGraphics(GetScope(), *m_device, *m_menu);
    ExpectItemGraphics(page);
    ExpectItemGraphics(other);
    EXPECT_NE(page.m_materials[0], other.m_materials[0]);
}

// The fixture fails on ids left on the device and on any leak report.
TEST_F(HubHomeGraphics, ReleaseEmptiesEverySlotAndASecondSetUpWorks) {
    HubHome& page = Page({"a.rml", "b.rml"}, 64, 32);
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    std::vector<ResourceListId> lists;
    for (u32 i = 0; i < 2; ++i) lists.push_back(page.m_resourceLists[i].Get());
    page.ReleaseGraphics(*m_device);
    ExpectNoGraphics(page);
    for (ResourceListId list : lists) EXPECT_FALSE(D11().m_resourceLists.IsValidId(list.Value())) << "given back";
    page.ReleaseGraphics(*m_device);  // nothing left to release

    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    ExpectItemGraphics(page);
}

TEST_F(HubHomeGraphics, WithoutItsTexturesThePageMakesNothing) {
    HubHome& page = Page({"a.rml"}, 64, 32, false);
    const u32 idsBefore = m_device->NumLiveIds();
    ExpectAssertions expect;
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    EXPECT_TRUE(expect.Saw("m_background && m_clouds"));
    ExpectNoGraphics(page);
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore);
}

// A page whose scope ends with its lists still held reports each one.
TEST_F(HubHomeGraphics, ListsNeverReleasedAreReportedWhenThePageEnds) {
    std::vector<ResourceListId> lists;
    {
        ExpectAssertions expect;
        {
            HeapScope pageScope(1 << 16);
            const rde::string names[2] = {"a.rml", "b.rml"};
            HubHome* page = pageScope.Get().New<HubHome>(pageScope.Get(), nullptr, 64, 32, 0.0f, 1.0f, "", "",
                                                         ArrayView<const rde::string>(names),
                                                         ArrayView<const UpdateRMLData>(), -1);
            page->m_background = TextureAsset(&m_storage[0]);
            page->m_clouds = TextureAsset(&m_storage[1]);
            page->InitializeGraphics(GetScope(), *m_device, *m_menu);
            for (u32 i = 0; i < 2; ++i) {
                lists.push_back(page->m_resourceLists[i].Get());
                const TextureId texture = page->m_items[i]->m_texture.Get();
                page->m_items[i]->m_texture = TextureId();
                m_device->ReleaseTexture(texture);
            }
        }
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"p == T(0)", "p == T(0)"}));
    }
    for (ResourceListId list : lists) m_device->ReleaseResourceList(list);
}

// ---- The sample content ------------------------------------------------------------

TEST(HubHomeTextures, BothScreenTexturesLoadFromTheSampleContent) {
    Watchdog watchdog;
    SystemsRig rig;
    rig.workers = 1;
    HeapScope owner(1 << 16);
    AssetScope* assets = nullptr;
    HubHome* page = nullptr;
    bool loaded = false, checked = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId& t) {
        if (!assets) {
            assets = owner.Get().New<AssetScope>(owner.Get(), TaskSection::FromMask(t.poolMask), 4, 4,
                                                 *systems.m_assetScope, "hub home");
            page = owner.Get().New<HubHome>(owner.Get(), nullptr, 64, 32, 0.0f, 1.0f, "", "",
                                            ArrayView<const rde::string>(), ArrayView<const UpdateRMLData>(), -1);
            page->LoadTextures(*assets, *systems.m_textureFactory);
            assets->Close();
        }
        if (!loaded) {
            loaded = assets->Update(t) == AssetScope::kLoaded;
            if (!loaded && std::chrono::steady_clock::now() < deadline) return false;
        }
        if (!checked) {
            checked = true;
            EXPECT_TRUE(loaded);
            EXPECT_EQ(page->m_background.Storage(), assets->Find(kHoloScreenBackground.Asset()));
            EXPECT_EQ(page->m_clouds.Storage(), assets->Find(kHoloClouds.Asset()));
            for (const TextureAsset* texture : {&page->m_background, &page->m_clouds}) {
                const TextureId id = texture->Id();
                EXPECT_TRUE(id.IsValid());
                if (id.IsValid()) {
                    EXPECT_EQ(systems.m_gpuDevice->GetTextureInfo(id).format, u32(gx::TextureFormat::DXT5));
                }
            }
        }
        return assets->Release(t);
    };
    rig.Run();
    EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace tavik::test

// The markup system's packs and the script GUI's device.
#include <gtest/gtest.h>

#include "blob/blob_support.h"
#include "gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/markup_system.h"

namespace tavik {
namespace {

class UiTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    // The archive form, which the program reads: there a pack is missing
    // when the archive does not hold it.
    BlobLoader& Blobs(const content::Content& c) {
        EXPECT_TRUE(m_blobs.Write(c, true));
        BlobLoader& loader = m_blobs.Make(test::Form(true));
        EXPECT_EQ(test::BlobFixture::PrepareAll(loader), 2);
        return loader;
    }
    void TearDown() override {
        GxFixture::TearDown();  // the services first, then the loader they used
        m_blobs.Destroy();
    }

    test::BlobFixture m_blobs;
};

TEST_F(UiTest, MarkupPacksOpenWhenPresentAndAreLoggedWhenNot) {
    content::Content c;
    c.packs.push_back({"uidata", {{"ui/fonts.xml", {'<', '/', '>'}}}});
    BlobLoader& blobs = Blobs(c);
    Timer* timer = Timer::New(GetScope());
    auto* markup =
        GetScope().New<RocketSystem>(GetScope(), *timer, blobs, *m_device, Assets(), TaskSection::FromMask(1));
    EXPECT_EQ(markup->UiPack(), nullptr);
    test::LogCapture log;
    markup->LoadUiData(blobs);
    ASSERT_NE(markup->UiPack(), nullptr);
    EXPECT_EQ(markup->DocumentPack(), nullptr);
    EXPECT_TRUE(log.Has("Markup pack \"uidata_mds\" not found"));
    EXPECT_FALSE(log.Has("\"uidata\" not found"));
    const u8* data = nullptr;
    u32 size = 0;
    void* h = markup->UiPack()->OpenRead("ui/fonts.xml", &data, &size, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 3u);
    markup->UiPack()->Close(h);
}

TEST_F(UiTest, GuiDeviceKeepsItsOwnCopyOfTheFonts) {
    BlobLoader& blobs = Blobs(content::Content());
    GuiFontName fonts[2];
    fonts[0].name = "Roboto";
    fonts[0].sizes.push_back(14.0f);
    fonts[0].sizes.push_back(20.0f);
    fonts[1].name = "Mono";
    auto* gui = GetScope().New<GuiDevice>(GetScope(), *m_device->GetImmediateContext(), Assets(), blobs,
                                          ArrayView<const GuiFontName>(fonts));
    fonts[0].name = "changed";
    ASSERT_EQ(gui->NumFonts(), 2u);
    EXPECT_TRUE(gui->Font(0).name == "Roboto");
    EXPECT_EQ(gui->Font(0).sizes.size(), 2u);
    EXPECT_TRUE(gui->Font(1).name == "Mono");
    {
        test::ExpectAssertions expect;
        EXPECT_EQ(gui->Font(2).sizes.size(), 0u);
        EXPECT_TRUE(expect.Saw("index < m_numFonts"));
    }
    gui->ReleaseGpuResources(*m_device);
    EXPECT_FALSE(gui->FontTexture().IsValid());
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

}  // namespace
}  // namespace tavik

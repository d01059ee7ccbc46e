// The markup system's packs and the script GUI's device.
#include <gtest/gtest.h>

#include "blob/blob_support.h"
#include <fstream>
#include <sstream>

#include "gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/markup_system.h"

namespace tavik {
namespace {

// Runs the markup system and the script GUI's device against packs written for each test. Blobs
// writes the given content as an archive and returns a prepared loader; a RocketSystem or
// GuiDevice is then built in the fixture's scope from that loader and the device made in SetUp.
// The markup system has no pack until LoadUiData, after which its file interface, fonts and
// documents all read from the pack. Objects in the scope refer to the loader, so m_blobs must
// outlive them.
class UiTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        // A failed fatal check in SetUp keeps the test body from running, so tests can use the
        // device without looking at it.
        ASSERT_NE(m_device, nullptr);
    }
    // The archive form, which the program reads: there a pack is missing
    // when the archive does not hold it.
    BlobLoader& Blobs(const content::Content& c) {
        // The archive must be written before Make, since the loader is made to read it. The
        // returned reference is good until TearDown destroys m_blobs.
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

// Only "uidata" is in the archive, so one pack opens and the other is reported. A missing pack
// leaves a null pointer and does not stop the load.
TEST_F(UiTest, MarkupPacksOpenWhenPresentAndAreLoggedWhenNot) {
    content::Content c;
    c.packs.push_back({"uidata", {{"ui/fonts.xml", {'<', '/', '>'}}}});
    BlobLoader& blobs = Blobs(c);
    Timer* timer = Timer::New(GetScope());
    auto* markup =
        GetScope().New<RocketSystem>(GetScope(), *timer, blobs, *m_device, Assets(), TaskSection::FromMask(1));
    // Construction alone opens nothing.
    EXPECT_EQ(markup->UiPack(), nullptr);
    test::LogCapture log;
    markup->LoadUiData(blobs);
    ASSERT_NE(markup->UiPack(), nullptr);
    EXPECT_EQ(markup->DocumentPack(), nullptr);
    EXPECT_TRUE(log.Has("Markup pack \"uidata_mds\" not found"));
    // The closing quote matters: it keeps the line about "uidata_mds" from matching.
    EXPECT_FALSE(log.Has("\"uidata\" not found"));
    const u8* data = nullptr;
    u32 size = 0;
    void* h = markup->UiPack()->OpenRead("ui/fonts.xml", &data, &size, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 3u);
    // Each successful OpenRead is paired with a Close on the same pack.
    markup->UiPack()->Close(h);
}

// The caller's array may change or go away after construction, so the device must not hold on to
// the view it was given.
TEST_F(UiTest, GuiDeviceKeepsItsOwnCopyOfTheFonts) {
    BlobLoader& blobs = Blobs(content::Content());
    GuiFontName fonts[2];
    fonts[0].name = "Roboto";
    fonts[0].sizes.push_back(14.0f);
    fonts[0].sizes.push_back(20.0f);
    fonts[1].name = "Mono";
    fonts[1].sizes.push_back(10.0f);
    auto* gui = GetScope().New<GuiDevice>(GetScope(), *m_device->GetImmediateContext(), Assets(), blobs,
                                          ArrayView<const GuiFontName>(fonts));
    // Changed after the constructor has run: a device that still looked at the caller's array
    // would report "changed" below.
    fonts[0].name = "changed";
    ASSERT_EQ(gui->NumFonts(), 2u);
    EXPECT_TRUE(gui->Font(0).name == "Roboto");
    EXPECT_EQ(gui->Font(0).sizes.size(), 2u);
    EXPECT_TRUE(gui->Font(1).name == "Mono");
    {
        test::ExpectAssertions expect;
        // Index 2 is one past the end. It asserts and still returns an entry, one without sizes,
        // so the caller gets something it can read.
        EXPECT_EQ(gui->Font(2).sizes.size(), 0u);
        EXPECT_TRUE(expect.Saw("index < m_numFonts"));
    }
    // Released by hand so that the live count can be checked while the device is still there;
    // nothing made for the fonts may remain.
    gui->ReleaseGpuResources(*m_device);
    EXPECT_FALSE(gui->FontTexture().IsValid());
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

// The face as bytes for a pack entry; empty when the file cannot be read, and the callers then
// skip.
std::vector<u8> UiDejaVuBytes() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

class MarkupSystemTest : public UiTest {
protected:
    // The system belongs to the fixture's scope, so tests do not delete it. Call this once in a
    // test: a second system asserts while the first is registered in g_rocketSystem.
    RocketSystem* Make(BlobLoader& blobs) {
        Timer* timer = Timer::New(GetScope());
        return GetScope().New<RocketSystem>(GetScope(), *timer, blobs, *m_device, Assets(), TaskSection::FromMask(1));
    }
};

// LoadUiData may be called again: the second call must keep the same pack, add no faces and repeat
// no messages. One missing face is logged and does not keep the other four from loading.
TEST_F(MarkupSystemTest, UiDataOpensOnceAndLoadsTheFacesOnce) {
    const std::vector<u8> face = UiDejaVuBytes();
    if (face.empty()) GTEST_SKIP() << "no DejaVu face on this machine";
    content::Content c;
    // Four of the five faces; "font/galgabi.ttf" is missing.
    c.packs.push_back({"uidata",
                       {{"font/DS-Digital-Bold-Fixed.ttf", face},
                        {"font/HOMOARAK.TTF", face},
                        {"font/Pirulen.ttf", face},
                        {"font/Viga-Regular.otf", face},
                        {"page.rml", {'<', 'r', 'm', 'l', '/', '>'}}}});
    BlobLoader& blobs = Blobs(c);
    RocketSystem* markup = Make(blobs);
    EXPECT_EQ(g_rocketSystem, markup);
    EXPECT_EQ(int(dbg_rocketInitialized), 1);
    EXPECT_TRUE(Rocket::Core::IsInitialised());
    test::LogCapture log;
    markup->LoadUiData(blobs);
    FilePack* pack = markup->UiPack();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(Rocket::Core::FontDatabase::GetNumFontFaces(), 4);
    EXPECT_EQ(log.Count("Failed to load font face from font/galgabi.ttf."), 1);
    // Without a guard this would load the faces again and bring the count to 8.
    markup->LoadUiData(blobs);
    EXPECT_EQ(markup->UiPack(), pack);
    EXPECT_EQ(Rocket::Core::FontDatabase::GetNumFontFaces(), 4);
    EXPECT_EQ(log.Count("Failed to load font face"), 1);

    // A document from the pack, laid out and drawn with a face of the pack.
    Rocket::Core::Context* context = Rocket::Core::CreateContext("ui", {100, 50});
    ASSERT_NE(context, nullptr);
    Rocket::Core::ElementDocument* d = context->LoadDocument("page.rml");
    ASSERT_NE(d, nullptr);
    // The page in the pack is an empty element, so its content is set here.
    d->SetInnerRML("<div style='font-family: DejaVu Sans; font-size: 16px'>Go</div>");
    context->Update();
    context->Render();
    EXPECT_GT(d->GetChild(0)->GetOffsetHeight(), 0);
    // "Go" is a single run of text: one glyph texture is live, and its one batch is counted in
    // m_droppedGeometry.
    EXPECT_EQ(markup->m_renderInterface.m_liveTextures.size(), 1u);
    EXPECT_EQ(markup->m_renderInterface.m_droppedGeometry, 1u);
    // The document is released before the context that loaded it.
    d->RemoveReference();
    context->RemoveReference();
}

// A handle is a position inside the file's bytes in the pack. Seek may go past the end, where
// reads give 0 bytes, but not before the start or beyond 32 bits.
TEST_F(MarkupSystemTest, FileInterfaceReadsInsideTheImage) {
    content::Content c;
    c.packs.push_back({"uidata", {{"ten.txt", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}}}});
    BlobLoader& blobs = Blobs(c);
    RocketSystem* markup = Make(blobs);
    RocketFileInterface& files = markup->m_fileInterface;
    {
        // Before the pack is open: the owner's assertion, then no file.
        test::ExpectAssertions expect;
        // 0 is the failure handle, both without a pack and for a name that the pack lacks; only
        // the first also asserts.
        EXPECT_EQ(files.Open("ten.txt"), 0u);
        EXPECT_TRUE(expect.Saw("p"));
    }
    markup->LoadUiData(blobs);
    EXPECT_EQ(files.Open("eleven.txt"), 0u);
    const Rocket::Core::FileHandle f = files.Open("ten.txt");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(files.Length(f), 10u);
    // Origins are 0 for the start, 1 for the current position and 2 for the end. The cases share
    // one handle, and each read moves it: reading "2345" from 2 ends at 6, so -1 from there gives
    // 5. From the end, 0x7FFFFFFF + 10 is 0x80000009, which still fits in 32 bits; adding
    // 0x7FFFFFFF once more gives 0x100000008, which does not.
    const struct {
        long offset;
        int origin;
        bool ok;
        size_t position;  // after the seek
        size_t read;      // of 4 asked
        const char* bytes;
    } cases[] = {
        {0, 2, true, 10, 0, ""},       // the end: nothing more
        {-3, 2, true, 7, 3, "789"},    // crosses the end: what remains
        {2, 0, true, 2, 4, "2345"},
        {-1, 1, true, 5, 4, "5678"},   // from the current position
        {100, 0, true, 100, 0, ""},    // past the end is allowed
        {-1, 0, false, 100, 0, ""},    // before the start: refused, position kept
        {-200, 1, false, 100, 0, ""},
        {0x7FFFFFFF, 2, true, 0x80000009u, 0, ""},
        {0x7FFFFFFF, 1, false, 0x80000009u, 0, ""},  // beyond 32 bits
    };
    for (const auto& k : cases) {
        EXPECT_EQ(files.Seek(f, k.offset, k.origin), k.ok) << k.offset << "," << k.origin;
        // Checked before the read, which would move the position.
        EXPECT_EQ(files.Tell(f), k.position) << k.offset << "," << k.origin;
        // One byte more than is read and all zero, so that the text is always terminated for the
        // comparison.
        char buffer[5] = {};
        EXPECT_EQ(files.Read(buffer, 4, f), k.read) << k.offset;
        EXPECT_STREQ(buffer, k.bytes) << k.offset;
    }
    {
        test::ExpectAssertions expect;
        // An unknown origin asserts, then counts from the start: the position becomes 1, although
        // it was far past the end.
        EXPECT_TRUE(files.Seek(f, 1, 7));
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_EQ(files.Tell(f), 1u);
    }
    files.Close(f);
    // Closing the failure handle must do nothing, so callers need not test for it.
    files.Close(0);
}

// Only one system can own the library. A second one asserts, leaves the first one's interfaces in
// place, and must not shut the library down when it is destroyed.
TEST_F(MarkupSystemTest, ClockLogAndASecondSystem) {
    content::Content c;
    c.packs.push_back({"uidata", {{"a.txt", {'a'}}}});
    BlobLoader& blobs = Blobs(c);
    RocketSystem* markup = Make(blobs);
    const float t0 = markup->m_systemInterface.GetElapsedTime();
    const float t1 = markup->m_systemInterface.GetElapsedTime();
    EXPECT_GE(t0, 0.0f);
    // Not strictly greater, as two calls in a row may read the same time.
    EXPECT_GE(t1, t0);
    test::LogCapture log;
    // The message must come out in the program's own log, where LogCapture sees it.
    EXPECT_TRUE(markup->m_systemInterface.LogMessage(Rocket::Core::Log::LT_ERROR, "kit says"));
    EXPECT_TRUE(log.Has("kit says"));

    // Memory of its own for the second system, so that it can be unwound while the first, in the
    // fixture's scope, lives on. The block is declared first and so outlives the scope built on
    // it.
    std::vector<u8> block(64 * 1024);
    StackAlloc alloc{block.data(), block.size()};
    {
        Scope inner{alloc, "second"};
        test::ExpectAssertions expect;
        RocketSystem* second = inner.New<RocketSystem>(inner, *markup->m_timer, blobs, *m_device, Assets(),
                                                       TaskSection::FromMask(1));
        EXPECT_TRUE(expect.Saw("g_rocketSystem == 0"));
        // The first keeps the kit.
        EXPECT_EQ(g_rocketSystem, markup);
        EXPECT_EQ(Rocket::Core::GetFileInterface(), &markup->m_fileInterface);
        (void)second;
        // Destroys the second system at this point, so that the next check sees what its
        // destructor left behind.
        inner.Unwind();
        EXPECT_TRUE(Rocket::Core::IsInitialised());
    }
    // The count still stands at 1: the second system neither added to it nor took from it.
    EXPECT_EQ(int(dbg_rocketInitialized), 1);
}

// Reads a file of the ui sources from the folder set by the build. A missing file gives an empty
// vector and no error, so callers check the result.
std::vector<u8> UiSourceBytes(const char* name) {
    std::ifstream in(std::string(TAVIK_UIDATA_SOURCE) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

// Counts what reaches the renderer once the sample page is up.
class UiSampleRender final : public Rocket::Core::RenderInterface {
public:
    struct Draw {
        Rocket::Core::Vector2f at;
        Rocket::Core::TextureHandle texture;
        int vertices;
    };
    std::vector<Draw> draws;
    // Keeps only the count, place and texture, as the test needs no vertex data.
    void RenderGeometry(Rocket::Core::Vertex*, int nv, int*, int, Rocket::Core::TextureHandle texture,
                        const Rocket::Core::Vector2f& at) override {
        draws.push_back({at, texture, nv});
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    bool GenerateTexture(Rocket::Core::TextureHandle& texture, const Rocket::Core::byte*,
                         const Rocket::Core::Vector2i&) override {
        // Every generated texture gets the same non-zero handle. That is enough to tell text from
        // untextured quads, which have 0.
        texture = 77;
        return true;
    }
};

// Loads the real sample page and its sheet from a pack, changes one item and the title, and
// compares the frames before and after. The positions are compared with each other and not with
// fixed numbers, as the text heights depend on the face.
TEST_F(MarkupSystemTest, SamplePageChangesItsLayoutAndGeometry) {
    const std::vector<u8> face = UiDejaVuBytes();
    const std::vector<u8> page = UiSourceBytes("ui/sample.rml");
    if (face.empty()) GTEST_SKIP() << "no DejaVu face on this machine";
    // Unlike the system's font, the page is part of the sources, so its absence is a failure and
    // not a skip.
    ASSERT_FALSE(page.empty());
    content::Content c;
    c.packs.push_back({"uidata",
                       {{"ui/sample.rml", page},
                        {"ui/sample.rcss", UiSourceBytes("ui/sample.rcss")},
                        {"font/Viga-Regular.otf", face}}});
    BlobLoader& blobs = Blobs(c);
    RocketSystem* markup = Make(blobs);
    markup->LoadUiData(blobs);
    UiSampleRender render;
    // Put in place before the context is made, so that everything of this page goes to the
    // recorder.
    Rocket::Core::SetRenderInterface(&render);
    Rocket::Core::Context* context = Rocket::Core::CreateContext("sample", {640, 360});
    ASSERT_NE(context, nullptr);
    Rocket::Core::ElementDocument* d = context->LoadDocument("ui/sample.rml");
    ASSERT_NE(d, nullptr);
    context->Update();
    Rocket::Core::Element* options = d->GetElementById("options");
    ASSERT_NE(options, nullptr);
    const float top = options->GetAbsoluteOffset(Rocket::Core::Element::Box::BORDER).y;
    EXPECT_GT(top, 30);
    EXPECT_EQ(d->GetElementById("panel")->GetAbsoluteOffset(Rocket::Core::Element::Box::BORDER).x, 40);
    context->Render();
    const size_t before = render.draws.size();
    EXPECT_GT(before, 0u);

    // A selected item gains a background; a longer title pushes it down.
    options->SetPseudoClass("selected", true);
    d->GetElementById("title")->SetInnerRML("Race<br/>Again");
    context->Update();
    const float moved = options->GetAbsoluteOffset(Rocket::Core::Element::Box::BORDER).y;
    EXPECT_GT(moved, top);
    // Left in, the first frame's draws would spoil the count.
    render.draws.clear();
    context->Render();
    EXPECT_EQ(render.draws.size(), before + 2);  // the background and the new line's glyphs
    bool background = false;
    for (const auto& draw : render.draws)
        background |= draw.texture == 0 && draw.at.y == moved && draw.vertices == 4;
    EXPECT_TRUE(background);
    d->RemoveReference();
    context->RemoveReference();
    // The recorder is a local, so the library must let go of it before the test returns. With the
    // document and context released and the system's own interface back, no reference may be left.
    Rocket::Core::SetRenderInterface(&markup->m_renderInterface);
    EXPECT_EQ(render.GetReferenceCount(), 0);
}

}  // namespace
}  // namespace tavik

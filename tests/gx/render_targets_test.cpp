// Render-target binding and its clears, clears through views, and mip
// generation, on the stand-in's real bytes and call journal.
#include <cstring>
#include <string>
#include <vector>

#include "gx/gpu_pass_submit_d11.h"
#include "gx/gpu_submit_d11.h"
#include "gx/pass_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::ClearMode;
using gx::TextureFormat;
namespace TF = gx::TextureFlags;
using Texel = std::vector<unsigned char>;

// With both flags a texture has a render-target view for colour clears and an unordered-access
// view that can take raw bits.
constexpr u32 kTargetUav = TF::RenderTarget | TF::UnorderedAccess;

class RenderTargets : public test::PassFixture {};

// A packed value goes out channel by channel, and the view keeps each
// channel's low bits: for these 32-bit texels the value comes back whole.
TEST_F(RenderTargets, PackedClearsSpreadTheValueOverTheViewsChannels) {
    struct Case {
        TextureFormat format;
        Texel texel;
    };
    // The bytes are in memory order, low byte first, so 0x11223344 reads 44 33 22 11. For RGB10A2
    // the channels hold 0x344, 0x08C, 0x112 and 0, which join up to the same 32 bits. RGBA16 has
    // 64-bit texels, so the value fills them twice.
    const Case cases[] = {
        {TextureFormat::RGBA8, {0x44, 0x33, 0x22, 0x11}},
        {TextureFormat::R32UI, {0x44, 0x33, 0x22, 0x11}},
        {TextureFormat::RGB10A2, {0x44, 0x33, 0x22, 0x11}},
        {TextureFormat::RG16F, {0x44, 0x33, 0x22, 0x11}},
        {TextureFormat::RGBA16, {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gx::TextureFormatName(c.format));
        const TextureId target = Texture(kTargetUav, c.format);
        // Without this view the clear would be skipped, and the counts below would fail for the
        // wrong reason.
        ASSERT_NE(Record(target).uav, nullptr);
        // The journal adds up over the test, so it is emptied for each format to let the counts
        // cover one clear.
        d3d11shim::ClearJournal();
        m_device->GetImmediateContext()->SubmitClear(*Pass({target}), *ClearBits(0x11223344));
        EXPECT_EQ(JournalCount("ClearUnorderedAccessViewUint"), 1);
        EXPECT_EQ(JournalCount("ClearRenderTargetView"), 0);
        EXPECT_TRUE(AllTexels(target, c.texel));
    }
}

TEST_F(RenderTargets, PackedClearsThatCannotBeWrittenAreSkippedAndLoggedOnce) {
    // BGRA8 has no channel rule; RGBA8 without a view cannot take the bits.
    const TextureId bgra = Texture(kTargetUav, TextureFormat::BGRA8);
    const TextureId plain = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    gx::GpuContext& ctx = *m_device->GetImmediateContext();
    // Fills the target with 1.0 in each channel, so that a skipped clear can be told from one that
    // wrote. It comes before the journal is emptied and the log capture starts.
    ctx.SubmitClear(*Pass({plain}), *Clear(ClearMode::Clear, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000));
    d3d11shim::ClearJournal();
    test::LogCapture log;
    // Three rounds, two skipped clears in each, leave one line per message: the two reasons are
    // logged once each, independently of one another.
    for (int i = 0; i < 3; ++i) {
        ctx.SubmitClear(*Pass({bgra}), *ClearBits(0x11223344));
        ctx.SubmitClear(*Pass({plain}), *ClearBits(0x11223344));
    }
    EXPECT_EQ(log.Count("todo - format support..."), 1);
    EXPECT_EQ(log.Count("todo - need to render a quad to write our 32bit value into the target..."), 1);
    EXPECT_EQ(JournalCount("ClearUnorderedAccessViewUint"), 0);
    EXPECT_EQ(JournalCount("ClearRenderTargetView"), 0);
    EXPECT_TRUE(AllTexels(plain, {0xFF, 0xFF, 0xFF, 0xFF})) << "kept";

    // Zero needs no view of its own: the target is cleared to zero.
    ctx.SubmitClear(*Pass({plain}), *ClearBits(0));
    EXPECT_EQ(JournalCount("ClearRenderTargetView"), 1);
    EXPECT_TRUE(AllTexels(plain, {0, 0, 0, 0}));
}

TEST_F(RenderTargets, ColourDepthAndStencilClearsTakeTheirValuesInOrder) {
    const TextureId a = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId b = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId kept = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId depth = Texture(TF::GpuRead, TextureFormat::D24S8);
    gx::GpuContext& ctx = *m_device->GetImmediateContext();
    // Fills the third target with opaque green beforehand; its later 00 FF 00 FF then proves that
    // Restore left it alone.
    ctx.SubmitClear(*Pass({kept}), *Clear(ClearMode::Clear, 0, 0x3F800000, 0, 0x3F800000));

    // One colour for both cleared targets; the third keeps its contents.
    gx::ClearSettingsMrt cs{};
    cs.numTargets = 3;
    cs.color[0] = {ClearMode::Clear, {{1.0f, 0.0f, 0.0f, 1.0f}}};
    cs.color[1] = {ClearMode::Clear, {{0.0f, 0.0f, 1.0f, 0.0f}}};
    cs.color[2].mode = ClearMode::Restore;
    cs.depthMode = ClearMode::Clear;
    cs.depth = 1.0f;
    cs.stencilMode = ClearMode::Clear;
    cs.stencil = 0x5A;
    // The values are read in the order they are packed: depth, stencil, then the colour of a and
    // that of b. Taking them in another order would put depth bits into a colour.
    ctx.SubmitClear(*Pass({a, b, kept}, depth), *gx::MakeClearCommand(GetScope(), cs));
    EXPECT_TRUE(AllTexels(a, {0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_TRUE(AllTexels(b, {0x00, 0x00, 0xFF, 0x00}));
    EXPECT_TRUE(AllTexels(kept, {0x00, 0xFF, 0x00, 0xFF}));
    // D24S8 keeps depth in the low 24 bits and stencil in the top byte, so depth 1.0 is three
    // bytes of FF, followed by 5A.
    EXPECT_TRUE(AllTexels(depth, {0xFF, 0xFF, 0xFF, 0x5A}));

    // Fewer values than cleared targets: the last value repeats.
    ctx.SubmitClear(*Pass({a, b}), *Clear(ClearMode::Clear, 0, 0, 0x3F800000, 0x3F800000));
    EXPECT_TRUE(AllTexels(a, {0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_TRUE(AllTexels(b, {0x00, 0x00, 0xFF, 0xFF}));
}

TEST_F(RenderTargets, TargetsAreBoundOnlyWhenTheyChangeAndAChangeUnbindsSampledViews) {
    const TextureId a = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId b = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId depth = Texture(TF::GpuRead, TextureFormat::D24S8);
    gx::GpuContextD11& ctx = Immediate();
    const gx::ClearCommand& keep = gx::DefaultClearCommand();
    struct Step {
        gx::RenderPass* pass;
        u8 flags;
        int binds;  // OMSetRenderTargets calls the step adds
    };
    // The second and fifth steps repeat the targets of the step before in a pass of their own and
    // bind nothing: the targets are compared, not the pass. The sixth repeats them too, but its
    // flags go from 0 to 3, and that alone binds again. The last swaps the order of the same two
    // targets, which counts as a change. The total is 1 + 0 + 1 + 1 + 0 + 1 + 1 = 5.
    const Step steps[] = {
        {Pass({a}), 0, 1},           {Pass({a}), 0, 0},           {Pass({a, b}), 0, 1},
        {Pass({a, b}, depth), 0, 1}, {Pass({a, b}, depth), 0, 0}, {Pass({a, b}, depth), 3, 1},
        {Pass({b, a}, depth), 3, 1},
    };
    int binds = 0;
    for (const Step& s : steps) {
        gx::ClearCommand clear = keep;
        // The flags are the one difference from the default command, so no step clears anything.
        clear.flags = s.flags;
        gx::Submit_RenderTargets(ctx, *s.pass, clear);
        // The journal is not emptied between steps, so the expected number has to grow with it.
        binds += s.binds;
        EXPECT_EQ(JournalCount("OMSetRenderTargets"), binds);
        EXPECT_EQ(JournalCount("PSSetShaderResources"), binds) << "a target may be sampled by the next pass";
        EXPECT_EQ(JournalCount("GSSetShaderResources"), binds);
    }
    EXPECT_EQ(int(ctx.counters.renderTargetsCount), binds);
    // Unlike the targets, the viewport is set in the steps that bind nothing as well: seven calls
    // for five binds.
    EXPECT_EQ(JournalCount("RSSetViewports"), int(std::size(steps))) << "set by every binding with targets";

    // Unbinding: the empty set binds once and sets no viewport.
    d3d11shim::ClearJournal();
    // The first call unbinds and empties the cache; the second finds nothing bound and makes no
    // call.
    gx::Submit_Resolve(ctx);
    gx::Submit_Resolve(ctx);
    EXPECT_EQ(JournalCount("OMSetRenderTargets"), 1);
    EXPECT_EQ(JournalCount("RSSetViewports"), 0);
    EXPECT_EQ(ctx.cache.numRenderTargets, 0u);
    EXPECT_EQ(ctx.cache.depthView, nullptr);
}

TEST_F(RenderTargets, ReadWriteTargetsBindTheirUnorderedAccessStage) {
    const TextureId a = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    gx::RwTargetList rw{};
    rw.lists[2] = ResourceListId(5);
    rw.resetCounters = 1;
    gx::GpuContextD11& ctx = Immediate();
    // With read-write lists, one combined call binds targets and lists together and takes the
    // place of OMSetRenderTargets. The cache holds the lists packed: slot 2 gives the mask 1 << 2
    // = 0x4, and its list moves to place 0.
    gx::Submit_RenderTargets(ctx, *Pass({a}, TextureId(), nullptr, &rw), gx::DefaultClearCommand());
    EXPECT_EQ(JournalCount("OMSetRenderTargetsAndUnorderedAccessViews"), 1);
    EXPECT_EQ(JournalCount("OMSetRenderTargets"), 0);
    EXPECT_EQ(ctx.cache.rwTargets.rwResListMask, 0x4);
    EXPECT_EQ(ctx.cache.rwTargets.lists[0], ResourceListId(5));
    EXPECT_EQ(ctx.cache.rwTargets.resetCounters, 1);

    // The same targets without read-write lists leave none behind.
    gx::Submit_RenderTargets(ctx, *Pass({a}), gx::DefaultClearCommand());
    // The cache must not keep the old lists, or a later pass that uses them would look already
    // bound.
    EXPECT_EQ(ctx.cache.rwTargets.rwResListCount, 0);
}

TEST_F(RenderTargets, ReleasedTargetsAreLoggedAndBoundAsNull) {
    const TextureId a = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId gone = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    // The pass stores ids, not views, so it still names the second texture after its release.
    gx::RenderPass* pass = Pass({a, gone});
    m_device->ReleaseTexture(gone);
    // The released texture was made last, so this drops its id from the fixture's list.
    m_textures.pop_back();
    NextFrame(m_device);
    test::LogCapture log;
    gx::Submit_RenderTargets(Immediate(), *pass, gx::DefaultClearCommand());
    EXPECT_TRUE(log.Has("Trying to draw to a RELEASED texture")) << ::testing::PrintToString(log.Lines());
    // The live target keeps slot 0 and the released one leaves a null in slot 1. Closing the gap
    // would shift later targets to the wrong shader outputs.
    EXPECT_EQ(Immediate().cache.renderTargets[0], Record(a).rtv);
    EXPECT_EQ(Immediate().cache.renderTargets[1], nullptr);
}

// ---------------------------------------------------------------------------
// Clears through views

TEST_F(RenderTargets, TextureAndBufferClearsGoThroughTheirViews) {
    const TextureId uav = Texture(kTargetUav, TextureFormat::RGBA8);
    const TextureId target = Texture(TF::RenderTarget, TextureFormat::RGBA8);
    const TextureId depth = Texture(TF::GpuRead, TextureFormat::D32F);
    gx::GpuContext& ctx = *m_device->GetImmediateContext();
    // Integer arguments go to the channels as raw bits, and an 8-bit channel keeps the low byte:
    // 0x104 becomes 4.
    ctx.ClearTexture(uav, {1u, 2u, 3u, 0x104u});
    EXPECT_TRUE(AllTexels(uav, {1, 2, 3, 4}));
    ctx.ClearTexture(uav, {0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_TRUE(AllTexels(uav, {0, 0xFF, 0, 0xFF}));
    // Float values need no unordered-access view; a plain render target takes them through its own
    // view.
    ctx.ClearTexture(target, {1.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(AllTexels(target, {0xFF, 0, 0xFF, 0}));
    // A depth texture uses the first value as its depth. D32F stores it as a float, so the texel
    // is compared with the bytes of 0.5f.
    ctx.ClearTexture(depth, {0.5f, 0.0f, 0.0f, 0.0f});
    float half = 0.5f;
    Texel halfBytes(4);
    std::memcpy(halfBytes.data(), &half, 4);
    EXPECT_TRUE(AllTexels(depth, halfBytes));

    // Without an unordered-access view the bits have nowhere to go.
    d3d11shim::ClearJournal();
    {
        test::ExpectAssertions expect;
        // Raw integer bits cannot go through a render-target view, so the call asserts and clears
        // nothing; there is no fallback to a float clear.
        ctx.ClearTexture(target, {1u, 1u, 1u, 1u});
        EXPECT_TRUE(expect.Saw("false"));
    }
    EXPECT_EQ(JournalCount("ClearUnorderedAccessViewUint"), 0);

    const gx::BufferViewFormat words{1, u32(TextureFormat::R32UI), 0};
    const BufferId buffer = Buffer(64, gx::BufferBindFlags::UnorderedAccess, &words);
    // An R32UI view has one channel, so just the first of the four values is written. The 64 bytes
    // are 16 words, and the checks read the first and the last of them.
    ctx.ClearBuffer(buffer, {0xA5A5A5A5u, 0u, 0u, 0u});
    const auto* bytes = static_cast<const u32*>(d3d11shim::BufferBytes(D11().m_buffers[buffer.Value()].Native()));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0xA5A5A5A5u);
    EXPECT_EQ(bytes[15], 0xA5A5A5A5u);
}

TEST_F(RenderTargets, ClearsOnAComputeContextAreRefused) {
    const TextureId uav = Texture(kTargetUav, TextureFormat::RGBA8);
    gx::ComputeContextD11* compute = D11().m_deferred->m_compute[0];
    // The device may come without compute contexts; the test is then skipped, not failed.
    if (!compute) GTEST_SKIP() << "the device made no compute context";
    test::LogCapture log;
    test::ExpectAssertions expect;
    // The context type is checked before any view is used: the texture has the view that the clear
    // needs, and still no call reaches the journal.
    compute->ClearTexture(uav, {1u, 1u, 1u, 1u});
    EXPECT_TRUE(expect.Saw("base.ctxType == ContextType::Graphics"));
    EXPECT_TRUE(log.Has("TODO"));
    EXPECT_EQ(JournalCount("ClearUnorderedAccessViewUint"), 0);
}

// ---------------------------------------------------------------------------
// Mip generation

TEST_F(RenderTargets, GenerateMipsAveragesTwoByTwoBlocks) {
    // Mip 0 from a plain texture (mipped ones take no initial data).
    Texel texels(4 * 4 * 4);
    // The steps are chosen so that each 2x2 average is a whole number, which keeps the expected
    // bytes free of rounding. Red differs by column and green by row, so swapped axes would show.
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            unsigned char* t = &texels[(y * 4 + x) * 4];
            t[0] = u8(40 * x);       // 0 40 80 120 across
            t[1] = u8(40 * y);       // 0 40 80 120 down
            t[2] = u8((x + y) * 8);  // a ramp
            t[3] = 255;
        }
    const TextureId source = Texture(TF::GpuRead, TextureFormat::RGBA8, 4, 1, texels.data());
    const TextureId mipped = Texture(TF::RenderTarget | TF::GenerateMips | TF::MipMapped, TextureFormat::RGBA8, 4, 0);
    // A mip count of 0 asks for the full chain: 4, 2 and 1 texels wide, three levels.
    ASSERT_EQ(Record(mipped).mipCount, 3);
    gx::GpuContext& ctx = *m_device->GetImmediateContext();
    // Has to come before GenerateMips, which computes the lower levels from mip 0.
    ctx.Copy(ResourceId(mipped), ResourceId(source), 0);
    ctx.GenerateMips(mipped);
    // Block (bx, by) averages x in {2bx, 2bx+1}: 40 * (4bx + 1) / 2.
    EXPECT_EQ(Bytes(mipped, 1), (Texel{20, 20, 8, 255, 100, 20, 24, 255, 20, 100, 24, 255, 100, 100, 40, 255}));
    // Averages the four texels of mip 1: red (20 + 100 + 20 + 100) / 4 = 60, blue (8 + 24 + 24 +
    // 40) / 4 = 24.
    EXPECT_EQ(Bytes(mipped, 2), (Texel{60, 60, 24, 255}));
}

TEST_F(RenderTargets, GenerateMipsSkipsTexturesItCannotFill) {
    const TextureId single = Texture(TF::RenderTarget | TF::GpuRead, TextureFormat::RGBA8, 4);
    // Has a full mip chain but lacks the GenerateMips flag, so it gets past the check for mips and
    // fails the one for the flag.
    const TextureId noAuto = Texture(TF::RenderTarget | TF::GpuRead | TF::MipMapped, TextureFormat::RGBA8, 4, 0);
    const TextureId good = Texture(TF::RenderTarget | TF::GenerateMips | TF::MipMapped, TextureFormat::RGBA8, 4, 0);
    gx::GpuContext& ctx = *m_device->GetImmediateContext();
    {
        // Without mips there is nothing to do, and nothing to say.
        test::LogCapture log;
        ctx.GenerateMips(single);
        EXPECT_EQ(JournalCount("GenerateMips"), 0);
        EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    }
    {
        test::LogCapture log;
        test::ExpectAssertions expect;
        ctx.GenerateMips(noAuto);
        EXPECT_TRUE(expect.Saw("tex.flags & TextureFlags::GenerateMips"));
        EXPECT_TRUE(log.Has("Texture is incompatible with GenerateMips"));
        EXPECT_EQ(JournalCount("GenerateMips"), 0);
    }
    {
        // By compute: not on this device.
        test::ExpectAssertions expect;
        // The texture itself is fit for it, as the list below shows; the compute path alone is
        // refused.
        ctx.GenerateMips(good, true);
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_EQ(JournalCount("GenerateMips"), 0);
    }
    // One bad entry does not stop the list: the texture without mips is passed over, the empty id
    // asserts, and the entries after it are still handled. The same id twice is generated twice,
    // which makes the two calls.
    const TextureId list[] = {single, good, TextureId(), good};
    {
        test::ExpectAssertions expect;  // the empty id
        ctx.GenerateMips(4, list, 0);
    }
    EXPECT_EQ(JournalCount("GenerateMips"), 2);
}

}  // namespace
}  // namespace tavik

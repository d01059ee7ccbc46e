// Stream-format packs: the writer's packs loaded into the device's pool,
// ids, input layouts, newest-first lookup, release, damaged packs, and the
// program's sample pack loaded as an asset.
#include <algorithm>
#include <cstring>
#include <vector>

#include "blob/loader_loop.h"
#include "contentpack/content_source.h"
#include "contentpack/stream_format_writer.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/hash.h"

namespace tavik {
namespace {

using content::InputElement;
using content::StreamFormat;
using content::StreamFormatPack;

// Builds stream-format packs with the content writer, loads them into the device's stream pool and
// checks ids, input layouts and the refusal of damaged data. Build gives a pack of two blobs, and
// Acquire copies them and passes them to the pool, which answers with a slot or -1. From there a
// name hash leads through FindStreamFormat to a format id, through GetInputLayoutId to a layout id
// and through GetInputLayout to the native object. Slots have to be released again, and counts of
// live layouts show whether that destroyed what loading made.
const InputElement kPosition{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, 0, 0};
// Starts at byte 12, right behind the three 4-byte floats of the position.
const InputElement kNormal{"NORMAL", 0, DXGI_FORMAT_R8G8B8A8_SNORM, 0, 12, 0, 0};

// A build error fails the test with the writer's message, but the pack is returned all the same,
// so the caller goes on with whatever was built.
StreamFormatPack Build(const std::vector<StreamFormat>& formats) {
    StreamFormatPack pack;
    std::string error;
    EXPECT_TRUE(content::BuildStreamFormatPack(formats, pack, error)) << error;
    return pack;
}

class GpuStreamFormatsTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        d3d11shim::ClearJournal();
    }
    gx::StreamAssemblerPoolD11& Pool() { return D11().m_streams; }
    // Blob 1 is patched in place: each load gets its own copy.
    s32 Acquire(const StreamFormatPack& pack, const char* name = "test.sfmt") {
        // The pool is handed a pointer into this copy. When the outer vector grows it moves the
        // inner vectors, which keep their heap buffers, so pointers from earlier calls stay valid.
        m_groups.push_back(pack.groups);
        // One buffer serves every call and the next Acquire overwrites it, so blob 1 has to last
        // only as long as the call it is passed to.
        m_temp = pack.temp;
        void* blobs[2] = {m_groups.back().data(), m_temp.data()};
        const u32 sizes[2] = {u32(pack.groups.size()), u32(pack.temp.size())};
        return Pool().Acquire(2, blobs, sizes, name);
    }

    std::vector<std::vector<u8>> m_groups;  // blob 0 lives while acquired
    std::vector<u8> m_temp;
};

TEST_F(GpuStreamFormatsTest, TheSamplePackMakesOneLayoutPerDescriptorWithElements) {
    const long layouts = d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout);
    const s32 slot = Acquire(Build(content::SampleStreamFormats()));
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(JournalCount("CreateInputLayout"), 13) << "\"null\" has no elements: nothing is made for it";
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout), layouts + 13);

    const u32 null = Pool().FindStreamFormat(Fnv32a("null"));
    ASSERT_NE(null, 0u);
    const u32 nullLayout = Pool().GetInputLayoutId(null, Fnv32a("null"));
    EXPECT_NE(nullLayout, 0u);
    EXPECT_EQ(Pool().GetInputLayout(nullLayout), nullptr);
    // Both start at 9 so that a sum of 0 can only come from GetStreamCounts writing to them.
    u32 first = 9, second = 9;
    ASSERT_TRUE(Pool().GetStreamCounts(null, &first, &second));
    EXPECT_EQ(first + second, 0u);

    // The splash quad feeds the full-screen programs, whose vertex format is "null".
    const u32 post = Pool().FindStreamFormat(Fnv32a("basicPostStream"));
    ASSERT_NE(post, 0u);
    // A nonzero layout id whose layout is null says that the pairing is known and needs no vertex
    // input. That differs from id 0, which means the format has no layout for the vertex format
    // asked for.
    const u32 postAsNull = Pool().GetInputLayoutId(post, Fnv32a("null"));
    EXPECT_NE(postAsNull, 0u);
    EXPECT_EQ(Pool().GetInputLayout(postAsNull), nullptr);
    EXPECT_NE(Pool().GetInputLayout(Pool().GetInputLayoutId(post, Fnv32a("basicPostStream"))), nullptr);

    const u32 both = Pool().FindStreamFormat(Fnv32a("pos3_uv2"));
    const u32 asPos3 = Pool().GetInputLayoutId(both, Fnv32a("pos3"));
    // A layout id keeps the format id in its low 19 bits and the index of the vertex format above
    // them. Index 1 of format 0x10003, for example, would be 0x80000 + 0x10003 = 0x90003.
    EXPECT_EQ(asPos3 >> 19, 1u) << "the second vertex format of the format";
    EXPECT_EQ(asPos3 & 0x7FFFF, both);
    EXPECT_NE(Pool().GetInputLayout(asPos3), nullptr);
    EXPECT_EQ(Pool().GetInputLayoutId(both, Fnv32a("skinned")), 0u) << "a vertex format it has no layout for";
    // The models' hologram parts draw with the menu quads' programs.
    EXPECT_NE(Pool().GetInputLayout(Pool().GetInputLayoutId(both, Fnv32a("hologramColoredUV2Stream"))), nullptr);

    test::LogCapture log;
    EXPECT_EQ(Pool().FindStreamFormat(Fnv32a("missing")), 0u);
    EXPECT_TRUE(log.Has("ERROR : GpuDevice : No loaded stream format"));

    Pool().Release(slot);
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout), layouts) << "no live layouts after Release";
}

TEST_F(GpuStreamFormatsTest, IdsNameThePackSlotAndTheFormat) {
    // The upper 16 bits hold the slot plus one and the lower 16 the format's index. Slot 2 and
    // format 3 give 3 * 0x10000 + 3 = 0x30003, and slot 0 never produces 0, which is the answer
    // for a name not found.
    EXPECT_EQ(gx::StreamAssemblerPoolD11::MakeId(0, 0), 0x10000u);
    EXPECT_EQ(gx::StreamAssemblerPoolD11::MakeId(2, 3), 0x30003u);
    std::vector<StreamFormat> four;
    std::vector<std::string> names = {"a", "b", "c", "d"};
    for (const auto& n : names) four.push_back({n, 1, 0, {{"v", {kPosition}, true}}});
    // Two packs of one format each fill slots 0 and 1, so that the pack of four lands in slot 2.
    const s32 s0 = Acquire(Build({{"x", 1, 0, {}}}));
    const s32 s1 = Acquire(Build({{"y", 1, 0, {}}}));
    const s32 s2 = Acquire(Build(four));
    ASSERT_EQ(s2, 2);
    EXPECT_EQ(Pool().FindStreamFormat(Fnv32a("x")), 0x10000u);
    // The pack stores formats by name hash: the fourth by hash is format 3.
    std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return Fnv32a(a.c_str()) < Fnv32a(b.c_str()); });
    EXPECT_EQ(Pool().FindStreamFormat(Fnv32a(names[3].c_str())), 0x30003u);
    for (s32 s : {s0, s1, s2}) Pool().Release(s);
}

TEST_F(GpuStreamFormatsTest, ANameInTwoPacksIsTheNewestPacks) {
    const s32 older = Acquire(Build({{"shared", 1, 0, {{"v", {kPosition}, true}}}}));
    const s32 newer = Acquire(Build({{"shared", 2, 0, {{"v", {kPosition, kNormal}, true}}}}));
    const u32 id = Pool().FindStreamFormat(Fnv32a("shared"));
    EXPECT_EQ(id, gx::StreamAssemblerPoolD11::MakeId(u32(newer), 0));
    // Releasing the newer pack uncovers the older one, whose format of the same name must be found
    // again. Both formats have index 0, so the two ids differ by their slot alone.
    Pool().Release(newer);
    EXPECT_EQ(Pool().FindStreamFormat(Fnv32a("shared")), gx::StreamAssemblerPoolD11::MakeId(u32(older), 0));
    Pool().Release(older);
}

TEST_F(GpuStreamFormatsTest, AZeroLengthFakeShaderMakesNoLayout) {
    test::LogCapture log;
    // The false flag leaves out the fake vertex shader. D3D11 checks input elements against shader
    // bytecode when it creates a layout, so without any the pool logs the fact and makes none,
    // while the pack itself still loads.
    const s32 slot = Acquire(Build({{"bare", 1, 0, {{"v", {kPosition}, false}}}}));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(JournalCount("CreateInputLayout"), 0);
    EXPECT_TRUE(log.Has("has no fake vertex shader"));
    EXPECT_EQ(Pool().GetInputLayout(Pool().GetInputLayoutId(Pool().FindStreamFormat(Fnv32a("bare")), Fnv32a("v"))),
              nullptr);
    Pool().Release(slot);
}

TEST_F(GpuStreamFormatsTest, DamagedPacksAreRefusedWithAnAssetError) {
    const StreamFormatPack good = Build(content::SampleStreamFormats());
    struct Case {
        const char* what;
        bool temp;  // damage blob 1, else blob 0
        u32 at;
        u32 value;
    };
    // Blob 1 begins with the offset of its patch data. There a string count comes first, then
    // eight bytes per string, then the patch list. With 10 strings the list would start at
    // patchData + 4 + 80. The offsets are read from the good pack, so the damage hits the intended
    // field even after the sample formats change.
    const u32 patchData = [&] {
        u32 v;
        std::memcpy(&v, good.temp.data(), 4);
        return v;
    }();
    const u32 firstString = patchData + 4;
    const u32 items = [&] {
        u32 count;
        std::memcpy(&count, good.temp.data() + patchData, 4);
        return firstString + 8 * count;  // right after the string references
    }();
    // Each row replaces one 32-bit field with a count, offset or index that would lead the loader
    // out of the data.
    const Case cases[] = {
        {"format count past the blob", false, 4, 0x40000000},
        {"format record outside", false, 8, 0x7FFFFFF0},
        {"string count past the blob", true, patchData, 0x10000000},
        {"patch list past the blob", true, items, 0xFFFFFFFF},
        {"patch into no man's land", true, items + 4, u32(good.temp.size()) - 4},
        {"patch from a string that is not there", true, items + 8, 77},
        {"patch table outside", true, 0, u32(good.temp.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamFormatPack bad = good;
        std::vector<u8>& blob = c.temp ? bad.temp : bad.groups;
        // Keeps the overwrite inside the vector, so that the damage stays in the pack's data and
        // not in the test's own memory.
        ASSERT_LE(c.at + 4, blob.size());
        std::memcpy(blob.data() + c.at, &c.value, 4);
        test::LogCapture log;
        test::ExpectAssertions none;
        EXPECT_EQ(Acquire(bad, "bad.sfmt"), -1);
        EXPECT_TRUE(log.Has("ERROR : Asset : bad.sfmt: damaged data"));
        EXPECT_EQ(none.Count(), 0) << "outside data is not a programmer's error";
        // A refused pack must not go on holding a slot; the next case starts from an empty pool
        // again.
        EXPECT_EQ(Pool().NumPacks(), 0u);
    }
    // Every single damaged byte either loads or is refused, and leaks nothing.
    const long layouts = d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout);
    for (int blob = 0; blob < 2; ++blob)
        for (std::size_t i = 0; i < (blob ? good.temp.size() : good.groups.size()); ++i) {
            // Starts from a fresh copy each round, so exactly one byte differs from the good pack.
            // Loading may succeed or fail; a slot that does come back is released, which leaves
            // the layout count at the end to show a leak.
            StreamFormatPack bad = good;
            (blob ? bad.temp : bad.groups)[i] ^= 0xA5;
            const s32 slot = Acquire(bad, "flipped.sfmt");
            if (slot >= 0) Pool().Release(slot);
        }
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout), layouts);
}

TEST_F(GpuStreamFormatsTest, TheCommittedSamplePackIsTheWritersOutput) {
    // Compares the committed file byte for byte with what the writer produces now, so a change to
    // the writer or to the sample formats shows up here.
    const std::string file = test::ReadFile(TAVIK_SAMPLE_SOURCE "/assets/d11/test.sfmt");
    const std::vector<u8> written = Build(content::SampleStreamFormats()).File();
    EXPECT_EQ(std::vector<u8>(file.begin(), file.end()), written)
        << "regenerate with: contentpack --sample-sfmt data/assets/d11/test.sfmt";
}

TEST_F(GpuStreamFormatsTest, TheAssetOfAPackIsItsSlotOrTheFailureValue) {
    StreamFormatPack pack = Build(content::SampleStreamFormats());
    BlobLoadContext context{nullptr, nullptr, nullptr, "d11/test.sfmt"};
    void* blobs[2] = {pack.groups.data(), pack.temp.data()};
    u32 sizes[2] = {u32(pack.groups.size()), u32(pack.temp.size())};
    // This overload answers with a pointer, where null means failure. Slot 0 therefore needs a
    // value that is not null, and SlotOf turns the pointer back into the slot number.
    void* data = Pool().Acquire(2, blobs, sizes, &context);
    ASSERT_NE(data, nullptr) << "slot 0 is not the failure value";
    EXPECT_EQ(gx::StreamAssemblerPoolD11::SlotOf(data), 0);
    Pool().Release(gx::StreamAssemblerPoolD11::SlotOf(data));

    // A failed load arrives with no blobs; a short blob is refused the same way.
    test::LogCapture log;
    EXPECT_EQ(Pool().Acquire(0, nullptr, nullptr, &context), nullptr);
    // Four bytes leave blob 1 its first field, the offset of the patch data, and nothing that this
    // offset points at.
    sizes[1] = 4;
    EXPECT_EQ(Pool().Acquire(2, blobs, sizes, &context), nullptr);
    EXPECT_EQ(log.Count("ERROR : Asset : d11/test.sfmt: damaged data"), 2);
    EXPECT_EQ(Pool().NumPacks(), 0u);
}

// The program's content with a pack of four formats beside "test.sfmt": the
// sample pack loads through a scope into slot 0; with slot 1 taken, the
// second pack loads into slot 2, where its fourth format by hash is 0x30003.
TEST_F(GpuStreamFormatsTest, TheSamplePackLoadsThroughAnAssetScope) {
    test::Watchdog watchdog;
    content::Content c;
    std::string error;
    ASSERT_TRUE(content::LoadContentFolder(TAVIK_SAMPLE_SOURCE, c, error)) << error;
    std::vector<std::string> names = {"a", "b", "c", "d"};
    std::vector<StreamFormat> four;
    for (const auto& n : names) four.push_back({n, 1, 0, {{"v", {kPosition}, true}}});
    const StreamFormatPack fourPack = Build(four);
    auto d11 = std::find_if(c.layers.begin(), c.layers.end(), [](const content::Layer& l) { return l.name == "d11"; });
    ASSERT_NE(d11, c.layers.end());
    // The two blobs go in as groups and then temp, the order in which the pool expects them.
    d11->assets.push_back({"four.sfmt", {fourPack.groups, fourPack.temp}, {}});
    test::BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(c, false));
    std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return Fnv32a(a.c_str()) < Fnv32a(b.c_str()); });
    // Formats are stored in order of name hash, so format 0 of the sample pack is the one with the
    // smallest hash. The scan finds it, with 0 standing for none yet, and its expected id is
    // 0x10000.
    u32 firstSample = 0;
    for (const char* n : {"null", "pos3", "pos3_uv2", "DebugPoint", "DebugLine", "DebugGlyph", "pointCloudSplat"})
        if (!firstSample || Fnv32a(n) < firstSample) firstSample = Fnv32a(n);

    test::LoaderLoop loop(blobs, test::Form(false));
    test::HeapScope owner;
    AssetRoot* root = nullptr;
    AssetScope* scopes[2] = {};
    s32 filler = -1;
    u32 step = 0, ids[2] = {};
    loop.Run(
        1,
        [&](internal::ThreadId& t, u32 frame, BlobLoader& loader) {
            auto open = [&](int i, const char* name) {
                scopes[i] = owner.Get().New<AssetScope>(owner.Get(), TaskSection::FromMask(1), *root, name);
                ASSERT_NE(Pool().Load(*scopes[i], AssetName(name)), nullptr);
                scopes[i]->Close();
            };
            if (frame == 0) {
                root = AssetRoot::New(owner, &loader, 64, 4);
                open(0, "test.sfmt");
            }
            // Loads and releases take an unknown number of frames, so each step polls and returns
            // until it is done. Step 0 waits for the sample pack, then takes slot 1 and opens the
            // second scope; step 1 waits for that one; steps 2 and 3 release the scopes, the
            // second first.
            switch (step) {
                case 0:
                    if (scopes[0]->Update(t) != AssetScope::kLoaded) return;
                    ids[0] = m_device->FindStreamFormat(firstSample);
                    filler = Acquire(Build({{"filler", 1, 0, {}}}));
                    open(1, "four.sfmt");
                    ++step;
                    return;
                case 1:
                    if (scopes[1]->Update(t) != AssetScope::kLoaded) return;
                    ids[1] = m_device->FindStreamFormat(Fnv32a(names[3].c_str()));
                    ++step;
                    return;
                case 2:
                    if (scopes[1]->Release(t)) ++step;
                    return;
                case 3:
                    if (scopes[0]->Release(t)) ++step;
                    return;
            }
        },
        [&] { return step == 4; });
    ASSERT_EQ(step, 4u);
    // The one pack left is the filler, which was acquired directly and not through a scope, so the
    // test releases it by hand.
    EXPECT_EQ(Pool().NumPacks(), 1u) << "the scopes' packs went with them";
    EXPECT_EQ(ids[0], 0x10000u);
    EXPECT_EQ(ids[1], 0x30003u);
    Pool().Release(filler);
}

}  // namespace
}  // namespace tavik

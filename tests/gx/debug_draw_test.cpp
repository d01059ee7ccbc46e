// Debug drawing: the kit's queues and batches, and the renderer's one GPU
// buffer.
#include <vector>

#include "debug_draw/debug_draw.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/rendering/gx_debug_draw.h"

namespace tavik {
namespace {

struct Batch {
    bool lines;
    int count;
    bool depth;
    float firstX;
};

class Recorder : public dd::RenderInterface {
public:
    void drawPointList(const dd::DrawVertex* v, int count, bool depth) override {
        batches.push_back({false, count, depth, v[0].point.x});
    }
    void drawLineList(const dd::DrawVertex* v, int count, bool depth) override {
        batches.push_back({true, count, depth, v[0].line.x});
    }
    std::vector<Batch> batches;
};

TEST(DebugDrawKit, FlushBatchesByDepthAndDropsWhatExpired) {
    Recorder recorder;
    dd::ContextHandle ctx = nullptr;
    ASSERT_TRUE(dd::initialize(&ctx, &recorder));
    const float white[3] = {1, 1, 1};
    const float a[3] = {1, 0, 0};
    const float b[3] = {2, 0, 0};
    dd::line(ctx, a, b, white);              // this flush only
    dd::line(ctx, b, a, white, 100, false);  // kept for 100 ms, no depth test
    dd::point(ctx, b, white, 2.0f, 0, true);

    dd::flush(ctx, 1000);
    ASSERT_EQ(recorder.batches.size(), 3u);
    EXPECT_FALSE(recorder.batches[0].lines);
    EXPECT_TRUE(recorder.batches[1].lines && recorder.batches[1].depth && recorder.batches[1].count == 2);
    EXPECT_TRUE(recorder.batches[2].lines && !recorder.batches[2].depth && recorder.batches[2].firstX == 2.0f);
    EXPECT_TRUE(dd::hasPendingDraws(ctx));  // the 100 ms line

    recorder.batches.clear();
    dd::flush(ctx, 1050);
    EXPECT_EQ(recorder.batches.size(), 1u);
    dd::flush(ctx, 1100);
    EXPECT_FALSE(dd::hasPendingDraws(ctx));
    dd::shutdown(ctx);
}

TEST(DebugDrawKit, FullQueuesDropAndCountAndBatchesStayWithinTheVertexBuffer) {
    Recorder recorder;
    dd::ContextHandle ctx = nullptr;
    ASSERT_TRUE(dd::initialize(&ctx, &recorder));
    const float p[3] = {0, 0, 0};
    for (int i = 0; i < DEBUG_DRAW_MAX_LINES + 3; ++i) dd::line(ctx, p, p, p);
    EXPECT_EQ(dd::droppedCount(ctx), 3u);
    dd::flush(ctx);
    int vertices = 0;
    for (const Batch& b : recorder.batches) {
        EXPECT_LE(b.count, DEBUG_DRAW_VERTEX_BUFFER_SIZE);
        EXPECT_EQ(b.count % 2, 0);
        vertices += b.count;
    }
    EXPECT_EQ(vertices, 2 * DEBUG_DRAW_MAX_LINES);
    dd::shutdown(ctx);
    EXPECT_FALSE(dd::initialize(nullptr, &recorder));
}

class DebugDrawRendererTest : public test::GxFixture {};

TEST_F(DebugDrawRendererTest, ContextsCollectUntilCleared) {
    DebugDrawContext& context = *GetScope().New<GxDebugDrawContext>();
    ASSERT_NE(context.Handle(), nullptr);
    const float p[3] = {0, 1, 2};
    context.Line(p, p, p);
    context.Point(p, p);
    EXPECT_TRUE(context.HasPendingDraws());
    context.Clear();
    EXPECT_FALSE(context.HasPendingDraws());
}

TEST_F(DebugDrawRendererTest, TheVertexBufferIsMadeOnceAndReleasedInTheLastFrame) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    auto* renderer = GetScope().New<GxDebugDrawRenderer>(GetScope(), *device);
    const ConstantBufferId cb = device->CreateConstantBuffer({"cb"}, nullptr, 512, 0x44);
    renderer->Init(GetScope(), *device, cb);
    renderer->Init(GetScope(), *device, cb);  // a second load keeps the buffer
    EXPECT_TRUE(renderer->VertexBuffer().IsValid());
    EXPECT_EQ(device->NumLiveIds(), 2u);
    renderer->ReleaseGpuBuffer(*device);
    renderer->ReleaseGpuBuffer(*device);  // nothing left to release
    EXPECT_FALSE(renderer->VertexBuffer().IsValid());
    device->ReleaseConstantBuffer(cb);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(DebugDrawRendererTest, AVertexBufferNeverReleasedIsReportedAsALeak) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    auto* renderer = GetScope().New<GxDebugDrawRenderer>(GetScope(), *device);
    renderer->Init(GetScope(), *device, ConstantBufferId());
    test::ExpectAssertions expect;
    test::LogCapture log;
    EndScope();
    EXPECT_TRUE(log.Has("Leak detected with ID"));
}

}  // namespace
}  // namespace tavik

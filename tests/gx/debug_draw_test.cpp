// Debug drawing: the kit's queues and batches, the shapes recorded into a
// context, and the renderer's push buffer, states and draw items.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "debug_draw/debug_draw.h"
#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/rendering/gx_debug_draw.h"

namespace tavik {
namespace {

// One draw callback as the kit made it. Only the x of the first vertex is kept, which is enough to
// tell which queued primitive leads the batch when the test gives each one a different start.
struct Batch {
    bool lines;
    int count;
    bool depth;
    float firstX;
};

// Plays the renderer's part for the kit. Its callbacks copy out the few values the tests compare
// and keep no vertex pointer, so the batches can be read after dd::flush has returned.
class Recorder : public dd::RenderInterface {
public:
    dd::GlyphTextureHandle createGlyphTexture(int width, int height, const void* pixels) override {
        glyphRequests.push_back({width, height, pixels != nullptr});
        // The handle is the address of the vector object itself, not of its elements. It is
        // therefore not null, differs between recorders and stays the same while the vector grows,
        // so the shutdown test can compare against it.
        return reinterpret_cast<dd::GlyphTextureHandle>(&glyphRequests);
    }
    void destroyGlyphTexture(dd::GlyphTextureHandle handle) override { destroyed.push_back(handle); }
    void drawPointList(const dd::DrawVertex* v, int count, bool depth) override {
        // The first vertex is read without a look at count, so this relies on the kit not sending
        // empty batches. Points are read through the vertex's point member and lines through its
        // line member.
        batches.push_back({false, count, depth, v[0].point.x});
    }
    void drawLineList(const dd::DrawVertex* v, int count, bool depth) override {
        batches.push_back({true, count, depth, v[0].line.x});
    }
    struct GlyphRequest {
        int width, height;
        bool pixels;
    };
    std::vector<Batch> batches;
    std::vector<GlyphRequest> glyphRequests;
    std::vector<dd::GlyphTextureHandle> destroyed;
};

TEST(DebugDrawKit, AsksOnceForTheGlyphTextureAndGivesItBackAtShutdown) {
    Recorder recorder;
    dd::ContextHandle ctx = nullptr;
    ASSERT_TRUE(dd::initialize(&ctx, &recorder));
    ASSERT_EQ(recorder.glyphRequests.size(), 1u);
    EXPECT_EQ(recorder.glyphRequests[0].width, 256);
    EXPECT_EQ(recorder.glyphRequests[0].height, 256);
    EXPECT_TRUE(recorder.glyphRequests[0].pixels);
    const float p[3] = {0, 0, 0};
    // Text leaves nothing pending here, even though the recorder returned a usable glyph handle.
    dd::screenText(ctx, "dropped", p, p);
    EXPECT_FALSE(dd::hasPendingDraws(ctx));
    dd::shutdown(ctx);
    ASSERT_EQ(recorder.destroyed.size(), 1u);
    EXPECT_EQ(recorder.destroyed[0], reinterpret_cast<dd::GlyphTextureHandle>(&recorder.glyphRequests));
}

TEST(DebugDrawKit, PointsThatAreNotFiniteAreDropped) {
    dd::ContextHandle ctx = nullptr;
    // The kit also starts without a renderer. That is enough here, because the test looks at the
    // queues and never flushes.
    ASSERT_TRUE(dd::initialize(&ctx, nullptr));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float good[3] = {1, 2, 3}, c[3] = {1, 1, 1};
    // Each row spoils a different axis, so a check of x alone would let two of the three through.
    // The loop puts the bad point at either end of a line and sends it through both depth
    // settings.
    const float bad[3][3] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
    for (const auto& b : bad) {
        dd::line(ctx, good, b, c);
        dd::line(ctx, b, good, c, 0, false);
        dd::point(ctx, b, c);
        dd::arrow(ctx, good, b, c, 0.25f);
    }
    EXPECT_FALSE(dd::hasPendingDraws(ctx));
    // A line of no length is still finite and is kept. This also shows that the calls above were
    // dropped for their values and not because the queue refuses everything.
    dd::line(ctx, good, good, c, 0, false);
    // With a null buffer and a capacity of 0 the call only returns the number of queued vertices,
    // two for each line.
    EXPECT_EQ(dd::queuedLineVertices(ctx, false, nullptr, 0), 2);
    EXPECT_EQ(dd::queuedLineVertices(ctx, true, nullptr, 0), 0);
    dd::shutdown(ctx);
}

TEST(DebugDrawKit, FlushBatchesByDepthAndDropsWhatExpired) {
    Recorder recorder;
    dd::ContextHandle ctx = nullptr;
    ASSERT_TRUE(dd::initialize(&ctx, &recorder));
    const float white[3] = {1, 1, 1};
    const float a[3] = {1, 0, 0};
    const float b[3] = {2, 0, 0};
    dd::line(ctx, a, b, white);              // this flush only
    // Drawn from b to a, so its batch starts at x = 2 and can be told from the first line, which
    // starts at x = 1.
    dd::line(ctx, b, a, white, 100, false);  // kept for 100 ms, no depth test
    dd::point(ctx, b, white, 2.0f, 0, true);

    // The 100 ms run from this first flush and not from time 0, when the line was queued. It is
    // still pending after 1050 and gone after 1100, which is 1000 + 100, so the end of the span
    // counts as expired.
    dd::flush(ctx, 1000);
    ASSERT_EQ(recorder.batches.size(), 3u);
    // Points come out before lines, although the point was queued last. Among the lines the
    // depth-tested batch precedes the other.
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
    // Three lines more than the queue holds. The surplus is refused as it arrives and counted, so
    // what was queued earlier survives.
    for (int i = 0; i < DEBUG_DRAW_MAX_LINES + 3; ++i) dd::line(ctx, p, p, p);
    EXPECT_EQ(dd::droppedCount(ctx), 3u);
    dd::flush(ctx);
    int vertices = 0;
    for (const Batch& b : recorder.batches) {
        EXPECT_LE(b.count, DEBUG_DRAW_VERTEX_BUFFER_SIZE);
        // An even count means that no line is split between two batches. Together with the sum
        // below it shows that every line kept was sent exactly once.
        EXPECT_EQ(b.count % 2, 0);
        vertices += b.count;
    }
    EXPECT_EQ(vertices, 2 * DEBUG_DRAW_MAX_LINES);
    dd::shutdown(ctx);
    // Without a place to store the context, initialize must report failure and not write through
    // the null pointer.
    EXPECT_FALSE(dd::initialize(nullptr, &recorder));
}

// Shapes recorded into a context, read back from the kit's queues.
class DebugDrawShapesTest : public test::GxFixture {
protected:
    // Made on first use and owned by the fixture's scope, so the raw pointer is never deleted
    // here. Later calls in a test return the same context with whatever is still queued, which is
    // why the tests that loop over cases call Clear.
    DebugDrawContext& Context() {
        if (!m_context) m_context = GetScope().New<GxDebugDrawContext>();
        return *m_context;
    }
    std::vector<dd::DrawVertex> Queued(bool depth) {
        // The first call asks for the count to size the vector, the second fills it. Nothing may
        // be queued in between, or the two would disagree.
        std::vector<dd::DrawVertex> v(size_t(dd::queuedLineVertices(Context().Handle(), depth, nullptr, 0)));
        dd::queuedLineVertices(Context().Handle(), depth, v.data(), int(v.size()));
        return v;
    }
    GxDebugDrawContext* m_context = nullptr;
};

// Compares floats exactly, so it suits coordinates that carry no rounding or are copies of one
// another. Computed positions on a ring are checked with EXPECT_NEAR instead.
MATCHER_P3(At, x, y, z, "") { return arg.line.x == x && arg.line.y == y && arg.line.z == z; }

TEST_F(DebugDrawShapesTest, BoxCornersFollowTheSizeInTheirOrder) {
    // The size is the full extent: {2, 4, 6} about the origin reaches 1, 2 and 3 to each side, as
    // in the corner table below.
    DebugDrawBox(Context(), Mat4Identity(), {2, 4, 6}, {1, 0, 0});
    const std::vector<dd::DrawVertex> v = Queued(true);
    ASSERT_EQ(v.size(), 24u);  // twelve edges
    // The kit joins corner i to i + 1 round each face and i to i + 4.
    const float corners[8][3] = {{1, 2, 3},   {-1, 2, 3},   {-1, -2, 3},  {1, -2, 3},
                                 {1, 2, -3},  {-1, 2, -3},  {-1, -2, -3}, {1, -2, -3}};
    // Each step covers six vertices: the edge from corner i, the edge from corner i + 4, then the
    // edge joining those two. For i = 1, v[6] is corner 1 while v[8] and v[11] are both corner 5.
    for (int i = 0; i < 4; ++i) {
        EXPECT_THAT(v[6 * i], At(corners[i][0], corners[i][1], corners[i][2])) << i;
        EXPECT_THAT(v[6 * i + 2], At(corners[4 + i][0], corners[4 + i][1], corners[4 + i][2])) << i;
        EXPECT_THAT(v[6 * i + 5], At(corners[4 + i][0], corners[4 + i][1], corners[4 + i][2])) << i;
    }
    EXPECT_EQ(v[0].line.r, 1.0f);
}

TEST_F(DebugDrawShapesTest, PlaneIsASquareAndItsNormalWithoutDepthTest) {
    // The normal is given with length 2 to show that it is normalised first: its line ends at 1 +
    // 3 = 4, where an unscaled one would reach 1 + 2 * 3 = 7.
    DebugDrawPlane(Context(), {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f, 3.0f);
    EXPECT_TRUE(Queued(true).empty());
    const std::vector<dd::DrawVertex> v = Queued(false);
    ASSERT_EQ(v.size(), 10u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i)].line.y, 1.0f) << i;
        // The size 0.5 is the distance from the centre to a side, so the square is 1 wide.
        EXPECT_FLOAT_EQ(std::fabs(v[size_t(i)].line.x), 0.5f) << i;
    }
    EXPECT_THAT(v[8], At(0.0f, 1.0f, 0.0f));
    EXPECT_THAT(v[9], At(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(v[9].line.b, 1.0f);
}

TEST_F(DebugDrawShapesTest, SpiralSegmentsDirectionAndArrow) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float turns;
        size_t lines;   // 63 segments and an arrow of five lines for one step of 64
        float firstZ;   // sign of the first step across the radius
    };
    // Half a turn is 32 steps, hence 31 segments and 5 arrow lines, 36 in all. No turns, or a
    // number that is not finite, must draw nothing, not even the arrow.
    const Case cases[] = {{1.0f, 68, 1}, {-1.0f, 68, -1}, {0.5f, 36, 1}, {0.0f, 0, 0}, {nan, 0, 0}, {inf, 0, 0}};
    for (const Case& c : cases) {
        Context().Clear();
        DebugDrawSpiral(Context(), {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, 99.0f, c.turns);
        EXPECT_TRUE(Queued(true).empty());
        const std::vector<dd::DrawVertex> v = Queued(false);
        ASSERT_EQ(v.size(), 2 * c.lines) << c.turns;
        if (!c.lines) continue;
        EXPECT_THAT(v[0], At(1.0f, 0.0f, 0.0f));
        EXPECT_GT(v[1].line.z * c.firstZ, 0.0f) << c.turns;
        // The arrow's shaft ends where its four head lines start.
        const dd::DrawVertex& tip = v[2 * (c.lines - 5) + 1];
        for (size_t k = c.lines - 4; k < c.lines; ++k)
            EXPECT_THAT(v[2 * k], At(tip.line.x, tip.line.y, tip.line.z));
        // Segments must join end to start. For 68 lines, k runs from 1 to 62 and so covers the 63
        // segments but not the arrow.
        for (size_t k = 1; k + 5 < c.lines; ++k)
            EXPECT_THAT(v[2 * k], At(v[2 * k - 1].line.x, v[2 * k - 1].line.y, v[2 * k - 1].line.z));
    }
}

TEST_F(DebugDrawShapesTest, SpiralStepsAreCappedAtTheBuffersLines) {
    // At 64 steps a turn this asks for 6.4e10 steps, more than 32 bits can hold, so the limit has
    // to apply before the count becomes a 32-bit integer.
    DebugDrawSpiral(Context(), {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, 0.0f, 1e9f);
    // 65,534 lines and a five-line arrow; the kit's queue takes 32,768.
    EXPECT_EQ(Queued(false).size(), 2u * DEBUG_DRAW_MAX_LINES);
    // Of 65,539 lines offered 32,768 are kept, which leaves 32,771 to be counted as dropped.
    EXPECT_EQ(dd::droppedCount(Context().Handle()), 65534u + 5u - DEBUG_DRAW_MAX_LINES);
}

// Lines of each primitive and the depth flag they go out with.
TEST_F(DebugDrawShapesTest, PrimitivesLineCountsAndDepthTest) {
    // Both counts are in lines and are doubled for the comparison with queued vertices. Checking
    // both queues for each case also catches a shape that lands in the wrong one.
    struct Case {
        const char* name;
        std::function<void(DebugDrawContext&)> draw;
        size_t depthLines, flatLines;
    };
    const Case cases[] = {
        {"arrow",
         [](DebugDrawContext& c) {
             // One shaft and twelve head spokes. The spiral's own arrow has only four head lines,
             // so the two counts must not be mixed up.
             DebugDrawArrow(c, {0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 0.25f, 0, true);
         },
         13, 0},
        {"arrow flat",
         [](DebugDrawContext& c) {
             DebugDrawArrow(c, {0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 0.25f, 0, false);
         },
         0, 13},
        {"circle",
         [](DebugDrawContext& c) {
             DebugDrawCircle(c, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, 1.0f, 5, 0, true);
         },
         5, 0},
        {"no segments",
         [](DebugDrawContext& c) {
             DebugDrawCircle(c, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, 1.0f, 0);
         },
         0, 0},
        {"cone",
         [](DebugDrawContext& c) {
             // The last argument is true, yet the lines are expected in the queue without depth
             // test; the arc below behaves alike. The count is 18 ring edges and 18 spokes.
             DebugDrawCone(c, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, 0.5f, 9.0f, 0, true);
         },
         0, 36},
        {"basis",
         [](DebugDrawContext& c) {
             DebugDrawTangentBasis(c, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f);
         },
         3, 0},
        {"arc",
         [](DebugDrawContext& c) {
             // Half a turn gives the same 31 segments and 5 arrow lines as the spiral.
             DebugDrawArc(c, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, 5, 0.5f, 1, 2, 3, true);
         },
         0, 36},
        {"arc of 0",
         [](DebugDrawContext& c) {
             DebugDrawArc(c, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, 5, 0.0f);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        // The cases share one context, so lines left from the previous case would be added to this
        // one's counts.
        Context().Clear();
        c.draw(Context());
        EXPECT_EQ(Queued(true).size(), 2 * c.depthLines) << c.name;
        EXPECT_EQ(Queued(false).size(), 2 * c.flatLines) << c.name;
    }
}

TEST_F(DebugDrawShapesTest, ArrowHeadSpokesSpanItsSize) {
    DebugDrawArrow(Context(), {0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 0.4f);
    const std::vector<dd::DrawVertex> v = Queued(true);
    ASSERT_EQ(v.size(), 26u);
    EXPECT_THAT(v[1], At(0.0f, 0.0f, 2.0f));
    for (size_t k = 1; k < 13; ++k) {
        EXPECT_THAT(v[2 * k], At(0.0f, 0.0f, 2.0f)) << k;
        const dd::DrawVertex& p = v[2 * k + 1];
        // The head is as long as its size and half as wide to each side: with 0.4 its rim lies at
        // z = 2 - 0.4 = 1.6 and 0.4 / 2 = 0.2 from the shaft.
        EXPECT_NEAR(p.line.z, 1.6f, 1e-5f) << k;
        EXPECT_NEAR(std::hypot(p.line.x, p.line.y), 0.2f, 1e-5f) << k;
    }
}

TEST_F(DebugDrawShapesTest, CircleAndConeLieInThePlaneNormalToTheirVector) {
    // The vector has length 5, yet the radius must stay 0.5 and the ring in the plane z = 3: only
    // the vector's direction counts.
    DebugDrawCircle(Context(), {1, 2, 3}, {0, 0, 5}, {0, 1, 0}, 0.5f, 32);
    for (const dd::DrawVertex& p : Queued(true)) {
        EXPECT_FLOAT_EQ(p.line.z, 3.0f);
        EXPECT_NEAR(std::hypot(p.line.x - 1.0f, p.line.y - 2.0f), 0.5f, 1e-5f);
    }
    // A zero vector stands for y, so its ring stays finite.
    struct Cone {
        TVec3<float> vector;
        int axis;  // the ring's normal
        float at;  // the ring's place along it
    };
    // The cone's apex is the origin and its ring is centred at the vector's end, so {2, 0, 0} puts
    // the ring at x = 2. The zero vector leaves the ring around the origin, at y = 0.
    for (const Cone& c : {Cone{{2, 0, 0}, 0, 2.0f}, Cone{{0, 0, 0}, 1, 0.0f}}) {
        Context().Clear();
        DebugDrawCone(Context(), {0, 0, 0}, c.vector, {0, 1, 1}, 0.25f);
        const std::vector<dd::DrawVertex> v = Queued(false);
        ASSERT_EQ(v.size(), 72u);
        // Four vertices for each of the 18 sides: a ring edge, then a spoke. Index 4k + 1 is the
        // edge's end on the ring and 4k + 3 the spoke's end.
        for (size_t k = 0; k < 18; ++k) {
            const float p[3] = {v[4 * k + 1].line.x, v[4 * k + 1].line.y, v[4 * k + 1].line.z};
            EXPECT_NEAR(p[c.axis], c.at, 1e-5f);
            // Taking the axis part out of the squared length leaves the squared distance from the
            // axis. For the first cone that is y * y + z * z, or 0.0625 for a radius of 0.25.
            const float r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - p[c.axis] * p[c.axis];
            EXPECT_NEAR(std::sqrt(r2), 0.25f, 1e-5f);
            EXPECT_THAT(v[4 * k + 3], At(0.0f, 0.0f, 0.0f)) << "spoke to the apex";
        }
    }
}

TEST_F(DebugDrawShapesTest, TangentBasisColoursAndArcTurnsAwayFromTheSpiral) {
    DebugDrawTangentBasis(Context(), {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f);
    const std::vector<dd::DrawVertex> b = Queued(true);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_THAT(b[1], At(1.5f, 1.0f, 1.0f));
    EXPECT_THAT(b[3], At(1.0f, 1.5f, 1.0f));
    EXPECT_THAT(b[5], At(1.0f, 1.0f, 1.5f));
    // The three vectors are told apart by fixed colours: white, yellow and magenta, in the order
    // they are passed.
    const float colours[3][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b[size_t(2 * i)].line.r, colours[i][0]);
        EXPECT_EQ(b[size_t(2 * i)].line.g, colours[i][1]);
        EXPECT_EQ(b[size_t(2 * i)].line.b, colours[i][2]);
    }
    // About y from x: the arc's first step goes along y x x = -z, the
    // spiral's along +z.
    Context().Clear();
    DebugDrawArc(Context(), {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, 0, 1.0f);
    // Vertex 1 is the end of the first segment, so its z shows which way the arc sets out.
    EXPECT_LT(Queued(false)[1].line.z, 0.0f);
    Context().Clear();
    DebugDrawArc(Context(), {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, 0, -1.0f);
    EXPECT_GT(Queued(false)[1].line.z, 0.0f);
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
    // The constant buffer and one vertex buffer. Had the second Init made another vertex buffer,
    // three ids would be live.
    EXPECT_EQ(device->NumLiveIds(), 2u);
    renderer->ReleaseGpuBuffer(*device);
    renderer->ReleaseGpuBuffer(*device);  // nothing left to release
    EXPECT_FALSE(renderer->VertexBuffer().IsValid());
    // The renderer was only lent this id and does not release it, so the test must do so before
    // the count can reach 0.
    device->ReleaseConstantBuffer(cb);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(DebugDrawRendererTest, AVertexBufferNeverReleasedIsReportedAsALeak) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    auto* renderer = GetScope().New<GxDebugDrawRenderer>(GetScope(), *device);
    renderer->Init(GetScope(), *device, ConstantBufferId());
    // Both captures must exist before EndScope, since the leak is reported while the scope is
    // being torn down.
    test::ExpectAssertions expect;
    test::LogCapture log;
    EndScope();
    EXPECT_TRUE(log.Has("Leak detected with ID"));
}


// A device with the sample stream formats and "pipeline.fxp", and a renderer
// whose state groups are built.
class DebugDrawRenderTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the code below would go on with a device that may be missing.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(AcquirePipeline(true));
        m_cb = m_device->CreateConstantBuffer({"cb"}, nullptr, 512, gx::UsageFlags::GpuRead);
        m_renderer = GetScope().New<GxDebugDrawRenderer>(GetScope(), *m_device);
        // Must be set before Init, which builds the state groups from this pack. The asset refers
        // to m_storage, so a slot stored there later reaches the renderer without another Init.
        m_renderer->m_shaderPack = gx::ShaderPackAsset(&m_storage);
        m_renderer->Init(GetScope(), *m_device, m_cb);
        ASSERT_NE(m_renderer->m_groups[GxDebugDrawRenderer::Lines], nullptr);
        m_context = GetScope().New<GxDebugDrawContext>();
        m_pass.name = "debug";
        m_pass.shaderPassIdx = 8;  // the pipeline's "Debug" pass
        m_pass.format = {1, gx::RenderPass::kNoDepthFormat, {gx::Format::RGBA8}};
    }
    void TearDown() override {
        // The guards let this run after a SetUp that stopped half way. The buffers have to go
        // before the base class ends the scope, or the device would report them as leaks.
        if (m_renderer) m_renderer->ReleaseGpuBuffer(*m_device);
        if (m_cb.IsValid()) m_device->ReleaseConstantBuffer(m_cb);
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }
    // The sample "pipeline.fxp", or the same without "debugdraw".
    void AcquirePipeline(bool withDebugDraw) {
        // Each source is taken by value, so erasing a technique changes this copy and not the
        // samples.
        for (content::ShaderPackSource source : content::SampleShaderPacks()) {
            if (source.name != "pipeline.fxp") continue;
            if (!withDebugDraw)
                std::erase_if(source.graphicsTechniques, [](const auto& t) { return t.name == "debugdraw"; });
            m_slot = AcquireBuiltPack(source, "pipeline.fxp");
        }
        ASSERT_GE(m_slot, 0);
        // The slot is stored plus one in the pointer, so that slot 0 becomes 1 and does not look
        // like a null asset.
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
    }
    void Lines(int n, bool depth) {
        const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
        // With a duration of 0 the lines last for one render, after which the context is empty
        // again.
        for (int i = 0; i < n; ++i) m_context->Line(a, b, b, 0, depth);
    }
    void Render() { m_context->Render(GetScope(), *m_renderer, *m_device->GetImmediateContext(), m_pass, m_keys, 2.5); }

    s32 m_slot = -1;
    AssetStorage m_storage;
    ConstantBufferId m_cb;
    GxDebugDrawRenderer* m_renderer = nullptr;
    GxDebugDrawContext* m_context = nullptr;
    gx::RenderPass m_pass{};
    rde::vector<gx::DrawItemKey> m_keys;
};

TEST_F(DebugDrawRenderTest, AnEmptyContextMapsNothingAndLeavesTheBufferFree) {
    // A marker value: a render that gets as far as resetting its flags would overwrite the 7.
    m_renderer->m_flags[1] = 7;
    Render();
    EXPECT_TRUE(m_keys.empty());
    EXPECT_EQ(int(m_renderer->dbg_InUse), 0);
    EXPECT_EQ(m_renderer->m_flags[1], 7);  // not even the flags were reset
}

TEST_F(DebugDrawRenderTest, EachDepthVariantIsFlattenedOnceAndBatchesFollowEachOther) {
    // The batch limit splits these 4,098 vertices into 4,096 and 2. The line without depth test
    // follows in its own batch, so the offsets, counted in vertices, run 0, 4096, 4098.
    Lines(2049, true);  // a full kit batch of 4,096 vertices and one line
    Lines(1, false);
    Render();
    ASSERT_EQ(m_keys.size(), 3u);
    EXPECT_EQ(int(m_renderer->dbg_InUse), 0);
    EXPECT_EQ(m_renderer->m_flags[1], 1);
    EXPECT_EQ(m_renderer->m_flags[5], 1);
    struct Expected {
        u32 vertices, first;
    };
    const Expected expected[3] = {{4096, 0}, {2, 4096}, {2, 4098}};
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_NE(m_keys[i].item, nullptr);
        EXPECT_EQ(m_keys[i].key, 0u);
        EXPECT_STREQ(m_keys[i].item->name, "lines");
        EXPECT_EQ(m_keys[i].item->Linear().Count(), expected[i].vertices) << i;
        EXPECT_EQ(m_keys[i].item->Linear().VbOffset(), expected[i].first) << i;
    }
    // Both depth-tested items point to the same header: the state is flattened once for the
    // variant and shared by its batches.
    EXPECT_EQ(m_keys[0].item->header.header, m_keys[1].item->header.header);
    EXPECT_FALSE(m_context->HasPendingDraws());

    // The next render starts at the buffer's front again.
    m_keys.clear();
    Lines(1, false);
    Render();
    ASSERT_EQ(m_keys.size(), 1u);
    EXPECT_EQ(m_keys[0].item->Linear().VbOffset(), 0u);
}

TEST_F(DebugDrawRenderTest, WhatDoesNotFitThePushBufferIsDropped) {
    Lines(1, true);
    Render();  // finds the technique
    m_keys.clear();
    // Room for 30 line vertices: of 100, 30 are drawn (15 lines).
    std::vector<u8> room(30 * GxDebugDrawRenderer::kLineVertexSize);
    std::vector<dd::DrawVertex> vertices(100);
    for (u32 i = 0; i < 100; ++i) vertices[i].line = {float(i), 0, 0, 1, 1, 1};
    // From here to BeginPass the test sets up by hand what drawLineList needs during a render,
    // with the small local buffer in place of the mapped one.
    m_renderer->m_mapped = room.data();
    m_renderer->m_mappedSize = u32(room.size());
    m_renderer->m_writeOffset = 0;
    m_context->m_renderer = m_renderer;
    m_context->m_keys = &m_keys;
    m_context->m_writer.Begin(*m_device, &GetScope());
    m_context->m_writer.BeginPass(m_pass);
    m_context->drawLineList(vertices.data(), 100, true);
    m_context->drawLineList(vertices.data(), 2, false);  // the buffer is full
    m_context->m_writer.EndPass();
    m_context->m_writer.End();
    // The pointers lead to locals and to a render that is over, so they are cleared before the
    // fixture goes on to use the renderer in TearDown.
    m_context->m_renderer = nullptr;
    m_context->m_keys = nullptr;
    m_renderer->m_mapped = nullptr;
    ASSERT_EQ(m_keys.size(), 1u);
    EXPECT_EQ(m_keys[0].item->Linear().Count(), 30u);
    // A line vertex starts with x, y, z, r, g, b. Vertex 29 is the last that fits, and its x of 29
    // shows that the copy began at the front of the input.
    float last[6];
    std::memcpy(last, room.data() + 29 * GxDebugDrawRenderer::kLineVertexSize, sizeof last);
    EXPECT_EQ(last[0], 29.0f);
    EXPECT_EQ(last[3], 1.0f);
}

TEST_F(DebugDrawRenderTest, ARenderThatFindsTheBufferTakenDrawsNothing) {
    Lines(3, true);
    // Pretends that another render holds the buffer. The refused render must neither clear this
    // mark nor flush the context, so the queued lines remain.
    m_renderer->dbg_InUse = 1;
    test::ExpectAssertions expect;
    Render();
    // The text of the assertion is compared, so rewording that expression in the renderer breaks
    // this test.
    EXPECT_TRUE(expect.Saw("dbg_InUse.SetIfEqual(1,0)"));
    EXPECT_TRUE(m_keys.empty());
    EXPECT_EQ(int(m_renderer->dbg_InUse), 1);  // still the other render's
    EXPECT_TRUE(m_context->HasPendingDraws());
    m_renderer->dbg_InUse = 0;
}

TEST_F(DebugDrawRenderTest, AMissingTechniqueSkipsEveryRenderAndIsLoggedOnce) {
    m_device->GetShaderPackPool().Release(m_slot);
    // Marks the slot as given back, so that TearDown does not release it a second time if the next
    // acquire fails.
    m_slot = -1;
    ASSERT_NO_FATAL_FAILURE(AcquirePipeline(false));
    test::LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        // The first frame queues depth-tested lines and the second the others, so the single log
        // entry has to hold across both variants.
        Lines(2, frame == 0);
        Render();
        EXPECT_TRUE(m_keys.empty());
        EXPECT_EQ(int(m_renderer->dbg_InUse), 0);
        // The lines are used up although nothing was drawn. Otherwise a missing technique would
        // let the queue fill frame after frame.
        EXPECT_FALSE(m_context->HasPendingDraws());
    }
    EXPECT_EQ(log.Count("\"debugdraw\""), 1);
}

}  // namespace
}  // namespace tavik

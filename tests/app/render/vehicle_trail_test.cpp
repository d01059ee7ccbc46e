// Tyre-print trails: the samples pushed per wheel, the strips built from
// them, and the layer that packs every trail into one buffer pair.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/render/staged_device_fixture.h"
#include "render/primitive_ring_buffer.h"
#include "vehicle/vehicle_trail.h"
#include "render/vehicle_trail_renderer.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_root.h"

namespace tavik {
namespace {

// --- Samples and strips ------------------------------------------------------------

struct Push {
    // The one-metre steps the strip tests use are far enough apart for a wheel to commit a new
    // point, while steps of a tenth count as standing.
    float x;  // along the road; each wheel w runs at z = 10 w
    double time;
    bool resetting = false;
    float speed = 0.0f;
    float skid = 0.0f;  // both skid values
};

// Gives the four wheels the same x, speed and skid, so that only z tells one wheel's output from
// another's. The two trail edges lie a quarter to either side of the wheel's z, which the strip
// test subtracts again to find out which wheel a vertex came from.
void Apply(VehicleTrail& trail, const Push& p) {
    WheelContact contacts[VehicleTrail::NUM_WHEELS];
    for (u32 w = 0; w < VehicleTrail::NUM_WHEELS; ++w) {
        const float z = 10.0f * float(w);
        contacts[w].bottom = {p.x, 0, z, 1};
        contacts[w].trailEdgeA = {p.x, 0, z - 0.25f, 1};
        contacts[w].trailEdgeB = {p.x, 0, z + 0.25f, 1};
        contacts[w].skidLong = p.skid;
        contacts[w].skidLat = p.skid;
    }
    // VehicleTrail::Push takes the speed before the time, the other way round from the fields of
    // Push.
    trail.Push(contacts, p.speed, p.time, p.resetting);
}

// BuildTriList into buffers one entry larger than a trail may write, so
// writing past the bounds shows.
struct Strips {
    std::vector<VehicleTrail::Vertex> vertices;
    std::vector<u16> indices;
    u32 triangles = 0;
};
// A trail's indices stay below its 60 vertices, so a written index cannot happen to equal this
// value.
constexpr u16 kCanary = 0xBEEF;
// Fills the entry past each bound with a marker, lets BuildTriList write, checks that both markers
// survived, then trims the arrays to the counts it reported. Callers therefore see only the
// vertices and indices that belong to the strips.
Strips Build(const VehicleTrail& trail, double time) {
    std::vector<VehicleTrail::Vertex> vertices(VehicleTrail::kMaxVertices + 1);
    std::vector<u16> indices(VehicleTrail::kMaxIndices + 1, kCanary);
    // Built vertices have side 0 or 1, so -7 can only be the marker.
    vertices.back().side = -7.0f;
    // Starts at the largest value, so a count that BuildTriList never sets fails the bound check
    // below instead of passing as zero.
    u32 count = ~0u;
    Strips s;
    s.triangles = trail.BuildTriList(vertices.data(), indices.data(), time, &count);
    EXPECT_EQ(vertices.back().side, -7.0f) << "vertex bound passed";
    EXPECT_EQ(indices.back(), kCanary) << "index bound passed";
    EXPECT_LE(count, VehicleTrail::kMaxVertices);
    // EXPECT_LE does not stop the function, so the count is clamped here; a wrong one would
    // otherwise grow the array to that size.
    vertices.resize(std::min(count, VehicleTrail::kMaxVertices));
    indices.resize(s.triangles * 3);
    s.vertices = vertices;
    s.indices = indices;
    return s;
}

// Point i lies at x = i + 1 and is pushed 0.1 s after the one before: Moving(3) gives x 1, 2, 3 at
// times 1.0, 1.1, 1.2.
std::vector<Push> Moving(u32 n, double time = 1.0) {
    std::vector<Push> pushes;
    for (u32 i = 0; i < n; ++i) pushes.push_back({float(i + 1), time + 0.1 * i});
    return pushes;
}

// Each drawn point gives two vertices, one per edge, on each of two wheels, so two points make 2 *
// 2 * 2 = 8. Two neighbouring points that may be joined make one quad of six indices.
TEST(VehicleTrailTest, StripsJoinConsecutiveValidPointsOfTheRearWheelsOnly) {
    using Indices = std::vector<u16>;
    // Vertices 0 and 1 are the edges of one point, 2 and 3 those of the next; the two triangles
    // share the diagonal from 1 to 2.
    const Indices oneQuad = {0, 1, 2, 2, 1, 3};
    // The second quad starts at vertex 4 instead of reusing 2 and 3, which is what leaves the gap.
    // Five pushes with a reset in the middle leave four drawn points, so eight vertices per wheel.
    const Indices twoQuadsApart = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    // Expected indices are written for one wheel; the other wheel's are the same, shifted by the
    // vertices in front of them. With 4 per wheel, 0 1 2 2 1 3 is followed by 4 5 6 6 5 7.
    auto rearWheels = [](const Indices& wheel, u16 verticesPerWheel) {
        Indices both = wheel;
        for (u16 i : wheel) both.push_back(u16(i + verticesPerWheel));
        return both;
    };
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        u32 vertices;
        // Left empty in the 60-vertex case, where the loop checks the triangle count instead.
        Indices indices;
    };
    const Case cases[] = {
        {"one point gives vertices but no triangles", Moving(1), 4, {}},
        {"two points give one quad per rear wheel", Moving(2), 8, rearWheels(oneQuad, 4)},
        {"a reset cuts the strip: nothing joins the points either side",
         {{1, 1.0}, {2, 1.1}, {3, 1.2, true}, {4, 1.3}, {5, 1.4}},
         16,
         rearWheels(twoQuadsApart, 8)},
        {"a standing wheel rewrites the head slot, which is never drawn", {{1, 1.0}, {1.1f, 1.1}, {1.2f, 1.2}}, 4, {}},
        {"sixteen points and more: at most 60 vertices and 180 indices", Moving(40), 60, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleTrail trail;
        for (const Push& p : c.pushes) Apply(trail, p);
        const Strips s = Build(trail, c.pushes.back().time + 0.05);
        EXPECT_EQ(s.vertices.size(), c.vertices);
        if (c.vertices == 60) {
            // Of the 16 slots the head is not drawn, which leaves 15 points and 14 quads per
            // wheel: 14 * 2 triangles * 2 wheels = 56, or 168 indices.
            EXPECT_EQ(s.triangles, 2u * 14u * 2u);
        } else {
            EXPECT_EQ(s.indices, c.indices);
        }
        // Wheels 2 and 3 run at z 20 and 30; the front wheels never show.
        for (const VehicleTrail::Vertex& v : s.vertices) {
            // Side 0 is the edge at z - 0.25 and side 1 the one at z + 0.25, so this undoes the
            // offset: 19.75 becomes 20. Quarters and these multiples of ten are exact in a float,
            // so the comparison needs no tolerance.
            const float z = v.position[2] - (v.side == 0.0f ? -0.25f : 0.25f);
            EXPECT_TRUE(z == 20.0f || z == 30.0f) << z;
        }
    }
}

// The first push commits slot 0 and moves the head to slot 1. The next two are too close to it to
// commit, so both write slot 1 and the later one remains.
TEST(VehicleTrailTest, AStandingWheelKeepsItsHeadAndTheLatestSample) {
    VehicleTrail trail;
    Apply(trail, {1, 1.0});
    Apply(trail, {1.2f, 1.1});
    Apply(trail, {1.25f, 1.2});
    for (const VehicleTrail::Wheel& wheel : trail.wheels) {
        EXPECT_EQ(wheel.current, 1u);
        EXPECT_EQ(wheel.samples[1].time, 1.2);
        EXPECT_EQ(wheel.samples[1].contact.bottom.x, 1.25f);
    }
    // A reset commits its sample even without moving.
    Apply(trail, {1.25f, 1.3, true});
    // The reset wrote slot 1, over the standing sample, and then moved the head on to slot 2.
    EXPECT_EQ(trail.wheels[3].current, 2u);
    EXPECT_TRUE(trail.wheels[3].samples[1].resetting);
}

// The distance climbs or falls by one step per slot, and the direction changes only once a value
// has passed a limit, so the values overshoot: up to 1200, then down to -400.
TEST(VehicleTrailTest, TheDistanceRestartsAtSlotZeroAndTurnsBackAfterAThousand) {
    // Steps of 20 m add 400 (the squared length) per slot.
    VehicleTrail trail;
    for (u32 k = 0; k < 16; ++k) Apply(trail, {20.0f * float(k + 1), 1.0 + k});
    // Slot 3 reaches 1200, past a thousand, so slot 4 goes back to 800. Slot 7 falls below zero at
    // -400, so slot 8 climbs again, and the pattern of eight repeats.
    const float expected[16] = {0, 400, 800, 1200, 800, 400, 0, -400, 0, 400, 800, 1200, 800, 400, 0, -400};
    for (u32 slot = 0; slot < 16; ++slot) EXPECT_EQ(trail.wheels[0].samples[slot].texCoord, expected[slot]) << slot;
    // The ring has 16 slots, so the seventeenth push lands in slot 0 again and the oldest sample
    // is lost.
    Apply(trail, {20.0f * 17, 17.0});
    EXPECT_EQ(trail.wheels[2].samples[0].texCoord, 0.0f);
    EXPECT_EQ(trail.direction, 1.0f);

    // u is a tenth of the distance.
    const Strips s = Build(trail, 17.05);
    // Points are emitted newest first with two vertices each, so vertices 0 and 1 belong to slot
    // 0, and 2 and 3 to the slot pushed before it.
    EXPECT_EQ(s.vertices[0].u, 0.0f);             // slot 0, the newest
    EXPECT_EQ(s.vertices[2].u, -400.0f * 0.1f);   // slot 15
    EXPECT_EQ(s.vertices[3].u, s.vertices[2].u);  // both edges
}

// The strip's first and last points get alpha zero whatever their age, so the trail fades in and
// out. Only the middle of the three points shows the age factor times the print factor.
TEST(VehicleTrailTest, AlphaFadesByAgeAndPrintIntensityAndIsZeroAtStripEnds) {
    struct Case {
        float speed, skid;
        float middleAlpha;
    };
    // Points at 1.0, 1.1, 1.2 drawn at 1.25: the middle one has age 0.15 and
    // span 0.1, so e = 0.165 and the age factor is 1 - 0.165 * 1.875.
    const Case cases[] = {
        {0.0f, 0.0f, 0.690625f * 0.5f},    // no intensity: half
        {300.0f, 0.5f, 0.690625f * 1.0f},  // intensities 0.5 each
        {600.0f, -0.5f, 0.690625f * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        VehicleTrail trail;
        // The x values are 10, 11 and 12, far enough apart for each push to commit its own point.
        for (double t : {1.0, 1.1, 1.2}) Apply(trail, {float(t * 10), t, false, c.speed, c.skid});
        // Push replaces the raw skid values in the stored contact by this intensity; 0.0016666667
        // is 1/600. Skid 0.5 at speed 300 gives 1.0 * 300 / 600 = 0.5, and skid -0.5 gives zero at
        // every speed.
        const float intensity = (c.skid + 0.5f) * c.speed * 0.0016666667f;
        EXPECT_FLOAT_EQ(trail.wheels[2].samples[1].contact.skidLong, intensity);
        EXPECT_FLOAT_EQ(trail.wheels[2].samples[1].contact.skidLat, intensity);
        const Strips s = Build(trail, 1.25);
        // Fatal, because the loop below indexes up to vertex 5. Three points on two wheels make 12
        // vertices, of which the first wheel's six are checked.
        ASSERT_EQ(s.vertices.size(), 12u);
        const float alphas[3] = {0.0f, c.middleAlpha, 0.0f};  // newest first
        for (u32 p = 0; p < 3; ++p) {
            EXPECT_NEAR(s.vertices[2 * p].alpha, alphas[p], 1e-5f) << p;
            EXPECT_EQ(s.vertices[2 * p + 1].alpha, s.vertices[2 * p].alpha);
            EXPECT_EQ(s.vertices[2 * p].side, 0.0f);
            EXPECT_EQ(s.vertices[2 * p + 1].side, 1.0f);
            EXPECT_EQ(s.vertices[2 * p].speed, c.speed);
        }
    }
}

// --- Renderer -----------------------------------------------------------------------

TEST(VehicleTrailRendererSlots, OnePerVehicleOrPlayerAtMostTheTablesRows) {
    struct Case {
        u32 vehicles, players, rows;
        u32 slots;
        bool logged;
    };
    // The slot count is the larger of vehicles and players, cut to the rows: 10 and 12 with 8 rows
    // give 8 and a log line, while 3 and 5 with 64 rows give 5 without one.
    const Case cases[] = {{3, 5, 64, 5, false}, {6, 2, 64, 6, false}, {10, 12, 8, 8, true}, {0, 0, 8, 0, false}};
    for (const Case& c : cases) {
        test::LogCapture log;
        VehicleTrailRenderer renderer(c.vehicles, c.players, c.rows);
        EXPECT_EQ(renderer.TrailCount(), c.slots);
        EXPECT_EQ(log.Has("but the vehicle table holds"), c.logged);
    }
}

// Sets up a renderer with a camera buffer, a small texture and a shader pack made by hand, without
// loading assets. A test calls LoadPipelinePack, Make, Update and Cache in that order, as each
// builds on the one before.
class VehicleTrailRendererTest : public test::StagedDeviceFixture {
protected:
    void SetUp() override {
        StagedDeviceFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would use a device that may not exist.
        if (HasFatalFailure()) return;
        // "trails" draws in the opaque passes, with motion (shader pass 1) and
        // without (0), not in the depth pass (9): stages 0 and 2.
        SetStages({0, 9, 1});
        m_cameraConstants = m_device->CreateConstantBuffer({"camera"}, nullptr, 256, gx::UsageFlags::GpuRead);
        m_print = m_device->CreateTexture(nullptr, {"print"}, gx::TextureFlags::GpuRead, 4, 4, 1, 1,
                                          gx::TextureFormat::RGBA8);
        m_textureStorage.m_data = TextureFactory::DataOf(m_print);
    }
    // The renderer gives back its buffers first and the base comes last, because the releases need
    // m_device. The checks cover a SetUp that stopped early. A test that has already disposed the
    // renderer gets a second DisposeGraphics here, which must do no harm.
    void TearDown() override {
        if (m_renderer) m_renderer->DisposeGraphics(*m_device);
        if (m_cameraConstants.IsValid()) m_device->ReleaseConstantBuffer(m_cameraConstants);
        if (m_print.IsValid()) m_device->ReleaseTexture(m_print);
        StagedDeviceFixture::TearDown();
    }
    // The sample "pipeline.fxp", edited by edit.
    template <class Edit>
    void LoadPipelinePack(Edit edit) {
        // The source is taken by value, so an edit changes this copy and not the samples other
        // tests use.
        for (content::ShaderPackSource source : content::SampleShaderPacks())
            if (source.name == "pipeline.fxp") {
                edit(source);
                m_packSlot = AcquireBuiltPack(source, "pipeline.fxp");
            }
        ASSERT_GE(m_packSlot, 0);
        // The pack slot is stored plus one, so that slot 0 does not become a null pointer.
        m_packStorage.m_data = reinterpret_cast<void*>(uintptr_t(m_packSlot + 1));
    }
    void LoadPipelinePack() {
        LoadPipelinePack([](content::ShaderPackSource&) {});
    }
    // With no players and 64 rows the renderer gets exactly the given number of slots. The pack
    // and texture must be set before Initialize, which looks up the technique in the pack.
    VehicleTrailRenderer& Make(u32 slots) {
        m_renderer = GetScope().New<VehicleTrailRenderer>(slots, 0u, 64u);
        m_renderer->m_shaderPack = gx::ShaderPackAsset(&m_packStorage);
        m_renderer->m_texture = TextureAsset(&m_textureStorage);
        m_renderer->Initialize(GetScope(), *m_device, m_cameraConstants);
        return *m_renderer;
    }
    // Trail k has k + 1 points on each wheel and colour (k, 0.5, 0.25, 0.75).
    std::vector<VehicleTrail*> Trails(u32 n) {
        std::vector<VehicleTrail*> trails;
        for (u32 k = 0; k < n; ++k) {
            VehicleTrail* trail = GetScope().New<VehicleTrail>();
            for (const Push& p : Moving(k + 1)) Apply(*trail, p);
            trail->colour = {float(k), 0.5f, 0.25f, VehicleTrail::kAlpha};
            trails.push_back(trail);
        }
        return trails;
    }
    void Update(const std::vector<VehicleTrail*>& trails, double time = 2.0) {
        m_renderer->UpdateBuffers(*m_device->GetImmediateContext(),
                                  ArrayView<const VehicleTrail* const>(trails.data(), u32(trails.size())), time);
    }
    // With dirty at 0 the renderer's own m_buffersWritten flag decides whether the items are
    // rebuilt.
    void Cache(gx::StageMask dirty = 0) { m_renderer->CacheDrawItems(*m_device, m_pipe, dirty); }

    ConstantBufferId m_cameraConstants;
    TextureId m_print;
    // The renderer's asset handles point at these two, so they have to live as long as it is in
    // use.
    AssetStorage m_packStorage;
    AssetStorage m_textureStorage;
    VehicleTrailRenderer* m_renderer = nullptr;
};

TEST_F(VehicleTrailRendererTest, TrailsArePackedOneAfterAnother) {
    LoadPipelinePack();
    Make(4);
    // One, two and three points per wheel: 4, 8 and 12 vertices; 0, 4 and 8 triangles.
    Update(Trails(3));
    ASSERT_EQ(m_renderer->m_draws.size(), 3u);
    struct Expected {
        s32 triangles, baseVertex;
        u32 startIndex;
    };
    // Each offset is the sum of what the earlier trails wrote. The third trail starts at vertex 4
    // + 8 = 12 and at index 0 + 4 * 3 = 12; its indices still count from its own first vertex.
    const Expected expected[3] = {{0, 0, 0}, {4, 4, 0}, {8, 12, 12}};
    for (u32 i = 0; i < 3; ++i) {
        const gx::DrawDesc& d = m_renderer->m_draws[i];
        EXPECT_EQ(d.count, expected[i].triangles) << i;
        EXPECT_EQ(d.vbOffset, expected[i].baseVertex) << i;
        EXPECT_EQ(d.ibOffset, expected[i].startIndex) << i;
        EXPECT_EQ(d.type, gx::DrawType::Indexed);
        EXPECT_EQ(d.primitive, gx::Primitive::TriangleList);
    }

    Cache();
    ASSERT_EQ(m_renderer->m_cache.size(), 3u);
    EXPECT_EQ(m_renderer->m_cache[1].size(), 0u);
    ASSERT_EQ(m_renderer->m_cache[2].size(), 3u);
    const gx::DrawItem* last = m_renderer->m_cache[2][2];
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->name, "trails");
    EXPECT_EQ(last->Indexed().linear.VbOffset(), 12u);
    EXPECT_EQ(last->Indexed().ibOffset, 12u);
    // The draw item counts indices where the DrawDesc above counts triangles: 8 * 3 = 24.
    EXPECT_EQ(last->Indexed().linear.Count(), 24u);
    EXPECT_EQ(m_renderer->Bounds().stageMask, 0b101u);
}

TEST_F(VehicleTrailRendererTest, EachSlotsColourGoesToItsOwnConstantBuffer) {
    LoadPipelinePack();
    Make(3);
    const std::vector<VehicleTrail*> trails = Trails(3);
    Update(trails);
    for (u32 i = 0; i < 3; ++i) {
        const ConstantBufferId cb = m_renderer->m_constantBuffers[i];
        ASSERT_EQ(m_device->GetConstantBufferSize(cb), 16u);
        // The colour is four floats, 16 bytes, compared as raw memory with what the buffer holds.
        EXPECT_EQ(std::memcmp(m_device->MapPersistentUnsynchronized(cb), &trails[i]->colour, 16), 0) << i;
        EXPECT_EQ(gx::GetCBuffer(*m_renderer->m_stateGroups[i], 3), cb.Value());
        EXPECT_EQ(gx::GetCBuffer(*m_renderer->m_stateGroups[i], 0), m_cameraConstants.Value());
    }
}

TEST_F(VehicleTrailRendererTest, OnlyAsManyTrailsAsSlotsAreDrawn) {
    LoadPipelinePack();
    Make(2);
    Update(Trails(3));
    EXPECT_EQ(m_renderer->m_draws.size(), 2u);
    // An empty update must clear the draws of the last one, or old trails would stay on screen.
    Update({});
    EXPECT_EQ(m_renderer->m_draws.size(), 0u);
}

TEST_F(VehicleTrailRendererTest, EveryCameraCollectsTheTrailsOfTheStagesItRenders) {
    LoadPipelinePack();
    Make(4);
    Update(Trails(2));
    Cache();
    // The second camera renders stages 1 and 2 only: stage 0's items must
    // not fall into its stage 1 queue.
    EXPECT_EQ(Collect(*m_renderer, {{0b111}, {0b110}}), 2u * 2u + 2u);
    using Items = std::vector<const gx::DrawItem*>;
    const auto& cache = m_renderer->m_cache;
    EXPECT_EQ(Collected(0, 0), (Items{cache[0][0], cache[0][1]}));
    EXPECT_EQ(Collected(0, 2), (Items{cache[2][0], cache[2][1]}));
    EXPECT_TRUE(Collected(1, 1).empty());
    EXPECT_EQ(Collected(1, 2), (Items{cache[2][0], cache[2][1]}));
    EXPECT_EQ(m_queues[0][0][1].key, gx::DrawItemSortKey(*cache[0][1]));
}

TEST_F(VehicleTrailRendererTest, ItemsAreRebuiltOnlyAfterTheBuffersWereWritten) {
    LoadPipelinePack();
    Make(2);
    Update(Trails(2));
    Cache();
    // Kept to compare pointers: the same item after the second Cache shows that nothing was
    // rebuilt.
    const gx::DrawItem* first = m_renderer->m_cache[0][1];
    EXPECT_FALSE(m_renderer->m_buffersWritten);
    Cache();
    EXPECT_EQ(m_renderer->m_cache[0][1], first);
    Update(Trails(1));
    Cache();
    EXPECT_EQ(m_renderer->m_cache[0].size(), 1u);
    // A forced rebuild without new buffers keeps the draws.
    Cache(1);
    EXPECT_EQ(m_renderer->m_cache[0].size(), 1u);
}

TEST_F(VehicleTrailRendererTest, SubmittedTrailsDrawTheirPackedRanges) {
    LoadPipelinePack();
    Make(3);
    Update(Trails(3));
    Cache();
    ASSERT_EQ(Collect(*m_renderer, {{0b001}}), 3u);
    d3d11shim::ClearDrawJournal();
    m_device->GetImmediateContext()->Submit(*m_pipe.stages[0].pass, SubmissionList(m_queues[0][0]));
    std::vector<std::vector<UINT>> draws;
    for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
        if (r.call == "DrawIndexed") draws.push_back({r.args[0], r.args[1], r.args[2]});
    // Sorted so that the check does not depend on the order the submission chose.
    std::sort(draws.begin(), draws.end());
    // Index count, start index, base vertex; the empty trail may draw nothing.
    std::vector<std::vector<UINT>> expected = {{12, 0, 4}, {24, 12, 12}};
    if (draws.size() == 3) expected.insert(expected.begin(), {0, 0, 0});
    EXPECT_EQ(draws, expected);
}

TEST_F(VehicleTrailRendererTest, SoftAlphaIsTheTagOnInAnyCase) {
    const struct {
        const char* tag;  // null: no tag
        bool soft;
    } cases[] = {{"On", true}, {"on", true}, {"ON", true}, {"Optional", false}, {"1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag ? c.tag : "(none)");
        LoadPipelinePack([&](content::ShaderPackSource& source) {
            for (content::TechniqueSource& t : source.graphicsTechniques)
                if (t.name == "trails") {
                    // The sample's own tags go first, so the case alone decides the result.
                    t.tags.clear();
                    if (c.tag) t.tags.push_back({"SoftAlpha", c.tag});
                }
        });
        VehicleTrailRenderer& renderer = Make(1);
        EXPECT_EQ(renderer.m_softAlpha, c.soft);
        renderer.DisposeGraphics(*m_device);
        // Already disposed, so TearDown must not reach it; the pack slot is given back too before
        // the next case loads its own pack.
        m_renderer = nullptr;
        m_device->GetShaderPackPool().Release(m_packSlot);
        m_packSlot = -1;
    }
}

TEST_F(VehicleTrailRendererTest, WithoutTheTechniqueNothingIsMadeOrDrawn) {
    LoadPipelinePack([](content::ShaderPackSource& source) {
        auto& list = source.graphicsTechniques;
        list.erase(std::remove_if(list.begin(), list.end(), [](auto& t) { return t.name == "trails"; }), list.end());
    });
    // Counted after the pack is loaded, so any difference comes from Make alone.
    const u32 live = m_device->NumLiveIds();
    test::ExpectAssertions expect;
    Make(4);
    EXPECT_TRUE(expect.Saw("trailsIdx >= 0"));
    EXPECT_EQ(m_device->NumLiveIds(), live);
    Update(Trails(2));
    EXPECT_TRUE(m_renderer->m_draws.empty());
    Cache(~gx::StageMask(0));
    EXPECT_EQ(Collect(*m_renderer, {{0b111}}), 0u);
    EXPECT_EQ(m_renderer->Bounds().stageMask, 0u);
}

TEST_F(VehicleTrailRendererTest, DisposingGivesBackEveryBuffer) {
    LoadPipelinePack();
    const u32 live = m_device->NumLiveIds();
    Make(5);
    // One vertex and one index buffer shared by the trails, plus a constant buffer for each of the
    // five slots.
    EXPECT_EQ(m_device->NumLiveIds(), live + 2 + 5);
    Update(Trails(5));
    Cache();
    m_renderer->DisposeGraphics(*m_device);
    EXPECT_EQ(m_device->NumLiveIds(), live);
    Update(Trails(1));  // after disposal: nothing to write
    EXPECT_TRUE(m_renderer->m_draws.empty());
}

}  // namespace
}  // namespace tavik

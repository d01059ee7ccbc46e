// Billboard icons: registration, spawning into the lowest free slot, ids that
// name nothing (as replication may bring them), moving, the frame export and
// its drawing through the menu renderer.
#include "gameplay/billboard_quads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/render/menu_frame_fixture.h"
#include "support/harness.h"
#include "support/replication_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"

namespace tavik {
namespace {

using V3 = TVec3<float>;

// The tests share one table built on a private block of memory, so each starts without any icon
// types and must register a name before it can spawn under it.
class BillboardIconsTest : public ::testing::Test {
protected:
    // Only x varies between billboards, so the tests read pos.x back to tell which billboard sits
    // in a row.
    BillboardInstanceId SpawnAt(float x, const char* icon = "hud_boost.png") {
        return m_quads.Spawn({x, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, icon);
    }

    // Declaration order matters here: the allocator wraps the block, the scope draws on the
    // allocator and the quads on the scope. Destruction runs in reverse, so moving a member up
    // would let it use something not yet built or already gone.
    std::vector<u8> m_block = std::vector<u8>(1024 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    BillboardQuads m_quads{m_scope};
};

// The second hud_boost.png adds 4 + 6 = 10 to the first entry, even with another name registered
// in between. The entry keeps index 0, which matters because instance ids store that index.
TEST_F(BillboardIconsTest, ANameRegisteredTwiceIsOneTypeOfTheSummedCapacity) {
    m_quads.RegisterIconType("hud_boost.png", 4);
    m_quads.RegisterIconType("hud_shield.png", 2);
    m_quads.RegisterIconType("hud_boost.png", 6);
    ASSERT_EQ(m_quads.IconTypes().Size(), 2u);
    EXPECT_EQ(m_quads.IconTypes()[0].maxInstances, 10u);
    EXPECT_EQ(m_quads.IconTypes()[0].billboards->Capacity(), 10u);
    EXPECT_EQ(m_quads.IconTypes()[0].billboards->m_texture, "hud_boost.png");
}

// Instance ids are slot + 1 in 16 bits with 0 kept for "none", so 0xFFFF rows are the most that
// can be named. The limit holds for a single request (0x10000) and for a sum (0xFFFF + 1).
TEST_F(BillboardIconsTest, ACapacityBeyondSixteenBitIdsIsClamped) {
    test::ExpectAssertions expect;
    m_quads.RegisterIconType("hud_boost.png", 0x10000);
    m_quads.RegisterIconType("hud_shield.png", 0xFFFF);
    m_quads.RegisterIconType("hud_shield.png", 1);
    EXPECT_TRUE(expect.Saw("capacity <= 0xFFFF"));
    for (const BillboardQuads::IconType& t : m_quads.IconTypes()) EXPECT_EQ(t.maxInstances, 0xFFFFu);
}

TEST_F(BillboardIconsTest, SpawnFillsTheLowestFreeSlotAndAFullTableGivesSlotZero) {
    // Registering the shield first puts the boost type at index 1, so the type index checked below
    // cannot pass merely by being zero.
    m_quads.RegisterIconType("hud_shield.png", 1);
    m_quads.RegisterIconType("hud_boost.png", 3);
    const BillboardInstanceId a = SpawnAt(1), b = SpawnAt(2), c = SpawnAt(3);
    EXPECT_EQ(a.m_id, 1);
    EXPECT_EQ(c.m_id, 3);
    EXPECT_EQ(c.m_billboardTypeIdx, 1);

    // A full table and an unknown name both give m_id 0, but they differ in the type index: the
    // full table still names its type (1), the unknown name gives -1.
    const BillboardInstanceId full = SpawnAt(4);
    EXPECT_EQ(full.m_id, 0);
    EXPECT_EQ(full.m_billboardTypeIdx, 1);

    const BillboardInstanceId none = SpawnAt(5, "hud_missing.png");
    EXPECT_EQ(none.m_id, 0);
    EXPECT_EQ(none.m_billboardTypeIdx, -1);

    m_quads.Remove(b);
    const BillboardInstanceId again = SpawnAt(6);
    // The id carries no trace of the reuse: a copy of b kept after its removal now names the
    // billboard at x 6. Holders must drop an id once they remove it.
    EXPECT_EQ(again.m_id, b.m_id);
    ASSERT_NE(m_quads.Get(again), nullptr);
    EXPECT_EQ(m_quads.Get(again)->pos.x, 6.0f);
    EXPECT_EQ(m_quads.Get(a)->pos.x, 1.0f);
}

// Channels are clamped to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127,
// 0.999 gives 254.7 and so 254. NaN must become 0 before the cast, since converting it to an
// integer is undefined in C++.
TEST_F(BillboardIconsTest, ColourChannelsAreTruncatedBytesWithOpaqueAlpha) {
    m_quads.RegisterIconType("hud_boost.png", 4);
    const struct {
        V3 in;
        u8 out[3];
    } cases[] = {
        {{1, 0.5f, 0}, {255, 127, 0}},
        {{-1, 2, 0.999f}, {0, 255, 254}},
        {{__builtin_nanf(""), 0.2f, 1}, {0, 51, 255}},
    };
    for (const auto& c : cases) {
        const BillboardInstanceId id = m_quads.Spawn({}, {0, 0, 1}, {0, 1, 0}, 1.0f, c.in, "hud_boost.png");
        const BillboardTypeComponent* row = m_quads.Get(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->colour[0], c.out[0]);
        EXPECT_EQ(row->colour[1], c.out[1]);
        EXPECT_EQ(row->colour[2], c.out[2]);
        EXPECT_EQ(row->colour[3], 255);
    }
}

// Ids arrive by replication: ones naming no type or slot change nothing.
TEST_F(BillboardIconsTest, IdsNamingNothingAreIgnoredOrRefused) {
    m_quads.RegisterIconType("hud_boost.png", 2);
    const BillboardInstanceId live = SpawnAt(1);
    // These fail on a zero m_id, on a type index that is negative or past the single registered
    // type, or on a slot past the capacity of 2. The id {2, 0} further down differs: its slot
    // exists but is empty, and removing it does raise an assertion.
    const BillboardInstanceId quiet[] = {{0, 0}, {1, -1}, {0, -1}, {1, 7}, {0xFFFF, 0}, {1, 0x7FFF}};
    for (const BillboardInstanceId id : quiet) {
        SCOPED_TRACE(testing::Message() << id.m_id << "," << id.m_billboardTypeIdx);
        m_quads.Remove(id);
        EXPECT_EQ(m_quads.Get(id), id.m_id == 1 && id.m_billboardTypeIdx == 0 ? m_quads.Get(live) : nullptr);
    }
    EXPECT_EQ(m_quads.IconTypes()[0].billboards->Count(), 1u);

    test::ExpectAssertions expect;
    m_quads.Remove({2, 0});  // in range, not live
    EXPECT_TRUE(expect.Saw("m_data.IndexIsValid(idx)"));
    // The target differs from the live billboard's x of 1, so a refused move that still wrote to
    // that row would show up in pos.x.
    const V3 p{5, 5, 5};
    EXPECT_FALSE(m_quads.Move({2, 0}, p, nullptr));
    EXPECT_FALSE(m_quads.Move({1, 3}, p, nullptr));
    EXPECT_TRUE(expect.Saw("false"));
    EXPECT_EQ(m_quads.Get(live)->pos.x, 1.0f);
    EXPECT_EQ(m_quads.IconTypes()[0].billboards->Count(), 1u);
}

TEST_F(BillboardIconsTest, MovingWithoutAnUpAxisKeepsItPerpendicularToTheNewFacing) {
    m_quads.RegisterIconType("hud_boost.png", 2);
    // Axis lengths of 2 and 3 show that nothing is normalised: up goes in 3 long and comes out 6
    // long. Repeated moves without an up axis can therefore change its length, and only its
    // direction should be relied on.
    const BillboardInstanceId id = m_quads.Spawn({}, {0, 0, 2}, {0, 3, 0}, 1.0f, {1, 1, 1}, "hud_boost.png");
    const V3 fwd{1, 0, 1};
    ASSERT_TRUE(m_quads.Move(id, {1, 2, 3}, &fwd));
    const BillboardTypeComponent& row = *m_quads.Get(id);
    // A yaw: (fwd_old x up_old) = (-6, 0, 0); x (1, 0, 1) = (0, 6, 0).
    EXPECT_EQ(row.fwd.x, 1.0f);
    EXPECT_EQ(row.pos.z, 3.0f);
    EXPECT_EQ(row.up.x, 0.0f);
    EXPECT_EQ(row.up.y, 6.0f);
    EXPECT_EQ(row.up.z, 0.0f);

    // A pitch: facing (0,0,1) up (0,1,0) -> facing (0,1,0) gives up (0,0,-1).
    const BillboardInstanceId b = m_quads.Spawn({}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, "hud_boost.png");
    // The new facing equals the old up, so keeping that up would leave the two axes parallel. The
    // first cross product is (-1, 0, 0), and crossing it with (0, 1, 0) gives (0, 0, -1).
    const V3 pitched{0, 1, 0};
    ASSERT_TRUE(m_quads.Move(b, {}, &pitched));
    EXPECT_EQ(m_quads.Get(b)->up.x, 0.0f);
    EXPECT_EQ(m_quads.Get(b)->up.y, 0.0f);
    EXPECT_EQ(m_quads.Get(b)->up.z, -1.0f);

    // An up axis passed in replaces the derived one as it stands, length 4 included.
    const V3 up{0, 0, 4};
    ASSERT_TRUE(m_quads.Move(b, {}, &pitched, &up));
    EXPECT_EQ(m_quads.Get(b)->up.z, 4.0f);
}

TEST_F(BillboardIconsTest, TheExportHoldsTheLiveBillboardsInSlotOrder) {
    m_quads.RegisterIconType("hud_boost.png", 4);
    m_quads.RegisterIconType("hud_shield.png", 4);
    const BillboardInstanceId first = SpawnAt(1);
    SpawnAt(2);
    m_quads.Spawn({3, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.5f, {1, 0, 0}, "hud_boost.png");
    // This leaves a hole in slot 0 ahead of two live rows. The export closes it, so rows[0] is the
    // billboard at x 2, and a position in the export is neither a slot nor an id.
    m_quads.Remove(first);

    const BillboardQuadsVisual* v = m_quads.ExportVisualData(m_scope);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->types.Size(), 2u);
    const BillboardQuadsQuad& boost = v->types[0];
    EXPECT_EQ(boost.materialId, -1);  // no graphics set up
    ASSERT_EQ(boost.quads.Size(), 2u);
    ASSERT_EQ(boost.depths.Size(), 2u);
    ASSERT_EQ(boost.rows.Size(), 2u);
    EXPECT_EQ(boost.rows[0].pos.x, 2.0f);
    EXPECT_EQ(boost.rows[1].pos.x, 3.0f);
    // Corners are relative to the billboard's centre, with the position left in rows. The size 0.5
    // acts as a half extent, giving a quad 1 unit wide, and y runs from top to bottom.
    const MenuRendererQuad& q = boost.quads[1];
    EXPECT_EQ(q.x0, -0.5f);
    EXPECT_EQ(q.y0, 0.5f);
    EXPECT_EQ(q.x1, 0.5f);
    EXPECT_EQ(q.y1, -0.5f);
    EXPECT_EQ(q.u1, 1.0f);
    const u8 red[4] = {255, 0, 0, 255};
    EXPECT_EQ(std::memcmp(&q.colour, red, 4), 0);
    // A type without billboards still gets an entry, which keeps the export's type order in step
    // with IconTypes().
    EXPECT_EQ(v->types[1].quads.Size(), 0u);
    EXPECT_EQ(v->iconShading.w, m_quads.m_iconShading.w);
}

// The none index (-1) is the all-ones code of its 16 bits: written without a
// report however often, and read back as -1. An index past 16 bits is
// reported once per run, however many images carry it.
TEST_F(BillboardIconsTest, TheNoneTypeIndexFitsItsFieldAndOnlyAnOverlongIndexIsReportedOnce) {
    struct Case {
        BillboardInstanceId id;
        u64 typeBits;  // the index's 16 bits in the image
        s32 readBack;  // the index read back
        bool reported;
    };
    const Case cases[] = {
        {{0, -1}, 0xFFFF, -1, false},
        {{3, 2}, 2, 2, false},
        {{1, 0x12345}, 0x2345, 0x2345, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.m_billboardTypeIdx);
        // One capture spans all three images, so a count of 1 shows the report is not repeated. No
        // earlier test in the same process may write an overlong index, or the count here would be
        // 0.
        test::LogCapture log;
        for (int image = 0; image < 3; ++image) {
            const test::Image bits = test::SerializeFramed(&c.id, bind::TypeOf<BillboardInstanceId>());
            // The same bits are read twice: first field by field to pin the layout of marker, two
            // 16-bit fields and marker, then through the deserializer.
            BitStream<0> in(bits.words.data(), u32(bits.words.size()));
            EXPECT_EQ(in.ReadBits(64), kObjectBeginMarker);
            EXPECT_EQ(in.ReadBits(16), c.id.m_id);
            EXPECT_EQ(in.ReadBits(16), c.typeBits);
            EXPECT_EQ(in.ReadBits(64), kObjectEndMarker);
            // Starting from 5, 5, which no case uses, exposes a field the deserializer leaves
            // unwritten.
            BillboardInstanceId back{5, 5};
            BitStream<0> again(bits.words.data(), u32(bits.words.size()));
            DeserializeObjectFramed(again, &back, bind::TypeOf<BillboardInstanceId>());
            EXPECT_FALSE(again.error);
            EXPECT_EQ(back.m_id, c.id.m_id);
            EXPECT_EQ(back.m_billboardTypeIdx, c.readBack);
        }
        EXPECT_EQ(log.Count("out of declared replication"), c.reported ? 1 : 0);
        if (c.reported) {
            // The message prints the value in hex without a prefix: 0x12345 needs 17 bits, and its
            // low 16 are the 0x2345 read back above.
            EXPECT_TRUE(
                log.Has("Member m_billboardTypeIdx (12345 - 17 bits) out of declared replication bit limit 16"));
        }
    }

    // A replicated id that names no type here is ignored.
    BillboardQuads quads(m_scope);
    quads.RegisterIconType("hud_boost.png", 2);
    quads.Remove({1, 0x2345});
    EXPECT_EQ(quads.Get({1, 0x2345}), nullptr);
}

// Drawing: one quad per billboard, only for types with a menu material.
class BillboardIconsDrawTest : public test::MenuFrameFixture {
protected:
    void AddMaterials() override {
        m_material = m_menu->AddMaterial(*m_device, TextureId(3), "hologram_menu_solid");
        EXPECT_GE(m_material, 0);
    }

    s32 m_material = -1;
};

TEST_F(BillboardIconsDrawTest, EachBillboardIsOneQuadAndATypeWithoutMaterialDrawsNothing) {
    BillboardQuads quads(GetScope());
    quads.RegisterIconType("hud_boost.png", 4);
    quads.RegisterIconType("hud_shield.png", 4);
    // Only the boost type is given a material by hand; the shield type stays as registration left
    // it.
    BillboardType& boost = *quads.IconTypes()[0].billboards;
    boost.m_materialId = u32(m_material);
    boost.m_hasMaterial = true;
    for (float x : {1.0f, 2.0f, 3.0f}) quads.Spawn({x, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, "hud_boost.png");
    quads.Spawn({}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, "hud_shield.png");

    CameraData view;
    BillboardQuads::UpdateScene(*quads.ExportVisualData(GetScope()), view, *m_menu);
    // Four billboards were spawned but only the three boosts make a batch, each a quad of two
    // triangles.
    ASSERT_EQ(m_ring->m_batches.size(), 3u);
    for (const PrimitiveRingBuffer::Batch& b : m_ring->m_batches) EXPECT_EQ(b.primitiveCount, 2u);

    // A replicated material index the renderer does not know draws nothing.
    boost.m_materialId = 999;
    test::ExpectAssertions expect;
    BillboardQuads::UpdateScene(*quads.ExportVisualData(GetScope()), view, *m_menu);
    // The ring still holds the first drawing's three batches, so an unchanged count means the
    // second call added none.
    EXPECT_EQ(m_ring->m_batches.size(), 3u);
}

}  // namespace
}  // namespace tavik

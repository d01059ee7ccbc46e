// Hologram materials over the sample hologram techniques: which handles a
// technique gives, setters that reach every material of one key (and only
// those with the constant), the uv warning, the emissive pulse at its phase
// boundaries, effect textures of every key, and disposal.
#include "render/hologram_material.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

#include "app/render/hologram_fixture.h"

namespace tavik {
namespace {

// Byte offsets in the sample "cb_hologram" of "hologram_menu_solid".
constexpr u32 kReveal = 0, kTint = 16, kEmissive = 32, kEmissiveRGB = 48, kClip = 64, kUvOffsetScale = 80,
              kOpacity = 144, kEdgeGlow = 160, kFxTint = 176;

// The collection holds the device objects of the materials a test registers. The base fixture has
// already counted the live ids by the time a test body runs, so whatever is registered here has to
// be gone again before the base compares that count.
class HologramMaterialTest : public test::HologramFixture {
protected:
    void TearDown() override {
        // Dispose before the base TearDown, which expects the live id count to be back at
        // m_liveIds; the other order would report every registered material as left behind. The
        // null check covers a set-up that failed before there was a device.
        if (m_device) m_collection.DisposeGraphics(*m_device);
        HologramFixture::TearDown();
    }
    // The key is what the setters address later; several materials may share one. The technique
    // has to exist in the pack, because the null that Technique gives for an unknown name is
    // dereferenced here.
    HologramMaterial* Register(const char* name, const char* technique, u32 key) {
        BaseMaterial* m = m_collection.RegisterOther(*m_device, Pack(), name, *Technique(technique), key, nullptr,
                                                     TechniqueState(technique));
        // An unchecked cast: it holds only while the collection creates HologramMaterial objects
        // in RegisterOther.
        return static_cast<HologramMaterial*>(m);
    }
    // The offset is in bytes but the count is in floats, so Read(m, 16, 4) covers bytes 16 to 31.
    // An empty result means that the buffer could not be mapped.
    std::vector<float> Read(const HologramMaterial* m, u32 offset, u32 count) {
        return Floats(m->ConstantBuffers()[0]->Id(), offset, count);
    }
    // The items of the material's own list at slot.
    std::vector<u16> List(const HologramMaterial* m, u32 slot) {
        for (const ResourceList* rl : m->ResourceLists())
            if (rl->Slot() == slot) return Items(rl->Id());
        // No list at the slot gives an empty vector, which differs from a list with an unset
        // texture: that one gives {0}.
        return {};
    }
    // Setters run between BeginEdit and EndEdit, and the tests read the buffers back after this
    // returns, when the edit is closed.
    void Edit(const std::function<void()>& writes) {
        m_collection.BeginEdit(*m_ctx);
        writes();
        m_collection.EndEdit(*m_ctx);
    }

    HologramMaterialCollection m_collection;
};

TEST_F(HologramMaterialTest, HandlesAreFoundForTheNamesTheTechniqueHasOnly) {
    const HologramMaterial* solid = Register("solid", "hologram_menu_solid", 1);
    const HologramMaterial* unlit = Register("unlit", "hologram_menu_unlit", 1);
    const HologramMaterial* plain = Register("plain", "standard", 1);
    ASSERT_TRUE(solid && unlit && plain);
    // Pointers to members let one loop look at the same handle in three materials. A handle
    // missing from this table is not checked at all, so a new one has to be added here, and to
    // unlitHas if that technique has the constant.
    const s32 HologramMaterial::*all[] = {
        &HologramMaterial::m_reveal,     &HologramMaterial::m_unrevealedTint,    &HologramMaterial::m_emissive,
        &HologramMaterial::m_emissiveRGB, &HologramMaterial::m_uvClippingRect,   &HologramMaterial::m_uvOffsetScale,
        &HologramMaterial::m_teamRGB0,   &HologramMaterial::m_teamRGB1,          &HologramMaterial::m_upgrade,
        &HologramMaterial::m_opacity,    &HologramMaterial::m_edgeGlow,          &HologramMaterial::m_holoFxTint,
        &HologramMaterial::m_energyCellTintOff, &HologramMaterial::m_energyCellTintOn, &HologramMaterial::m_fxGive,
        &HologramMaterial::m_fxSteal,    &HologramMaterial::m_diffuse};
    // The HUD text's technique: its part shows its own region of the markup.
    const s32 HologramMaterial::*unlitHas[] = {&HologramMaterial::m_reveal, &HologramMaterial::m_emissive,
                                                &HologramMaterial::m_opacity, &HologramMaterial::m_uvOffsetScale,
                                                &HologramMaterial::m_fxGive};
    for (u32 i = 0; i < std::size(all); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(solid->*all[i], 0);
        // A negative handle stands for a constant the technique lacks; "standard" has none of
        // them.
        EXPECT_LT(plain->*all[i], 0);
        const bool expected = std::find(std::begin(unlitHas), std::end(unlitHas), all[i]) != std::end(unlitHas);
        EXPECT_EQ(unlit->*all[i] >= 0, expected);
    }
    // The handle is the constant's own: member 13 of the buffer at slot 2.
    EXPECT_EQ(solid->m_energyCellTintOn, Material::Combine(13, 2));
    // Member 1 of the list at slot 1: the steal texture comes second there, after the give
    // texture.
    EXPECT_EQ(solid->m_fxSteal, Material::Combine(1, 1));
    // The same constant sits elsewhere in the unlit technique: member 2 is byte 32 of its buffer,
    // where the solid one has opacity at byte 144. Handles therefore belong to one material's
    // technique and can't be shared between techniques.
    EXPECT_EQ(unlit->m_opacity, Material::Combine(2, 2));
}

TEST_F(HologramMaterialTest, ASetterWritesEveryMaterialOfItsKeyThatHasTheConstant) {
    HologramMaterial* a = Register("a", "hologram_menu_solid", 1);
    HologramMaterial* b = Register("b", "hologram_menu_solid", 1);
    HologramMaterial* unlit = Register("unlit", "hologram_menu_unlit", 1);
    // Same name and technique as the first material, so the key is all that tells the two apart.
    HologramMaterial* other = Register("a", "hologram_menu_solid", 2);
    ASSERT_TRUE(a && b && unlit && other);
    struct Case {
        const char* what;
        std::function<void(u32 key)> set;
        u32 offset;
        std::vector<float> value;
        s32 HologramMaterial::*handle;
    };
    // The offsets are those of the solid technique. Each row also names the handle, which tells
    // the loop whether the unlit material has the constant and where.
    const Case cases[] = {
        {"reveal", [&](u32 k) { m_collection.SetReveal(k, 0.5f); }, kReveal, {0.5f}, &HologramMaterial::m_reveal},
        {"unrevealed tint", [&](u32 k) { m_collection.SetUnrevealedTint(k, {1, 2, 3, 4}); }, kTint, {1, 2, 3, 4},
         &HologramMaterial::m_unrevealedTint},
        {"emissive", [&](u32 k) { m_collection.SetEmissive(k, 7); }, kEmissive, {7}, &HologramMaterial::m_emissive},
        {"emissive colour", [&](u32 k) { m_collection.SetEmissiveRGB(k, {5, 6, 7}); }, kEmissiveRGB, {5, 6, 7},
         &HologramMaterial::m_emissiveRGB},
        {"clipping", [&](u32 k) { m_collection.SetUvClippingRect(k, {0, 0.25f, 1, 0.75f}); }, kClip,
         {0, 0.25f, 1, 0.75f}, &HologramMaterial::m_uvClippingRect},
        {"uv offset", [&](u32 k) { m_collection.SetUvOffsetScale(k, {8, 9, 10, 11}); }, kUvOffsetScale,
         {8, 9, 10, 11}, &HologramMaterial::m_uvOffsetScale},
        {"opacity", [&](u32 k) { m_collection.SetOpacity(k, 0.125f); }, kOpacity, {0.125f},
         &HologramMaterial::m_opacity},
        {"edge glow", [&](u32 k) { m_collection.SetEdgeGlow(k, {12, 13, 14, 15}); }, kEdgeGlow, {12, 13, 14, 15},
         &HologramMaterial::m_edgeGlow},
        {"effect tint", [&](u32 k) { m_collection.SetHoloFxTint(k, {16, 17, 18, 19}); }, kFxTint, {16, 17, 18, 19},
         &HologramMaterial::m_holoFxTint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 n = u32(c.value.size());
        // The other key's values are read before the edit, so the check needs no assumption about
        // what a new buffer holds.
        const std::vector<float> before = Read(other, c.offset, n);
        Edit([&] {
            c.set(1);
            c.set(3);  // a key without materials
        });
        EXPECT_EQ(Read(a, c.offset, n), c.value);
        EXPECT_EQ(Read(b, c.offset, n), c.value);
        EXPECT_EQ(Read(other, c.offset, n), before) << "another key";
        if (unlit->*c.handle >= 0) {
            // The low 16 bits of a handle are the member's index, and the members read here start
            // 16 bytes apart. Opacity, member 2, is thus read at byte 32. This shortcut does not
            // fit the solid technique, whose members are not evenly spaced.
            const u32 member = u32(unlit->*c.handle) & 0xFFFF;
            EXPECT_EQ(Read(unlit, 16 * member, n), c.value);
        }
    }
    // The unlit technique's buffer holds reveal, emissive, opacity and the uv offset only.
    EXPECT_EQ(Read(unlit, 0, 1), (std::vector<float>{0.5f}));
    // These reads come after all the cases have run, so they also show that no later setter wrote
    // over an earlier value: 7 from the emissive case and 0.125 from the opacity case are still
    // there.
    EXPECT_EQ(Read(unlit, 16, 1), (std::vector<float>{7}));
    EXPECT_EQ(Read(unlit, 32, 1), (std::vector<float>{0.125f}));
    EXPECT_FALSE(a->IsEditing() || unlit->IsEditing() || other->IsEditing()) << "all closed by the edit's end";
}

TEST_F(HologramMaterialTest, SettingUvOffsetScaleWarnsOncePerMaterialWithoutIt) {
    HologramMaterial* solid = Register("solid", "hologram_menu_solid", 4);
    // This technique lacks the uv offset constant. Two such materials share key 4 and one has key
    // 5, which separates a warning per material from a warning per call or per technique.
    Register("first", "hologram_menu_unlit_reveal", 4);
    Register("second", "hologram_menu_unlit_reveal", 4);
    Register("elsewhere", "hologram_menu_unlit_reveal", 5);
    test::LogCapture log;
    Edit([&] { m_collection.SetUvOffsetScale(4, {1, 2, 3, 4}); });
    const std::string tail = " when the shader doesn't support it.";
    EXPECT_EQ(log.Count("Trying to set uvOffsetScale on material first" + tail), 1);
    EXPECT_EQ(log.Count("Trying to set uvOffsetScale on material second" + tail), 1);
    // The shorter text counts the warnings for any name: two, although four materials are
    // registered.
    EXPECT_EQ(log.Count("Trying to set uvOffsetScale"), 2) << "not for the key's other materials nor other keys";
    EXPECT_EQ(Read(solid, kUvOffsetScale, 4), (std::vector<float>{1, 2, 3, 4})) << "the rest still written";

    // The search text is cut down to "Trying to set", so a warning from a different setter would
    // raise the count above 2.
    Edit([&] { m_collection.SetOpacity(4, 1); });
    EXPECT_EQ(log.Count("Trying to set"), 2) << "other setters skip silently";
}

TEST(HologramEnvelope, EachPhaseTakesItsBoundaryAndThePulseRepeats) {
    // Rise 1 s, hold 2 s, fall 1 s, gap 2 s: a period of 6 s from 0.25 to 1.
    struct Case {
        float time, value;
    };
    // Halfway up the rise, 0.25 + 0.5 * 0.75 = 0.625, and the same halfway down the fall at 3.5.
    // Time 7 wraps to 7 - 6 = 1, the top of the next pulse.
    const Case cases[] = {
        {0.0f, 0.25f}, {0.5f, 0.625f},  {1.0f, 1.0f},   {2.5f, 1.0f},  {3.0f, 1.0f},
        {3.5f, 0.625f}, {4.0f, 0.25f}, {5.75f, 0.25f}, {6.0f, 0.25f}, {7.0f, 1.0f},
    };
    // Exact comparison works because these times and levels are all representable in binary; a
    // case with a value such as 0.1 would need a tolerance.
    for (const Case& c : cases)
        EXPECT_EQ(HologramMaterialCollection::EmissiveEnvelope(c.time, 0.25f, 1.0f, 1, 2, 1, 2), c.value)
            << "at " << c.time;
    // Without a rise the pulse starts at its top; without a gap it ends at the start.
    EXPECT_EQ(HologramMaterialCollection::EmissiveEnvelope(0.0f, 0.25f, 1.0f, 0, 2, 1, 0), 1.0f);
    // The period is now 0 + 2 + 1 + 0 = 3, and 2.5 is halfway through the fall.
    EXPECT_EQ(HologramMaterialCollection::EmissiveEnvelope(2.5f, 0.25f, 1.0f, 0, 2, 1, 0), 0.625f);
}

TEST_F(HologramMaterialTest, TheAnimatedEmissiveIsWrittenLikeItsSetter) {
    HologramMaterial* m = Register("m", "hologram_menu_solid", 1);
    Edit([&] {
        // 6.5 wraps to 0.5 in the period of 6, halfway up the rise: 0.625.
        m_collection.AnimateEmissive(1, 6.5f, 0.25f, 1.0f, 1, 2, 1, 2);
        // 3.5 is halfway down the fall, so the colour is the midpoint of the two: (1, 2, 3). The
        // 99s would show up in the buffer if the fourth component were written too.
        m_collection.AnimateEmissiveRGB(1, 3.5f, {0, 1, 2, 99}, {2, 3, 4, 99}, 1, 2, 1, 2);
    });
    EXPECT_EQ(Read(m, kEmissive, 1), (std::vector<float>{0.625f}));
    EXPECT_EQ(Read(m, kEmissiveRGB, 4), (std::vector<float>{1, 2, 3, 0})) << "three components written";
}

TEST_F(HologramMaterialTest, EffectTexturesReachEveryKeyAndTheDiffuseOnlyItsOwn) {
    HologramMaterial* first = Register("a", "hologram_menu_solid", 1);
    HologramMaterial* second = Register("a", "hologram_menu_solid", 9);
    HologramMaterial* unlit = Register("u", "hologram_menu_unlit", 1000);
    Edit([&] {
        // No key is passed here, so the three keys in use, 1, 9 and 1000, all have to be reached.
        m_collection.SetFxTextures(TextureId(21), TextureId(22));
        m_collection.SetDiffuseTexture(9, TextureId(23));
    });
    EXPECT_EQ(List(first, 1), (std::vector<u16>{21, 22}));
    EXPECT_EQ(List(second, 1), (std::vector<u16>{21, 22}));
    EXPECT_EQ(List(unlit, 1), (std::vector<u16>{21})) << "give only: the technique has no steal texture";
    // Key 1's diffuse list exists with its texture unset, since the diffuse was set for key 9.
    EXPECT_EQ(List(first, 0), (std::vector<u16>{0}));
    EXPECT_EQ(List(second, 0), (std::vector<u16>{23}));
}

TEST_F(HologramMaterialTest, DisposalReleasesAndForgetsEveryMaterial) {
    Register("a", "hologram_menu_solid", 1);
    Register("b", "hologram_menu_unlit", 2);
    EXPECT_GT(m_device->NumLiveIds(), m_liveIds);
    // TearDown disposes the collection again, so disposing an empty one has to do nothing.
    m_collection.DisposeGraphics(*m_device);
    EXPECT_EQ(m_device->NumLiveIds(), m_liveIds);
    EXPECT_EQ(m_collection.Materials(1).Size(), 0u);
    EXPECT_EQ(m_collection.Materials(2).Size(), 0u);
    test::ExpectAssertions none;
    Edit([&] {
        m_collection.SetReveal(1, 1);
        // This setter goes over every key, so a material still listed after disposal would be
        // written through here even if the lookup by key found none.
        m_collection.SetFxTextures(TextureId(1), TextureId(2));
    });
    EXPECT_EQ(none.Count(), 0) << "setters find nothing to write";
}

}  // namespace
}  // namespace tavik

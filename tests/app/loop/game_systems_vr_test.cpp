// GameSystems with a headset, headless on the sample content: the eye
// targets the device asks for, its attachment to them, and a teardown that
// leaves nothing of the headset behind.
#include <string>

#include "gx/gpu_device_d11.h"
#include "openvr/openvr_standin.h"
#include "ovr/ovr_standin.h"
#include "systems_rig.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_system.h"
#include "vr/oculus_device.h"

namespace tavik::test {
namespace {

TEST(GameSystemsVr, TheHeadsetGetsItsEyeTargetsAndLeavesWithTheSystems) {
    Watchdog watchdog;
    const struct {
        s32 vr;
        u32 width, height, flags;
    } cases[] = {
        {VrBackEnd::FakeVr, 1080, 1080, 3},
        {VrBackEnd::Oculus, 1344, 1600, gx::TextureFlags::MiddlewareGlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vr);
        ovr_StandIn_Reset();
        VR_StandIn_Reset();
        // The headset is present for FakeVr too, so the shutdown count of 0 expected there is not
        // just the result of a missing runtime.
        ovr_StandIn_SetInstalled(true);
        ovr_StandIn_SetHeadset(true, ovr_StandIn_DefaultHeadset());
        SystemsRig rig;
        rig.vr = c.vr;
        // A failed ASSERT leaves only this lambda, so the teardown checks after Run are still
        // reached.
        rig.check = [&](GameSystems& gs, internal::ThreadId&) {
            ASSERT_TRUE(gs.m_hmd);
            EXPECT_EQ(gs.m_hmd->Kind(), c.vr);
            const u16 ids[2] = {TextureId(gs.m_hmdTarget[0]).Value(), TextureId(gs.m_hmdTarget[1]).Value()};
            for (u16 id : ids) {
                const gx::TextureInfo info = gs.m_gpuDevice->GetTextureInfo(TextureId(id));
                EXPECT_EQ(info.width, c.width);
                EXPECT_EQ(info.height, c.height);
                // The Recyclable bit is masked out, so a target passes with or without it.
                EXPECT_EQ(info.flags & ~u32(gx::TextureFlags::Recyclable), c.flags);
                EXPECT_EQ(info.mipCount, 1u);
                EXPECT_STREQ(info.name, "HMD target");
            }
            const auto& hmd = static_cast<const VrDeviceImpl&>(*gs.m_hmd);
            const u16 monitor = TextureId(gs.m_backBuffer).Value();
            if (hmd.m_fake) {
                EXPECT_EQ(hmd.m_fake->m_monitorTarget, monitor);
                EXPECT_EQ(hmd.m_fake->m_leftTarget, ids[0]);
                EXPECT_EQ(hmd.m_fake->m_rightTarget, ids[1]);
            } else {
                ASSERT_NE(hmd.m_oculus, nullptr);
                EXPECT_EQ(hmd.m_oculus->m_monitorTarget, monitor);
                EXPECT_EQ(hmd.m_oculus->m_leftTarget, ids[0]);
                EXPECT_EQ(hmd.m_oculus->m_rightTarget, ids[1]);
                EXPECT_EQ(ovr_StandIn_Counts().liveChains, 2);
                EXPECT_EQ(ovr_StandIn_Counts().liveMirrors, 1);
                // The eye targets draw into the chains' current buffers.
                auto& device = static_cast<gx::GpuDeviceD11&>(*gs.m_gpuDevice);
                // The first index of m_views is the eye, the second the buffer within that eye's
                // chain.
                EXPECT_EQ(device.m_textures[ids[0]].rtv, hmd.m_oculus->m_views[0][0]);
                EXPECT_EQ(device.m_textures[ids[1]].rtv, hmd.m_oculus->m_views[1][0]);
            }
        };
        rig.Run();
        EXPECT_TRUE(rig.built);
        EXPECT_TRUE(rig.releasedEverywhere);
        // Systems created as A, B, C must be destroyed as C, B, A.
        EXPECT_EQ(rig.journal.destroyed, rig.journal.ReversedCreation());
        const ovrStandInCounts counts = ovr_StandIn_Counts();
        EXPECT_EQ(counts.liveSessions + counts.liveChains + counts.liveMirrors, 0);
        EXPECT_EQ(counts.shutdown, c.vr == VrBackEnd::Oculus ? 1 : 0);
        EXPECT_EQ(VR_StandIn_Counts().init, 0);
    }
    ovr_StandIn_Reset();
    // Both settings are global and outlive the rig, so they are set here for whatever test runs
    // next.
    g_hmdRefreshRate = 60.0f;
    gx::SetVsyncOption(true);
}

}  // namespace
}  // namespace tavik::test

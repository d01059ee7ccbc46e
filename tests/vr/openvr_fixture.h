#pragma once
// An OpenVR headset over the runtime stand-in, attached to real eye targets
// and a monitor target of the Direct3D 11 stand-in, its controllers writing
// into a hands record of the test's own.
#include <cstring>
#include <memory>
#include <vector>

#include "d3d11/d3d11.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/vr/vr_frame.h"
#include "thread/support.h"
#include "vr/openvr_device.h"
#include "vr/vr_runtimes.h"

namespace tavik::test {

class OpenVrHeadset : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_runtime = VR_StandIn_Headset();
        m_runtime.width = 8;
        m_runtime.height = 6;
    }
    void TearDown() override {
        m_vr.reset();  // the headset's models and textures go before the device
        for (TextureId id : m_textures) m_device->ReleaseTexture(id);
        GxFixture::TearDown();
    }
    TextureId Texture(u32 w, u32 h, u32 flags, const void* data = nullptr) {
        const TextureId id = m_device->CreateTexture(nullptr, {"t"}, flags, w, h, 1, 1, gx::TextureFormat::RGBA8, data);
        EXPECT_TRUE(id.IsValid());
        m_textures.push_back(id);
        return id;
    }
    // Pixel (x, y) of an eye reads (x, y, 7 + eye, 255).
    static std::vector<u8> EyePixels(u32 w, u32 h, u32 eye) {
        std::vector<u8> p(w * h * 4);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                u8* t = &p[(y * w + x) * 4];
                t[0] = u8(x), t[1] = u8(y), t[2] = u8(7 + eye), t[3] = 255;
            }
        return p;
    }
    // Sets the runtime, creates the headset and attaches it to eyes of the
    // runtime's size and a white monitor of mw × mh.
    OpenVrDeviceImpl& Attached(u32 mw = 8, u32 mh = 6) {
        m_vr = std::make_unique<HeapScope>();  // a headset made before goes first
        VR_StandIn_Set(m_runtime);
        VrSystemImpl* system = m_vr->Get().New<VrSystemImpl>(m_vr->Get(), VrBackEnd::OpenVr);
        auto* hmd = static_cast<VrDeviceImpl*>(
            system->CreateDevice(m_vr->Get(), *reinterpret_cast<gx::GpuInterface*>(m_gpuStorage), nullptr));
        EXPECT_NE(hmd, nullptr);
        m_hmd = hmd;
        const u32 w = m_runtime.width, h = m_runtime.height;
        for (u32 eye = 0; eye < 2; ++eye)
            m_eyes[eye] = Texture(w, h, hmd->GetRenderTargetFlags(), EyePixels(w, h, eye).data());
        m_monitor = Texture(mw, mh, gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead);
        const float white[4] = {1, 1, 1, 1};
        m_device->GetImmediateContext()->ClearTexture(m_monitor, white);
        alignas(16) unsigned char window[8] = {};
        static_cast<VrDevice*>(hmd)->Attach(*m_device, *reinterpret_cast<OsWindow*>(window), m_monitor.Value(),
                                            m_eyes[0].Value(), m_eyes[1].Value(), int(mw), int(mh));
        hmd->m_openVr->m_hands = &m_hands;
        return *hmd->m_openVr;
    }
    std::vector<u8> Pixels(TextureId id) {
        std::vector<u8> bytes;
        d3d11shim::RegionKind kind{};
        const auto* native = static_cast<const ID3D11Resource*>(m_device->GetNativeTexture(id));
        EXPECT_TRUE(d3d11shim::ReadSubresource(native, 0, 0, &bytes, &kind));
        return bytes;
    }
    // Controllers at devices 1 (left) and 2 (right), held at (i, 2, 3).
    static constexpr vr::TrackedDeviceIndex_t kLeft = 1, kRight = 2;
    void TwoControllers(float leftX = 1.0f) {
        m_runtime.roles[vr::TrackedControllerRole_LeftHand] = kLeft;
        m_runtime.roles[vr::TrackedControllerRole_RightHand] = kRight;
        for (vr::TrackedDeviceIndex_t i : {kLeft, kRight}) {
            m_runtime.devices[i].connected = true;
            m_runtime.poses[i] = VR_StandIn_Pose({1, 0, 0, 0, 1, 0, 0, 0, 1}, {i == kLeft ? leftX : 2.0f, 2, 3});
        }
    }
    // Applies the devices as changed and runs a frame.
    void Frame() {
        VrStandInRuntime r = VR_StandIn_Get();
        memcpy(r.devices, m_runtime.devices, sizeof(r.devices));
        memcpy(r.roles, m_runtime.roles, sizeof(r.roles));
        VR_StandIn_Set(r);
        ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    }
    VrHandsState Hands() {
        FutexLock lock(m_hands.GetLock());
        return m_hands.State();
    }

    VrRuntimes m_runtimes;
    VrStandInRuntime m_runtime{};
    std::unique_ptr<HeapScope> m_vr = std::make_unique<HeapScope>();
    VrDeviceImpl* m_hmd = nullptr;
    VrHandsShared m_hands;
    TextureId m_eyes[2];
    TextureId m_monitor;
    std::vector<TextureId> m_textures;
    alignas(16) unsigned char m_gpuStorage[64] = {};
};

}  // namespace tavik::test

// Workers create and release GPU ids at once: no id is handed out twice and
// none is left held.
#include <atomic>
#include <thread>
#include <vector>

#include "gx/gx_fixture.h"
#include "thread/support.h"

namespace tavik {
namespace {

class GpuIdsConcurrency : public test::GxFixture {};

TEST_F(GpuIdsConcurrency, IdsHeldAtOnceAreDistinct) {
    test::Watchdog watchdog;
    gx::GpuDeviceConfig config;
    // Released textures come back only once a frame has started: room for
    // every texture of the run, while the GPU thread below reissues them.
    config.maxTextures = 4096;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    constexpr int kThreads = 4;
    constexpr int kHeld = 8;
    constexpr int kRounds = 200;
    std::atomic<u8> holder[2][65536] = {};  // textures, constant buffers
    std::atomic<int> clashes{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                u16 ids[kHeld];
                bool texture[kHeld];
                for (int i = 0; i < kHeld; ++i) {
                    texture[i] = ((round + i + t) & 1) != 0;
                    ids[i] =
                        texture[i]
                            ? device->CreateTexture(nullptr, {"t"}, 2, 4, 4, 1, 1, gx::TextureFormat::RGBA8).Value()
                            : device->CreateConstantBuffer({"c"}, nullptr, 64, 0x44).Value();
                    if (ids[i] == 0) {
                        ++refused;
                        continue;
                    }
                    if (holder[texture[i] ? 0 : 1][ids[i]].exchange(1) != 0) ++clashes;
                }
                for (int i = 0; i < kHeld; ++i) {
                    if (ids[i] == 0) continue;
                    holder[texture[i] ? 0 : 1][ids[i]] = 0;
                    if (texture[i])
                        device->ReleaseTexture(TextureId(ids[i]));
                    else
                        device->ReleaseConstantBuffer(ConstantBufferId(ids[i]));
                }
            }
        });
    }
    std::atomic<bool> done{false};
    std::thread gpu([&] {
        while (!done) NextFrame(device);
    });
    for (std::thread& th : threads) th.join();
    done = true;
    gpu.join();
    NextFrame(device);
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

}  // namespace
}  // namespace tavik

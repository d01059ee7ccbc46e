#pragma once
// A Direct3D 11 stand-in device of its own (no swap chain) per test, and
// the check that the test left no stand-in object alive.
#include <gtest/gtest.h>

#include "d3d11/d3d11.h"

namespace tavik::test {

class ShimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_before = d3d11shim::LiveObjects();
        ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, m_flags, nullptr, 0,
                                                D3D11_SDK_VERSION, nullptr, nullptr, &m_device, nullptr, nullptr),
                  S_OK);
    }
    void TearDown() override {
        if (m_device) m_device->Release();
        EXPECT_EQ(d3d11shim::LiveObjects(), m_before);
    }

    UINT m_flags = 0;  // creation flags; a suite sets them before SetUp
    long m_before = 0;
    ID3D11Device* m_device = nullptr;
};

}  // namespace tavik::test

#pragma once
// A headless window and a GPU device over the Direct3D 11 shim, in a scope
// of their own, and a journal of the services built and torn down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "gx/gpu_device_d11.h"
#include "support/service_journal.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/gpu_interface.h"

namespace tavik::test {

class GxFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    void SetUp() override {
        m_liveBefore = d3d11shim::LiveObjects();
        m_scope = std::make_unique<LocalScope<65536>>("gx test");
        OsWindowParams params;
        params.width = kWidth;
        params.height = kHeight;
        params.title = "gx test";
        params.system = WindowSystemKind::Headless;
        m_window = OsWindow::New(*m_scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks());
        m_gpu = gx::GpuInterface::New(*m_scope, *m_window, false);
    }
    void TearDown() override {
        EndScope();
        EXPECT_EQ(d3d11shim::LiveObjects(), m_liveBefore) << "shim objects left alive";
    }

    gx::GpuDevice* MakeDevice(const gx::GpuDeviceConfig& config = {}) {
        return m_gpu->CreateDevice(*m_scope, *m_window, config);
    }
    // A device (by default the test's own) as the Direct3D 11 device it is.
    static gx::GpuDeviceD11& D11(gx::GpuDevice* device) { return *static_cast<gx::GpuDeviceD11*>(device); }
    gx::GpuDeviceD11& D11() { return D11(m_device); }
    // A frame starts as after a present: the due resource tasks run.
    static void NextFrame(gx::GpuDevice* device) {
        auto& d = D11(device);
        ++d.m_frame;
        d.ExecuteResourceTasks();
    }
    Scope& GetScope() { return *m_scope; }
    // How often the stand-in journalled the call since the last ClearJournal.
    static int JournalCount(const char* name) {
        int n = 0;
        for (const auto& j : d3d11shim::Journal()) n += j == name;
        return n;
    }
    // Unwinds everything the test built.
    void EndScope() {
        if (m_assets) {
            internal::ThreadId worker0{};
            worker0.mask = 1;
            worker0.poolSize = 1;
            worker0.poolMask = 1;
            EXPECT_TRUE(m_assets->Release(worker0));
        }
        m_assets = nullptr;
        m_scope.reset();
    }
    // An open top asset scope nothing is loaded into.
    AssetScope& Assets() {
        if (!m_assets) {
            AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
            m_assets = GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask(1), *root, "gx test");
        }
        return *m_assets;
    }

    gx::GpuDevice* m_device = nullptr;
    long m_liveBefore = 0;
    std::unique_ptr<LocalScope<65536>> m_scope;
    OsWindow* m_window = nullptr;
    gx::GpuInterface* m_gpu = nullptr;
    AssetScope* m_assets = nullptr;
};

}  // namespace tavik::test

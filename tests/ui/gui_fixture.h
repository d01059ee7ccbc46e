#pragma once
// A GPU device over the Direct3D 11 stand-in with the script GUI's device on
// it: the UI data pack from the sample content, its global atlas baked, the
// sample "rocket" stream format and the sample pipeline pack's "rocket"
// technique in place of the game's shaders.
#include <gtest/gtest.h>

#include "blob/blob_support.h"
#include "sample_stream_formats.h"
#include "tavik/ui/gui_device.h"

namespace tavik::test {

class GuiFixture : public SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_blobs.Write(content::Content(), true));
        BlobLoader& blobs = m_blobs.Make(Form(true));
        BlobFixture::PrepareAll(blobs);
        m_gui = GetScope().New<GuiDevice>(GetScope(), *m_device->GetImmediateContext(), Assets(), blobs,
                                          ArrayView<const GuiFontName>());
        m_gui->ResolveShaders();
        m_slot = AcquireSamplePack("pipeline.fxp");
        ASSERT_GE(m_slot, 0);
        const gx::ShaderPackInfo* info = m_device->GetShaderPackPool().Info(m_slot);
        ASSERT_NE(info, nullptr);
        const s32 technique = info->GraphicsTechniqueIndex("rocket");
        ASSERT_GE(technique, 0);
        m_gui->m_shaderState = info->GraphicsTechniqueState(u32(technique));
        ASSERT_NE(m_gui->m_streamFormat, 0u);
    }
    void TearDown() override {
        if (m_gui) m_gui->DisposeGraphics(*m_device);
        if (m_device) {
            if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
        }
        SampleFormatsFixture::TearDown();
        m_blobs.Destroy();
    }

    BlobFixture m_blobs;
    GuiDevice* m_gui = nullptr;
    s32 m_slot = -1;
};

}  // namespace tavik::test

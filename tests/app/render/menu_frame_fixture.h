#pragma once
// A menu renderer over the sample hologram techniques with one frame open
// (ring begun, hologram edit open), closed and disposed at the end; readers
// of the newest batch and of a menu material's constants.
#include <vector>

#include "app/render/hologram_fixture.h"
#include "render/menu_renderer.h"

namespace tavik::test {

class MenuFrameFixture : public HologramFixture {
protected:
    void SetUp() override {
        HologramFixture::SetUp();
        if (HasFatalFailure()) return;
        m_ring = GetScope().New<PrimitiveRingBuffer>();
        m_ring->Initialize(GetScope(), *m_device);
        m_ring->SetLayerId(1);
        m_menu = GetScope().New<MenuRenderer>(m_ring);
        m_menu->Quads().shaders = Pack();
        m_menu->InitializeGraphics(*m_device);
        AddMaterials();
        m_ring->BeginFrame(*m_ctx);
        m_menu->Materials().BeginEdit(*m_ctx);
    }
    void TearDown() override {
        if (m_menu) {
            m_menu->FlushMaterials(*m_ctx);
            m_ring->EndFrame(*m_ctx);
            DisposeOwnGraphics();
            m_menu->DisposeGraphics(*m_device);
            m_ring->DisposeGraphics(*m_device);
        }
        HologramFixture::TearDown();
    }
    // Materials the test's frames need from the start.
    virtual void AddMaterials() {}
    // What the test made on the device, released before the renderer.
    virtual void DisposeOwnGraphics() {}

    // The vertices of the frame's newest batch.
    std::vector<MenuVertex> Batch() const {
        if (m_ring->m_batches.empty()) return {};
        const PrimitiveRingBuffer::Batch& b = m_ring->m_batches.back();
        const auto* v = static_cast<const MenuVertex*>(m_ring->m_vertices->m_lock.data) + b.baseVertex;
        return std::vector<MenuVertex>(v, v + 2 * b.primitiveCount);
    }
    // count floats at offset of the hologram material of a menu material.
    std::vector<float> Constants(s32 material, u32 offset, u32 count) {
        const BaseMaterial* m = m_menu->Materials().Materials(u32(material))[0]->material.Get();
        return Floats(m->ConstantBuffers()[0]->Id(), offset, count);
    }

    PrimitiveRingBuffer* m_ring = nullptr;
    MenuRenderer* m_menu = nullptr;
};

}  // namespace tavik::test

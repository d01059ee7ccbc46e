#pragma once
// The full-screen post stages on the stand-in: the OIT fixture's device,
// sample "pipeline.fxp" and colour targets, plus read-outs of the constants
// and inputs each journalled draw or dispatch saw.
#include <cstring>

#include "oit_fixture.h"
#include "tavik/gx/shader_pack.h"

namespace tavik::test {

class PostStageFixture : public OitFixture {
protected:
    void SetUp() override {
        Start({});
        ASSERT_FALSE(HasFatalFailure());
    }
    // A stage in the test's scope, resolved against the sample pack.
    template <class Stage>
    Stage& Make() {
        Stage* stage = GetScope().New<Stage>(*m_device);
        stage->ResolveShaders(*m_info);
        return *stage;
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
    static void ClearJournals() {
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
    }
    // The bytes of the constants bound at slot of stage when the call ran;
    // empty when none were.
    static std::vector<u8> ConstantsAt(const d3d11shim::DrawRecord& r, u32 slot,
                                       d3d11shim::Stage stage = d3d11shim::Stage::Pixel) {
        for (const d3d11shim::ConstantSnapshot& c : r.constants)
            if (c.slot == slot && c.stage == stage) return c.bytes;
        return {};
    }
    template <class T>
    static T Read(const std::vector<u8>& bytes, u32 offset) {
        T v{};
        if (bytes.size() >= offset + sizeof(T)) std::memcpy(&v, bytes.data() + offset, sizeof(T));
        return v;
    }
    // The texture viewed at a shader-resource register of stage, null when none.
    static const void* ResourceAt(const d3d11shim::DrawRecord& r, u32 slot,
                                  d3d11shim::Stage stage = d3d11shim::Stage::Pixel) {
        for (const d3d11shim::BoundObject& o : r.resources)
            if (o.slot == slot && o.stage == stage) return Viewed(o.object);
        return nullptr;
    }
};

}  // namespace tavik::test

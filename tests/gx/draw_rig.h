/*
 * Builds the few device objects that a draw or dispatch needs, then compiles such items on
 * request. Build loads the stream formats and the shader pack first, because later steps look up a
 * format by hash and a technique by name; the buffers, target, pass and shared vertex-stream group
 * follow. Item, Items and Dispatch stack ready-made state groups and hand them to a writer, so
 * they need a Build that returned true. Release frees what Build took from the device, and the
 * destructor calls it too.
 */
#pragma once
// Everything a compiled draw or dispatch needs on a device over the
// stand-in: a shader pack ("rig.fxp": program set "flat", whose vertex and
// pixel programs read constant-buffer slot 0, and compute set "fill", which
// writes read/write list 0), the sample stream formats, a triangle's vertex
// buffer, constant buffers and an 8x8 target. No test framework: the
// benchmarks use it too.
#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/hash.h"
#include "tavik/gx/dispatch_item.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {

// Holds plain pointers to the device and the scope and owns neither. The device must still exist
// when Release or the destructor runs. State groups and items are written with the scope, and
// Release leaves them alone.
class DrawRig {
public:
    // False (why in error) when the device refused part of it.
    bool Build(gx::GpuDevice& device, Scope& scope, u32 constantBuffers, std::string& error) {
        // Set before any step that can fail: Release returns at once on a null m_device, so a
        // Build that stops halfway still gets its finished parts freed. The cast does no check, so
        // the device has to be a GpuDeviceD11.
        m_device = static_cast<gx::GpuDeviceD11*>(&device);
        m_scope = &scope;
        if (!AcquireFormats(error) || !AcquirePack(error)) return false;
        const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        m_vertices = device.CreateBuffer({"rig vertices"}, triangle, sizeof(triangle),
                                         gx::BufferBindFlags::VertexBuffer, gx::UsageFlags::GpuRead);
        if (!m_vertices.IsValid()) return Fail(error, "vertex buffer refused");
        // Buffer i holds i in its first float, so three buffers start with 0, 1 and 2 and can be
        // told apart. Each id is stored as soon as it is valid, so a refusal at i = 2 leaves
        // buffers 0 and 1 for Release. Zero buffers is accepted, but Items then has nothing to
        // bind.
        for (u32 i = 0; i < constantBuffers; ++i) {
            const float value[4] = {float(i), 0, 0, 0};
            const ConstantBufferId id =
                device.CreateConstantBuffer({"rig constants"}, value, sizeof(value), gx::UsageFlags::GpuRead);
            if (!id.IsValid()) return Fail(error, "constant buffer refused");
            m_constants.push_back(id);
        }
        m_target = device.CreateTexture(nullptr, {"rig target"}, gx::TextureFlags::RenderTarget, 8, 8, 1, 1,
                                        gx::TextureFormat::RGBA8);
        if (!m_target.IsValid()) return Fail(error, "target refused");
        m_writer.Begin(device, scope);
        m_pass = m_writer.Create("rig pass", 0, nullptr, m_target, TextureId());
        gx::StateGroupWriter w;
        w.Begin(device, &scope);
        gx::VertexStreamsDesc streams;
        streams.streamFormat = device.FindStreamFormat(Fnv32a("pos3"));
        streams.numBuffers = 1;
        streams.buffers[0] = m_vertices.Value();
        // One position is three floats, 3 x 4 = 12 bytes; the 36 bytes of triangle therefore make
        // three vertices. This has to agree with the "pos3" format looked up above.
        streams.strides[0] = 12;
        w.SetVertices(streams);
        m_streams = w.End();
        return m_pass && m_streams ? true : Fail(error, "pass or streams refused");
    }
    // Copes with a partly built rig by testing each handle or slot before it lets go of it. A
    // second call does nothing, because m_device is null by then; that is what lets the destructor
    // follow an explicit Release.
    void Release() {
        if (!m_device) return;
        // The writer has a device only once Build got as far as Begin; an earlier failure must not
        // reach End.
        if (m_writer.m_gpu) m_writer.End();
        for (ConstantBufferId id : m_constants) m_device->ReleaseConstantBuffer(id);
        m_constants.clear();
        if (m_vertices.IsValid()) m_device->ReleaseBuffer(m_vertices);
        if (m_target.IsValid()) m_device->ReleaseTexture(m_target);
        m_vertices = BufferId();
        m_target = TextureId();
        if (m_packSlot >= 0) m_device->GetShaderPackPool().Release(m_packSlot);
        if (m_formatSlot >= 0) m_device->m_streams.Release(m_formatSlot);
        m_packSlot = m_formatSlot = -1;
        m_device = nullptr;
    }
    ~DrawRig() { Release(); }

    // A group binding constant buffer `id` to slot 0.
    const gx::StateGroup* Constants(ConstantBufferId id) {
        // Every call writes a new group, so a caller that wants many items per buffer should keep
        // the result, as Items does.
        gx::StateGroupWriter w;
        w.Begin(*m_device, m_scope);
        w.SetConstantBuffer(0, id);
        return w.End();
    }
    // "flat" drawing one triangle with constant buffer `id`, compiled for pass.
    const gx::DrawItem* Item(const gx::RenderPass& pass, ConstantBufferId id, const char* name = "rig item") {
        gx::DrawItemWriter writer;
        writer.Begin(*m_device, m_scope);
        writer.BeginPass(pass);
        // The 3 passed to Add is the length of this array, so the two must change together.
        const gx::StateGroup* groups[] = {Constants(id), m_streams, FlatState()};
        gx::DrawDesc desc;
        desc.count = 1;
        const gx::DrawItem* item = writer.Add(name, desc, 3, groups);
        writer.EndPass();
        writer.End();
        return item;
    }
    // count items for pass, item i with constant buffer i % (buffers made):
    // neighbours differ in that one binding.
    std::vector<gx::DrawItemKey> Items(const gx::RenderPass& pass, u32 count) {
        std::vector<const gx::StateGroup*> constants;
        // One group per buffer, made up front and shared by the items below: 100 items over 4
        // buffers need 4 constant groups.
        for (ConstantBufferId id : m_constants) constants.push_back(Constants(id));
        std::vector<gx::DrawItemKey> keys;
        keys.reserve(count);
        gx::DrawItemWriter writer;
        writer.Begin(*m_device, m_scope);
        writer.BeginPass(pass);
        gx::DrawDesc desc;
        desc.count = 1;
        // With 3 buffers and a count of 5 the items bind buffers 0, 1, 2, 0, 1, under keys 0 to 4.
        // The empty test keeps the modulo from dividing by zero and yields an empty list instead.
        for (u32 i = 0; i < count && !constants.empty(); ++i) {
            const gx::StateGroup* groups[] = {constants[i % constants.size()], m_streams, FlatState()};
            keys.push_back({i, writer.Add("rig item", desc, 3, groups)});
        }
        writer.EndPass();
        writer.End();
        return keys;
    }
    // "fill" over groups x 1 x 1, compiled for a pass with read/write targets.
    const gx::DispatchItem* Dispatch(const gx::RenderPass& pass, u32 groups) {
        gx::DispatchItemWriter writer;
        writer.Begin(*m_device, m_scope);
        writer.BeginPass(pass);
        // Index 0 is "fill", the one compute technique AcquirePack puts in the pack.
        const gx::StateGroup* stack[] = {m_info->ComputeTechniqueState(0)};
        const gx::DispatchItem* item = writer.Add("rig dispatch", gx::DispatchDesc::Direct(groups, 1, 1), 1, stack);
        writer.EndPass();
        writer.End();
        return item;
    }
    const gx::StateGroup* FlatState() const {
        return m_info->GraphicsTechniqueState(u32(m_info->GraphicsTechniqueIndex("flat")));
    }

    gx::RenderPassWriter m_writer;
    gx::RenderPass* m_pass = nullptr;
    TextureId m_target;
    BufferId m_vertices;
    std::vector<ConstantBufferId> m_constants;
    const gx::StateGroup* m_streams = nullptr;
    const gx::ShaderPackInfo* m_info = nullptr;

private:
    static bool Fail(std::string& error, const char* why) {
        error = why;
        return false;
    }
    bool AcquireFormats(std::string& error) {
        content::StreamFormatPack pack;
        if (!content::BuildStreamFormatPack(content::SampleStreamFormats(), pack, error)) return false;
        // The groups are copied into a member and handed over from there, so they outlast this
        // call; pack.temp dies on return, so it serves the Acquire call only.
        m_formats = pack.groups;
        void* blobs[2] = {m_formats.data(), pack.temp.data()};
        const u32 sizes[2] = {u32(m_formats.size()), u32(pack.temp.size())};
        m_formatSlot = m_device->m_streams.Acquire(2, blobs, sizes, "rig.sfmt");
        return m_formatSlot >= 0 ? true : Fail(error, "stream formats refused");
    }
    bool AcquirePack(std::string& error) {
        content::ShaderPackSource p;
        p.name = "rig.fxp";
        p.programs[0] = {{}};
        p.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, "", false}};
        p.programs[5] = {{{}, "RigFill", false}};
        content::ShaderBindingSource flat;
        flat.name = "flat";
        flat.vertexFormat = "pos3";
        // Bit 0 of the mask stands for constant-buffer slot 0, the slot that Constants binds. Both
        // stages set it.
        flat.stages[0] = {0, 0, 0, 1u << 0, 0};
        flat.stages[1] = {0, 0, 0, 1u << 0, 0};
        p.graphicsPrograms.push_back(flat);
        content::ComputeBindingSource fill;
        fill.name = "fill";
        // An index into programs[5], where "RigFill" is the single entry.
        fill.program = 0;
        fill.rwResListMask = 1;
        fill.uavMask = 1;
        p.computePrograms.push_back(fill);
        content::TechniqueSource technique;
        technique.name = "flat";
        technique.passes = {{"main", {{0, 0}}}};
        technique.state.technique = content::TechniqueRefSource{"", "flat", 0, false};
        p.graphicsTechniques.push_back(technique);
        content::TechniqueSource compute;
        compute.name = "fill";
        compute.passes = {{"main", {{0, 0}}}};
        compute.state.technique = content::TechniqueRefSource{"", "fill", 0, true};
        p.computeTechniques.push_back(compute);
        if (!content::BuildShaderPack(p, m_pack, error)) return false;
        void* blobs[2] = {m_pack.reflection.data(), m_pack.code.data()};
        const u32 sizes[2] = {u32(m_pack.reflection.size()), u32(m_pack.code.size())};
        m_packSlot = m_device->GetShaderPackPool().Acquire(2, blobs, sizes, "rig.fxp");
        // A refused pack leaves the slot negative and m_info null, which fails Build and makes
        // Release skip the slot.
        m_info = m_packSlot >= 0 ? m_device->GetShaderPackPool().Info(m_packSlot) : nullptr;
        return m_info ? true : Fail(error, "shader pack refused");
    }

    gx::GpuDeviceD11* m_device = nullptr;
    Scope* m_scope = nullptr;
    std::vector<u8> m_formats;
    // Both blobs were passed to the pool by pointer. Members are destroyed after the destructor's
    // body, so these bytes are still there when Release gives the slot back.
    content::ShaderPackBlobs m_pack;
    s32 m_formatSlot = -1, m_packSlot = -1;
};

}  // namespace tavik::test

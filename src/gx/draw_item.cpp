// Draw items: the writer and the item layout.
#include "tavik/gx/draw_item.h"

#include "tavik/core/log.h"

namespace tavik::gx {

u32 ResourceTable::GetOptionalMembers_(DrawStateIndex, const u16**, const u16**, const u16**) const { return 4; }
u32 ResourceTable::GetOptionalMembers_(DrawStateIndex, u16**, u16**, u16**) { return 4; }
bool internal::DrawLinear::Init(u32, u32, u32, u32) { return false; }
bool internal::DrawIndexed::Init(u32, u32, u32, u32, u32) { return false; }
u32 internal::GetDrawJumpTableIndex(u32, bool, bool) { return 0; }
u32 internal::ToNativePrimitive(u32) { return 0; }
u32 internal::ResourceTableSlack(u32, u32, u32, u32) { return 0; }
u32 PrimCountToIndexCount(u32, u32) { return 0; }
u32 DrawItem::Size() const { return 0; }
InputAssemblerPoolKey InputAssemblerPoolKey::Make(const VertexStreamsRecord*, const InstanceStreamsRecord*, const void*,
                                                  u32) {
    return {};
}
u32 InputAssemblerPoolKeyHash(const InputAssemblerPoolKey&) { return 0; }
void ReleaseDrawItemSharedResources(DrawItemSharedResources*) {}
InputAssemblerPool::~InputAssemblerPool() {}
InputAssemblerRecord* InputAssemblerPool::Get(GpuDevice&, Scope*, const VertexStreamsRecord*,
                                              const InstanceStreamsRecord*, u32, ShaderProgramsId, u32**, u16**) {
    return nullptr;
}
void InputAssemblerPool::Reset(const DrawItemSharedResources*) {}
u32 InputAssemblerPool::CountOwned() const { return 0; }
u64 DrawItemSortKey(const DrawItem& item) { return item.header.header; }
void SortDrawItemKeys(DrawItemKey*, DrawItemKey*, u32) {}
void HashPassState(u32* formatKey, u32* stateKey, const StateGroup*, const StateGroup*, u32, const RenderPass::Format&,
                   bool) {
    *formatKey = *stateKey = 0;
}
void HashPassState(u32* formatKey, u32* stateKey, const RenderPass&, GpuDevice&, bool) { *formatKey = *stateKey = 0; }
DrawItemWriter::~DrawItemWriter() {}
void DrawItemWriter::Begin(GpuDevice&, Scope*) {}
void DrawItemWriter::Begin(GpuDevice&, DrawItemSharedResources*) {}
void DrawItemWriter::BeginPass(const RenderPass&) {}
void DrawItemWriter::PreFlattenStates(FlattenedDrawState&, u32, const StateGroup* const*) {}
DrawItem* DrawItemWriter::CompileDrawItem(const char*, const DrawDesc&, const FlattenedDrawState&, u32**, u16**, void**,
                                          void**) {
    return nullptr;
}
DrawItem* DrawItemWriter::Add(const char*, const DrawDesc&, u32, const StateGroup* const*, const DrawItemOutputs&) {
    return nullptr;
}
void DrawItemWriter::EndPass() {}
DrawItemSharedResources* DrawItemWriter::End() { return nullptr; }
DrawItemSharedResources* DrawItemWriter::CompileSharedResources() { return nullptr; }
bool DrawItemWriter::InPass() const { return false; }

}  // namespace tavik::gx

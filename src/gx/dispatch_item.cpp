// Dispatch items: the writer.
#include "tavik/gx/dispatch_item.h"

namespace tavik::gx {

// No member here keeps any state, so the calls may come in any order or number.
DispatchItemWriter::~DispatchItemWriter() {}
void DispatchItemWriter::Begin(GpuDevice&, Scope*) {}
void DispatchItemWriter::BeginPass(const RenderPass&) {}
void DispatchItemWriter::PreFlattenStates(FlattenedComputeState&, u32, const StateGroup* const*) {}
// Null is the result for all arguments, none of which is read. Callers have to expect a null item
// from here and from Add.
DispatchItem* DispatchItemWriter::CompileDispatchItem(const char*, const DispatchDesc&, const FlattenedComputeState&) {
    return nullptr;
}
DispatchItem* DispatchItemWriter::Add(const char*, const DispatchDesc&, u32, const StateGroup* const*) {
    return nullptr;
}
void DispatchItemWriter::EndPass() {}
void DispatchItemWriter::End() {}
bool DispatchItemWriter::InPass() const { return false; }

}  // namespace tavik::gx

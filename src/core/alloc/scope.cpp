#include "tavik/core/alloc/scope.h"

#include "tavik/core/log.h"

namespace tavik {

struct Scope::OverflowNode {
    OverflowNode* next;
    void* block;
    StackAlloc alloc;
};

Scope::Scope(StackAlloc& alloc, const char* name)
    : m_originalAlloc(&alloc),
      m_alloc(&alloc),
      m_previousOwner(alloc.Owner()),
      m_rewindPoint(alloc.Cursor()),
      m_name(name),
      m_capacity(alloc.Size()) {
    alloc.TransferOwnership(m_previousOwner, this);
}

Scope::Scope(Scope& parent, const char* name)
    : m_originalAlloc(parent.m_alloc),
      m_alloc(parent.m_alloc),
      m_previousOwner(&parent),
      m_rewindPoint(parent.m_alloc->Cursor()),
      m_name(name),
      m_capacity(parent.m_capacity) {
    m_alloc->TransferOwnership(&parent, this);
}

Scope::~Scope() {
    Unwind();
    if (m_originalAlloc->Owner() == this) m_originalAlloc->TransferOwnership(this, m_previousOwner);
}

bool Scope::Sealed() const { return m_alloc->Owner() != this; }

void* Scope::Alloc(u64 size, u32 alignment, MemoryTag) {
    tqAssertMsg(!Sealed(), "!Sealed()");
    if (alignment == 0) alignment = 16;
    u8* mark = m_alloc->Cursor();
    if (m_alloc->Align(alignment)) {
        if (void* p = m_alloc->Alloc(size)) return p;
    }
    m_alloc->Unwind(mark);
    return OnOutOfMemory(size, alignment);
}

void* Scope::OnOutOfMemory(u64 size, u32 alignment) {
    u64 blockSize = m_capacity < (4u << 20) ? m_capacity : (4u << 20);
    if (blockSize < 4096) blockSize = 4096;
    while (blockSize < size + alignment) blockSize *= 2;
    auto* node = static_cast<OverflowNode*>(AlignedMalloc(sizeof(OverflowNode), 8, GlobalHeapTag()));
    void* block = AlignedMalloc(blockSize, 16, GlobalHeapTag());
    new (node) OverflowNode{m_overflowList, block, StackAlloc(block, blockSize)};
    node->alloc.TransferOwnership(nullptr, this);
    m_overflowList = node;
    m_alloc = &node->alloc;
    m_capacity += blockSize;
    m_alloc->Align(alignment);
    return m_alloc->Alloc(size);
}

void Scope::OnUnwind(void* object, void (*fn)(void*), u32 size) {
    tqAssertMsg(fn, "fn");
    auto* e = static_cast<DestructorEntry*>(Alloc(sizeof(DestructorEntry), 8));
    AddDestructor(e, object, fn, size);
}

void Scope::AddDestructor(DestructorEntry* entry, void* object, void (*fn)(void*), u32 size) {
    tqAssertMsg(fn, "fn");
    entry->fn = fn;
    entry->object = object;
    entry->size = size;
    entry->next = m_destructList;
    m_destructList = entry;
}

void Scope::RunDestructors() {
    while (DestructorEntry* e = m_destructList) {
        m_destructList = e->next;
        e->fn(e->object);
    }
}

void Scope::FreeOverflow() {
    while (OverflowNode* n = m_overflowList) {
        m_overflowList = n->next;
        m_capacity -= n->alloc.Size();
        AlignedFree(n->block);
        AlignedFree(n);
    }
    m_alloc = m_originalAlloc;
}

void Scope::Unwind() {
    RunDestructors();
    FreeOverflow();
    if (m_originalAlloc->Owner() == this) m_originalAlloc->Unwind(m_rewindPoint);
}

}  // namespace tavik

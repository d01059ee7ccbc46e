#include "tavik/core/alloc/scope.h"

#include "tavik/core/assert_log.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {
const MemoryTag s_scopeTag = RegisterMemoryTag("Scope");

constexpr u64 kMaxOverflowBlock = 4ull << 20;
constexpr u64 kMinOverflowBlock = 4ull << 10;

thread_local internal::DestroyingRange t_destroying{nullptr, nullptr};
}  // namespace

namespace internal {
DestroyingRange ExchangeDestroyingRange(DestroyingRange range) {
    DestroyingRange old = t_destroying;
    t_destroying = range;
    return old;
}
bool IsInDestroyingRange(const void* p) { return p >= t_destroying.begin && p < t_destroying.end; }
}  // namespace internal

struct Scope::OverflowNode {
    OverflowNode* next;
    void* block;
    StackAlloc alloc;
    // Live scopes constructed over this block's allocator (children and
    // their children). The block outlives its scope's list while any remains.
    u32 borrowers = 0;
    bool orphaned = false;
};

namespace {
void FreeOverflowNode(Scope::OverflowNode* n) {
    AlignedFree(n->block);
    n->~OverflowNode();
    AlignedFree(n);
}
}  // namespace

void Scope::ArrayDestructor::Callback(void* p) {
    if (!tqVerifyMsg(p, "p")) return;
    auto* rec = static_cast<ArrayDestructor*>(p);
    for (u32 i = rec->count; i-- > 0;) rec->destroy(static_cast<u8*>(rec->data) + u64(i) * rec->stride);
}

Scope::Scope(StackAlloc& alloc, const char* name)
    : m_originalAlloc(&alloc),
      m_alloc(&alloc),
      m_previousOwner(alloc.Owner()),
      m_rewindPoint(alloc.Cursor()),
      m_name(name),
      m_capacity(alloc.Capacity()) {
    alloc.TransferOwnership(m_previousOwner, this);
}

// When the parent does not own its allocator the transfer is refused and
// this scope starts sealed: its first allocation opens a block of its own.
Scope::Scope(Scope& parent, const char* name)
    : m_originalAlloc(parent.m_alloc),
      m_alloc(parent.m_alloc),
      m_previousOwner(&parent),
      m_rewindPoint(parent.m_alloc->Cursor()),
      m_name(name),
      m_capacity(parent.m_capacity),
      m_borrowedNode(parent.m_alloc == parent.m_originalAlloc ? parent.m_borrowedNode : parent.m_overflowList) {
    if (m_borrowedNode) ++m_borrowedNode->borrowers;
    m_alloc->TransferOwnership(&parent, this);
}

Scope::~Scope() {
    RunDestructors();
    if (m_originalAlloc->Owner() == this) {
        m_originalAlloc->Unwind(m_rewindPoint);
        m_originalAlloc->TransferOwnership(this, m_previousOwner);
    }
    FreeOverflowBlocks();
    ReleaseTagUsage();
    // The parent may have ended or unwound first and left the block to us.
    if (OverflowNode* n = m_borrowedNode; n && --n->borrowers == 0 && n->orphaned) FreeOverflowNode(n);
}

void* Scope::AllocSlow(u64 size, u32 alignment, MemoryTag tag) {
    // Whoever owns the allocator now would rewind over this allocation when it
    // ends: take a block of our own instead.
    const u64 required = size < 0xFFFFFFFF ? size + alignment : ~u64(0);
    if (!tqVerifyMsg(!Sealed(), "!Sealed()")) OnOutOfMemory(required);
    void* p;
    for (;;) {
        if (m_alloc->Align(alignment) && size <= m_alloc->Room()) {
            p = m_alloc->Alloc(size);
            break;
        }
        OnOutOfMemory(required);
    }
    if (tag.id != 0) {
        tqAssertMsg(size < 0xFFFFFFFF, "size < 0xFFFFFFFF");
        const u32 slot = tag.id - 1;
        if (tqVerifyMsg(slot < tqMAX_MEMORY_TAGS, "index < 32")) {
            if (m_usedTags & (1u << slot)) m_tagUsage[slot] += size;
            else {
                m_usedTags |= 1u << slot;
                m_tagUsage[slot] = size;
            }
            Internal_AddTagUsage(tag, size);
        }
    }
    return p;
}

void Scope::OnOutOfMemory(u64 required) {
    tqPROFILE_ZONE("Scope_OnOutOfMemory");
    // Neither a block nor the heap header can describe 4 GiB; retrying with a
    // smaller block would never end.
    if (!tqVerifyMsg(required < 0xFFFFFFFFU, "required < 0xFFFFFFFFU")) tqFatalError("Out of memory!");
    u64 size = m_capacity < kMaxOverflowBlock ? m_capacity : kMaxOverflowBlock;
    if (size < kMinOverflowBlock) size = kMinOverflowBlock;
    if (size < required) size = required;
    tqAssertMsg((m_capacity + size) > m_capacity, "(capacity+size) > capacity");
    m_capacity += size;
    tqAssertMsg(m_capacity >= size, "capacity >= size");

    void* block;
    {
        tqPROFILE_ZONE("tqAllocArray_GlobalHeap");
        block = AlignedMalloc(size, 1, s_scopeTag.id ? s_scopeTag : GlobalHeapTag());
    }
    OverflowNode* node;
    {
        tqPROFILE_ZONE("tqNew_OverflowNode");
        node = new (AlignedMalloc(sizeof(OverflowNode), 8, GlobalHeapTag()))
            OverflowNode{m_overflowList, block, {block, size}};
    }
    node->alloc.TransferOwnership(nullptr, this);
    m_overflowList = node;
    m_alloc = &node->alloc;
}

void Scope::AddDestructor(DestructorEntry* entry, void* object, void (*fn)(void*), u32 size) {
    // An entry without a function would crash the unwind.
    if (!tqVerifyMsg(fn, "fn")) return;
    if (!tqVerifyMsg(entry, "entry")) return;
    entry->fn = fn;
    entry->object = object;
    entry->size = size;
    entry->next = m_destructList;
    m_destructList = entry;
}

void Scope::OnUnwind(void* object, void (*fn)(void*), u32 size) {
    if (!tqVerifyMsg(fn, "fn")) return;
    auto* entry = static_cast<DestructorEntry*>(Alloc(sizeof(DestructorEntry), 8));
    AddDestructor(entry, object, fn, size);
}

void Scope::RunDestructors() {
    // Entries are unlinked before they run, so a callback that reaches back
    // into this scope never sees itself.
    while (DestructorEntry* e = m_destructList) {
        m_destructList = e->next;
        if (tqVerifyMsgBreakLog(e->fn, "list->fn", "Scope-stack corruption??")) e->fn(e->object);
    }
}

void Scope::FreeOverflowBlocks() {
    while (OverflowNode* n = m_overflowList) {
        m_overflowList = n->next;
        m_capacity -= n->alloc.Capacity();
        // Ending before a child that works in the block is a misuse; the
        // child frees the block when it ends.
        if (!tqVerifyMsg(n->borrowers == 0, "node->borrowers == 0")) {
            n->orphaned = true;
            continue;
        }
        FreeOverflowNode(n);
    }
    m_alloc = m_originalAlloc;
}

void Scope::ReleaseTagUsage() {
    for (u32 used = m_usedTags; used; used &= used - 1) {
        const u32 slot = static_cast<u32>(__builtin_ctz(used));
        if (m_tagUsage[slot]) Internal_SubTagUsage(MemoryTag(slot + 1), m_tagUsage[slot]);
    }
    m_usedTags = 0;
}

u64 Scope::TagUsage(u32 slot) const {
    if (!tqVerifyMsg(slot < tqMAX_MEMORY_TAGS, "index < 32")) return 0;
    return (m_usedTags & (1u << slot)) ? m_tagUsage[slot] : 0;
}

void Scope::Unwind() {
    tqPROFILE_ZONE("Scope_Unwind");
    // Without the allocator, rewinding would free memory that its owner has
    // allocated above us since.
    const bool owner = tqVerifyMsg(m_alloc->Owner() == this, "alloc->Owner() == this");
    RunDestructors();
    if (owner && m_originalAlloc->Owner() == this) m_originalAlloc->Unwind(m_rewindPoint);
    FreeOverflowBlocks();
    ReleaseTagUsage();
}

void Scope::Seal() {
    if (!tqVerifyMsg(!Sealed(), "!Sealed()")) return;
    if (m_originalAlloc->Owner() == this) m_originalAlloc->TransferOwnership(this, m_previousOwner);
    // Overflow blocks stay on our list and are never lent out, so the parent
    // cannot allocate into memory that our unwind frees.
    m_alloc = m_originalAlloc;
}

void Scope::Delete(void* object) {
    if (!object) return;
    DestructorEntry* prev = nullptr;
    DestructorEntry* e = m_destructList;
    while (e && e->object != object) {
        prev = e;
        e = e->next;
    }
    if (!e) {
        tqAssertMsg(false, "false");
        return;
    }
    // Unlink first, so a destructor that unwinds this scope cannot run it twice.
    if (prev) prev->next = e->next;
    else m_destructList = e->next;
    if (e->fn) e->fn(object);

    bool inOverflow = false;
    for (OverflowNode* n = m_overflowList; n && !inOverflow; n = n->next) inOverflow = n->alloc.Contains(object);
    if (!inOverflow) {
        tqAssertMsg(m_originalAlloc->Contains(object),
                    "ptr >= originalAlloc.Begin() && ptr < originalAlloc.Begin()+originalAlloc.Capacity()");
    }

    u8* p = static_cast<u8*>(object);
    const bool ours = m_alloc != m_originalAlloc || p >= m_rewindPoint;
    if (!prev && e->size != 0 && !Sealed() && ours && m_alloc->Contains(p) && p + e->size == m_alloc->Cursor())
        m_alloc->Unwind(p);
}

}  // namespace tavik

// Input-assembler records: the pool that shares them between draw items, and
// the chains that own the records of heap items.
#include <cstring>

#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/draw_item.h"

namespace tavik::gx {

namespace {

// Capacities must be powers of two, because probing wraps with capacity - 1 as a mask. Doubling in
// Grow keeps this true.
constexpr u32 kFirstCapacity = 64;

// Splits an address over two 32-bit words of the key. The assertion restricts this to targets with
// 64-bit pointers.
void StorePointer(u32 (&words)[2], const void* p) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    static_assert(sizeof v == sizeof words);
    std::memcpy(words, &v, sizeof words);
}

// A stream binding's arrays, behind its fixed part, in any alignment.
struct BindingArrays {
    // Offsets come first, then buffers, then strides, each count entries long. With 3 streams the
    // buffers start at byte 12 and the strides at byte 18, 21 bytes in all.
    const u8* base = nullptr;
    u32 count = 0;

    u32 Offset(u32 i) const {
        u32 v;
        std::memcpy(&v, base + 4 * i, 4);
        return v;
    }
    u16 Buffer(u32 i) const {
        u16 v;
        std::memcpy(&v, base + 4 * count + 2 * i, 2);
        return v;
    }
    u8 Stride(u32 i) const { return base[6 * count + i]; }
};

// A missing binding becomes an empty one, so the loops over streams need no null check.
BindingArrays Arrays(const VertexStreamsRecord* v) {
    if (!v) return {};
    return {reinterpret_cast<const u8*>(v + 1), v->numBuffers};
}
BindingArrays Arrays(const InstanceStreamsRecord* in) {
    if (!in) return {};
    return {reinterpret_cast<const u8*>(in + 1), in->numBuffers};
}

bool Index32(const VertexStreamsRecord* v) { return v && (v->index32 & 1); }
u16 IndexBuffer(const VertexStreamsRecord* v) { return v ? v->indexBuffer : 0; }
// Without an instance binding the record still asks for one instance.
u32 Instances(const InstanceStreamsRecord* in) { return in ? in->instanceCount : 1; }

// Whether a record still says what the bindings say. Offsets and buffers of
// a record handed to a caller through outputs are the caller's to rewrite.
bool Matches(const InputAssemblerRecord& r, const VertexStreamsRecord* v, const InstanceStreamsRecord* in,
             bool callerOwnsArrays) {
    // The key holds the addresses of the bindings, not their contents. A binding rewritten in
    // place, or a new one at a reused address, gives an equal key, and only this comparison tells
    // it from the old one.
    const BindingArrays va = Arrays(v), ia = Arrays(in);
    if (r.NumVertexStreams() != va.count || r.NumInstanceStreams() != ia.count) return false;
    if (r.indexBuffer != IndexBuffer(v) || r.Index32() != Index32(v) || r.instances != Instances(in)) return false;
    const u32* offsets = r.Offsets();
    const u16* buffers = r.Buffers();
    const u8* strides = r.Strides();
    // Vertex streams come before instance streams in a record, as Get writes them. The record
    // pointers therefore run on from the first binding into the second.
    for (const BindingArrays* a : {&va, &ia}) {
        for (u32 i = 0; i < a->count; ++i, ++offsets, ++buffers, ++strides) {
            if (*strides != a->Stride(i)) return false;
            if (!callerOwnsArrays && (*offsets != a->Offset(i) || *buffers != a->Buffer(i))) return false;
        }
    }
    return true;
}

}  // namespace

// The address of the caller's offsets pointer is part of the key. A record whose arrays a caller
// may rewrite is thus never found by a request without outputs or with a different place for them.
InputAssemblerPoolKey InputAssemblerPoolKey::Make(const VertexStreamsRecord* vertices,
                                                  const InstanceStreamsRecord* instances, const void* offsetsOut,
                                                  u32 vertexFormatName) {
    InputAssemblerPoolKey key;
    StorePointer(key.vertexBinding, vertices);
    StorePointer(key.instanceBinding, instances);
    StorePointer(key.offsetsOutput, offsetsOut);
    key.vertexFormatName = vertexFormatName;
    key.streamFormat = vertices ? vertices->streamFormat : 0;
    return key;
}

u32 InputAssemblerPoolKeyHash(const InputAssemblerPoolKey& key) { return Fnv32aBytes(&key, sizeof key); }

// Frees the records of each block and then the block itself, so items that point to these records
// must no longer be used. next is read first because it lies in the memory being freed.
void ReleaseDrawItemSharedResources(DrawItemSharedResources* chain) {
    while (chain) {
        DrawItemSharedResources* next = chain->next;
        for (u32 i = 0; i < chain->count; ++i) AlignedFree(chain->Records()[i]);
        AlignedFree(chain);
        chain = next;
    }
}

InputAssemblerPool::~InputAssemblerPool() { Release(); }

void InputAssemblerPool::Release() {
    // A table in a scope belongs to that scope and is just forgotten. m_storage must still name
    // the old storage here, which is why Reset changes it after this call.
    if (!m_storage) AlignedFree(m_entries);
    m_entries = nullptr;
    m_capacity = m_count = 0;
}

InputAssemblerPool::Entry* InputAssemblerPool::Find(const InputAssemblerPoolKey& key, u32 hash,
                                                    const VertexStreamsRecord* vertices,
                                                    const InstanceStreamsRecord* instances) {
    // Nothing has been inserted yet. The mask below would also be meaningless with a capacity of
    // 0.
    if (!m_entries) return nullptr;
    // Linear probing without removal: a key's entries all lie before the
    // first empty slot from its home.
    for (u32 i = hash & (m_capacity - 1);; i = (i + 1) & (m_capacity - 1)) {
        Entry& e = m_entries[i];
        // The loop is sure to get here on a miss, since Insert keeps at least a third of the slots
        // empty. An entry with an equal key but other contents is passed over, so several entries
        // with one key can coexist.
        if (!e.used) return nullptr;
        if (e.key == key && Matches(*e.item.record, vertices, instances, key.HasOutputs())) return &e;
    }
}

void InputAssemblerPool::Grow() {
    Entry* old = m_entries;
    const u32 oldCapacity = m_capacity;
    m_capacity = old ? oldCapacity * 2 : kFirstCapacity;
    const u64 bytes = u64(m_capacity) * sizeof(Entry);
    m_entries = static_cast<Entry*>(m_storage ? m_storage->Alloc(bytes, alignof(Entry), memory_tags::kGX)
                                              : AlignedMalloc(bytes, alignof(Entry), memory_tags::kGX));
    std::memset(static_cast<void*>(m_entries), 0, u64(m_capacity) * sizeof(Entry));
    // Insert counts the entries again as they move. It does not come back into Grow meanwhile,
    // because the doubled table has room for all of them.
    m_count = 0;
    for (u32 i = 0; i < oldCapacity; ++i)
        if (old[i].used) Insert(old[i].key, old[i].item);
    if (!m_storage) AlignedFree(old);
}

// Does not look for an existing entry; Get calls it only after Find has failed. The table grows
// before it would be more than two thirds full: 64 slots take 42 entries, and the 43rd makes it
// grow.
void InputAssemblerPool::Insert(const InputAssemblerPoolKey& key, const Item& item) {
    if (!m_entries || (m_count + 1) * 3 > m_capacity * 2) Grow();
    u32 i = InputAssemblerPoolKeyHash(key) & (m_capacity - 1);
    while (m_entries[i].used) i = (i + 1) & (m_capacity - 1);
    m_entries[i] = {key, item, true};
    ++m_count;
}

void InputAssemblerPool::Reset(const DrawItemSharedResources* chain, Scope* storage) {
    // A scope's table may be gone with its scope's last reset.
    if (storage || storage != m_storage) {
        Release();
        m_storage = storage;
    }
    // Reached with a table only when the pool stays on the heap. The memory is then kept and just
    // emptied, which saves growing it again.
    if (m_entries) std::memset(static_cast<void*>(m_entries), 0, u64(m_capacity) * sizeof(Entry));
    m_count = 0;
    for (; chain; chain = chain->next)
        for (u32 i = 0; i < chain->count; ++i) Insert(chain->Keys()[i], {true, chain->Records()[i]});
}

// The records that a new shared block has to take over; those that came in through a chain are
// left out.
u32 InputAssemblerPool::CountOwned() const {
    u32 n = 0;
    ForEach([&](const InputAssemblerPoolKey&, const Item& item) { n += !item.shared; });
    return n;
}

void InputAssemblerPool::MarkShared() {
    // Empty slots are marked too. That does no harm, as Insert overwrites the whole entry.
    for (u32 i = 0; i < m_capacity; ++i) m_entries[i].item.shared = true;
}

InputAssemblerRecord* InputAssemblerPool::Get(GpuDevice& gpu, Scope* scope, const VertexStreamsRecord* vertices,
                                              const InstanceStreamsRecord* instances, u32 vertexFormatName,
                                              ShaderProgramsId programs, u32** offsets, u16** streams) {
    // Offsets and buffers are reported together or not at all.
    if (offsets && !tqVerifyMsg(streams != nullptr, "szb != 0")) offsets = nullptr;
    if (!offsets && !tqVerifyMsg(streams == nullptr, "!szb")) streams = nullptr;

    // Made after the outputs are settled, because a dropped offsets pointer changes the key.
    const InputAssemblerPoolKey key = InputAssemblerPoolKey::Make(vertices, instances, offsets, vertexFormatName);
    if (Entry* found = Find(key, InputAssemblerPoolKeyHash(key), vertices, instances)) {
        InputAssemblerRecord* r = found->item.record;
        if (offsets) {
            tqAssertMsg(r->NumStreams() > 0, "numStreams > 0");
            // The caller's pointers may be null or left from an earlier call that returned this
            // record. Anything else would mean that one output place serves two records.
            tqAssertMsg(*offsets == nullptr || *offsets == r->Offsets(), "*szo == 0 || *szo == &out_offsets[0]");
            tqAssertMsg(*streams == nullptr || *streams == r->Buffers(), "*szb == 0 || *szb == &out_streams[0]");
            *offsets = r->Offsets();
            *streams = r->Buffers();
        }
        return r;
    }

    const BindingArrays va = Arrays(vertices), ia = Arrays(instances);
    // Added in 64 bits so that two large counts cannot wrap to a small total and pass the check.
    const u64 total = u64(va.count) + ia.count;
    // Four bits each hold the stream counts.
    if (!tqVerifyMsg(total <= InputAssemblerRecord::kMaxStreams,
                     "(totalBuffers&0xF) == totalBuffers && totalBuffers <= 16"))
        return nullptr;
    const u32 size = InputAssemblerRecord::AllocSize(u32(total));
    auto* r = static_cast<InputAssemblerRecord*>(scope ? scope->Alloc(size, 8, memory_tags::kGX)
                                                       : AlignedMalloc(size, 8, memory_tags::kGX));
    if (!r) return nullptr;
    std::memset(static_cast<void*>(r), 0, size);
    // Vertex streams take the low four bits and instance streams the high four: 2 and 1 give 0x12.
    // The flags below carry the total, 3 here, next to the index size bit.
    r->streamCounts = u8(va.count | ia.count << 4);
    r->flags = u8(total | (Index32(vertices) ? InputAssemblerRecord::kIndex32 : 0));
    r->indexBuffer = IndexBuffer(vertices);
    // Without a vertex binding there is no stream format to look up, and the layout stays 0.
    r->inputLayout = vertices ? gpu.FindInputAssemblerLayout(vertices->streamFormat, vertexFormatName, programs) : 0;
    r->instances = Instances(instances);
    u32* outOffsets = r->Offsets();
    u16* outBuffers = r->Buffers();
    u8* outStrides = r->Strides();
    for (const BindingArrays* a : {&va, &ia}) {
        for (u32 i = 0; i < a->count; ++i) {
            *outOffsets++ = a->Offset(i);
            *outBuffers++ = a->Buffer(i);
            *outStrides++ = a->Stride(i);
        }
    }
    if (offsets) {
        // On a miss the pointers have to be null still, as a set one would refer to a different
        // record.
        tqAssertMsg(*offsets == nullptr && *streams == nullptr, "szb != 0 && *szo == 0 && *szb == 0");
        *offsets = r->Offsets();
        *streams = r->Buffers();
    }
    // Marked as not shared, so the next shared block takes the record over if it came from the
    // heap.
    Insert(key, {false, r});
    return r;
}

}  // namespace tavik::gx

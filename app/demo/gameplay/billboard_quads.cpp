// The billboard records are made in this unit, so the program holds them
// whether or not gameplay code names them yet.
#include "gameplay/billboard_quads.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/serialize.h"
#include "gameplay/framed_list_replication.h"
#include "gameplay/generated_writer.h"

namespace tavik {

namespace {

// x 255 truncated; outside 0..1 (NaN too) clamped, where the conversion
// would be undefined.
u8 BillboardColourByte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return u8(c * 255.0f);
}

}  // namespace

}  // namespace tavik

// The types are fixed when the scene is built: a stream only refills them,
// and a type read into this scene's table must name its capacity, or it
// comes from another scene.
template <>
struct tavik::bind::VectorTraits<tavik::BillboardQuads::IconType> {
    static constexpr u64 kElementBits = 128;
    static constexpr bool kResizable = false;
    static bool Accept(const tavik::BillboardQuads::IconType& t) {
        return t.billboards && t.maxInstances == t.billboards->Capacity();
    }
};

namespace tavik {

// No grid drawer: the billboards' own units (and the fuzz target) link no
// developer GUI.
using BillboardIconTypeList = bind::VectorReplicationCallbacks<BillboardQuads::IconType>;

void WriteBillboardInstanceId(BitStream<1>& out, const void* object, const bind::TypeBinding&) {
    const auto& id = *static_cast<const BillboardInstanceId*>(object);
    static constexpr char kIndexName[] = "m_billboardTypeIdx";
    out.WriteBits(kObjectBeginMarker, 64);
    out.WriteBits(id.m_id, 16);
    const u64 index = id.m_billboardTypeIdx == -1 ? BillboardInstanceId::kNoTypeBits
                                                  : ReplicationBitLimit(kIndexName, u32(id.m_billboardTypeIdx), 16);
    out.WriteBits(index, 16);
    out.WriteBits(kObjectEndMarker, 64);
}

const bind::CustomCallbacks kBillboardIconTypeListCallbacks = {
    &BillboardIconTypeList::VecTSerialize, &BillboardIconTypeList::VecTDeserialize,
    &BillboardIconTypeList::VecTSkip,      &BillboardIconTypeList::VecTMakeDiff,
    &BillboardIconTypeList::VecTApplyDiff, &BillboardIconTypeList::ValidateMember,
    nullptr};

void BillboardQuads::RegisterIconType(const char* name, u32 capacity) {
    if (!tqVerifyMsg(name && *name, "name && *name")) return;
    for (IconType& t : m_iconTypes) {
        if (t.name != name) continue;
        const u64 total = u64(t.maxInstances) + capacity;
        const u32 clamped = total > BillboardType::kMaxCapacity ? BillboardType::kMaxCapacity + 1 : u32(total);
        if (t.billboards && t.billboards->Count() != 0) {
            tqAssertMsg(false, "registration before the billboards");
            return;
        }
        // The old table stays with the scope until it unwinds.
        t.billboards = m_scope.New<BillboardType>(m_scope, clamped, name);
        t.maxInstances = t.billboards->Capacity();
        return;
    }
    IconType t;
    t.name = name;
    t.billboards = m_scope.New<BillboardType>(m_scope, capacity, name);
    t.maxInstances = t.billboards->Capacity();
    m_iconTypes.push_back(t);
}

BillboardInstanceId BillboardQuads::Spawn(const TVec3<float>& position, const TVec3<float>& facing,
                                          const TVec3<float>& up, float radius, const TVec3<float>& colour,
                                          const char* iconType) {
    BillboardInstanceId out;
    for (u32 i = 0; i < m_iconTypes.size(); ++i) {
        if (!iconType || !m_iconTypes[i].billboards || m_iconTypes[i].billboards->m_texture != iconType) continue;
        out.m_billboardTypeIdx = s32(i);
        BillboardType& table = *m_iconTypes[i].billboards;
        if (table.Count() >= table.Capacity()) return out;
        const BillboardTypeComponentId id = table.Allocate();
        BillboardTypeComponent* row = table.Find(id);
        if (!row) return out;
        *row = BillboardTypeComponent{};
        row->pos = position;
        row->fwd = facing;
        row->up = up;
        row->radius = radius;
        row->colour[0] = BillboardColourByte(colour.x);
        row->colour[1] = BillboardColourByte(colour.y);
        row->colour[2] = BillboardColourByte(colour.z);
        row->colour[3] = 255;
        out.m_id = id.Value();
        return out;
    }
    return out;
}

BillboardTypeComponent* BillboardQuads::Get(BillboardInstanceId id) const {
    if (id.m_billboardTypeIdx < 0 || u32(id.m_billboardTypeIdx) >= m_iconTypes.size()) return nullptr;
    const BillboardType* table = m_iconTypes[u32(id.m_billboardTypeIdx)].billboards;
    return table ? table->Find(BillboardTypeComponentId(id.m_id)) : nullptr;
}

namespace {
TVec3<float> BillboardCross(const TVec3<float>& a, const TVec3<float>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace

bool BillboardQuads::Move(BillboardInstanceId id, const TVec3<float>& position, const TVec3<float>* facing,
                          const TVec3<float>* up) {
    BillboardTypeComponent* row = Get(id);
    if (!tqVerifyMsg(row, "false")) return false;
    if (up)
        row->up = *up;
    else if (facing)
        row->up = BillboardCross(BillboardCross(row->fwd, row->up), *facing);
    row->pos = position;
    if (facing) row->fwd = *facing;
    return true;
}

void BillboardQuads::Remove(BillboardInstanceId id) {
    if (id.m_id == 0 || id.m_billboardTypeIdx < 0) return;
    // Replicated ids may name a type or slot this scene does not have.
    if (u32(id.m_billboardTypeIdx) >= m_iconTypes.size()) return;
    BillboardType* table = m_iconTypes[u32(id.m_billboardTypeIdx)].billboards;
    if (!table || BillboardTypeComponentId(id.m_id).Index() >= table->Capacity()) return;
    table->Release(BillboardTypeComponentId(id.m_id));  // reports a slot that is not live
}

bool BillboardInstanceIsLive(ArrayView<const BillboardQuads::IconType> types, BillboardInstanceId id) {
    if (id.m_billboardTypeIdx < 0 || u32(id.m_billboardTypeIdx) >= types.Size()) return false;
    const BillboardType* table = types[u32(id.m_billboardTypeIdx)].billboards;
    return table && table->IsLive(BillboardTypeComponentId(id.m_id));
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::BillboardInstanceId);
tqREGISTER_TYPE(tavik::BillboardTypeComponent);
tqREGISTER_TYPE(tavik::BillboardType);
tqREGISTER_TYPE(tavik::BillboardQuads::IconType);
tqREGISTER_TYPE(tavik::BillboardQuads);

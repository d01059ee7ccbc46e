// The billboard records are made in this unit, so the program holds them
// whether or not gameplay code names them yet.
#include "game/ui/billboard_quads.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

namespace {

u8 BillboardColourByte(float c) {
    if (!(c > 0.0f)) return 0;  // NaN too
    if (c >= 1.0f) return 255;
    // Rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. The tests above keep the sum
    // below 256, so the cast cannot overflow.
    return u8(c * 255.0f + 0.5f);
}

}  // namespace

void BillboardQuads::RegisterIconType(const char* name, u32 capacity) {
    if (!tqVerifyMsg(name && *name, "name && *name")) return;
    for (const IconType& t : m_iconTypes)
        if (t.name == name) return;
    IconType t;
    t.name = name;
    // The entry holds only a pointer to its table, so growth of m_iconTypes moves no billboard
    // rows.
    t.billboards = m_scope.New<BillboardType>(m_scope, capacity);
    m_iconTypes.push_back(t);
}

BillboardInstanceId BillboardQuads::Spawn(const TVec3<float>& position, const TVec3<float>& facing,
                                          const TVec3<float>& up, float radius, const TVec4<float>& colour,
                                          const char* iconType) {
    BillboardInstanceId out;
    for (u32 i = 0; i < m_iconTypes.size(); ++i) {
        if (!iconType || m_iconTypes[i].name != iconType) continue;
        // Set before the capacity test, so a full type returns its own index with m_id 0, while an
        // unknown or null name keeps -1.
        out.m_billboardTypeIdx = s32(i);
        BillboardType& table = *m_iconTypes[i].billboards;
        if (table.Count() >= table.Capacity()) return out;
        const BillboardTypeComponentId id = table.Allocate();
        BillboardTypeComponent* row = table.Find(id);
        if (!row) return out;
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
    // The type index is checked before it is used, which lets callers pass a default id and get
    // null.
    if (id.m_billboardTypeIdx < 0 || u32(id.m_billboardTypeIdx) >= m_iconTypes.size()) return nullptr;
    return m_iconTypes[u32(id.m_billboardTypeIdx)].billboards->Find(BillboardTypeComponentId(id.m_id));
}

bool BillboardQuads::Move(BillboardInstanceId id, const TVec3<float>& position, const TVec3<float>* facing,
                          const TVec3<float>* up) {
    BillboardTypeComponent* row = Get(id);
    if (!tqVerifyMsg(row, "false")) return false;
    row->pos = position;
    // A null direction keeps the one the row already has.
    if (facing) row->fwd = *facing;
    if (up) row->up = *up;
    return true;
}

void BillboardQuads::Remove(BillboardInstanceId id) {
    if (id.m_id == 0) return;
    // Get also checks the type index, so the indexing below stays in range. Removing the same
    // billboard twice ends here with an assertion once its row is no longer live.
    if (!Get(id)) {
        tqAssertMsg(false, "false");
        return;
    }
    m_iconTypes[u32(id.m_billboardTypeIdx)].billboards->Release(BillboardTypeComponentId(id.m_id));
}

// Works on a bare list of types, without a BillboardQuads, and also accepts a type whose table is
// null, which Get does not.
bool BillboardInstanceIsLive(ArrayView<const BillboardQuads::IconType> types, BillboardInstanceId id) {
    if (id.m_billboardTypeIdx < 0 || u32(id.m_billboardTypeIdx) >= types.Size()) return false;
    const BillboardType* table = types[u32(id.m_billboardTypeIdx)].billboards;
    return table && table->IsLive(BillboardTypeComponentId(id.m_id));
}

void BillboardQuads::Precache(TextureFactory& textures, AssetScope& assets) {
    // Cleared first so that a repeated call rebuilds the list; appending would break the match
    // between a texture's position and its icon type's index.
    m_iconTextures.clear();
    for (const IconType& t : m_iconTypes)
        m_iconTextures.push_back(textures.Load(assets, GetTextureRaw(t.name.c_str())).Storage());
}

}  // namespace tavik

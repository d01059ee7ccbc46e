#pragma once
// World-space icons of gameplay objects: the handle gameplay keeps, one
// billboard row, and the scene's set of icon types, each a table of
// billboards drawn with that icon.
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AssetScope;
struct AssetStorage;
class Scope;
class TextureFactory;

// Row slot + 1 (0: no billboard) and the icon type's index (-1: none).
struct BillboardInstanceId {
    u16 m_id = 0;
    s32 m_billboardTypeIdx = -1;
};

struct BillboardTypeComponent {
    TVec3<float> pos;
    TVec3<float> fwd;
    TVec3<float> up;
    u8 colour[4] = {};  // R, G, B, A
    float radius = 0.0f;
};

struct tag_BillboardTypeComponentId;
using BillboardTypeComponentId = PrimitiveWrap<unsigned short, tag_BillboardTypeComponentId, 1>;

// The billboards of one icon.
class BillboardType : public Table<BillboardTypeComponent, BillboardTypeComponentId, BillboardType> {
public:
    BillboardType(Scope& scope, u32 capacity) : Table(scope, capacity) {}
};

class BillboardQuads {
public:
    struct IconType {
        rde::string name;
        u32 maxInstances = 0;  // the table's capacity
        BillboardType* billboards = nullptr;
    };

    // Icon tables come from scope, which outlives the billboards.
    explicit BillboardQuads(Scope& scope) : m_scope(scope) {}

    // A name registered again keeps its first table.
    void RegisterIconType(const char* name, u32 capacity);
    // Slot 0 when no icon type has that name (type index -1 then) or the
    // type is full. The colour's alpha is replaced by 255.
    BillboardInstanceId Spawn(const TVec3<float>& position, const TVec3<float>& facing, const TVec3<float>& up,
                              float radius, const TVec4<float>& colour, const char* iconType);
    // The live row of an instance, else null.
    BillboardTypeComponent* Get(BillboardInstanceId id) const;
    // An id of no live row is reported and moves nothing; false then.
    bool Move(BillboardInstanceId id, const TVec3<float>& position, const TVec3<float>* facing,
              const TVec3<float>* up = nullptr);
    // An empty id is ignored.
    void Remove(BillboardInstanceId id);

    // --- Icon shading and textures (set by the gameplay's reload and precache) ---
    // Requests the texture of every registered icon type into assets, by
    // its raw texture name; the handles follow the icon types' order.
    void Precache(TextureFactory& textures, AssetScope& assets);
    // The track effects' icon shading: unrevealed greyscale, revealed alpha,
    // unrevealed alpha, emissive.
    TVec4<float> m_iconShading{0.1f, 0.9f, 0.8f, 10.0f};
    rde::vector<AssetStorage*> m_iconTextures;

    ArrayView<const IconType> IconTypes() const {
        return ArrayView<const IconType>(m_iconTypes.data(), u32(m_iconTypes.size()));
    }

private:
    tqREFLECT_FRIEND;
    Scope& m_scope;
    rde::vector<IconType> m_iconTypes;
};

// The icon-type list as a backup carries it: a 32-bit count, then each type
// as a framed object. Types are fixed when the scene is built, so a stream
// of another count is refused (error flag).
extern const bind::CustomCallbacks kBillboardIconTypeListCallbacks;

// True when id names a live billboard of its own icon type in types.
bool BillboardInstanceIsLive(ArrayView<const BillboardQuads::IconType> types, BillboardInstanceId id);

}  // namespace tavik

// The type index travels in 16 bits; one that does not fit is reported by the
// stream and sent as its low bits.
tqREFLECT(tavik::BillboardInstanceId, "struct tavik::BillboardInstanceId", tqFIELD(m_id, bind::DataFormatRaw(16)),
          tqFIELD(m_billboardTypeIdx, bind::DataFormatRaw(16)));
tqREFLECT(tavik::BillboardTypeComponent, "struct tavik::BillboardTypeComponent",
          tqFIELD(pos, ::tavik::bind::DataFormatRaw(32)), tqFIELD(fwd, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(up, ::tavik::bind::DataFormatRaw(32)), tqFIELD(colour, ::tavik::bind::DataFormatIntRange(0, 255, 32)),
          tqFIELD(radius, ::tavik::bind::DataFormatRaw(32)));
tqREFLECT(tavik::BillboardType, "class tavik::BillboardType", ::tavik::bind::NotConstructible());
// Reflected under the names the stream's readers know.
tqREFLECT(tavik::BillboardQuads::IconType, "struct tavik::BillboardQuads::IconType",
          ::tavik::bind::Field(&Self::name, "m_texture", offsetof(Self, name), ::tavik::bind::DataFormatString()),
          ::tavik::bind::Field(&Self::maxInstances, "m_maxInstances", offsetof(Self, maxInstances),
                               ::tavik::bind::DataFormatIntRange(1, 32000, 32)),
          ::tavik::bind::Field(&Self::billboards, "m_billboards", offsetof(Self, billboards),
                               ::tavik::bind::DataFormatCustom(
                                   &::tavik::TableReplicationCallbacks<::tavik::BillboardTypeComponent,
                                                                       ::tavik::BillboardTypeComponentId,
                                                                       ::tavik::BillboardType>::kCallbacks)));
tqREFLECT(tavik::BillboardQuads, "class tavik::BillboardQuads",
          ::tavik::bind::Field(&Self::m_iconTypes, "m_billboardTypes", offsetof(Self, m_iconTypes),
                               ::tavik::bind::DataFormatCustom(&::tavik::kBillboardIconTypeListCallbacks)),
          ::tavik::bind::NotConstructible());

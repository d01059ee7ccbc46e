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
struct CameraData;
class MenuRenderer;
class Scope;
class TextureFactory;
struct MenuRendererQuad;
struct MenuRendererDepth;
namespace gx {
class GpuDevice;
}

// Row slot + 1 (0: no billboard) and the icon type's index (-1: none).
struct BillboardInstanceId {
    // None travels as the 16-bit index of all ones, which no icon type reaches.
    static constexpr u32 kNoTypeBits = 0xFFFF;
    u16 m_id = 0;
    s32 m_billboardTypeIdx = -1;
    void AfterRead() {
        if (m_billboardTypeIdx == s32(kNoTypeBits)) m_billboardTypeIdx = -1;
    }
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
    BillboardType(Scope& scope, u32 capacity, const char* texture) : Table(scope, capacity), m_texture(texture) {}

    rde::string m_texture;                   // the icon's name, which Spawn matches
    AssetStorage* m_textureAsset = nullptr;  // null until precached, or when missing
    u32 m_materialId = 0;                    // the menu material, once the graphics are set up
    bool m_hasMaterial = false;              // local: a replicated m_materialId may name none
};

// One icon type's billboards as the frame carries them: one quad, one depth
// and one row copy per live billboard, in slot order.
struct BillboardQuadsQuad {
    s32 materialId = -1;  // -1: the type has no menu material and draws nothing
    ArrayView<const MenuRendererQuad> quads;
    ArrayView<const MenuRendererDepth> depths;
    ArrayView<const BillboardTypeComponent> rows;
};

struct BillboardQuadsVisual {
    ArrayView<const BillboardQuadsQuad> types;
    TVec4<float> iconShading;  // as BillboardQuads::m_iconShading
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

    // A name registered again adds its count to the type's capacity; its
    // table is rebuilt, empty, at that capacity (registration precedes play).
    // A capacity above 0xFFFF is reported and clamped: ids are 16 bits.
    void RegisterIconType(const char* name, u32 capacity);
    // Slot 0 when no icon type has that name (type index -1 then) or the
    // type is full. Channels 0..1 become bytes x 255 truncated; alpha 255.
    BillboardInstanceId Spawn(const TVec3<float>& position, const TVec3<float>& facing, const TVec3<float>& up,
                              float radius, const TVec3<float>& colour, const char* iconType);
    // The live row of an instance, else null: ids arrive by replication, so
    // callers check.
    BillboardTypeComponent* Get(BillboardInstanceId id) const;
    // An id of no live row is reported and moves nothing; false then. Without
    // an up axis the old one is carried over to stay perpendicular to the new
    // facing: (fwd_old x up_old) x fwd_new, not normalised.
    bool Move(BillboardInstanceId id, const TVec3<float>& position, const TVec3<float>* facing,
              const TVec3<float>* up = nullptr);
    // An empty id, or one whose type or slot is outside the tables, is
    // ignored; a slot that is not live is reported.
    void Remove(BillboardInstanceId id);

    // A menu material of "hologram_menu_reveal" per icon type whose texture
    // loaded, all sharing one depth-tested state group made in scope.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // The frame's copy of every live billboard, in frameScope.
    BillboardQuadsVisual* ExportVisualData(Scope& frameScope) const;
    // Render side: one world-space quad per exported billboard.
    static void UpdateScene(const BillboardQuadsVisual& visual, const CameraData& view, MenuRenderer& menu);

    // --- Icon shading and textures (set by the gameplay's reload and precache) ---
    // Requests the texture of every registered icon type into assets, by
    // its raw texture name; the handles follow the icon types' order.
    void Precache(TextureFactory& textures, AssetScope& assets);
    // The track effects' icon shading: unrevealed greyscale, revealed alpha,
    // unrevealed alpha, emissive. The materials take (x, 0, y, z) as their
    // unrevealed tint and w as emissive. The start values match the shipped
    // track-effect configuration, so icons look the same before its reload.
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

// The id's image, as the member walk writes it but for none's type index.
void WriteBillboardInstanceId(BitStream<1>& out, const void* object, const bind::TypeBinding&);

// True when id names a live billboard of its own icon type in types.
bool BillboardInstanceIsLive(ArrayView<const BillboardQuads::IconType> types, BillboardInstanceId id);

}  // namespace tavik

// The type index travels in 16 bits: none (-1) as all ones, without a
// report, and read back as -1; any other index that does not fit is
// reported once and sent as its low bits.
tqREFLECT(tavik::BillboardInstanceId, "struct tavik::BillboardInstanceId", tqFIELD(m_id, bind::DataFormatRaw(16)),
          tqFIELD(m_billboardTypeIdx, bind::DataFormatRaw(16)),
          ::tavik::bind::SerializeCustom<&::tavik::WriteBillboardInstanceId>(), tqAFTER_DESERIALIZE(AfterRead));
tqREFLECT(tavik::BillboardTypeComponent, "struct tavik::BillboardTypeComponent",
          tqFIELD(pos, ::tavik::bind::DataFormatRaw(32)), tqFIELD(fwd, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(up, ::tavik::bind::DataFormatRaw(32)), tqFIELD(colour, ::tavik::bind::DataFormatIntRange(0, 255, 32)),
          tqFIELD(radius, ::tavik::bind::DataFormatRaw(32)));
tqREFLECT(tavik::BillboardType, "class tavik::BillboardType", tqFIELD(m_texture, ::tavik::bind::DataFormatString()),
          tqFIELD(m_materialId, ::tavik::bind::DataFormatRaw(32)), ::tavik::bind::NotConstructible());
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

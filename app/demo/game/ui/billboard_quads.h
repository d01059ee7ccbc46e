#pragma once
// World-space icons of gameplay objects: the handle gameplay keeps and one
// billboard row. The icon types, their tables and the scene's set of them
// join these when the component tables exist.
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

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

}  // namespace tavik

// The type index travels in 16 bits; one that does not fit is reported by the
// stream and sent as its low bits.
tqREFLECT(tavik::BillboardInstanceId, "struct tavik::BillboardInstanceId", tqFIELD(m_id, bind::DataFormatRaw(16)),
          tqFIELD(m_billboardTypeIdx, bind::DataFormatRaw(16)));
tqREFLECT(tavik::BillboardTypeComponent, "struct tavik::BillboardTypeComponent", tqFIELD(pos), tqFIELD(fwd),
          tqFIELD(up), tqFIELD(colour), tqFIELD(radius));

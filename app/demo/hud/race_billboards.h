#pragma once
// The race's billboards: per local player the track sector billboards, and
// the player name billboards over the vehicles. Their drawing comes with the
// track visuals; they keep what they are built with.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;
struct GameVisual;

struct TrackSectorBillboardsVisual {
    u32 localPlayer = 0;
};

// One other player's billboard: who, in what, where and in whose colour.
struct PlayerNamePos {
    const char* name = "";
    const char* vehicleName = "";
    Mat4 transform;
    TVec4<float> colour{};
    u32 player = 0;  // the player's row
};

struct PlayerNameBillboardsVisual {
    ArrayView<PlayerNamePos> names;
    float scale = 1.0f;
};

class TrackSectorBillboards {
public:
    TrackSectorBillboards(LuaState* lua, const LuaTableReference* uidata, u32 localPlayer)
        : m_lua(lua), m_uidata(uidata), m_localPlayer(localPlayer) {
        m_visual.localPlayer = localPlayer;
    }

    // The frame's visual; the billboards' drawing comes with the track visuals.
    TrackSectorBillboardsVisual* Update(Scope& frameScope) {
        (void)frameScope;
        return &m_visual;
    }

    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    u32 m_localPlayer;
    TrackSectorBillboardsVisual m_visual;
};

class PlayerNameBillboards {
public:
    PlayerNameBillboards(LuaState* lua, const LuaTableReference* uidata) : m_lua(lua), m_uidata(uidata) {}

    // The frame's billboards, one per entry of names (in the frame scope).
    PlayerNameBillboardsVisual* Update(Scope& frameScope, ArrayView<PlayerNamePos> names, GameVisual& visual,
                                       float scale) {
        (void)frameScope, (void)visual;
        m_visual.names = names;
        m_visual.scale = scale;
        return &m_visual;
    }

    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    PlayerNameBillboardsVisual m_visual;
};

}  // namespace tavik

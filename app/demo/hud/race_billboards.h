#pragma once
// The race's billboards: per local player the track sector billboards, and
// the player name billboards over the vehicles. Their drawing comes with the
// track visuals; they keep what they are built with.
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;

class TrackSectorBillboards {
public:
    TrackSectorBillboards(LuaState* lua, const LuaTableReference* uidata, u32 localPlayer)
        : m_lua(lua), m_uidata(uidata), m_localPlayer(localPlayer) {}

    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    u32 m_localPlayer;
};

class PlayerNameBillboards {
public:
    PlayerNameBillboards(LuaState* lua, const LuaTableReference* uidata) : m_lua(lua), m_uidata(uidata) {}

    LuaState* m_lua;
    const LuaTableReference* m_uidata;
};

}  // namespace tavik

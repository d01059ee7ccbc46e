#pragma once
// One local player's race results menu. Its model and markup come with the
// HUD's menus; the scene reads its state to end the results.
#include "config/race_rules.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;

struct ResultsMenuVisual {
    bool fullBrightness = false;
};

class ResultsMenu {
public:
    // The model's state once the player has left the results.
    static constexpr s32 kDone = 5;

    ResultsMenu(const TaskSection& windowThread, const TaskSection& luaThread, const TaskSection& guiThread,
                LuaState* lua, const LuaTableReference* uidata, GameRules gameType)
        : m_windowThread(windowThread), m_luaThread(luaThread), m_guiThread(guiThread), m_lua(lua), m_uidata(uidata),
          m_gameType(gameType) {}

    bool IsDone() const { return m_state == kDone; }

    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    GameRules m_gameType;
    s32 m_state = 0;
    ResultsMenuVisual m_visual;
};

}  // namespace tavik

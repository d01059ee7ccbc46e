#pragma once
// The in-race pause menu. Its model and markup come with the HUD's menus;
// until then it is built with what it will read and never opens.
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;

struct PauseMenuVisual {
    float dimming = 0.0f;
};

class PauseMenu {
public:
    PauseMenu(const TaskSection& windowThread, const TaskSection& luaThread, const TaskSection& guiThread,
              LuaState* lua, const LuaTableReference* uidata)
        : m_windowThread(windowThread), m_luaThread(luaThread), m_guiThread(guiThread), m_lua(lua), m_uidata(uidata) {}

    // The menu's visual for the frame; null while it is closed.
    PauseMenuVisual* Update() { return m_open ? &m_visual : nullptr; }

    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    bool m_open = false;
    PauseMenuVisual m_visual;
};

}  // namespace tavik

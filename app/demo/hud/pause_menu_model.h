#pragma once
// The pause menu's model: the stack of its open menu states, 0 being the
// first page. Empty while the menu is closed.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

class PauseMenuM {
public:
    static constexpr u32 kMaxStates = 8;

    bool IsOpen() const { return m_numStates != 0; }
    // -1 while closed.
    s32 Top() const { return m_numStates ? m_states[m_numStates - 1] : -1; }
    void Push(s32 state) {
        if (!tqVerifyMsg(m_numStates < kMaxStates, "m_numStates < kMaxStates")) return;
        m_states[m_numStates++] = state;
    }
    void Pop() {
        if (m_numStates) --m_numStates;
    }
    void Clear() { m_numStates = 0; }

    s32 m_states[kMaxStates] = {};
    u32 m_numStates = 0;
};

}  // namespace tavik

#pragma once
// The "Quit simulator?" prompt of the pause screen. Esc brings it up; while
// it shows, the scene's simulation stands still. "Quit" asks the game to
// end, "Cancel" goes back to the race. The scene only points at it.
#include "tavik/core/types.h"

namespace tavik {

class ImGuiLock;

class SimPausedWindow {
public:
    static constexpr const char* kTitle = "Quit simulator?";
    static constexpr s32 kHidden = 0;
    static constexpr s32 kShown = 1;

    // Once a frame on the scene's physics worker: opens the prompt on Esc,
    // draws it under lock and takes its answer. Returns the state after the
    // update. Without a lock nobody could see or answer the prompt, so it
    // is hidden and holds nothing up.
    s32 Update(const ImGuiLock* lock, bool escapePressed);

    // "Quit" was chosen; stays set.
    bool QuitRequested() const { return m_quit; }

    s32 m_state = kHidden;
    bool m_quit = false;
};

}  // namespace tavik

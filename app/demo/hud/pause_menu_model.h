#pragma once
// The pause menu's model: a stack of menu states that every local player's
// controller drives, and the frame record it hands to the view, the
// renderer, the HUD and the audio listener. Empty stack: the menu is closed.
// Owned by the scene's game side; the record is the only thing other passes
// read.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AudioSystem;
class PlayerSystem;
class Scope;
struct UserInputs;

// One frame of the menu, in the frame Scope; null means closed.
struct PauseMenuVisual {
    s32 state = -1;         // the top state; -1 closed or leaving for the pits
    s32 activeItemId = -1;  // the selected entry's id; -1 none
    bool visible = false;   // state != -1
    float exposureScale = 1.0f;  // multiplies every view camera's exposure
};

class PauseMenuM {
public:
    // Stored in frame records and compared elsewhere: the numbers are fixed.
    enum State : s32 {
        Tutorial = 0,
        Pause = 1,
        Controls = 2,
        ConfirmReturnToPits = 3,
        ConfirmRestart = 4,
        ReturnToPits = 5,  // terminal: the scene leaves the race
        RestartRace = 6,   // terminal: the scene restarts it
        kNumStates = 7,
    };
    // An entry's `next` that closes the page instead of opening one.
    static constexpr State kPop = static_cast<State>(-1);

    struct MenuItem {
        s32 id;      // the view finds the entry's element by it
        State next;  // pushed on confirm; kPop pops
    };
    struct Menu {
        State state;
        ArrayView<const MenuItem> items;
        u32 startIdx;      // selected on entering the state
        bool cancelEvent;  // cancelling out of it sounds "menuCancel"
    };
    static const Menu menus[kNumStates];

    // Sound event names of AudioSystem::OnEvent.
    static constexpr const char* kScrollEvent = "menuScroll";
    static constexpr const char* kConfirmEvent = "menuConfirm";
    static constexpr const char* kCancelEvent = "menuCancel";

    void PushMenu(State menu);
    void PopState();

    // The frame's step: the menu's record, or null while it is closed, in the
    // frame it opens and once the pits were chosen. numLocalPlayers is the
    // scene's count; blockOpen keeps a closed menu closed; audio may be null.
    PauseMenuVisual* Update(Scope& frameScope, const UserInputs& inputs, u32 numLocalPlayers, AudioSystem* audio,
                            bool blockOpen, const PlayerSystem* players);
    // The input step of an open menu.
    void UpdateMenu(const UserInputs& inputs, AudioSystem* audio, const PlayerSystem* players);

    bool IsOpen() const { return !m_state.empty(); }
    // -1 while closed.
    s32 Top() const { return m_state.empty() ? -1 : m_state.back(); }

    rde::vector<State> m_state;
    u32 m_activeItemIdx = 0;
};

}  // namespace tavik

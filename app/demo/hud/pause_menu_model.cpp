// The pause menu's state machine: its pages, the stack, the players' inputs
// and the sounds.
#include "hud/pause_menu_model.h"

#include "audio/audio_system.h"
#include "gameplay/controller_task.h"
#include "gameplay/player_system.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/wrap.h"

namespace tavik {

namespace {

using PauseItem = PauseMenuM::MenuItem;

// Both the ids and the order matter: the view matches an entry by its id, while m_activeItemIdx
// counts positions in this list. Pause starts on index 3, the popping entry, so a confirm press
// straight after opening closes the menu again.
constexpr PauseItem kPauseItems[] = {
    {0, PauseMenuM::ConfirmReturnToPits}, {1, PauseMenuM::ConfirmRestart}, {2, PauseMenuM::Controls}, {3, PauseMenuM::kPop}};
// Both confirm pages start on index 0, which pops, so pressing confirm twice by mistake goes back
// instead of leaving the race.
constexpr PauseItem kConfirmReturnToPitsItems[] = {{4, PauseMenuM::kPop}, {5, PauseMenuM::ReturnToPits}};
constexpr PauseItem kConfirmRestartItems[] = {{4, PauseMenuM::kPop}, {5, PauseMenuM::RestartRace}};

bool PauseActionSet(const InputSlot& slot) { return slot.presses != 0; }

void PauseSound(AudioSystem* audio, const char* event) {
    if (audio) audio->OnEvent(event);
}

// The page of a state; states outside the table have none.
const PauseMenuM::Menu* PauseMenuOf(s32 state) {
    // The range test also turns away kPop, which is -1 and must not reach the array index.
    return state >= 0 && state < PauseMenuM::kNumStates ? &PauseMenuM::menus[state] : nullptr;
}
ArrayView<const PauseItem> PauseItemsOf(s32 state) {
    const PauseMenuM::Menu* menu = PauseMenuOf(state);
    return menu ? menu->items : ArrayView<const PauseItem>();
}

// Every player slot that is a local player with a controller, in slot
// order, with its input record. Controllers this machine has no record for
// read no input.
template <class Fn>
void ForEachPauseInput(const UserInputs& inputs, const PlayerSystem* players, Fn&& fn) {
    if (!players) return;
    for (u32 i = 0; i < players->NumPlayers(); ++i) {
        if (!players->IsLocal(int(i))) continue;
        const Player* p = players->GetPlayer(int(i));
        if (!p || p->localController < 0 || u32(p->localController) >= inputs.Capacity()) continue;
        // A false result from fn ends the walk, which gives the lowest player slot precedence.
        if (!fn(inputs.users[p->localController])) return;
    }
}

}  // namespace

// Indexed directly by the state's number, so the rows must stay in the order of the enum.
const PauseMenuM::Menu PauseMenuM::menus[kNumStates] = {
    {Tutorial, {}, 0, false},
    {Pause, kPauseItems, 3, true},
    {Controls, {}, 0, true},
    {ConfirmReturnToPits, kConfirmReturnToPitsItems, 0, true},
    {ConfirmRestart, kConfirmRestartItems, 0, true},
    {ReturnToPits, {}, 0, false},
    {RestartRace, {}, 0, false},
};

void PauseMenuM::PushMenu(State menu) {
    m_state.push_back(menu);
    if (const Menu* m = PauseMenuOf(menu)) {
        tqAssertMsg((0 == m->items.Size() && 0 == m->startIdx) || m->startIdx < m->items.Size(),
                    "0 == menus[menu].items.Size() && 0 == menus[menu].startIdx || menus[menu].startIdx < "
                    "menus[menu].items.Size()");
        m_activeItemIdx = m->startIdx;
    }
}

// The uncovered page starts again at its startIdx, not at the entry it was left on: back from
// Controls, Pause selects index 3 although index 2 opened it.
void PauseMenuM::PopState() {
    if (!tqVerifyMsg(!m_state.empty(), "!empty()")) return;
    m_state.pop_back();
    if (m_state.empty()) return;
    const Menu* m = PauseMenuOf(m_state.back());
    tqAssertMsg(m && m->startIdx < m->items.Size(),
                "menus[m_state.back()].startIdx < menus[m_state.back()].items.Size()");
    m_activeItemIdx = m ? m->startIdx : 0;
}

PauseMenuVisual* PauseMenuM::Update(Scope& frameScope, const UserInputs& inputs, u32 numLocalPlayers,
                                    AudioSystem* audio, bool blockOpen, const PlayerSystem* players) {
    // Nothing in Update leaves this state: it returns before any input is read, so the record
    // stays null from here on.
    if (!m_state.empty() && m_state.back() == ReturnToPits) return nullptr;
    if (!m_state.empty() && numLocalPlayers == 0 && m_state.back() == Tutorial) PopState();
    if (m_state.empty()) {
        if (blockOpen) return nullptr;
        ForEachPauseInput(inputs, players, [&](const UserInputs::UserInput& input) {
            if (!PauseActionSet(input.vehicle.toMenu)) return true;
            // Pushed once even if two players press in the same frame, because the false below
            // ends the walk.
            PushMenu(Pause);
            PauseSound(audio, kConfirmEvent);
            return false;
        });
        // Shown from the next frame on.
        return nullptr;
    }
    // Runs before the record is filled, so the record already shows the outcome of this frame's
    // input. The stack may be empty afterwards.
    UpdateMenu(inputs, audio, players);

    PauseMenuVisual* visual = frameScope.New<PauseMenuVisual>();
    if (!m_state.empty() && m_state.back() != ReturnToPits) {
        const s32 top = m_state.back();
        const ArrayView<const PauseItem> items = PauseItemsOf(top);
        visual->state = top;
        visual->activeItemId = items.Empty() ? -1 : items[m_activeItemIdx].id;
        visual->visible = true;
    }
    // In the frame that chooses the pits the page is already hidden but the exposure stays at
    // 0.05. In the frame that closes the menu a record is still returned, with scale 1.
    visual->exposureScale = m_state.empty() ? 1.0f : 0.05f;
    return visual;
}

void PauseMenuM::UpdateMenu(const UserInputs& inputs, AudioSystem* audio, const PlayerSystem* players) {
    if (m_state.empty()) return;
    const Menu* menu = PauseMenuOf(m_state.back());
    const ArrayView<const PauseItem> items = menu ? menu->items : ArrayView<const PauseItem>();
    bool up = false, down = false, ok = false, closed = false;
    ForEachPauseInput(inputs, players, [&](const UserInputs::UserInput& input) {
        const bool leave = (items.Empty() && (PauseActionSet(input.menu.ok) || PauseActionSet(input.vehicle.fusion))) ||
                           PauseActionSet(input.menu.cancel);
        if (leave) {
            // Later slots are not looked at this frame.
            if (menu && menu->cancelEvent) PauseSound(audio, kCancelEvent);
            // The flag is needed because items still refers to the popped page: without it, an ok
            // from an earlier slot would act on the wrong page below.
            PopState();
            closed = true;
            return false;
        }
        up = up || PauseActionSet(input.menu.up);
        down = down || PauseActionSet(input.menu.down);
        ok = ok || PauseActionSet(input.menu.ok);
        return true;
    });
    if (closed || items.Empty()) return;

    // Several players pressing the same way move once; up and down cancel.
    const s32 delta = (down ? 1 : 0) - (up ? 1 : 0);
    if (delta != 0) {
        const s32 numItems = s32(items.Size());
        // Computed signed so that -1 can occur before wrapping. With 4 entries, down from 3 gives
        // 4 and wraps to 0, and up from 0 gives -1 and wraps to 3. A move also wins over an ok
        // pressed in the same frame.
        m_activeItemIdx = u32(Wrap(s32(m_activeItemIdx) + delta, numItems));
        tqAssertMsg((int)m_activeItemIdx < numItems, "(int)m_activeItemIdx < numItems");
        PauseSound(audio, kScrollEvent);
    } else if (ok) {
        // The reference points into the static table, so it stays valid when PushMenu or PopState
        // changes the stack and the index.
        const PauseItem& item = items[m_activeItemIdx];
        if (item.next == kPop)
            PopState();
        else
            PushMenu(item.next);
        PauseSound(audio, kConfirmEvent);
    }
}

}  // namespace tavik

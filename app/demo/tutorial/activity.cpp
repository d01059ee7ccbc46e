/*
 * Runs the steps of a tutorial: an instruction page that a brake press dismisses, and an exercise
 * that works through several tracks of objectives side by side. Start resets the exercise;
 * BeginObjectives then enters each track's current objective and Update checks it, until one fails
 * or all tracks are done. At that point Update ends the run and logs it, and PollCompletion turns
 * the outcome into run again, completed or failed. UpdateUi chooses progress, results or failure
 * display from the same state.
 */
#include "tutorial/activity.h"

#include <cstdio>

#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_hooks.h"
#include "gameplay/tutorial_callbacks.h"
#include "gameplay/user_input.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/lua/bindlua.h"
#include "tavik/ui/markup_document.h"
#include "tavik/web/session_logger.h"
#include "tutorial/objectives_korvo/objective_support.h"
#include "tutorial/tutorial_module.h"
#include "tutorial/uioverlay.h"

#include <imgui.h>

namespace tavik {

constinit Atomic g_headsetRecentreRequest{0};
constinit LogSwitch g_activityLog{"ActivityCPP"};

namespace {

constexpr float kConfirmBrake = 0.75f;

bool BrakePressed(const VehicleUserInput& input) { return input.brake.value > kConfirmBrake; }

// Drops the fraction: 1.2345 seconds becomes 1234 milliseconds.
s32 Milliseconds(double seconds) { return s32(seconds * 1000.0); }

// A Lua function of a stack slot, kept in scope and released by its unwind.
struct ScopedFunction {
    LuaState* lua = nullptr;
    LuaFunctionReference reference;
    ~ScopedFunction() {
        if (lua) reference.Release(lua->L);
    }
};

SimulationActivity::Callback KeepFunction(Scope& scope, LuaState* lua, const LuaStackSlot& slot) {
    // A missing state or an absent function gives an empty callback, which callers test before
    // they call it.
    if (!lua || !slot.L) return {};
    ScopedFunction* f = scope.New<ScopedFunction>();
    f->lua = lua;
    f->reference.Acquire(lua->L, slot);
    // The callback points at the reference inside the scope's object, so it must not be used after
    // the scope unwinds.
    return {lua, &f->reference};
}

}  // namespace

// --- InstructionalActivity ---

InstructionalActivity::InstructionalActivity(Scope&, u32 id, ObjectiveUiOverlay* overlay, u32, u32,
                                             bool restartPoint)
    : m_overlay(overlay), m_id(id), m_restartPoint(restartPoint) {
    tqAssertMsg(overlay, "m_overlay");
}

void InstructionalActivity::Start(bool, GameplayData&, GameSystems*, const FrameTimeSample&) {
    // Zero marks the clock as not started; the first PollCompletion sets it.
    m_startTime = 0.0;
    m_brakeHeld = true;  // a brake already down when the screen shows does not count
    char name[64];
    // The longest result is 31 letters, 10 digits and the terminator, 42 bytes, so the name is
    // never cut.
    snprintf(name, sizeof(name), "InstructionalActivityInitialise%u", m_id);
    SessionLogger::LogScreenView(name);
}

void InstructionalActivity::HideUi() {
    if (m_overlay) m_overlay->Unload();
}

s32 InstructionalActivity::PollCompletion(Scope&, GameplayData&, GameSystems*, const FrameTimeSample& time,
                                          const VehicleUserInput& input, const TutorialCallbacks&) {
    // Reading time is counted from the first poll and not from Start, so a delay between the two
    // is left out.
    if (m_startTime == 0.0) m_startTime = time.time;
    const double elapsed = time.time - m_startTime;
    const bool pressed = BrakePressed(input);
    // A dismissal takes effect at once. Otherwise the page must have been up for more than a
    // second and the brake must have been seen released on an earlier poll, so one long press
    // cannot skip through.
    if (m_dismissed || (elapsed > 1.0 && pressed && !m_brakeHeld)) {
        // Cleared so that the same page, shown again, waits for the user.
        m_dismissed = false;
        SessionLogger::LogScreenView("InstructionalActivityComplete");
        SessionLogger::LogTiming("Instructions", "readtime", Milliseconds(elapsed));
        g_headsetRecentreRequest = 2;
        return TutorialCompletion_Completed;
    }
    m_brakeHeld = pressed;
    return TutorialCompletion_Running;
}

bool InstructionalActivity::UpdateUi(const LessonUiPass& pass) {
    if (m_overlay) m_overlay->Update(pass);
    return true;
}

// --- ObjectiveTrack ---

ObjectiveTrack::ObjectiveTrack(ArrayView<TutorialObjective* const> list, MemoryTag tag) : objectives(list.Size(), tag) {
    // Only the pointers are copied; the track shares the objectives with the list it came from.
    for (u32 i = 0; i < list.Size(); ++i) objectives[i] = list[i];
}

ObjectiveTrack::ObjectiveTrack(const ObjectiveTrack& rhs)
    : objectives(rhs.objectives.Length(), rhs.objectives.Tag()),
      done(rhs.done),
      entered(rhs.entered),
      keepChecking(rhs.keepChecking),
      current(rhs.current) {
    // The copy takes over the progress flags but points at the same objectives, so running both
    // tracks would drive the same objects twice.
    for (u32 i = 0; i < rhs.Count(); ++i) objectives[i] = rhs.objectives[i];
}

// A new block under the source's tag, as a copy has.
ObjectiveTrack& ObjectiveTrack::operator=(const ObjectiveTrack& rhs) {
    if (this != &rhs) *this = ObjectiveTrack(rhs);
    return *this;
}

// --- SimulationActivity ---

SimulationActivity::SimulationActivity(Scope& scope, u32 id, const char* name, LuaStackSlot start, LuaStackSlot end,
                                       LuaStackSlot input, u32 repeats, u32 attempts,
                                       const ArrayData<ObjectiveTrack>& tracks, const ArrayData<TutorialHud*>& huds,
                                       ObjectiveUiOverlay* overlay, bool failureCountsAsPass) {
    // Every slot of one call names the same state; an absent function has none.
    lua_State* L = start.L ? start.L : end.L ? end.L : input.L;
    // A coroutine's slots name its thread: the state is its main thread's.
    LuaState* lua = L ? LuaStates().Find(LuaMainThread(L)) : nullptr;
    // The counts become signed here because the countdowns in PollCompletion go below zero.
    Init(scope, id, name, lua, start, end, input, s32(repeats), s32(attempts), tracks.View(), huds.View(), overlay,
         failureCountsAsPass);
}

void SimulationActivity::Init(Scope& scope, u32 id, const char* name, LuaState* lua, const LuaStackSlot& start,
                              const LuaStackSlot& end, const LuaStackSlot& input, s32 repeats, s32 attempts,
                              ArrayView<const ObjectiveTrack> tracks, ArrayView<TutorialHud* const> huds,
                              ObjectiveUiOverlay* overlay, bool failureCountsAsPass) {
    m_id = id;
    m_name = name ? name : "";
    m_onStart = KeepFunction(scope, lua, start);
    m_onEnd = KeepFunction(scope, lua, end);
    m_onInput = KeepFunction(scope, lua, input);
    m_repeats = repeats;
    // 0 would repeat for ever: it counts as one pass.
    if (!tqVerifyMsg(m_repeats != 0, "m_repeats")) m_repeats = 1;
    // Unlike repeats, 0 is accepted: Start then makes the attempts left -1, the countdown moves
    // away from 0, and a failed exercise keeps running again.
    m_attempts = attempts;
    m_tracks = CopyOwnedList(tracks);
    m_huds = CopyOwnedList(huds);
    m_overlay = overlay;
    m_failureCountsAsPass = failureCountsAsPass;
}

void SimulationActivity::OnDeveloperDraw(Scope& scope, const LuaStackSlot& function) {
    // The slot is bound to the Lua state of whichever callback already exists. Without one there
    // is no state to use and the function is not kept; an earlier draw callback stays in place
    // when this one comes out empty.
    if (Callback c = KeepFunction(scope, m_onStart.lua ? m_onStart.lua : m_onEnd.lua ? m_onEnd.lua : m_onInput.lua,
                                  function))
        m_onDeveloperDraw = c;
}

void SimulationActivity::Start(bool restart, GameplayData& gameplay, GameSystems*, const FrameTimeSample& time) {
    m_failedObjective = nullptr;
    m_state = Running;
    m_brakeHeld = true;
    // A restart keeps both counters, since PollCompletion has already counted the finished run. On
    // a first start the run now beginning is taken off: 3 repeats leave 2.
    if (!restart) {
        m_repeatsLeft = m_repeats - 1;
        m_attemptsLeft = m_attempts - 1;
    }
    // Runs before the context is reset and the objectives are initialised, so they begin with
    // whatever the script has set up.
    if (m_onStart) LuaPCallAndReport(*m_onStart.lua, *m_onStart.function);
    m_startTime = time.time;
    tqLogInfoIf(g_activityLog, "SimulationActivity - Start Time Recorded %f", m_startTime);
    m_context.Reset();
    for (ObjectiveTrack& t : m_tracks) {
        t.done = t.entered = t.keepChecking = false;
        t.current = 0;
        // Initialises the whole track and not just its first objective; Enter follows later, when
        // an objective's turn comes.
        for (u32 k = 0; k < t.Count(); ++k) t.objectives[k]->Initialize(m_context, gameplay);
    }
    m_firstUiFrame = true;
}

void SimulationActivity::BeginObjectives(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                                         const FrameTimeSample& time, const UserInputs* inputs,
                                         const VehicleUserInput& input, const TutorialCallbacks&) {
    if (m_state != Running) return;
    // Called on every pass while the exercise runs, ahead of any Enter in the same pass.
    if (m_onInput) LuaPCallAndReport(*m_onInput.lua, *m_onInput.function, time.dt, inputs);
    for (ObjectiveTrack& t : m_tracks) {
        if (t.Count() == 0) {
            t.done = true;
            continue;
        }
        if (t.Finished() || t.entered) continue;
        // Guards against a second Enter for the same objective. Update clears the flag when it
        // moves to the next one, which is then entered on the following call here.
        t.entered = true;
        t.objectives[t.current]->Enter(scope, m_context, gameplay, systems, time, input);
    }
}

void SimulationActivity::Update(Scope& scope, TutorialModule& module, GameplayData& gameplay, GameSystems* systems,
                                const FrameTimeSample& time, const VehicleUserInput& input,
                                const TutorialCallbacks& hooks) {
    if (m_state != Running) return;
    // With no tracks, or only empty ones, this stays true and the exercise passes on its first
    // update.
    bool allDone = true;
    bool failed = false;
    for (ObjectiveTrack& t : m_tracks) {
        if (t.Count() == 0) {
            t.done = true;
            continue;
        }
        if (t.Finished()) continue;
        TutorialObjective* objective = t.objectives[t.current];
        const s32 result = objective->Check(scope, module, m_context, gameplay, systems, time, input, hooks);
        if (result == TutorialObjective::TransientPass || result == TutorialObjective::Pass) {
            // In a track of three, passes at positions 0 and 1 move on, while a pass at 2 sets
            // done and leaves current at 2. It therefore remains a valid index, which UpdateUi
            // relies on to show results.
            if (t.current + 1 < t.Count()) {
                ++t.current;
                t.entered = false;
            } else {
                t.done = true;
                // Remembers that the last objective passed only for the moment. Nothing in this
                // loop clears done again, so a later check that neither passes nor fails leaves
                // the track done.
                t.keepChecking = result == TutorialObjective::TransientPass;
            }
        } else if (result == TutorialObjective::Fail) {
            // The loop goes on after a failure, so if two tracks fail in one update the later one
            // is reported.
            m_failedObjective = objective;
            failed = true;
        }
        if (!t.done) allDone = false;
    }
    // Failure is tested first and wins, even when every track is also done.
    if (failed) {
        m_state = Failed;
        hooks.fail();
    } else if (allDone) {
        m_state = Passed;
        hooks.success();
    }
    // The state is already final and the hook has run by now, so the script's end callback comes
    // after both, once per finished run.
    if (m_state != Running) Finish(module, time);
}

void SimulationActivity::Finish(const TutorialModule& module, const FrameTimeSample& time) {
    End();
    m_endTime = time.time;
    tqLogInfoIf(g_activityLog, "SimulationActivity - End Time Recorded %f", m_endTime);
    // The objective's description doubles as the logged result of a failed run.
    const rde::string result = m_failedObjective ? m_failedObjective->GetDescription() : rde::string("Passed");
    tqLogInfoIf(g_activityLog, "%s %f %f", result.c_str(), m_startTime, m_endTime);
    const s32 ms = Milliseconds(m_endTime - m_startTime);
    SessionLogger::LogExerciseEvent(module.GetName(), s32(m_id), result.c_str(), ms);
    SessionLogger::LogTiming(module.GetName(), result.c_str(), ms);
}

void SimulationActivity::Dismiss() {
    const bool wasPassed = m_state == Passed;
    m_state = Passed;
    // Two steps: the first call turns a running or failed exercise into a passed one, and only a
    // call on an already passed one asks to leave the results.
    if (wasPassed) m_confirmRequested = true;
}

s32 SimulationActivity::PollCompletion(Scope&, GameplayData&, GameSystems*, const FrameTimeSample& time,
                                       const VehicleUserInput& input, const TutorialCallbacks&) {
    if (m_state == Running) return TutorialCompletion_Running;
    bool confirm = m_confirmRequested;
    m_confirmRequested = false;
    // Without an overlay or a failed objective there is no screen to confirm, so the exercise
    // moves on by itself.
    if ((m_state == Passed && !m_overlay) || (m_state == Failed && !m_failedObjective)) confirm = true;
    const bool pressed = BrakePressed(input);
    // The held flag starts as true and is not updated while the exercise runs, so a brake that is
    // down at the finish must be released and pressed again.
    if (time.time - m_endTime > double(0.1f) && pressed && !m_brakeHeld) confirm = true;
    m_brakeHeld = pressed;
    if (!confirm) return TutorialCompletion_Running;
    // The counter is compared before it drops: with 3 repeats it reads 2, 1, 0, giving two more
    // runs and then completion. A failure that counts as a pass uses up a repeat, not an attempt.
    if (m_state == Passed || m_failureCountsAsPass)
        return m_repeatsLeft-- != 0 ? TutorialCompletion_RunAgain : TutorialCompletion_Completed;
    // With 2 attempts the first failure runs again and the second ends the exercise as failed.
    // Passing does not refill the count, so the attempts are shared by all repeats.
    return m_attemptsLeft-- != 0 ? TutorialCompletion_RunAgain : TutorialCompletion_Failed;
}

bool SimulationActivity::UpdateUi(const LessonUiPass& pass) {
    if (m_state == Passed) {
        if (!m_overlay) return false;
        // Must come before the document list is read, which may still be empty until the pending
        // work is done.
        m_overlay->RunPendingInitialisation();
        MarkupDocument* results = m_overlay->m_documents.empty() ? nullptr : m_overlay->m_documents[0];
        if (!results) return false;
        MarkupElement* attempts = MarkupDocument::GetElementById(results, "attempts");
        MarkupElement* count = MarkupDocument::GetElementById(results, "attempts_count");
        MarkupElement* exercisePassed = MarkupDocument::GetElementById(results, "expassed");
        MarkupElement* modulePassed = MarkupDocument::GetElementById(results, "modpassed");
        MarkupElement* resultsList = MarkupDocument::GetElementById(results, "results");
        // PollCompletion has not counted this run yet, so the value is the number of runs still to
        // come: 2 after the first of 3.
        const bool more = m_repeatsLeft != 0;
        if (more && count) count->SetInnerRMLf("%d", m_repeatsLeft);
        if (attempts) attempts->SetVisible(more);
        if (exercisePassed) exercisePassed->SetVisible(!more);
        if (modulePassed) modulePassed->SetVisible(false);
        if (resultsList) resultsList->SetVisible(false);
        for (ObjectiveTrack& t : m_tracks)
            if (t.current < t.Count()) t.objectives[t.current]->DisplayResults(m_overlay);
        m_overlay->Update(pass.WithForce(true));
        return true;
    }
    if (m_state == Failed) {
        // The count is passed as it stands before PollCompletion lowers it, so 0 means that no
        // retry is left.
        if (m_failedObjective) m_failedObjective->UpdateFailureUi(pass.WithForce(true), m_attemptsLeft);
        return true;
    }
    bool first = true;
    for (ObjectiveTrack& t : m_tracks) {
        if (t.Finished() || t.Count() == 0) continue;
        // Only the first unfinished track passes on the caller's force flag; the others are
        // updated without it.
        t.objectives[t.current]->UpdateProgressUi(pass.WithForce(first && pass.force));
        first = false;
    }
    for (TutorialHud* h : m_huds) {
        // Start sets the flag again, so each HUD gets its first-frame call on every run. It is
        // cleared after the loop, so that all of them see it.
        if (m_firstUiFrame) h->FirstFrame(m_context);
        h->Update(pass.time, m_context);
        h->Draw(pass);
    }
    m_firstUiFrame = false;
    return false;
}

void SimulationActivity::HideUi() {
    // Shuts down every objective, including those the run never reached.
    for (ObjectiveTrack& t : m_tracks)
        for (u32 k = 0; k < t.Count(); ++k) t.objectives[k]->Shutdown();
    for (TutorialHud* h : m_huds) h->Hide();
    if (m_overlay) m_overlay->Unload();
}

void SimulationActivity::Abort(GameplayData& gameplay) {
    for (ObjectiveTrack& t : m_tracks)
        for (u32 k = 0; k < t.Count(); ++k) t.objectives[k]->Abort(gameplay);
}

void SimulationActivity::End() {
    if (m_onEnd) LuaPCallAndReport(*m_onEnd.lua, *m_onEnd.function);
}

void SimulationActivity::SaveProgress(rde::vector<unsigned>& out) {
    // Only the position in each track is stored; the done and entered flags are not.
    for (const ObjectiveTrack& t : m_tracks) out.push_back(t.current);
}

void SimulationActivity::LoadProgress(const rde::vector<unsigned>& in) {
    // All or nothing: a saved list with a different number of tracks is ignored. Start sets every
    // position back to 0, so progress has to be loaded after it.
    if (m_tracks.Length() == 0 || in.size() != m_tracks.Length()) return;
    for (u32 i = 0; i < m_tracks.Length(); ++i) m_tracks[i].current = in[i];
}

void SimulationActivity::DrawDebug(bool framed, DebugDrawContext* draw, ImGuiWindow& window, float value) {
    auto developerDraw = [&] {
        if (m_onDeveloperDraw)
            LuaPCallAndReport(*m_onDeveloperDraw.lua, *m_onDeveloperDraw.function, framed, draw, &window, value);
    };
    if (!window.IsVisible()) {
        // A hidden window still runs the script's callback, which may draw through the debug
        // context, but skips the tree.
        developerDraw();
        return;
    }
    // A closed node returns before the callback and before TreePop, which must only match a node
    // that was opened.
    if (!ImGui::TreeNodeEx(m_name.c_str(), framed ? ImGuiTreeNodeFlags_Framed : 0, "%s", m_name.c_str())) return;
    ImGui::TextUnformatted("Objectives");
    for (const ObjectiveTrack& t : m_tracks) {
        for (u32 k = 0; k < t.Count(); ++k) {
            // Done, current and still to come.
            const char* marker = k < t.current ? "\xef\x81\x86" : k == t.current ? "\xef\x83\x88" : "\xef\x82\x96";
            ImGui::Text("%s %s", marker, t.objectives[k]->GetTypeName());
        }
    }
    developerDraw();
    ImGui::TreePop();
}

}  // namespace tavik

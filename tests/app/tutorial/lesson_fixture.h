/*
 * Hands the module and the exercises prepared answers and records what they were asked. A test
 * fills the queues, passes the objects by address, runs updates and then reads the counters and
 * recorded arguments; nothing here checks anything itself. The two queues end differently: an
 * activity uses up its codes and then reports Running, while an objective keeps giving its last
 * result. Lessons are allocated in a LessonScope, and LessonTime supplies the clock, so no test
 * has to wait for real time.
 */
#pragma once
// Lessons built natively: scripted activities and objectives that answer
// what a test lines up and count what the module and activities ask.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/ui/markup_draw_list.h"
#include "tutorial/activity.h"
#include "tutorial/lesson.h"
#include "gameplay/tutorial_callbacks.h"
#include "tutorial/tutorial_module.h"

namespace tavik::test {

// An activity whose completion codes come from a queue (0 once it is empty).
struct ScriptedActivity : TutorialActivity, NonCopyable {
    explicit ScriptedActivity(u32 activityId = 0, bool restart = false) : id(activityId), restartPoint(restart) {}

    bool IsRestartPoint() override { return restartPoint; }
    void Start(bool restart, GameplayData&, GameSystems*, const FrameTimeSample&) override {
        // One entry per call, so a test can tell fresh starts from restarts and count both.
        starts.push_back(restart);
        running = true;
    }
    void HideUi() override {}
    void Abort(GameplayData&) override { ++aborts; }
    void End() override {
        ++ends;
        running = false;
    }
    void Dismiss() override { ++dismisses; }
    s32 PollCompletion(Scope&, GameplayData&, GameSystems*, const FrameTimeSample&, const VehicleUserInput& input,
                       const TutorialCallbacks&) override {
        // Copied before the queue is looked at, so the input is on record also when the answer is
        // Running.
        lastCopy = input;
        if (codes.empty()) return TutorialCompletion_Running;
        const s32 c = codes.front();
        codes.pop_front();
        return c;
    }
    void BeginObjectives(Scope&, GameplayData&, GameSystems*, const FrameTimeSample&, const UserInputs*,
                         const VehicleUserInput&, const TutorialCallbacks&) override {
        ++begins;
    }
    void Update(Scope&, TutorialModule&, GameplayData&, GameSystems*, const FrameTimeSample&,
                const VehicleUserInput&, const TutorialCallbacks&) override {
        ++updates;
    }
    bool UpdateUi(const LessonUiPass& pass) override {
        ++uiCalls;
        lastPass = pass;
        // The copied pass keeps just the pointer, which need not stay valid after the call, so the
        // rectangle itself is copied too.
        if (pass.rect) lastRect = *pass.rect;
        if (draws && pass.list) pass.list->Add("activity", this);
        return draws;
    }
    u32 GetId() override { return id; }
    void DrawDebug(bool framed, DebugDrawContext*, ImGuiWindow& window, float) override {
        debugViews.push_back(framed);
        debugWindowVisible = window.IsVisible();
    }
    void SaveProgress(rde::vector<unsigned>&) override {}
    void LoadProgress(const rde::vector<unsigned>&) override {}
    bool IsRunning() override { return running; }

    u32 id;
    bool restartPoint;
    bool running = false;
    bool draws = false;
    std::deque<s32> codes;
    std::vector<bool> starts;  // the restart flag of each start
    std::vector<bool> debugViews;  // the current-activity flag of each debug view
    bool debugWindowVisible = false;
    int ends = 0, aborts = 0, dismisses = 0, begins = 0, updates = 0, uiCalls = 0;
    VehicleUserInput lastCopy{};
    LessonUiPass lastPass;
    AspectFitRect lastRect{};
};

// An objective whose results come from a queue (its last result repeats).
struct ScriptedObjective : TutorialObjective, NonCopyable {
    // The pointer is kept, not the text, so the name must outlive the objective, as a literal
    // does.
    explicit ScriptedObjective(const char* typeName = "ScriptedObjective") : name(typeName) {}

    const char* GetTypeName() override { return name; }
    void Abort(GameplayData&) override { ++aborts; }
    void Enter(Scope&, ObjectiveContext&, GameplayData&, GameSystems*, const FrameTimeSample&,
               const VehicleUserInput&) override {
        ++enters;
    }
    Result Check(Scope&, TutorialModule&, ObjectiveContext&, GameplayData&, GameSystems*, const FrameTimeSample&,
                 const VehicleUserInput&, const TutorialCallbacks&) override {
        ++checks;
        // Results are used up except for the last: {None, Fail} answers None, Fail, Fail and so
        // on.
        if (results.size() > 1) {
            const Result r = results.front();
            results.pop_front();
            return r;
        }
        // An objective given no results stays at None and so never ends its track.
        return results.empty() ? None : results.front();
    }
    void UpdateProgressUi(const LessonUiPass& pass) override { progressForce.push_back(pass.force); }
    void UpdateFailureUi(const LessonUiPass&, s32 retries) override { failureRetries.push_back(retries); }
    void DisplayResults(ObjectiveUiOverlay*) override { ++results_shown; }
    void Initialize(ObjectiveContext&, GameplayData&) override { ++initializes; }
    void Shutdown() override { ++shutdowns; }

    const char* name;
    std::deque<Result> results;
    int aborts = 0, enters = 0, checks = 0, initializes = 0, shutdowns = 0, results_shown = 0;
    std::vector<bool> progressForce;
    std::vector<s32> failureRetries;
};

// A heap-backed scope for one test's lesson.
class LessonScope {
public:
    // The default, 1 << 20, is 1,048,576 bytes, shared by everything a test builds in the scope.
    explicit LessonScope(u64 size = 1 << 20)
        : m_block(new u8[size]), m_alloc(m_block.get(), size), m_scope(m_alloc, "lesson") {}
    Scope& Get() { return m_scope; }

private:
    // The order matters: the scope works on the allocator and the allocator on the block. Members
    // are destroyed in reverse, so the memory goes last.
    std::unique_ptr<u8[]> m_block;
    StackAlloc m_alloc;
    Scope m_scope;
};

// Hooks that count their calls.
struct CountingHooks {
    CountingHooks() : hooks(nullptr) {}
    TutorialCallbacks hooks;
};

// The previous time lies one step back: t = 1.0 with dt = 0.25 gives 0.75. At t = 0 it is
// negative.
inline FrameTimeSample LessonTime(double t, float dt = 1.0f / 60.0f) {
    FrameTimeSample s;
    s.time = t;
    s.dt = dt;
    s.previousTime = t - dt;
    return s;
}

}  // namespace tavik::test

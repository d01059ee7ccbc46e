// The frame record: locked views that release their locks exactly once,
// the reflected copy that holds nothing, shared slots that make readers wait
// for their writers, and the play state's preparation reading the previous
// frame's answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "scene/gameframedata.h"
#include "app/scene/scene_rig.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

TEST(LockedView, HoldsTheGivenLockUntilItEndsOrIsReplaced) {
    Futex first, second;
    first.Lock();
    second.Lock();
    float data[2] = {};
    {
        LockedView<ArrayView<float>> view(ArrayView<float>(data), first);
        EXPECT_TRUE(view.IsLocked());
        EXPECT_EQ(view.Get().Data(), data);

        // A moved view hands its lock over: the source no longer releases it.
        LockedView<ArrayView<float>> moved(std::move(view));
        EXPECT_FALSE(view.IsLocked());
        EXPECT_TRUE(moved.IsLocked());
        EXPECT_TRUE(first.dbg_IsLocked());

        // Storing a new view releases the old one's lock first.
        moved = LockedView<ArrayView<float>>(ArrayView<float>(data), second);
        EXPECT_FALSE(first.dbg_IsLocked());
        EXPECT_TRUE(second.dbg_IsLocked());

        // Somebody else takes the first lock: no view releases it again.
        first.Lock();
    }
    EXPECT_FALSE(second.dbg_IsLocked());
    EXPECT_TRUE(first.dbg_IsLocked());
    first.Unlock();
}

TEST(LockedView, AFreeLockIsReportedAndNeverReleasedByTheView) {
    Futex lock;
    {
        ExpectAssertions expect;
        LockedView<AreaOfEffectVisual*> view(nullptr, lock);
        EXPECT_TRUE(expect.Saw("lock.dbg_IsLocked() == true"));
        EXPECT_FALSE(view.IsLocked());
        // Taken later by its owner; the view's end must leave it held.
        lock.Lock();
    }
    EXPECT_TRUE(lock.dbg_IsLocked());
    lock.Unlock();
}

// The four locks of a frame's views, and a visual holding some of them.
struct FrameLocks {
    Futex cells, aoe, modules, gui;
    Futex* All(u32 i) { return i == 0 ? &cells : i == 1 ? &aoe : i == 2 ? &modules : &gui; }

    // Views for the bits of `held`; the others are left empty.
    void Fill(GameVisual& visual, u32 held) {
        if (held & 1) {
            cells.Lock();
            visual.sectorCellEnergies = LockedView<ArrayView<float>>({}, cells);
        }
        if (held & 2) {
            aoe.Lock();
            visual.areaOfEffect = LockedView<AreaOfEffectVisual*>(nullptr, aoe);
        }
        if (held & 4) {
            modules.Lock();
            visual.tutorialModules = LockedView<ArrayView<Ptr<LessonModuleHooks>>>({}, modules);
        }
        if (held & 8) {
            gui.Lock();
            visual.gui = LockedView<GuiData>({}, gui);
        }
    }
};

// The members a frame fills: team names and node movements.
void FillFrameArrays(GameVisual& visual) {
    static const char* const kNames[] = {"a", "b", "c"};
    visual.teamColourNames = ArrayView<const char* const>(kNames, 3);
    visual.nodeMovements.push_back(NodeMovementRequest{});
}

TEST(GameFrameDataRelease, ReleasesExactlyTheHeldViewsOnce) {
    const u32 cases[] = {0, 1, 2, 4, 8, 5, 10, 15};
    for (u32 held : cases) {
        SCOPED_TRACE(held);
        FrameLocks locks;
        Futex bystander;
        bystander.Lock();
        {
            GameVisual visual;
            locks.Fill(visual, held);
            if (held) FillFrameArrays(visual);
            GameFrameData::ReleaseFrameViews(visual);
            for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(locks.All(i)->dbg_IsLocked()) << i;
            EXPECT_EQ(visual.teamColourNames.Size(), 0u);
            EXPECT_EQ(visual.nodeMovements.capacity(), 0u);
            EXPECT_STREQ(visual.nodeMovements.get_allocator().get_name(), "DEFAULT");

            // The owners take their locks again before the visual ends: its
            // end must not release them a second time.
            for (u32 i = 0; i < 4; ++i)
                if (held & (1u << i)) locks.All(i)->Lock();
        }
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(locks.All(i)->dbg_IsLocked(), (held & (1u << i)) != 0) << i;
            if (held & (1u << i)) locks.All(i)->Unlock();
        }
        EXPECT_TRUE(bystander.dbg_IsLocked());
        bystander.Unlock();
    }
}

const bind::ConstructorBinding* FindFrameDataConstructor(const char* name) {
    for (const bind::ConstructorBinding& c : bind::TypeOf<GameFrameData>().constructors)
        if (std::string(c.name) == name) return &c;
    return nullptr;
}

// The record's placements refuse; the scene builds and copies frame records
// through the native constructors, and the record's destroy ends them.
TEST(GameFrameDataReflection, ACopyOfAHeldRecordHoldsNothingAndOwnsNothing) {
    const bind::TypeBinding& type = bind::TypeOf<GameFrameData>();
    EXPECT_STREQ(type.name, "GameFrameData");
    EXPECT_EQ(type.members.Size(), 6u);
    ASSERT_TRUE(FindFrameDataConstructor("[default]") && FindFrameDataConstructor("[copy]") && type.destroy);

    struct alignas(GameFrameData) Storage {
        u8 bytes[sizeof(GameFrameData)];
    };
    auto source = std::make_unique<Storage>();
    auto copy = std::make_unique<Storage>();
    FrameLocks locks;
    auto* original = new (source.get()) GameFrameData();
    GameVisual& visual = original->physicsTask.value;
    locks.Fill(visual, 15);
    FillFrameArrays(visual);
    visual.visualDt = 0.25f;
    original->quitRequest.value = 1;

    auto* copied = new (copy.get()) GameFrameData(*original);
    const GameVisual& copiedVisual = copied->physicsTask.value;
    EXPECT_EQ(copiedVisual.visualDt, 0.25f);
    EXPECT_EQ(copied->quitRequest.value, 1u);
    EXPECT_FALSE(copiedVisual.sectorCellEnergies.IsLocked());
    EXPECT_FALSE(copiedVisual.areaOfEffect.IsLocked());
    EXPECT_FALSE(copiedVisual.tutorialModules.IsLocked());
    EXPECT_FALSE(copiedVisual.gui.IsLocked());
    EXPECT_EQ(copiedVisual.teamColourNames.Size(), 0u);
    EXPECT_EQ(copiedVisual.nodeMovements.size(), 0u);

    // The copy ends first and leaves every lock with the original.
    type.destroy(copied);
    for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(locks.All(i)->dbg_IsLocked()) << i;
    // A second release of any lock would be reported ("value == 1").
    type.destroy(original);
    for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(locks.All(i)->dbg_IsLocked()) << i;
}

// The calling thread as the one worker of a pool that goes on running.
struct FrameRecordWorker {
    Atomic exit{0};
    internal::ThreadId id{1, 0, 1, 1, &exit, nullptr, 0};
    AsWorker as{id};
};

TEST(GameFrameDataShared, AReadAfterTheConsumeIsReported) {
    FrameRecordWorker worker;
    GameFrameData frame;
    frame.markup.Consume();
    ExpectAssertions expect;
    frame.markup.Read();
    EXPECT_TRUE(expect.Saw("dbgConsumed.SetIfEqual(0,0)"));
}

TEST(GameFrameDataMarkup, AbortReportsCommandsLeftFromTheFirstUnconsumedSlot) {
    GameFrameData frame;
    GameFrameData::Markup& markup = frame.markup.value;
    auto* pending = reinterpret_cast<MarkupDrawList*>(&markup);
    // Consumed slots may still point at their commands.
    markup.hudCommands[3].commands = pending;
    markup.firstCamera = 4;
    markup.Abort();
    markup.hudCommands[GameFrameData::Markup::kNumCameras - 1].commands = pending;
    ExpectAssertions expect;
    markup.Abort();
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(expect.Saw("!hudCommands[idxCamera].commands"));
}

// ---- On the game's systems ------------------------------------------------------

// As the Lua thread's worker.
void WriteQuitRequest(GameFrameData& frame, internal::ThreadId& lua, u32 value) {
    AsWorker as(lua);
    tqTASK_BEGIN(, frame.quitRequest.Task(), lua)
        frame.quitRequest.Write() = value;
    tqTASK_END
}

void WriteSceneSwitch(GameFrameData& frame, internal::ThreadId& t, bool allow) {
    tqTASKLIST_BEGIN(, frame.allowSceneSwitch.Task(), t)
        frame.allowSceneSwitch.Write() = allow;
    tqTASKLIST_END
}

TEST(GameFrameDataOnSystems, BuiltOverTheLogicalThreadsAReadWaitsForItsWriter) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = 2;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        auto frameScope = std::make_unique<LocalScope<1 << 16>>();
        auto* frame = frameScope->Get().New<GameFrameData>(*frameScope, systems, scene, nullptr);

        // Sections over the logical threads' workers, flags dropped, not yet entered.
        EXPECT_EQ(frame->quitRequest.task.workers, systems.m_luaThread.WorkersUsed());
        EXPECT_EQ(frame->physicsTask.task.workers, systems.m_luaThread.WorkersUsed());
        EXPECT_EQ(frame->markup.task.workers, systems.m_guiThread.WorkersUsed());
        EXPECT_EQ(frame->everythingButRender.workers, t.poolMask);
        EXPECT_TRUE(frame->allowSceneSwitch.task.IsTaskList());
        EXPECT_EQ(frame->allowSceneSwitch.task.WorkersUsed(), 1u);
        EXPECT_FALSE(internal::IsTaskSectionDone(frame->quitRequest.task));
        EXPECT_EQ(frame->scene.Get(), &scene);
        EXPECT_TRUE(frame->sceneTransition);

        // The Lua thread's worker writes late; worker 0's read waits for it.
        internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
        std::atomic<bool> written{false};
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            AsWorker as(lua);
            tqTASK_BEGIN(, frame->quitRequest.Task(), lua)
                frame->quitRequest.Write() = 1;
                written = true;
            tqTASK_END
        });
        const u32 quit = frame->quitRequest.Read();
        EXPECT_TRUE(written.load());
        EXPECT_EQ(quit, 1u);
        writer.join();
    });
    EXPECT_TRUE(rig.ran);
}

TEST(GameFrameDataOnSystems, PlayStatePreparationReadsThePreviousFramesAnswers) {
    Watchdog watchdog;
    struct Case {
        const char* name;
        u32 quit;
        bool allowSwitch;
        bool nextReady;
        bool shutdown;  // the next state is the shutdown state
        bool switched;  // the play state runs the next scene
    };
    const Case cases[] = {
        {"nothing asked", 0, false, false, false, false},
        {"switch allowed, next scene not ready", 0, true, false, false, false},
        {"next scene ready but no switch allowed", 0, false, true, false, false},
        {"switch allowed, next scene ready", 0, true, true, false, true},
        {"quit", 1, true, true, true, false},
    };
    SceneRig rig;
    rig.workers = 2;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        GameScene* next = NewGameScene(t, systems, FrameTime{}, scene.Config());
        SceneTransition transition;
        transition.m_prevScene = &scene;
        next->m_transition = &transition;
        internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto frameScope = std::make_unique<LocalScope<1 << 17>>();
            Scope& s = *frameScope;
            auto* prev = s.New<GameFrameData>(s, systems, scene, nullptr);
            WriteQuitRequest(*prev, lua, c.quit);
            WriteSceneSwitch(*prev, t, c.allowSwitch);
            SceneTransitionData pending{nullptr, next, c.nextReady, false};
            prev->sceneTransition = &pending;

            PlayState play(&scene);
            GameState* nextState = nullptr;
            const bool exitOnAssert = g_exitOnAssert;
            const StateData data =
                play.PrepareFrame(s, systems, t, reinterpret_cast<StateData>(prev), &nextState);
            g_exitOnAssert = exitOnAssert;
            auto* made = reinterpret_cast<GameFrameData*>(data);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->scene.Get(), c.switched ? next : &scene);
            EXPECT_EQ(play.m_scene, c.switched ? next : &scene);
            if (c.shutdown) {
                EXPECT_NE(dynamic_cast<ShutdownState*>(nextState), nullptr);
                FreeGameState(nextState);
            } else {
                EXPECT_EQ(nextState, &play);
            }
        }
        FreeGameScene(next);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test

// The developer connection's frame-debug interrupt on the real frame loop:
// every worker meets once between two frames, and worker 0 releases them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "task_support.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik::test {
namespace {

constexpr u32 kRefreshFrame = 2;
constexpr u32 kEndFrame = 5;

// One script is shared by all workers. The values start at -1 where zero is a meaningful result,
// so a step that never ran can be told from one that saw zero.
struct InterruptScript {
    DevConnectionImpl* dev = nullptr;
    u32 next = 0;
    std::atomic<u32> interruptedFrame{0};  // written while the frame before runs
    std::atomic<int> arrived{0};
    std::atomic<int> arrivedWhenReleased{-1};
    std::atomic<int> interruptAtFrameStart{-1};
    std::atomic<int> framesAfter{0};
};
struct InterruptFrame {
    u32 number;
};

void* InterruptPrepare(Scope& scratch, void* user, void*, void*, internal::ThreadId&, void** interrupt) {
    auto* s = static_cast<InterruptScript*>(user);
    const u32 n = s->next++;
    // Returning null ends the loop, so frames 0 to 4 are run.
    if (n >= kEndFrame) return nullptr;
    // A tool's request arrives while frames are prepared; the next frame to
    // be prepared takes the interrupt, as ChooseInterrupt does.
    if (n == kRefreshFrame) {
        static const char request[] = R"({"type":"refresh","files":[]})";
        // The length leaves out the terminating zero. The request raises m_interrupt, so the check
        // below attaches the interrupt to this same frame.
        EXPECT_TRUE(s->dev->RefreshFiles(request, sizeof(request) - 1, true));
    }
    if (int(s->dev->m_interrupt) != 0) {
        *interrupt = s;
        s->interruptedFrame = n;
    }
    auto* f = static_cast<InterruptFrame*>(scratch.Alloc(sizeof(InterruptFrame)));
    f->number = n;
    return f;
}

void InterruptRunTask(Scope&, void* user, void*, void* frame, internal::ThreadId&) {
    auto* s = static_cast<InterruptScript*>(user);
    const u32 n = static_cast<InterruptFrame*>(frame)->number;
    // interruptedFrame starts at 0, which is also the number of the first frame. The second test
    // keeps frame 0 from being taken for the interrupted one.
    if (n == s->interruptedFrame && n >= kRefreshFrame) {
        int expected = -1;
        // Only the first worker to get here replaces the -1; later ones fail the exchange and
        // leave its value. The 0 expected at the end means that the interrupt was already cleared
        // when the frame's tasks began.
        s->interruptAtFrameStart.compare_exchange_strong(expected, int(s->dev->m_interrupt));
        ++s->framesAfter;
    }
}

void OnDevInterrupt(Scope&, void*, void* user, internal::ThreadId& thread) {
    auto* s = static_cast<InterruptScript*>(user);
    // Counted before the meeting, so that once worker 0 comes out of it, arrived shows how many
    // workers had got there. Reading 3 proves that it did not release them early.
    ++s->arrived;
    s->dev->PerformFrameDebugOperation(thread);
    if (thread.index == 0) s->arrivedWhenReleased = s->arrived.load();
}

void* SetUpLoop(Scope&, internal::ThreadId& thread, TaskLoop&, TaskLoop::Config& config) {
    // Worker 0 alone fills in the callbacks. The script reaches them as user data, taken from the
    // setup pointer given to Run.
    if (thread.index == 0) {
        config.userData = config.setupData;
        config.userPrepare = &InterruptPrepare;
        config.userTask = &InterruptRunTask;
        config.userInterrupt = &OnDevInterrupt;
    }
    return nullptr;
}

TEST(DevFrameDebugInterrupt, ThreeWorkersMeetBeforeTheNextFrame) {
    Watchdog watchdog;
    HeapScope scope;
    InterruptScript script;
    script.dev = scope.Get().New<DevConnectionImpl>();
    LoopRig rig;
    rig.workers = 3;
    rig.Run(&SetUpLoop, &script);
    EXPECT_EQ(script.arrived, 3);
    EXPECT_EQ(script.arrivedWhenReleased, 3);
    EXPECT_EQ(script.interruptAtFrameStart, 0);
    // Each of the three workers runs the task of the interrupted frame once.
    EXPECT_EQ(script.framesAfter, 3);
    EXPECT_EQ(int(script.dev->m_interrupt), 0);
    EXPECT_EQ(script.dev->m_refreshFiles, nullptr);
}

}  // namespace
}  // namespace tavik::test

/*
 * Posts completions to a thread's queue from another thread and checks that they run on the owning
 * thread, in posting order, and only inside its alertable waits. It also covers the semaphore
 * those waits can be made on.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/os/os_thread.h"
#include "support.h"

namespace tavik {
namespace {

// The completion is the base class, so the callback can cast the pointer it gets back to the whole
// record. The record lives on the test's stack and must outlast its run.
struct Recorded : os::Completion {
    std::vector<int>* order;
    int value;
    std::thread::id ranOn;
};

void RecordCompletion(os::Completion* c) {
    auto* r = static_cast<Recorded*>(c);
    r->order->push_back(r->value);
    r->ranOn = std::this_thread::get_id();
}

TEST(CompletionQueue, AlertableWaitsRunTheThreadsCompletionsInOrder) {
    test::Watchdog watchdog;
    std::vector<int> order;
    Recorded items[3];
    os::CompletionQueue* mine = os::CurrentCompletionQueue();
    // Joining at once guarantees that all three are queued before the check that none has run.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            items[i].fn = &RecordCompletion;
            items[i].order = &order;
            items[i].value = i;
            os::PostCompletion(mine, &items[i]);
        }
    }).join();
    EXPECT_TRUE(order.empty()) << "nothing runs outside an alertable wait";
    os::SleepAlertable(1000);  // returns at once: it ran completions
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (const Recorded& r : items) EXPECT_EQ(r.ranOn, std::this_thread::get_id());

    os::Semaphore* s = os::CreateSemaphore(0, 2);
    ASSERT_NE(s, nullptr);
    Recorded late;
    late.fn = &RecordCompletion;
    late.order = &order;
    late.value = 3;
    os::PostCompletion(mine, &late);
    // The semaphore has no count, so the pending completion alone ends this wait.
    EXPECT_EQ(os::WaitSemaphoreAlertable(s, 1000), os::WaitResult::Completions);
    EXPECT_EQ(order.back(), 3);
    os::CloseSemaphore(s);
}

TEST(Semaphore, ReleasesBeyondTheMaximumAreIgnored) {
    os::Semaphore* s = os::CreateSemaphore(0, 2);
    ASSERT_NE(s, nullptr);
    // Five releases against a maximum of two leave a count of two: two waits succeed and the third
    // times out.
    os::ReleaseSemaphore(s, 5);
    EXPECT_EQ(os::WaitSemaphoreAlertable(s, 1), os::WaitResult::Signaled);
    EXPECT_EQ(os::WaitSemaphoreAlertable(s, 1), os::WaitResult::Signaled);
    EXPECT_EQ(os::WaitSemaphoreAlertable(s, 1), os::WaitResult::TimedOut);
    os::CloseSemaphore(s);
}

}  // namespace
}  // namespace tavik

#pragma once
// A hand-over slot: a value written inside the block of its section and read
// by other tasks only once that section is done. Used once per frame: written
// once, then read any number of times or consumed once. The debug words only
// report misuse; they never hold anybody up.
#include "tavik/core/thread/task_section.h"

namespace tavik {

template <class T, class S = TaskSection>
class Shared {
public:
    // S = TaskList: one slot.
    Shared() = default;
    // S = TaskSection: a counting copy of section (often a logical thread's mask).
    explicit Shared(const S& section) : task(section) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Inside the block of Task(), before anybody read or consumed it.
    T& Write() {
        tqAssertMsg(dbgConsumed.SetIfEqual(0, 0), "dbgConsumed.SetIfEqual(0,0)");
        tqAssertMsg(dbgRead.SetIfEqual(0, 0), "dbgRead.SetIfEqual(0,0)");
        return value;
    }
    // Waits until the section is done; any number of readers.
    const T& Read() {
        tqWAIT(SharedData, task);
        tqAssertMsg(dbgConsumed.SetIfEqual(0, 0), "dbgConsumed.SetIfEqual(0,0)");
        dbgRead = 1;
        return value;
    }
    // Waits until the section is done; the one taker, instead of readers.
    T& Consume() {
        tqWAIT(SharedData, task);
        tqAssertMsg(dbgConsumed.SetIfEqual(1, 0), "dbgConsumed.SetIfEqual(1,0)");
        tqAssertMsg(dbgRead.SetIfEqual(0, 0), "dbgRead.SetIfEqual(0,0)");
        return value;
    }
    void AssertTaskDone() const {
        tqAssertMsg(internal::IsTaskSectionDone(task), "tavik::internal::IsTaskSectionDone(task)");
    }
    S& Task() { return task; }

    T value{};
    S task;
    Atomic dbgConsumed{0};
    Atomic dbgRead{0};
};

}  // namespace tavik

#pragma once
// A process-wide table that a script reload rewrites while render passes
// read it: each reload publishes a complete new copy through one atomic
// pointer, so a reader sees either the old table or the new one, never half
// of each. Copies live as long as the table (a pass may still hold one).
#include <concepts>

#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

template <class T>
class PublishedTable {
public:
    // fixed: what Current gives before the first Publish.
    explicit constexpr PublishedTable(const T& fixed) : m_fixed(&fixed) {}
    ~PublishedTable() {
        Copy* copy = Head();
        while (copy) {
            Copy* older = copy->older;
            delete copy;
            copy = older;
        }
    }
    PublishedTable(const PublishedTable&) = delete;
    PublishedTable& operator=(const PublishedTable&) = delete;

    const T& Current() const {
        const Copy* copy = Head();
        return copy ? copy->table : *m_fixed;
    }
    // A table equal to the current one is no new copy: the layout scripts
    // are read every frame, and each copy lives as long as the table.
    void Publish(const T& table) {
        if constexpr (std::equality_comparable<T>)
            if (table == Current()) return;
        Copy* copy = new Copy{table, nullptr};
        for (;;) {
            const s64 head = m_current;
            copy->older = reinterpret_cast<Copy*>(intptr_t(head));
            if (m_current.SetIfEqual(s64(intptr_t(copy)), head)) return;
        }
    }

private:
    struct Copy {
        T table;
        Copy* older;
    };
    Copy* Head() const { return reinterpret_cast<Copy*>(intptr_t(s64(m_current))); }

    const T* m_fixed;
    Atomic64 m_current;  // the newest Copy; 0 before the first
};

}  // namespace tavik

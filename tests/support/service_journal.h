#pragma once
// Records the services' construction ("+Name") and destruction ("-Name")
// while it lives.
#include <string>
#include <vector>

#include "tavik/core/service_journal.h"

namespace tavik::test {

class ServiceJournal {
public:
    ServiceJournal() {
        s_current = this;
        m_previous = internal::SetServiceJournalHook([](const char* service, bool created) {
            s_current->m_lines.push_back(std::string(created ? "+" : "-") + service);
        });
    }
    ~ServiceJournal() {
        internal::SetServiceJournalHook(m_previous);
        s_current = nullptr;
    }
    ServiceJournal(const ServiceJournal&) = delete;
    ServiceJournal& operator=(const ServiceJournal&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    static inline ServiceJournal* s_current = nullptr;
    std::vector<std::string> m_lines;
    internal::ServiceJournalHook m_previous;
};

}  // namespace tavik::test

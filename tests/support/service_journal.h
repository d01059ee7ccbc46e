/*
 * Installs a hook for its lifetime and turns each call into a line. The destructor puts back the
 * hook found at construction, so nested journals must end in reverse order.
 */
#pragma once
// Records the services' construction ("+Name") and destruction ("-Name")
// while it lives.
#include <string>
#include <vector>

#include "tavik/core/service_life.h"

namespace tavik::test {

class ServiceJournal {
public:
    ServiceJournal() { m_previous = internal::SetServiceLifeHook(&Record, this); }
    ~ServiceJournal() { internal::SetServiceLifeHook(m_previous.hook, m_previous.user); }
    // The hook was given this object's address, and a copy would restore the previous hook a
    // second time.
    ServiceJournal(const ServiceJournal&) = delete;
    ServiceJournal& operator=(const ServiceJournal&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    static void Record(void* user, const char* service, const void*, bool alive) {
        static_cast<ServiceJournal*>(user)->m_lines.push_back(std::string(alive ? "+" : "-") + service);
    }
    internal::ServiceLifeHookRecord m_previous{};
    std::vector<std::string> m_lines;
};

}  // namespace tavik::test

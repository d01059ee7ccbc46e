#pragma once
// The container allocator: a name for diagnostics over the engine heap.
#include <cstddef>

namespace rde {

class allocator {
public:
    explicit allocator(const char* name = "DEFAULT") : m_name(name) {}
    void* allocate(std::size_t bytes, int flags = 0);
    void deallocate(void* p, std::size_t bytes) noexcept;
    const char* get_name() const { return m_name; }
    void set_name(const char* name) { m_name = name; }

private:
    const char* m_name;
};

inline bool operator==(const allocator&, const allocator&) { return true; }

}  // namespace rde

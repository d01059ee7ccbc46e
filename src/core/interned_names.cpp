/*
 * Keeps one stored copy of each distinct text, so equal texts come back as the same pointer.
 * Lookup and insert share one hold of the lock, so two threads cannot both add a text.
 */
#include "tavik/core/interned_names.h"

#include <cstring>

namespace tavik {

bool InternedNames::Less::Compare(const char* a, const char* b) { return strcmp(a, b) < 0; }

const char* InternedNames::Intern(const char* text) {
    if (!text) return nullptr;
    FutexLock lock(m_lock);
    auto it = m_names.find(text);
    if (it == m_names.end()) it = m_names.emplace(text, rde::allocator("DEFAULT")).first;
    return it->c_str();
}

u32 InternedNames::Count() const {
    FutexLock lock(m_lock);
    return static_cast<u32>(m_names.size());
}

InternedNames& InternedNames::Global() {
    static InternedNames s_names;
    return s_names;
}

const char* InternName(const char* text) { return InternedNames::Global().Intern(text); }

}  // namespace tavik

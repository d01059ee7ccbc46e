#pragma once
// The interned-name set: one ordered set of engine strings for the whole
// process. Asset names, GPU buffer names and texture debug names are copied
// into it once and callers keep the address of the copy, which lives as long
// as the set. Names are never removed.
//
// Threads: Intern from anywhere; the set has its own lock.
#include <set>

#include "tavik/core/std_allocator.h"
#include "tavik/core/thread/futex.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class InternedNames {
public:
    InternedNames() = default;
    InternedNames(const InternedNames&) = delete;
    InternedNames& operator=(const InternedNames&) = delete;

    // The set's copy of text (an equal name already held is reused); null
    // for a null text.
    const char* Intern(const char* text);
    u32 Count() const;

    // The process-wide set, made on first use and destroyed at exit.
    static InternedNames& Global();

private:
    // Looks names up by plain text, so a held name costs no copy.
    struct Less {
        using is_transparent = void;
        static const char* Text(const rde::string& s) { return s.c_str(); }
        static const char* Text(const char* s) { return s; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return Compare(Text(a), Text(b));
        }
        static bool Compare(const char* a, const char* b);
    };

    mutable Futex m_lock;
    std::set<rde::string, Less, StdHeapAllocator<rde::string>> m_names;
};

// InternedNames::Global().Intern(text).
const char* InternName(const char* text);

}  // namespace tavik

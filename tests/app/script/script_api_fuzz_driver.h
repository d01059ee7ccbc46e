#pragma once
// One fuzz input as a short run of script calls on the game's bound types,
// used by the libFuzzer target and by the corpus test in app_tests (the
// entries need the whole game). A fresh Lua state with the game's and the
// tutorial's types registered and a fresh scope per input; the bytes pick
// entries (box and scope constructors, copies, SetMembers, methods,
// functions) and the values they get: nil, booleans, numbers of every bit
// pattern, strings, tables nested a little, the scope, entries as functions,
// a default box of the entry's own type (for a tutorial entry, of any of its
// records) and what earlier calls gave. The tutorial's entries are those that
// want no object of the running game: objectives, ids, popup lines, tracks
// and spawner settings. Every call runs under lua_pcall: a Lua error is an
// answer, not a finding.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the heap holds other than it did before the input once the
// state and the scope are gone.
bool RunScriptApiInput(const u8* data, size_t size);

// The reports wrong script arguments rightly trip: the argument-count check
// of every entry, the scratch-scope report of a table given to SetMembers,
// the refused constructions, the members a table left out of a type that
// wants them all, and the objectives' reports of unknown input names and
// empty lists. function is the reporting function's name.
bool IsExpectedScriptApiAssertion(const char* expression, const char* function);

}  // namespace tavik::fuzz

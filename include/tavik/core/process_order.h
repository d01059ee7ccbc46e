#pragma once
// The engine's process-wide objects whose making or ending runs code. This one
// list fixes when each is made before main and, in reverse, when it ends after
// main, whatever the link order of the areas. Logging comes first so that it
// ends last: the lines and assertion reports of every later destructor still
// reach "log.txt". The game's own start-up state (app/demo/startup.cpp) is
// made after all of these and ends before them.
//
// A global joins its stage with tqPROCESS_STAGE(Name) in front of its
// definition; inside one stage, definition order holds as usual.

// X(Name): stages in start-up order.
#define tqPROCESS_STAGES(X)                                                          \
    X(Logging)   /* log.txt, the in-memory log's lock */                             \
    X(Threads)   /* the worker-record and thread-exit slots */                       \
    X(Profiler)  /* "profile.json" */                                                \
    X(LuaStates) /* the registry of Lua states */                                    \
    X(WebOwner)  /* the proxy owner; its leak line needs the log */                  \
    X(Platform)  /* the platform lock and library; unloaded before the log closes */ \
    X(Joysticks) /* the joystick identifier patterns */

namespace tavik::process_order {
// Priorities below 101 belong to the run time; 101 is left for what must
// outlive even the log (tests of what happens after it closed).
enum Stage : int {
    kBeforeFirst = 101,
#define tqPROCESS_STAGE_ENUM(Name) k##Name,
    tqPROCESS_STAGES(tqPROCESS_STAGE_ENUM)
#undef tqPROCESS_STAGE_ENUM
        kAfterLast
};
static_assert(kLogging == 102 && kAfterLast < 65535);
}  // namespace tavik::process_order

#define tqPROCESS_STAGE(Name) __attribute__((init_priority(::tavik::process_order::k##Name)))

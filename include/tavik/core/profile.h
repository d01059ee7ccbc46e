#pragma once
// Profiler zones. The recorder is not built yet: a zone costs nothing for now,
// but every call site already carries its final zone name.

#define tqPROFILE_ZONE(name) static_cast<void>(sizeof(name))

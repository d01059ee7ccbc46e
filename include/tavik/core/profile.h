#pragma once
// Profiler zones; no-ops until the profiler exists.
#define tqPROFILE_ZONE(name) ((void)0)

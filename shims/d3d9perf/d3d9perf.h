#pragma once
// Our stand-in for Direct3D 9's PIX event functions: named regions of GPU
// work that a capture tool shows. Each thread keeps its own stack of open
// names; the Direct3D 11 stand-in's draw journal records the stack of the
// thread that submits.
//
// [x] D3DPERF_BeginEvent   pushes the name (UTF-16, read up to its zero),
//                          answers the depth before the push
// [x] D3DPERF_EndEvent     pops; answers the depth after it, -1 on an empty
//                          stack (nothing changes)
// [x] D3DPERF_GetStatus    what d3d9perf::SetStatus last gave (0 at start:
//                          no capture tool attached)
// Names count whatever the status; the engine asks before it calls.
#include <cstdint>
#include <string>
#include <vector>

typedef std::uint32_t D3DCOLOR;
typedef unsigned int DWORD;
typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;

int D3DPERF_BeginEvent(D3DCOLOR colour, LPCWSTR name);
int D3DPERF_EndEvent();
DWORD D3DPERF_GetStatus();

namespace d3d9perf {
// What D3DPERF_GetStatus answers from now on, on every thread.
void SetStatus(DWORD status);
// The calling thread's open names, outermost first; code units above 0x7F
// read as '?'.
std::vector<std::string> Markers();
// The calling thread's open name i, outermost first, without a copy; null
// past the innermost. Valid until the thread's stack changes.
const char* MarkerName(std::size_t i);
// The colour of every BeginEvent on the calling thread since the last
// ClearThread.
std::vector<D3DCOLOR> Colours();
// Empties the calling thread's stack and colours.
void ClearThread();
}  // namespace d3d9perf

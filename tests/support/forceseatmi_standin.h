#pragma once
// What the ForceSeatMI stand-in library reports to the test that loaded it.
#include <cstdint>

// call: "Create", "Delete", "Begin", "End" or "Send"; record: the telemetry
// record of a Send, else null.
using ForceSeatStandinSink = void (*)(const char* call, const void* record, std::uint32_t size);
// Exported by the stand-in; the test installs its sink before the game loads
// the library (the two loads share one library).
using ForceSeatStandin_SetSink_Fn = void (*)(ForceSeatStandinSink sink);
#define FORCESEAT_STANDIN_SET_SINK "ForceSeatStandin_SetSink"

// The runners' main: the game's floating-point mode on the main thread
// first, so the timed code computes as it does in the game.
#include <benchmark/benchmark.h>

#include "core/os/os.h"

int main(int argc, char** argv) {
    tavik::os::SetFloatingPointMode();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

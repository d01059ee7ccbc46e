// Prints a loopback TCP port nothing listens on right now, for program tests
// that give the game's developer web host a port of their own run: two test
// trees on one machine then never meet on the default port.
#include <cstdio>

#include "support/loopback.h"

int main() {
    const unsigned port = tavik::test::FreeLoopbackPort();
    if (port == 0) return 1;
    std::printf("%u\n", port);
    return 0;
}

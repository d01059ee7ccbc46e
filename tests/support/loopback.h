#pragma once
// The far side of a loopback listener, for tests of developer listeners.
#include <string>

#include "tavik/core/types.h"

namespace tavik::test {

// A blocking connection to 127.0.0.1:port; -1 (errno set) when refused.
int ConnectLoopback(u16 port);
void CloseHandle(int handle);
// "address:port" a socket is bound to, as getsockname reports it.
std::string BoundAddress(int handle);
// A port nothing listens on right now: the system picks it, then it is freed.
u16 FreeLoopbackPort();
// Whether a UDP socket could bind 127.0.0.1:port right now.
bool LoopbackUdpPortIsFree(u16 port);

}  // namespace tavik::test

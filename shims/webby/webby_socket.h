#pragma once
// The webby stand-in over a socket that did not come from its listener: a
// socket pair's end, so tests and fuzzing drive the real connection handling
// without a network.
#include "core/os/os_socket.h"
#include "webby/webby.h"

// Takes the connected socket over as if the listener had accepted it; false
// (the socket closed) when every connection is in use.
bool WebbyServerAdoptSocket(WebbyServer* server, tavik::os::Socket socket);

/*
 * Defines the process-wide timers, constant-initialized before any dynamic initializer can run.
 */
#include "gameplay/gameplay_clocks.h"

namespace tavik {

constinit GameplayClocks g_gameplayClocks;

}  // namespace tavik

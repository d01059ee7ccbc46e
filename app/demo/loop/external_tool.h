#pragma once
// The external tool of option blink, started beside the game with the game's
// process id as its only argument.
#include "tavik/core/types.h"

namespace tavik {

// The tool's program: the value "1" names the tool shipped under path
// ("tools/blink"); any other value is the program itself. False when it
// does not fit.
bool ExternalToolProgram(const char* blink, const char* path, char* out, u32 capacity);
// Starts the tool when blink is set; logs the outcome. A tool that cannot
// start does not stop the game.
bool StartExternalTool(const char* blink, const char* path);

}  // namespace tavik

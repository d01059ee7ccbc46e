#pragma once
// The game's feedback record is the engine's: the input devices read it.
#include "tavik/input/controller_feedback.h"

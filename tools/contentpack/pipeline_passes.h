#pragma once
// The shader passes the game's render pipeline draws scene items in: a
// scene technique's layer mask and a material's pass mask name some of
// them, and the technique needs a program at each. Some passes stand in for
// each other (the opaque pass and the opaque pass with motion, one or the
// other per frame by whether motion blur runs): what draws in one of them
// draws in all of its group, or a frame with the other skips it.
#include <string>

#include "tavik/core/types.h"

namespace tavik::content {

// Empty when the positions of mask are pipeline passes, programs (bit p: the
// technique has a program at position p) covers them and every group they
// touch is whole; otherwise why not, naming the positions and the pipeline's
// passes.
std::string PipelinePassMismatch(u32 mask, u32 programs);

}  // namespace tavik::content

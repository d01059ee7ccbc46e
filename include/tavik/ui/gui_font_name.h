#pragma once
// A font the script GUI bakes, as the game script lists it: the font's name
// and the pixel sizes to bake it at.
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct GuiFontName {
    rde::basic_string<char> name;
    rde::vector<float> sizes;
};

}  // namespace tavik

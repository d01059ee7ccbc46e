#pragma once
// A font the script GUI bakes, as the game script lists it: the font's name
// and the pixel sizes to bake it at.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct GuiFontName {
    rde::basic_string<char> name;
    rde::vector<float> sizes;
};

}  // namespace tavik

tqTYPE_NAME(tavik::GuiFontName, "struct tavik::GuiFontName");
tqTYPE_NAME((tavik::ArrayData<tavik::GuiFontName>), "class tavik::ArrayData<struct tavik::GuiFontName> ");

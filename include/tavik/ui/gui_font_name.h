#pragma once
// A font the script GUI bakes: its name and the pixel sizes to bake it at.
// The game script lists them (GlobalGuiFonts); the GUI device bakes them.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct GuiFontName {
    rde::basic_string<char> name;
    rde::vector<s32> sizes;
};

}  // namespace tavik

tqTYPE_NAME(tavik::GuiFontName, "struct tavik::GuiFontName");
tqTYPE_NAME((tavik::ArrayData<tavik::GuiFontName>), "class tavik::ArrayData<struct tavik::GuiFontName> ");

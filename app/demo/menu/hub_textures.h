#pragma once
// Textures of the hub menus' holographic screens.
#include "tavik/gx/texture_name.h"

namespace tavik {

inline constexpr TextureName kHoloScreenBackground = GetTextureDxt5("holo_screen_bkg_c.png", "holo_screen_bkg_a.png");
inline constexpr TextureName kHoloClouds = GetTextureDxt5("clouds.tga");
static_assert(!kHoloScreenBackground.cut && !kHoloClouds.cut);

}  // namespace tavik

#pragma once
// Native shader objects of a shader pack's compiled programs.
#include "d3d11/d3d11.h"
#include "tavik/gx/shader_pack.h"

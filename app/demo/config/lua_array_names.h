#pragma once
// The arrays' printable names live with the engine, which binds them too.
#include "tavik/core/array_names.h"

#pragma once
// The six tables the hub prepares for its home page, one entry per tile
// position: document, markup writer, press callback, link, and the tile's
// child pages (document and writer, grouped by the best-times config they
// came from). The home page takes the documents and writers; it is handed
// the rest as it grows the tiles' own steps.
#include "menu/hub_home.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct HubHomeChild {
    rde::string document;
    UpdateRMLData update;
    u32 group = 0;
};

struct HubHomeTiles {
    static constexpr u32 kTiles = 4;

    rde::string documents[kTiles];
    UpdateRMLData updates[kTiles];
    PressedData pressed[kTiles];
    rde::string links[kTiles];
    rde::vector<HubHomeChild> children[kTiles];
};

}  // namespace tavik

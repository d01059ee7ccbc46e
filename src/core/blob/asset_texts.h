#pragma once
// Every line the asset registry, its scopes and factories write, in one place.
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {
// INFO lines of channel "Asset" are written only while this is non-zero.
extern constinit Atomic g_logAsset;
}  // namespace tavik

#define tqAssetLog(...)                                           \
    do {                                                          \
        if (::tavik::g_logAsset) tqLogInfo("Asset", __VA_ARGS__); \
    } while (0)

// INFO, channel "Asset".
#define tqASSET_TEXT_ALREADY_LOADED "Asset %08x / %s already loaded"
#define tqASSET_TEXT_NEEDS_LOADING "Asset %08x / %s needs loading"
#define tqASSET_TEXT_CLOSED "AssetScope %s closed"
#define tqASSET_TEXT_WAITING_FOR_EXTERNAL "AssetScope %s waiting for external"
#define tqASSET_TEXT_LOADED "AssetScope %s Loaded"
#define tqASSET_TEXT_RESOLVE "AssetScope %s Resolve(%d)"
#define tqASSET_TEXT_RESOLVED "%08x / %s resolved"
#define tqASSET_TEXT_CANCELLED "AssetScope %s cancelled its loads in flight"
// WARN, channel "Asset": the loader's request list was full; the request is
// offered again on the next Update.
#define tqASSET_TEXT_REQUEST_POSTPONED "Load(%08x / %s) postponed: the request list is full"
// INFO, channel "BlobLoader", behind the loader's switch.
#define tqASSET_TEXT_LOAD_REQUEST "Load(%08x / %s / %s)"
// ERROR, channel "AssetScope".
#define tqASSET_TEXT_FACTORY_OVERFLOW \
    "%s's maxFactories parameter (%d) was set too low. Factory %s overflowed the pool."
// ERROR, channel "Asset".
#define tqASSET_TEXT_NOT_REFERENCED "waiting on an asset that isn't referenced!?"
#define tqASSET_TEXT_NOT_STARTED "waiting on an asset that hasn't started loading yet!?"
#define tqASSET_TEXT_LOADING_LIES "loading lies!"
#define tqASSET_TEXT_LOADED_LIES "loaded lies!"
#define tqASSET_TEXT_BORROWED_NOT_RESOLVED "borrowed asset not resolved before resolve pass..."
// Assertion messages.
#define tqASSET_TEXT_PARENT_CLOSED_FIRST "Make sure that parent AssetScopes are closed before their children"

// The table's header read by a C compiler: the layout C sees of each record,
// for the C++ side to hold against its own.
#include "tavik/platform/tarvel_api.h"

size_t TarvelApiCLayout(int which);

size_t TarvelApiCLayout(int which) {
    switch (which) {
        case 0:
            return sizeof(TarvelApiCallbacks);
        case 1:
            return sizeof(TarvelApiItem);
        case 2:
            return sizeof(TarvelItemDefinition);
        case 3:
            return sizeof(TarvelApiTextPair);
        case 4:
            return sizeof(TarvelLeaderboardEntry);
        case 5:
            return offsetof(TarvelLeaderboardEntry, tags);
        case 6:
            return sizeof(TarvelApiFunctions);
        case 7:
            return offsetof(TarvelApiFunctions, EncodeBase64);
        default:
            return 0;
    }
}

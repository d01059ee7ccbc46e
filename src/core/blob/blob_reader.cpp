/*
 * Logs damaged asset data as one error line, with a placeholder for a null name.
 */
#include "tavik/core/blob/blob_reader.h"

#include "tavik/core/log.h"

namespace tavik {

void ReportBadBlob(const char* asset, const char* what) {
    tqLogError("Asset", "%s: damaged data (%s)\n", asset ? asset : "<unnamed>", what);
}

}  // namespace tavik

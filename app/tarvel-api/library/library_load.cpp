// Runs when the game loads and unloads the library: its log goes to a file
// of its own, the secrets library starts before any guarded block is
// needed, and the local caches read their files.
#include "core/os/os_secure_memory.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/item_metadata_cache.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/history/tx_history.h"
#include "tarvel-api/tarvel_texts.h"
#include "tavik/core/log.h"

namespace tavik {
namespace {

__attribute__((constructor)) void OnLibraryLoad() {
    SetLogFileLocation(kLibraryLogFolder, kLibraryLogFile);
    // Its lines are few (failures mostly): each reaches the disk at once, so
    // they survive a game that ends without unloading the library.
    ApplyLogLevel(2);
    GetTarvelSettings().ApplyEnvironment();
    GetTokenDataCache().Load();
    GetItemMetadataCache().Load();
    GetTxHistoryCache().Load();
    if (!os::InitializeSecureMemory()) {
        tqLogError("Tarvel", "The secrets library did not start; protected buffers stay empty");
        return;
    }
    tqLogInfo("Tarvel", "Platform library loaded");
}

// Nothing in the library reads its recent lines back; they go with it.
__attribute__((destructor)) void OnLibraryUnload() { ReleaseMemoryLog(); }

}  // namespace
}  // namespace tavik

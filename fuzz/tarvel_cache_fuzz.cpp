// Any bytes as the web API's "nft_data" reply and as a cache file's content.
#include "fuzz/fuzz_entry.h"
#include "fuzz/tarvel_cache_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunTarvelCacheInput, nullptr,
                                              &tavik::fuzz::PrepareTarvelCacheInput};

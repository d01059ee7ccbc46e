#pragma once
// A blob loader over a folder that does not exist, for tests that make an
// audio system without content: its pack "audio_data" is missing, so FMOD
// starts with no files. Made once per process on the first caller's thread
// and kept to the end (its pool has no threads and nothing is ever queued).
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"

namespace tavik::test {

struct EmptyAudioData {
    HeapScope scope{64 << 10};
    JobPoolImpl pool{scope.Get()};
    BlobLoader* loader = nullptr;
};

inline BlobLoader& EmptyAudioLoader() {
    static EmptyAudioData* const data = [] {
        auto* d = new EmptyAudioData;
        BlobLoaderConfig config;
        config.rootPath = "/nonexistent-tavik-audio-data/";
        config.numLoadSlots = 4;
        config.backgroundPool = &d->pool;
        d->loader = BlobLoader::New(d->scope.Get(), config, nullptr, {});
        return d;
    }();
    return *data->loader;
}

}  // namespace tavik::test

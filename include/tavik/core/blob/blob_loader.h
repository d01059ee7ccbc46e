#pragma once
// The blob loader reads the bytes of assets ("blobs") without blocking the
// frame. An asset is 1 to 3 blobs back to back in one file (or one range of
// the data archive), found through the manifest. The loader never looks into
// blobs: a request carries two callbacks of its factory, one that supplies a
// buffer for each blob and one that receives the filled buffers.
//
// Threads: Prepare runs on one thread (every call on the thread that made the
// first, which must also destroy the loader). Requests are pushed by main
// workers into the frame-latent request pipe and served two frames later by
// the workers of the update task, which start the reads; reads and opens run
// as jobs of the background pool and complete in its alertable waits. Every
// main worker calls Update each frame; load slots are processed one worker at
// a time under the items lock, and each completion runs on the one worker the
// request named.
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

class JobPool;
class Scope;

// The blob-loader section of the start-up configuration.
struct BlobLoaderConfig {
    const char* rootPath = "";          // = ""      // put in front of every path, no separator added
    u32 numLoadSlots = 1024;            // = 1024    // load slots, and the capacity of each request list
    const char* dataName = "data";      // = "data"  // data folder and archive name
    int numLayerNames = 0;              // = 0       // configured manifest layer names
    const char** layerNames = nullptr;  //           // enabled before the device's layers
    JobPool* backgroundPool = nullptr;  //           // opens, reads and pack loads; required
    JobPool* ioPool = nullptr;          //           // not used by the loader
    bool archive = false;               // = false   // read the data archive instead of the local manifest
};

// The loader's INFO lines (channel "BlobLoader") are written only while this
// is non-zero.
extern constinit Atomic g_logBlobLoader;

// Loaded blobs and local packs.
MemoryTag AssetMemoryTag();
MemoryTag FilePackMemoryTag();

}  // namespace tavik

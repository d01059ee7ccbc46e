#pragma once
// The GPU device. Today: the configuration it is created with, filled by the
// start-up configuration and completed by GameSystems.
#include "tavik/core/types.h"

namespace tavik {

class JobPool;
struct OsWindowParams;

namespace gx {

// The device's process-wide record; the device defines it.
struct GpuProcessRecord;

// Feature levels as the device names them: 0x20 up to 0x52.
namespace FeatureLevel {
enum : u32 { Lowest = 0x20, Level10 = 0x40, Level11 = 0x50, Highest = 0x52 };
}

struct GpuDeviceConfig {
    bool debug = false;                                // = false   // debug layer (option gpudebug)
    bool profile = false;                              // = false   // GPU profiling (option gpuprofile)
    bool reference = false;                            // = false   // reference device (option gpureference)
    bool extensions = true;                            // = true    // vendor driver extensions; also given to physics
    s32 hdr = 0;                                       // = 0       // HDR output setting (option hdr)
    u32 maxResources = 4096;                           // = 4096    // device limit
    u32 maxShaderPacks = 4;                            // = 4       // at most 4
    u32 maxStreamFormatPacks = 4;                      // = 4       // at most 7
    u32 maxStateGroups = 1024;                         // = 1024    // device limit
    u32 maxRenderPasses = 1024;                        // = 1024    // device limit
    u32 maxStateObjects = 16384;                       // = 16384   // device limit
    u32 frameLatency = 1;                              // = 1       // frames queued, 0..3
    u32 multiGpuFrameLatency = 3;                      // = 3       // 0..3
    u32 numDeferredContexts = 7;                       // = 7       // at most 7
    u32 numComputeContexts = 1;                        // = 1       // at most 1
    u32 numCopyContexts = 1;                           // = 1
    u32 minFeatureLevel = FeatureLevel::Lowest;        // = 0x20    // start-up forces 0x40
    u32 maxFeatureLevel = FeatureLevel::Highest;       // = 0x52    // highest level tried (option featurelevel)
    const OsWindowParams* fullScreenWindow = nullptr;  //         // the window section, in full screen
    u64 adapterId = 0;                                 // = 0       // the VR headset's adapter, when one is used
    s32 outputIndex = -1;                              // = -1
    s32 adapterIndex = -1;                             // = -1
    GpuProcessRecord* processRecord = nullptr;         //           // the program's GPU record, set by the device
    JobPool* pool = nullptr;                           //           // the background pool, set by GameSystems
};

}  // namespace gx
}  // namespace tavik

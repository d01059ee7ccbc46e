#pragma once
// Every start-up choice, from the defaults, the command line or a launch URL
// and the launcher, on its way to the services. It lives on MainBody's stack
// for the whole run; sections handed out by pointer are read in place.
//
// A copy copies everything but the game record (the copy has none); a move
// takes the record along. The scene code that takes the record over moves.
#include "config/game_scene_config.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/os_window.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/motion/motion_output.h"
#include "tavik/rde/basic_string.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

class GameState;

// The render pipeline's switches.
struct RenderConfig {
    bool zpp = true;     // = true  // depth pre-pass
    s32 msaa = 0;        // = 0     // MSAA samples
    s32 msaahdr = 0;     // = 0     // MSAA of the HDR targets
    s32 oit = 1;         // = 1     // order-independent transparency
    s32 bloom = 1;       // = 1
    s32 ssao = 1;        // = 1     // ambient occlusion
    s32 cas = 1;         // = 1     // sharpening
    s32 taa = 1;         // = 1
    s32 smaa = 1;        // = 1     // 0: the SMAA stage starts switched off
    s32 motionBlur = 1;  // = 1     // option motionblur ("motion" is the motion platform)
    // The sun's shadow slices: texels a side (a power of two, 256 to 4096)
    // and cascades of a full view (2 or 4); 0 the adapter's (2048 and 4, or
    // on a low-power one, where a software rasteriser draws and reads every
    // texel each frame, 1024 and 2).
    s32 shadowSize = 0;  // = 0  // option shadowsize
    s32 cascades = 0;    // = 0  // option cascades
};

struct GameAppConfig {
    GameAppConfig();
    GameAppConfig(const GameAppConfig& other);
    GameAppConfig(GameAppConfig&& other) noexcept;
    // The blob loader's update section cannot be reassigned.
    GameAppConfig& operator=(const GameAppConfig&) = delete;

    OsWindowParams window;            // 0 x 0, Window, "Korvo"
    BlobLoaderConfig blobLoader;      // the loader's own defaults
    GameSceneConfig sceneConfig;      // "pits_garage_01", all cars, collision off
    GameState* startState = nullptr;  //          // set by MainBody
    gx::GpuDeviceConfig gpu;          // the device's own defaults
    RenderConfig render;
    s32 vr = VrBackEnd::None;               // = 0      // VR back end
    bool vrhands = true;                    // = true   // VR hand controllers
    bool vsync = false;                     // = false
    s32 integrated = -1;                    // = -1     // low-power frame: 1 always, 0 never, -1 the adapter's
    bool delayHax = false;                  // = false  // accepted; nothing reads it
    bool nosteam = false;                   // = false  // skip the platform log-in
    bool analytics = true;                  // = true   // analytics session logger
    s32 tilde = 0;                          // = 0      // Lua debugger link level
    s32 log = 1;                            // = 1      // >0 writes log.txt, >1 flushes every line
    bool comparison = false;                // = false  // comparison camera mode
    rde::string comp;                       // = ""     // event-competition mode, empty for none
    bool tutorial = false;                  // = false
    bool arcade = false;                    // = false
    bool expoloadout = false;               // = false  // exhibition loadout
    bool tuning = false;                    // = false
    bool launcher = false;                  // = false  // show the launcher window first
    bool version = false;                   // = false  // accepted; nothing reads it
    bool pxthreads = false;                 // = false  // PhysX worker threads
    const char* blink = nullptr;            // = null   // external tool to start
    const char* audiocapture = nullptr;     // = null   // audio capture target
    s64 thumbgen = 0;                       // = 0      // vehicle thumbnail generation
    s32 motion = MotionMode::SharedMemory;  // = 1      // motion platform output
    s32 maxtexturesize = 0;                 // = 0      // 0: no limit
    s32 maxanisotropy = 0;                  // = 0      // 0: no limit
    s32 psowarming = 1;                     // = 1      // accepted; nothing reads it
    s32 drawevery = 1;                      // = 1      // an unwatched run (a headless server) draws 1 frame in this many
    float vrresscale = 1.0f;                // = 1.0    // VR resolution scale
    u16 web = 0;                            // = 0      // developer web port; 8022 when 0 and ip is set
    rde::string ip = "127.0.0.1";           // = "127.0.0.1" // developer web address
};

}  // namespace tavik

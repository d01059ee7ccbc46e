#pragma once
// The game's audio: the FMOD Studio system, created and initialised once by
// the game systems. When FMOD refuses, the failure is logged and the game
// runs silent (IsAvailable false).
#include "tavik/core/types.h"

namespace FMOD {
namespace Studio {
class System;
}
}  // namespace FMOD

namespace tavik {

class BlobLoader;
class LuaState;
class VrDevice;

class AudioSystem {
public:
    static constexpr int kMaxChannels = 512;

    // hmd: the headset, whose audio device takes the output when it has one
    // (may be null). captureTarget: where the output is captured (option
    // audiocapture; null for none). updateRate: audio updates per second.
    AudioSystem(LuaState& lua, BlobLoader& blobs, VrDevice* hmd, const char* captureTarget, double updateRate);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    bool IsAvailable() const { return m_studio != nullptr; }
    FMOD::Studio::System* Studio() const { return m_studio; }
    const char* CaptureTarget() const { return m_captureTarget; }
    double UpdateRate() const { return m_updateRate; }

private:
    LuaState* m_lua;
    BlobLoader* m_blobs;
    FMOD::Studio::System* m_studio = nullptr;
    const char* m_captureTarget;
    double m_updateRate;
};

}  // namespace tavik

#include "tutorial/tutorial_module.h"

#include "gameplay/frame_time_sample.h"

namespace tavik {

void TutorialModule::FixedUpdatePre(Scope&, GameplayData&, const FrameTimeSample& time, const UserInputs*,
                                    const TutorialCallbacks&) {
    m_clock += time.dt;
}

void TutorialModule::FixedUpdatePost(Scope&, GameplayData&, const FrameTimeSample&, const TutorialCallbacks&) {}

}  // namespace tavik

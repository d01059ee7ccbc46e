#include "gameplay/tutorial_callbacks.h"

#include "audio/audio_system.h"
#include "config/game_systems.h"

namespace tavik {

void TutorialCallback::operator()() const {
    if (audio) audio->OnEvent(event);
}

TutorialCallbacks::TutorialCallbacks(GameSystems& systems) : TutorialCallbacks(systems.m_audio.Get()) {}

TutorialCallbacks::TutorialCallbacks(AudioSystem* audio)
    : fail{audio, "fail"}, success{audio, "success"}, countdown{audio, "countdown"} {}

}  // namespace tavik

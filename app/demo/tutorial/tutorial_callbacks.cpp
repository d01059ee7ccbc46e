/*
 * Ties the fail, success and countdown callbacks to one audio hook pointer; calling one forwards
 * its event name, or does nothing when the pointer is null.
 */
#include "gameplay/tutorial_callbacks.h"

#include "config/game_systems.h"
#include "gameplay/race_audio_hooks.h"

namespace tavik {

void TutorialCallback::operator()() const {
    if (audio) audio->OnEvent(event);
}

TutorialCallbacks::TutorialCallbacks(GameSystems& systems) : TutorialCallbacks(systems.RaceAudio()) {}

TutorialCallbacks::TutorialCallbacks(RaceAudioHooks* audio)
    : fail{audio, "fail"}, success{audio, "success"}, countdown{audio, "countdown"} {}

}  // namespace tavik

#pragma once
// The three callbacks the gameplay hands to the lesson modules, in the order
// fail, success, countdown. Each sends the audio event of its name; without
// an audio system it does nothing.
namespace tavik {

class GameSystems;
class RaceAudioHooks;

struct TutorialCallback {
    RaceAudioHooks* audio = nullptr;
    const char* event = "";
    void operator()() const;
};

struct TutorialCallbacks {
    // The audio system is the game systems' own, which lives as long as they do.
    explicit TutorialCallbacks(GameSystems& systems);
    explicit TutorialCallbacks(RaceAudioHooks* audio);

    TutorialCallback fail;
    TutorialCallback success;
    TutorialCallback countdown;
};

}  // namespace tavik

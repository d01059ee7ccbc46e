#pragma once
// How the AI drivers get their replays: the scene's replay files listed from
// the user folder, groups of them drawn from a shuffle bag, and the skill
// offsets handed out by the number of AI drivers.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// Uniform 32-bit numbers; draw null means the calling thread's generator.
struct ReplayRandom {
    u32 (*draw)(void* user) = nullptr;
    void* user = nullptr;
    u32 Next() const;
};

// Replays of one scene: the file names in userFolder's "replays/" that start
// with prefix, compared without case, in the folder's sorted order. A missing
// folder lists nothing.
void ListSceneReplays(const char* userFolder, const char* prefix, rde::vector<rde::string>& out);

// Draws without repetition until empty, then starts over: each draw takes a
// random remaining entry and moves it to the end.
class ReplayShuffleBag {
public:
    explicit ReplayShuffleBag(const rde::vector<rde::string>& names) : m_names(names), m_remaining(u32(names.size())) {}
    u32 Size() const { return u32(m_names.size()); }
    // Every entry may be drawn again.
    void Refill() { m_remaining = Size(); }
    // Null when the bag holds nothing at all.
    const rde::string* Draw(const ReplayRandom& random);

private:
    rde::vector<rde::string> m_names;
    u32 m_remaining;
};

// One AI driver's group: up to groupSize names, none twice. Names new to
// shared are appended while it holds fewer than sharedMax.
constexpr u32 kReplayGroupSize = 5;
constexpr u32 kReplayPackMax = 10;
void DrawReplayGroup(ReplayShuffleBag& bag, const ReplayRandom& random, rde::vector<rde::string>& group,
                     rde::vector<rde::string>& shared);

// How many AI drivers run ahead (+1) or behind (-1) of their replays; the
// rest follow them (0). Offsets go out +1 first, then -1, in AI order.
class SkillSplit {
public:
    explicit SkillSplit(u32 numAi);
    s32 NextOffset();

    u32 m_plus = 0;
    u32 m_minus = 0;
};

}  // namespace tavik

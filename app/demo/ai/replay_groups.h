#pragma once
// How the AI drivers get their replays: the scene's replay files listed from
// the user folder, groups of them drawn at random, and the skill offsets
// handed out by the number of AI drivers.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class Scope;

// Names in "replays/" of the user folder; each name is drawn once before any
// name repeats, after that every draw is uniform over the whole list.
struct ReplayFileList {
    rde::vector<const char*> names;  // copies in the caller's scope
    u32 remaining = 0;

    u32 Size() const { return u32(names.size()); }
    // Every entry may be drawn again.
    void Refill() { remaining = Size(); }
    // Null when the list is empty; draws with the process-wide Rand.
    const char* TakeRandom();
    ArrayView<const char* const> View() const { return {names.data(), Size()}; }
};

// The entries of userFolder's "replays/" (files and folders alike) whose name
// is longer than prefix and starts with it, compared without case, in the
// folder's sorted order. userFolder null: the program's user folder. A
// missing folder lists nothing.
ReplayFileList ListReplayFiles(Scope& scope, const char* prefix, const char* userFolder = nullptr);

// One AI driver's group: up to groupSize names, none twice. Names new to
// shared are appended while it holds fewer than sharedMax.
constexpr u32 kReplayGroupSize = 5;
constexpr u32 kReplayPackMax = 10;
void DrawReplayGroup(ReplayFileList& list, rde::vector<const char*>& group, rde::vector<const char*>& shared);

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

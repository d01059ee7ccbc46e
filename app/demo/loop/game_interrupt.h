#pragma once
// Work that runs on every main worker between two frames, chosen by
// GameSystems::ChooseInterrupt after each prepared frame: a frame-debug
// request of the developer-tool link, or the start or end of a profile
// capture (records/profile_capture.h).
#include "records/profile_capture.h"
#include "tavik/core/types.h"

namespace tavik {

class GameSystems;
class LeaderboardsUpload;
class Scope;
namespace internal {
struct ThreadId;
}

class GameInterrupt {
public:
    virtual void Execute(Scope& scope, GameSystems& systems, internal::ThreadId& t) = 0;

protected:
    ~GameInterrupt() = default;
};

class DevFrameDebugInterrupt final : public GameInterrupt {
public:
    void Execute(Scope& scope, GameSystems& systems, internal::ThreadId& t) override;
};
class StartProfileInterrupt final : public GameInterrupt {
public:
    void Execute(Scope& scope, GameSystems& systems, internal::ThreadId& t) override;
};
class EndProfileInterrupt final : public GameInterrupt {
public:
    void Execute(Scope& scope, GameSystems& systems, internal::ThreadId& t) override;
};

enum class InterruptKind { None, FrameDebug, StartProfile, EndProfile };

// The choice of ChooseInterrupt over its inputs; clears the requests it
// serves and counts the budget down.
InterruptKind ChooseInterruptKind(ProfileCapture& capture, bool frameDebugRequested, bool& profileRequested,
                                  double now);

// The main tasks' leaderboard step: lookups and score downloads once per
// cool-down, and the retry of a failed upload once per cool-down for as long
// as the game runs.
void StepLeaderboards(LeaderboardsUpload& boards, float elapsed);

}  // namespace tavik

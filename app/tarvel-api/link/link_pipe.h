#pragma once
// Link mode's side of the platform client's pipes: the one-message write and
// the request that waits for its reply. Both run on the caller's thread; the
// pipe clients are Link mode's own.
#include "ipc/named_pipe_client_posix.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

inline constexpr char kBootPipeName[] = "MervaneTarvel_A8FC6327";
inline constexpr char kUiPipeName[] = "MervaneTarvelUI_9655AD14";

// How long Link mode waits for the platform client. Tests shorten them.
struct LinkTimings {
    u32 attempts = 50;         // SendMessageSync's tries
    u32 replyPolls = 50;       // polls per try, sleeping 0, 1, 2 ... steps between them
    u32 replyPollStepMs = 1;
    u32 attemptPauseMs = 100;  // between tries
    u32 busyWaitMs = 10;       // for a pipe to take a connection again
    u32 uiAttempts = 50;       // connecting the UI pipe at start
    u32 uiBusyWaitMs = 100;
    u32 uiPauseMs = 100;
    // The most one SendMessageSync waits in all: the game asks every frame
    // while it syncs, so a client that never answers must not hold it for
    // the whole of the tries above.
    u32 requestBudgetMs = 2000;
};

// Connects a closed pipe, retrying for up to waitMs while the server is busy
// or away; true when it is open.
bool ConnectPipeWaiting(NamedPipeClientPosix& pipe, u32 waitMs);

// One message: connects a closed pipe first; nothing is written when that
// fails or an earlier write is pending. True when the write went or is
// pending; a failed write closes the pipe.
bool WriteLinkMessage(NamedPipeClientPosix& pipe, const void* data, u32 size);

// Writes the request and takes the next message as its reply; messages
// already waiting are dropped first. The reply views the pipe's receive
// buffer until its next read. False when no reply came in any try or
// within the timings' request budget.
bool SendMessageSync(NamedPipeClientPosix& pipe, const void* request, u32 size, ArrayView<const u8>* reply,
                     const LinkTimings& timings);

}  // namespace tavik

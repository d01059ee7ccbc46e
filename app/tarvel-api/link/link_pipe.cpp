/*
 * Carries requests to the platform client over a pipe and waits, by polling, for the answer.
 * SendMessageSync checks or connects the pipe, drops stale messages, writes through
 * WriteLinkMessage and polls for the reply, again and again until its tries or its time run out.
 */
#include "tarvel-api/link/link_pipe.h"

#include "core/os/os.h"
#include "core/os/os_pipe.h"
#include "core/os/os_timer.h"

namespace tavik {

namespace {

// The handle-state query of a connection: a failed one closes the pipe.
bool PipeStands(NamedPipeClientPosix& pipe) {
    if (os::CheckPipe(pipe.m_pipe) != 0) {
        // Once closed here, the pipe is connected afresh by the next call; the current one fails.
        pipe.Close();
        return false;
    }
    pipe.UpdateServerProcessId();
    return true;
}

bool OpenOrConnect(NamedPipeClientPosix& pipe, u32 waitMs) {
    if (pipe.m_pipe.IsOpen()) return PipeStands(pipe);
    return ConnectPipeWaiting(pipe, waitMs);
}

}  // namespace

bool ConnectPipeWaiting(NamedPipeClientPosix& pipe, u32 waitMs) {
    if (pipe.Connect()) return true;
    // One try comes before the loop and one after each sleep: a waitMs of 10 means up to 11 tries.
    for (u32 waited = 0; waited < waitMs; ++waited) {
        os::SleepMs(1);
        if (pipe.Connect()) return true;
    }
    return false;
}

bool WriteLinkMessage(NamedPipeClientPosix& pipe, const void* data, u32 size) {
    if (!pipe.m_pipe.IsOpen() && !pipe.Connect()) return false;
    if (pipe.m_writePending) return false;
    return pipe.BeginWrite(data, size);
}

bool SendMessageSync(NamedPipeClientPosix& pipe, const void* request, u32 size, ArrayView<const u8>* reply,
                     const LinkTimings& timings) {
    const s64 start = os::ReadPerformanceCounter();
    const s64 budget = os::PerformanceFrequency() * s64(timings.requestBudgetMs) / 1000;
    auto spent = [&] { return os::ReadPerformanceCounter() - start >= budget; };
    for (u32 attempt = 0; attempt < timings.attempts && !spent(); ++attempt) {
        if (!OpenOrConnect(pipe, timings.busyWaitMs)) return false;
        ArrayView<const u8> message;
        // An earlier write may still be pending. This poll gives it a chance to finish; if it
        // stays pending and no message came, the try is given up, as a second write would be
        // refused.
        const bool waiting = pipe.m_writePending && pipe.Poll(&message);
        if (!pipe.m_writePending || waiting) {
            // Whatever waits now answers an earlier request.
            while (pipe.Poll(&message)) {
            }
            const bool open = pipe.m_pipe.IsOpen() || pipe.Connect();
            if (open && !pipe.m_writePending) {
                // A size of 0 writes nothing and just waits for the next message. Each try that
                // gets here writes the request again.
                if (size == 0 || WriteLinkMessage(pipe, request, size)) {
                    for (u32 poll = 0; poll < timings.replyPolls; ++poll) {
                        // The first poll of a try runs even when the time is spent. By default the
                        // polls of a try sleep 0 + 1 + ... + 49 = 1225 ms, so the 2000 ms budget
                        // ends during the second try.
                        if (!pipe.m_pipe.IsOpen() || (poll != 0 && spent())) break;
                        if (pipe.Poll(reply)) return true;
                        if (pipe.m_writePending) break;
                        os::SleepMs(poll * timings.replyPollStepMs);
                    }
                }
            }
        }
        os::SleepMs(timings.attemptPauseMs);
    }
    return false;
}

}  // namespace tavik

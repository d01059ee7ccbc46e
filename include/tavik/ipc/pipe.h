#pragma once
// The named-pipe output: hands blocks of bytes, taken from a producer, to one
// client process of the same user through the message pipe "\\.\pipe\name".
// The motion output feeds a motion platform's controller with it.
//
// Two modes. No-wait: a non-blocking pipe; every waiting block is written as
// its own message by a job of the given pool. Low-latency: a blocking pipe;
// each write runs on a thread of its own, sends only the newest waiting
// block, and waits for the client's acknowledgement (a message starting with
// the 32-bit little-endian value 1) before the next one.
//
// Threads: Update from any worker, any number at once; at most one connect
// or write runs at a time. The connect and low-latency writes run on
// "NamedPipeOutput" threads, no-wait writes on the pool. The status is read
// from anywhere.
#include "tavik/core/interface.h"
#include "tavik/core/types.h"

namespace tavik {

class JobPool;
class NamedPipeOutputPosix;
class Scope;

// What the output drains. The producer may be filled from any thread while
// the output pops it (one consumer).
class PipeProducer {
public:
    using PopCallback = void (*)(u32 size, const void* data, void* context);
    virtual bool IsEmpty() = 0;
    // Calls callback with the oldest block (its bytes valid during the call)
    // and returns true; false without calling when nothing waits.
    virtual bool Pop(PopCallback callback, void* context) = 0;

protected:
    ~PipeProducer() = default;
};

enum class PipeStatus : s32 {
    Initialized = 0,  // constructed; the first connect has not begun
    Connecting = 1,   // a connect runs
    Connected = 2,    // a pipe instance exists, with a client or listening for one
    Sent = 3,         // the last write delivered its whole block
    Failed = 4,       // creating, connecting or writing failed; the pipe is closed
};

class NamedPipeOutput : public Interface<NamedPipeOutput> {
public:
    static constexpr u32 kNameMax = 256;       // the full name, prefix included
    static constexpr u32 kStagingBytes = 128;  // the low-latency mode's largest block

    // Starts the first connect. A name whose full form is longer than
    // kNameMax, or that has no socket path, is refused (logged): the output
    // then stays Failed and never connects.
    static NamedPipeOutput* New(Scope& scope, const char* name, JobPool& jobPool, PipeProducer& producer,
                                bool lowLatency);

    PipeStatus GetStatus() const;
    // One step, after each block the caller queues: a new connect after a
    // failure, or a write when blocks wait.
    void Update();

protected:
    NamedPipeOutput() = default;
    ~NamedPipeOutput() = default;
};

template <>
struct Implementation<NamedPipeOutput> {
    using Type = NamedPipeOutputPosix;
};

}  // namespace tavik

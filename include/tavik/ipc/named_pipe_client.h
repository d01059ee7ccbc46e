#pragma once
// The client end of a message pipe "\\.\pipe\name" served by another process
// of the same user. It connects without waiting, learns the server's process
// id, and gathers incoming messages without ever blocking, handing out one
// whole message per successful poll. Nothing here parses the messages.
//
// Threads: no lock; its owner calls it from one thread at a time.
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/types.h"

namespace tavik {

class NamedPipeClientPosix;
class Scope;

class NamedPipeClient : public Interface<NamedPipeClient> {
public:
    static constexpr u32 kNameBytes = 257;  // the full name, prefix and terminator included

    // Makes one connection attempt; Poll retries. A name too long for the
    // full name, or with no socket path, never connects.
    static NamedPipeClient* New(Scope& scope, const char* shortName);

    // True when the pipe is open. Requires a closed client.
    bool Connect();
    // True when a whole message came; *out then views it until the next Poll.
    bool Poll(ArrayView<const u8>* out);
    // Learns the server's process id once per connection.
    void UpdateServerProcessId();
    // Drops the connection and the message under way.
    void Close();
    // 0 while closed or not yet learned.
    u32 GetServerProcessId() const;
    // Starts writing one message (copied): true when it went or is pending,
    // false on a closed client or while another write is pending; an error
    // closes the client. Poll settles a pending write before it reads again.
    bool BeginWrite(const void* data, u32 size);

protected:
    NamedPipeClient() = default;
    ~NamedPipeClient() = default;
};

template <>
struct Implementation<NamedPipeClient> {
    using Type = NamedPipeClientPosix;
};

}  // namespace tavik

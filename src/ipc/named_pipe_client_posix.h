#pragma once
// The named-pipe client's state, open to the writer that shares its pipe.
#include <vector>

#include "core/os/os_pipe.h"
#include "tavik/ipc/named_pipe_client.h"

namespace tavik {

class NamedPipeClientPosix : public NamedPipeClient {
public:
    static constexpr u32 kReadChunk = 1024;

    explicit NamedPipeClientPosix(const char* shortName);
    ~NamedPipeClientPosix();

    bool Connect();
    bool Poll(ArrayView<const u8>* out);
    void UpdateServerProcessId();
    void Close();
    bool BeginWrite(const void* data, u32 size);

private:
    bool Deliver(ArrayView<const u8>* out);

public:
    os::PipeReadRecord m_readOverlapped;
    os::PipeWriteRecord m_writeOverlapped;
    os::Pipe m_pipe;  // closed while not connected
    u32 m_serverProcessId = 0;
    bool m_readPending = false;
    bool m_writePending = false;
    s64 m_pendingSince = 0;  // seconds since 1970 when the last read or write went pending
    u32 m_responseSize = 0;  // the bytes of the current message gathered so far
    std::vector<u8> m_requestBuffer;
    std::vector<u8> m_responseBuffer;  // grows, never shrinks
    char m_name[kNameBytes] = {};      // empty when the name was refused
};

}  // namespace tavik

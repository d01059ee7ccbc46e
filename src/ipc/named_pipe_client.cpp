#include <cstring>
#include <new>

#include "core/os/os_error.h"
#include "core/os/os_sysinfo.h"
#include "ipc/named_pipe_client_posix.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {
constexpr const char* kClientChannel = "NamedPipeClient";
}  // namespace

NamedPipeClientPosix::NamedPipeClientPosix(const char* shortName) : m_responseBuffer(kReadChunk, 0) {
    const char* name = shortName ? shortName : "";
    const size_t prefix = strlen(os::kPipePrefix);
    // A name that does not fit stays refused: Connect fails as for a missing pipe.
    if (prefix + strlen(name) < sizeof(m_name)) {
        memcpy(m_name, os::kPipePrefix, prefix);
        memcpy(m_name + prefix, name, strlen(name) + 1);
    }
    Connect();
}

NamedPipeClientPosix::~NamedPipeClientPosix() { Close(); }

bool NamedPipeClientPosix::Connect() {
    if (!tqVerifyMsg(!m_pipe.IsOpen(), "m_pipe == ((HANDLE)(LONG_PTR)-1)")) return false;
    // Non-blocking from the start, so the connect never waits for a busy server.
    if (!m_name[0] || os::OpenPipeClient(m_name, false, &m_pipe) != 0) return false;
    m_readPending = false;
    m_writePending = false;
    UpdateServerProcessId();
    return true;
}

void NamedPipeClientPosix::UpdateServerProcessId() {
    if (m_serverProcessId != 0 || !m_pipe.IsOpen()) return;
    const int error = os::PipePeerProcessId(m_pipe, &m_serverProcessId);
    if (error != 0) {
        const char* text = os::ErrorText(error);
        tqLogError(kClientChannel, "%x %s", unsigned(error), text ? text : "Unknown error");
    }
}

void NamedPipeClientPosix::Close() {
    m_serverProcessId = 0;
    m_responseSize = 0;
    m_readPending = false;
    m_writePending = false;
    os::ClosePipe(&m_pipe);
    os::ResetPipeRead(&m_readOverlapped);
    m_writeOverlapped = os::PipeWriteRecord{};
}

bool NamedPipeClientPosix::BeginWrite(const void* data, u32 size) {
    if (!tqVerifyMsg(!m_writePending, "!m_writePending") || !m_pipe.IsOpen()) return false;
    const u8* bytes = static_cast<const u8*>(data);
    m_requestBuffer.assign(bytes, bytes + (bytes ? size : 0));
    switch (os::BeginPipeWrite(m_pipe, m_writeOverlapped, m_requestBuffer.data(), u32(m_requestBuffer.size()))) {
        case os::PipeIo::Done:
            return true;
        case os::PipeIo::Pending:
            m_writePending = true;
            m_pendingSince = os::GetUnixTimeMs() / 1000;
            return true;
        default:
            Close();
            return false;
    }
}

bool NamedPipeClientPosix::Deliver(ArrayView<const u8>* out) {
    if (!tqVerifyMsg(m_responseSize <= m_responseBuffer.size(), "m_responseSize <= m_responseBuffer.size()")) {
        Close();
        return false;
    }
    *out = ArrayView<const u8>(m_responseBuffer.data(), m_responseSize);
    m_responseSize = 0;
    return true;
}

bool NamedPipeClientPosix::Poll(ArrayView<const u8>* out) {
    if (!m_pipe.IsOpen() && !Connect()) return false;
    UpdateServerProcessId();
    if (m_readPending) {
        switch (os::PipeReadResult(m_pipe, m_readOverlapped)) {
            case os::PipeIo::Done:
                m_responseSize += m_readOverlapped.transferred;
                m_readPending = false;
                return Deliver(out);
            case os::PipeIo::Pending:
                return false;
            case os::PipeIo::MoreData:
                m_readPending = false;
                m_responseSize += m_readOverlapped.transferred;
                break;
            case os::PipeIo::Broken:
                Close();
                return false;
        }
    }
    if (m_writePending) {
        switch (os::PipeWriteResult(m_pipe, m_writeOverlapped)) {
            case os::PipeIo::Done:
                m_writePending = false;
                break;
            case os::PipeIo::Pending:
                return false;
            default:
                Close();
                return false;
        }
    }
    if (m_responseBuffer.size() < size_t(m_responseSize) + kReadChunk) m_responseBuffer.resize(m_responseSize + kReadChunk);
    const u32 offered = u32(m_responseBuffer.size()) - m_responseSize;
    switch (os::BeginPipeRead(m_pipe, m_readOverlapped, m_responseBuffer.data() + m_responseSize, offered)) {
        case os::PipeIo::Done:
            m_responseSize += m_readOverlapped.transferred;
            m_readPending = false;
            return Deliver(out);
        case os::PipeIo::MoreData:
            m_responseSize += offered;
            return false;
        case os::PipeIo::Pending:
            m_readPending = true;
            m_pendingSince = os::GetUnixTimeMs() / 1000;
            return false;
        case os::PipeIo::Broken:
            break;
    }
    Close();
    return false;
}

NamedPipeClient* NamedPipeClient::New(Scope& scope, const char* shortName) {
    void* memory = scope.Alloc(sizeof(NamedPipeClientPosix), alignof(NamedPipeClientPosix));
    auto* client = new (memory) NamedPipeClientPosix(shortName);
    scope.OnUnwind(client, &Interface<NamedPipeClient>::Instance_Destruct, sizeof(NamedPipeClientPosix));
    return client;
}

bool NamedPipeClient::Connect() { return static_cast<NamedPipeClientPosix*>(this)->Connect(); }
bool NamedPipeClient::Poll(ArrayView<const u8>* out) { return static_cast<NamedPipeClientPosix*>(this)->Poll(out); }
void NamedPipeClient::UpdateServerProcessId() { static_cast<NamedPipeClientPosix*>(this)->UpdateServerProcessId(); }
void NamedPipeClient::Close() { static_cast<NamedPipeClientPosix*>(this)->Close(); }
bool NamedPipeClient::BeginWrite(const void* data, u32 size) {
    return static_cast<NamedPipeClientPosix*>(this)->BeginWrite(data, size);
}
u32 NamedPipeClient::GetServerProcessId() const {
    return static_cast<const NamedPipeClientPosix*>(this)->m_serverProcessId;
}

}  // namespace tavik

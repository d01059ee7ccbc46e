#include "tavik/ipc/pipe.h"

#include <cstring>
#include <new>

#include "core/os/os_pipe.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

namespace {
constexpr const char* kPipeChannel = "NamedPipe";
constexpr const char* kThreadName = "NamedPipeOutput";
}  // namespace

class NamedPipeOutputPosix : public NamedPipeOutput {
public:
    NamedPipeOutputPosix(const char* name, JobPool& jobPool, PipeProducer& producer, bool lowLatency);
    ~NamedPipeOutputPosix();

    void Update();
    PipeStatus Status() const { return PipeStatus(int(m_status)); }

private:
    static int ConnectEntry(void* self, u32);
    static int WriteEntry(void* self, u32);
    static void WriteJob(void* self, internal::ThreadId*);
    static void StageBlock(u32 size, const void* data, void* self);
    static void WriteBlock(u32 size, const void* data, void* self);

    void Connect();
    void Write();
    void Outcome(os::PipeResult result);
    // The pipe's handles change under m_lock, so destruction can shut them
    // down from another thread while an operation waits in them.
    void Publish(const os::Pipe& pipe);
    void ClosePipe();
    void SetStatus(PipeStatus status) { m_status = int(status); }

public:
    char m_name[kNameMax + 1] = {};
    Atomic m_status{int(PipeStatus::Initialized)};
    os::Pipe m_pipe;
    Atomic m_busy{1};
    JobPool& m_jobPool;
    PipeProducer& m_producer;
    LocalScope<1024> m_threadScope{"NamedPipeOutput"};
    Thread* m_thread = nullptr;
    bool m_blocking;
    bool m_latestOnly;
    bool m_awaitingAck = false;

private:
    Futex m_lock;
    Atomic m_closing{0};
    bool m_nameRefused = false;
    bool m_oversizeLogged = false;
    // The low-latency write's newest block.
    u8 m_staging[kStagingBytes];
    u32 m_stagedSize = 0;
    bool m_staged = false;
};

NamedPipeOutputPosix::NamedPipeOutputPosix(const char* name, JobPool& jobPool, PipeProducer& producer, bool lowLatency)
    : m_jobPool(jobPool), m_producer(producer), m_blocking(lowLatency), m_latestOnly(lowLatency) {
    const int n = snprintf(m_name, sizeof(m_name), "%s%s", os::kPipePrefix, name ? name : "");
    char path[os::kPipePathMax];
    if (n < 0 || u32(n) > kNameMax || !os::PipeSocketPath(m_name, path, sizeof(path))) {
        tqLogError(kPipeChannel, "Pipe name refused: %s%.64s... is longer than %u characters or no socket path fits it",
                   os::kPipePrefix, name ? name : "", kNameMax);
        m_nameRefused = true;
        SetStatus(PipeStatus::Failed);
        m_busy = 0;
        return;
    }
    m_thread = m_threadScope->New<Thread>(m_threadScope.Get(), &ConnectEntry, this, kThreadName);
}

NamedPipeOutputPosix::~NamedPipeOutputPosix() {
    // A connect waiting for a client, or a write waiting for room or an
    // acknowledgement, ends here instead of holding the game's exit.
    m_closing = 1;
    {
        FutexLock lock(m_lock);
        os::ShutdownPipe(m_pipe);
    }
    BusyWaitUntilZero(m_busy, 0, true, false);
    m_threadScope->Unwind();
    m_thread = nullptr;
    os::ClosePipe(&m_pipe);
}

void NamedPipeOutputPosix::Update() {
    if (int(m_busy) != 0) return;
    const PipeStatus status = Status();
    tqAssertMsg(status != PipeStatus::Initialized, "status != Initialized");
    switch (status) {
        case PipeStatus::Failed:
            if (m_nameRefused || !m_busy.SetIfEqual(1, 0)) return;
            m_threadScope->Unwind();
            m_thread = m_threadScope->New<Thread>(m_threadScope.Get(), &ConnectEntry, this, kThreadName);
            return;
        case PipeStatus::Connected:
        case PipeStatus::Sent:
            if (m_producer.IsEmpty() || !m_busy.SetIfEqual(1, 0)) return;
            if (m_blocking) {
                m_threadScope->Unwind();
                m_thread = m_threadScope->New<Thread>(m_threadScope.Get(), &WriteEntry, this, kThreadName);
            } else {
                m_jobPool.PushJob(JobPool::Job{&WriteJob, this});
            }
            return;
        default:
            return;
    }
}

int NamedPipeOutputPosix::ConnectEntry(void* self, u32) {
    static_cast<NamedPipeOutputPosix*>(self)->Connect();
    return 0;
}

int NamedPipeOutputPosix::WriteEntry(void* self, u32) {
    static_cast<NamedPipeOutputPosix*>(self)->Write();
    return 0;
}

void NamedPipeOutputPosix::WriteJob(void* self, internal::ThreadId*) {
    static_cast<NamedPipeOutputPosix*>(self)->Write();
}

void NamedPipeOutputPosix::Publish(const os::Pipe& pipe) {
    FutexLock lock(m_lock);
    m_pipe = pipe;
}

void NamedPipeOutputPosix::ClosePipe() {
    FutexLock lock(m_lock);
    os::ClosePipe(&m_pipe);
}

void NamedPipeOutputPosix::Connect() {
    SetStatus(PipeStatus::Connecting);
    // A new client owes no acknowledgement for what the last one was sent.
    m_awaitingAck = false;
    os::Pipe pipe;
    if (int(m_closing) != 0 || os::CreatePipe(m_name, m_blocking, &pipe) != 0) {
        SetStatus(PipeStatus::Failed);
        --m_busy;
        return;
    }
    Publish(pipe);
    // Destruction may have begun before the handles were published.
    if (int(m_closing) != 0) os::ShutdownPipe(pipe);
    const os::PipeResult result = os::ConnectPipe(pipe);
    Publish(pipe);
    if (result == os::PipeResult::Connected || result == os::PipeResult::Listening) {
        SetStatus(PipeStatus::Connected);
    } else {
        ClosePipe();
        SetStatus(PipeStatus::Failed);
    }
    --m_busy;
}

void NamedPipeOutputPosix::Outcome(os::PipeResult result) {
    switch (result) {
        case os::PipeResult::Connected:
            m_awaitingAck = true;
            SetStatus(PipeStatus::Sent);
            break;
        case os::PipeResult::Listening:  // no client yet: the block is dropped
            SetStatus(PipeStatus::Connected);
            break;
        case os::PipeResult::NoRoom:  // a full pipe: the block is dropped
            break;
        case os::PipeResult::Broken:
            ClosePipe();
            SetStatus(PipeStatus::Failed);
            break;
    }
}

void NamedPipeOutputPosix::StageBlock(u32 size, const void* data, void* context) {
    auto* self = static_cast<NamedPipeOutputPosix*>(context);
    if (size > kStagingBytes) {
        if (!self->m_oversizeLogged)
            tqLogError(kPipeChannel, "Dropped a block of %u bytes on %s: at most %u fit", size, self->m_name,
                       kStagingBytes);
        self->m_oversizeLogged = true;
        self->m_staged = false;
        return;
    }
    if (size) memcpy(self->m_staging, data, size);
    self->m_stagedSize = size;
    self->m_staged = true;
}

void NamedPipeOutputPosix::WriteBlock(u32 size, const void* data, void* context) {
    auto* self = static_cast<NamedPipeOutputPosix*>(context);
    os::Pipe pipe = self->m_pipe;
    const os::PipeResult result = os::WritePipe(pipe, data, size);
    // A client the write took is published before the outcome.
    if (pipe.connection != self->m_pipe.connection) self->Publish(pipe);
    self->Outcome(result);
}

void NamedPipeOutputPosix::Write() {
    if (int(m_closing) != 0) {
        --m_busy;
        return;
    }
    if (m_blocking && m_awaitingAck) {
        u8 ack[4] = {};
        u32 read = 0;
        os::Pipe pipe = m_pipe;
        const os::PipeResult result = os::ReadPipe(pipe, ack, sizeof(ack), &read);
        const u32 value = u32(ack[0]) | u32(ack[1]) << 8 | u32(ack[2]) << 16 | u32(ack[3]) << 24;
        if (result == os::PipeResult::Connected && read == sizeof(ack) && value == 1) {
            m_awaitingAck = false;
        } else {
            // A client gone before acknowledging frees the name for the next.
            if (result == os::PipeResult::Broken) {
                ClosePipe();
                SetStatus(PipeStatus::Failed);
            }
            --m_busy;
            return;
        }
    }
    if (m_latestOnly) {
        m_staged = false;
        while (m_producer.Pop(&StageBlock, this)) {
        }
        if (m_staged) WriteBlock(m_stagedSize, m_staging, this);
    } else {
        while (m_pipe.IsOpen() && m_producer.Pop(&WriteBlock, this)) {
        }
    }
    --m_busy;
}

NamedPipeOutput* NamedPipeOutput::New(Scope& scope, const char* name, JobPool& jobPool, PipeProducer& producer,
                                      bool lowLatency) {
    void* memory = scope.Alloc(sizeof(NamedPipeOutputPosix), alignof(NamedPipeOutputPosix));
    auto* output = new (memory) NamedPipeOutputPosix(name, jobPool, producer, lowLatency);
    scope.OnUnwind(output, &Interface<NamedPipeOutput>::Instance_Destruct, sizeof(NamedPipeOutputPosix));
    return output;
}

PipeStatus NamedPipeOutput::GetStatus() const { return static_cast<const NamedPipeOutputPosix*>(this)->Status(); }
void NamedPipeOutput::Update() { static_cast<NamedPipeOutputPosix*>(this)->Update(); }

}  // namespace tavik

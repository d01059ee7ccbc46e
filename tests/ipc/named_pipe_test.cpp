// The named-pipe output against a test client on the same machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/os/os_pipe.h"
#include "core/os/os_thread.h"
#include "ipc/pipe_client.h"
#include "support/harness.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/ipc/pipe.h"
#include "thread/support.h"
#include "thread/test_pool.h"

namespace tavik::test {
namespace {

class TestProducer : public PipeProducer {
public:
    void Push(const std::string& block) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(block);
    }
    size_t Waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.size();
    }
    // Nothing waits and no popped block is still being handed over (the
    // output writes a block inside the pop's callback).
    bool Idle() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.empty() && m_inFlight == 0;
    }
    bool IsEmpty() override { return Waiting() == 0; }
    bool Pop(PopCallback callback, void* context) override {
        std::string block;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_blocks.empty()) return false;
            block = m_blocks.front();
            m_blocks.pop_front();
            ++m_inFlight;
        }
        callback(u32(block.size()), block.data(), context);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_inFlight;
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<std::string> m_blocks;
    int m_inFlight = 0;
};

std::string Block(char fill, size_t size = 112) { return std::string(size, fill); }

std::string UniqueName(const char* tag) { return std::string(tag) + "_" + std::to_string(getpid()); }
std::string FullName(const std::string& name) { return os::kPipePrefix + name; }

// One output in a scope of its own, with its producer and pool.
struct OutputRig {
    OutputRig(const std::string& pipeName, bool lowLatency) : name(pipeName) {
        output = NamedPipeOutput::New(scope, name.c_str(), pool, producer, lowLatency);
    }
    PipeStatus Status() const { return output->GetStatus(); }
    bool WaitStatus(PipeStatus status, int ms = 5000) {
        return WaitFor([&] { return Status() == status; }, ms);
    }
    // Updates until the producer is drained and every popped block has been
    // written or dropped.
    bool UpdateUntilDrained(int ms = 5000) {
        return WaitFor(
            [&] {
                output->Update();
                return producer.Idle();
            },
            ms);
    }

    std::string name;
    TestPool pool{1};  // its worker runs the no-wait mode's writes
    TestProducer producer;
    HeapScope scope;  // destroys the output first
    NamedPipeOutput* output = nullptr;
};

// A client's next message within ms; empty when none came.
std::string Receive(os::Pipe& client, int ms = 5000, const std::function<void()>& meanwhile = {}) {
    char buffer[256];
    std::string message;
    WaitFor(
        [&] {
            if (meanwhile) meanwhile();
            u32 read = 0;
            if (os::ReadPipe(client, buffer, sizeof(buffer), &read) != os::PipeResult::Connected) return false;
            message.assign(buffer, read);
            return true;
        },
        ms);
    return message;
}

os::Pipe Client(const std::string& name) {
    os::Pipe client;
    EXPECT_TRUE(WaitFor([&] { return os::OpenPipeClient(FullName(name).c_str(), false, &client) == 0; }));
    return client;
}

TEST(NamedPipeOutput, NoWaitDropsBlocksUntilAClientComes) {
    Watchdog watchdog;
    OutputRig rig(UniqueName("nowait"), false);
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Connected));
    // Nothing waits: nothing starts.
    rig.output->Update();
    EXPECT_EQ(rig.Status(), PipeStatus::Connected);
    rig.producer.Push(Block('a'));
    rig.producer.Push(Block('b'));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    ASSERT_TRUE(WaitFor([&] {
        rig.output->Update();
        return rig.Status() == PipeStatus::Connected;
    }));

    os::Pipe client = Client(rig.name);
    rig.producer.Push(Block('c'));
    rig.producer.Push(Block('d'));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Sent));
    // Every block as its own message, oldest first; the dropped ones never.
    EXPECT_EQ(Receive(client), Block('c'));
    EXPECT_EQ(Receive(client), Block('d'));
    EXPECT_EQ(Receive(client, 100), "");
    os::ClosePipe(&client);
}

TEST(NamedPipeOutput, AClosedClientFailsAndTheNameIsOfferedAgain) {
    Watchdog watchdog;
    OutputRig rig(UniqueName("reopen"), false);
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Connected));
    os::Pipe client = Client(rig.name);
    rig.producer.Push(Block('a'));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    EXPECT_EQ(Receive(client), Block('a'));
    os::ClosePipe(&client);

    rig.producer.Push(Block('b'));
    // Updates stop at the failure, which the next one would act on.
    ASSERT_TRUE(WaitFor([&] {
        const PipeStatus status = rig.Status();
        if (status == PipeStatus::Sent) rig.output->Update();
        return status == PipeStatus::Failed;
    }));
    // The next update makes a new instance under the same name.
    ASSERT_TRUE(WaitFor([&] {
        rig.output->Update();
        return rig.Status() == PipeStatus::Connected;
    }));
    os::Pipe again = Client(rig.name);
    rig.producer.Push(Block('c'));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    EXPECT_EQ(Receive(again), Block('c'));
    os::ClosePipe(&again);
}

void SendAck(os::Pipe& client, const std::string& bytes) {
    EXPECT_EQ(os::WritePipe(client, bytes.data(), u32(bytes.size())), os::PipeResult::Connected);
}
TEST(NamedPipeOutput, LowLatencySendsTheNewestAndWaitsForTheAcknowledgement) {
    Watchdog watchdog;
    OutputRig rig(UniqueName("lowlatency"), true);
    EXPECT_TRUE(rig.WaitStatus(PipeStatus::Connecting));  // the blocking pipe waits for a client
    os::Pipe client = Client(rig.name);
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Connected));

    rig.producer.Push(Block('1'));
    rig.producer.Push(Block('2'));
    rig.producer.Push(Block('3'));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    EXPECT_EQ(Receive(client), Block('3'));
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Sent));

    // Until a 1 comes back nothing more is written, whatever waits.
    rig.producer.Push(Block('4'));
    const auto update = [&] { rig.output->Update(); };
    EXPECT_EQ(Receive(client, 300, update), "");
    SendAck(client, Le32(2));
    EXPECT_EQ(Receive(client, 300, update), "");
    SendAck(client, Le32(1).substr(0, 3));
    EXPECT_EQ(Receive(client, 300, update), "");
    EXPECT_EQ(rig.Status(), PipeStatus::Sent);
    // A longer message starting with 1 is an acknowledgement.
    SendAck(client, Le32(1) + "more");
    EXPECT_EQ(Receive(client, 5000, update), Block('4'));
    os::ClosePipe(&client);
}

TEST(NamedPipeOutput, LowLatencyClientGoneBeforeAcknowledgingFreesTheName) {
    Watchdog watchdog;
    OutputRig rig(UniqueName("ackgone"), true);
    os::Pipe client = Client(rig.name);
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Connected));
    rig.producer.Push(Block('a'));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    EXPECT_EQ(Receive(client), Block('a'));
    rig.producer.Push(Block('b'));
    rig.output->Update();  // waits for the acknowledgement
    os::ClosePipe(&client);
    // Failed is not enough: only a later Update starts listening again, and
    // the client below updates nothing while it waits.
    ASSERT_TRUE(WaitFor([&] {
        rig.output->Update();
        return rig.Status() == PipeStatus::Connecting || rig.Status() == PipeStatus::Connected;
    }));
    os::Pipe again = Client(rig.name);
    ASSERT_TRUE(WaitFor([&] {
        rig.output->Update();
        return rig.Status() == PipeStatus::Sent;
    }));
    EXPECT_EQ(Receive(again), Block('b'));
    os::ClosePipe(&again);
}

TEST(NamedPipeOutput, LowLatencyDropsBlocksLargerThanItsStagingArea) {
    Watchdog watchdog;
    OutputRig rig(UniqueName("oversize"), true);
    os::Pipe client = Client(rig.name);
    ASSERT_TRUE(rig.WaitStatus(PipeStatus::Connected));
    LogCapture logged;
    rig.producer.Push(Block('a'));
    rig.producer.Push(Block('b', 129));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    rig.producer.Push(Block('c', 4096));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    EXPECT_EQ(Receive(client, 300), "");
    EXPECT_EQ(logged.Count("Dropped a block of"), 1);
    EXPECT_EQ(rig.Status(), PipeStatus::Connected);
    // A block of the full 128 bytes still goes.
    rig.producer.Push(Block('d', 128));
    ASSERT_TRUE(rig.UpdateUntilDrained());
    EXPECT_EQ(Receive(client), Block('d', 128));
    os::ClosePipe(&client);
}

TEST(NamedPipeOutput, DestructionEndsWaitsForAClientAndForAnAcknowledgement) {
    Watchdog watchdog;
    {
        OutputRig rig(UniqueName("noclient"), true);
        EXPECT_TRUE(rig.WaitStatus(PipeStatus::Connecting));
    }
    os::Pipe client;
    {
        OutputRig rig(UniqueName("noack"), true);
        client = Client(rig.name);
        ASSERT_TRUE(rig.WaitStatus(PipeStatus::Connected));
        rig.producer.Push(Block('a'));
        ASSERT_TRUE(rig.UpdateUntilDrained());
        EXPECT_EQ(Receive(client), Block('a'));
        rig.producer.Push(Block('b'));
        rig.output->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    os::ClosePipe(&client);
}

TEST(NamedPipeOutput, NamesThatDoNotFitAreRefused) {
    Watchdog watchdog;
    const std::string tooLong(NamedPipeOutput::kNameMax - 8, 'n');  // 257 with the prefix
    for (const std::string& name : {tooLong, std::string(120, 'n'), std::string("a/b")}) {
        LogCapture logged;
        OutputRig rig(name, false);
        EXPECT_EQ(rig.Status(), PipeStatus::Failed);
        EXPECT_TRUE(logged.Has("Pipe name refused"));
        rig.producer.Push(Block('a'));
        rig.output->Update();
        EXPECT_EQ(rig.Status(), PipeStatus::Failed);
        EXPECT_EQ(rig.producer.Waiting(), 1u);
    }
}

}  // namespace
}  // namespace tavik::test

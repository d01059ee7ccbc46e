// The Motum sample over its three channels, read as the simulator program
// reads it: through the pipe as a client, or through the mapping.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "core/os/os_pipe.h"
#include "ipc/pipe_client.h"
#include "motion/motion_rig.h"
#include "motion/motum_output.h"
#include "support/harness.h"
#include "tavik/core/shared_memory.h"
#include "thread/support.h"
#include "thread/test_pool.h"

namespace tavik::test {
namespace {

using Sample = MotumDataSource::Sample;

// Builds one output per test in a heap scope and drives it by Push and Pause, then reads the
// result as a pipe client or from the mapping. The runtime folder is set before Make, so an output
// must not be made earlier.
class Motum : public ::testing::Test {
protected:
    void SetUp() override {
        // The pipe's socket goes to a runtime folder of this test's own.
        const char* old = getenv("XDG_RUNTIME_DIR");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        if (old) m_oldRuntime = old;
        // Tells an unset variable from an empty one, so TearDown can restore either state exactly.
        m_hadRuntime = old != nullptr;
        // A writable array, because mkdtemp replaces the X letters in place.
        char folder[] = "/tmp/motum_test_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_runtime = folder;
        setenv("XDG_RUNTIME_DIR", folder, 1);
    }
    void TearDown() override {
        m_scope.reset();  // the pipe server stops before its folder goes
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // rmdir removes only an empty folder, which is one more reason for the scope to go first.
        rmdir(m_runtime.c_str());
    }
    // The scope owns the output. The returned reference and m_out hold until the scope is reset in
    // TearDown or by another Make.
    MotumOutput& Make(s32 mode) {
        m_scope = std::make_unique<HeapScope>();
        m_out = m_scope->Get().New<MotumOutput>(*m_scope, mode, m_pool, m_name.c_str());
        return *m_out;
    }
    os::Pipe Client() {
        os::Pipe client;
        const std::string full = std::string(os::kPipePrefix) + m_name;
        // Opening is retried, as the server may not be listening yet. A timeout is recorded as a
        // failure but does not stop the test, which then gets an unopened pipe. The caller closes
        // the pipe.
        EXPECT_TRUE(WaitFor([&] { return os::OpenPipeClient(full.c_str(), false, &client) == 0; }));
        return client;
    }
    // The client's next message within ms, Pushing meanwhile; empty when none.
    std::string Receive(os::Pipe& client, double& time, int ms = 5000) {
        // Larger than the 112 bytes of a sample, so a message of the wrong length shows up in its
        // size instead of being cut to fit.
        char buffer[256];
        std::string message;
        WaitFor(
            [&] {
                // The caller's time moves on with each try and across calls, so later samples
                // carry later times, which the order checks rely on.
                time += 0.01;
                m_out->Push(m_rig.Data(), {}, time);
                u32 read = 0;
                // Any other result counts as nothing yet, and the next try pushes again.
                if (os::ReadPipe(client, buffer, sizeof(buffer), &read) != os::PipeResult::Connected) return false;
                message.assign(buffer, read);
                return true;
            },
            ms);
        return message;
    }
    const Sample* View() { return static_cast<const Sample*>(m_out->m_mapping->view); }

    std::string m_name = "whrmervane_test_" + std::to_string(getpid());
    std::string m_runtime;
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
    TestPool m_pool{1};
    MotionRig m_rig;
    // Declared after the pool and the name the output was given, so it would be destroyed before
    // them even without the reset in TearDown.
    std::unique_ptr<HeapScope> m_scope;
    MotumOutput* m_out = nullptr;
};

double TimeOf(const std::string& message) {
    double t = 0;
    // A message of another size yields 0, which fails the check that it is later than the one
    // before. The bytes are copied because a string gives no alignment for a double.
    if (message.size() == sizeof(Sample)) memcpy(&t, message.data() + offsetof(Sample, time), sizeof(t));
    return t;
}

TEST_F(Motum, APauseFirstSendsTheIdentityPoseAndZeros) {
    Make(MotionMode::Motum_SharedMemory).Pause(3.5);
    ASSERT_NE(m_out->m_mapping->view, nullptr);
    Sample expected;
    // Clears the whole record first, so the memcmp below also demands zeros in the fields not set
    // here.
    memset(&expected, 0, sizeof(expected));
    memcpy(expected.tag, "MERV", 4);
    expected.pose[0] = expected.pose[5] = expected.pose[10] = expected.pose[15] = 1.0f;
    expected.time = 3.5;
    EXPECT_EQ(memcmp(View(), &expected, sizeof(expected)), 0);
}

TEST_F(Motum, TheMappingHoldsTheNewestSampleAndTheQueueOne) {
    MotumOutput& out = Make(MotionMode::Motum_SharedMemory);
    out.Push(m_rig.Data(), {}, 1.0);
    out.Push(m_rig.Data(), {}, 2.0);
    const Sample& s = *View();
    EXPECT_EQ(memcmp(s.tag, "MERV", 4), 0);
    EXPECT_EQ(s.time, 2.0);
    // The pose turns 90 degrees about y: the world x velocity is the vehicle's z.
    EXPECT_NEAR(s.linearVelocity[2], 20.0f, 1e-5f);
    EXPECT_NEAR(s.linearVelocity[1], 1.0f, 1e-5f);
    EXPECT_NEAR(s.angularVelocity[1], 0.5f, 1e-5f);
    EXPECT_EQ(s.centerOfMass[1], -0.25f);
    // The pose is stored axis by axis, four floats each: 8 = 2 x 4 + 0 is the x part of the z
    // axis, 14 = 3 x 4 + 2 the z part of the position.
    EXPECT_EQ(s.pose[8], 1.0f);    // z axis along world x
    EXPECT_EQ(s.pose[14], 10.0f);  // position z
    // A Pause keeps the last pose and centre of mass.
    out.Pause(3.0);
    EXPECT_EQ(View()->linearVelocity[2], 0.0f);
    EXPECT_EQ(View()->pose[14], 10.0f);
    EXPECT_EQ(View()->centerOfMass[1], -0.25f);

    double first = 0;
    // Captures nothing; the time goes out through the context pointer, and a block of another size
    // leaves it untouched.
    const auto take = [](u32 size, const void* data, void* context) {
        if (size == sizeof(Sample)) memcpy(context, static_cast<const u8*>(data) + offsetof(Sample, time), 8);
    };
    // Nothing drains the queue in this mode, so of the samples at 1.0, 2.0 and 3.0 the first still
    // fills it.
    ASSERT_TRUE(out.m_whrQueue->Pop(take, &first));
    EXPECT_EQ(first, 1.0);  // later ones were dropped
    EXPECT_FALSE(out.m_whrQueue->Pop(take, &first));
}

TEST_F(Motum, NoWaitSendsEverySampleInOrderWithItsTag) {
    MotumOutput& out = Make(MotionMode::Motum_PipeNoWait);
    // Connected is reached here before any client has opened the pipe, so it speaks for the server
    // side alone.
    ASSERT_TRUE(WaitFor([&] { return out.m_pipe->GetStatus() == PipeStatus::Connected; }));
    os::Pipe client = Client();
    double time = 0;
    const std::string a = Receive(client, time);
    ASSERT_EQ(a.size(), 112u);
    EXPECT_EQ(a.substr(0, 4), "MERV");
    const std::string b = Receive(client, time);
    ASSERT_EQ(b.size(), 112u);
    // Only the order is compared, since the number of pushes before each read depends on timing.
    EXPECT_LT(TimeOf(a), TimeOf(b));
    os::ClosePipe(&client);
}

TEST_F(Motum, LowLatencySendsTheFirstUnaskedThenOnePerRequest) {
    Watchdog watchdog;
    MotumOutput& out = Make(MotionMode::Motum_PipeLowLatency);
    // No client yet: nothing is produced.
    out.Push(m_rig.Data(), {}, 0.5);
    EXPECT_TRUE(out.m_whrQueue->IsEmpty());
    os::Pipe client = Client();
    double time = 1.0;
    const std::string first = Receive(client, time);
    ASSERT_EQ(first.size(), 112u);
    EXPECT_EQ(first.substr(0, 4), "MER2");

    // Another value, or a short message, is no request.
    for (const std::string& refused : {Le32(2), Le32(1).substr(0, 3)}) {
        ASSERT_EQ(os::WritePipe(client, refused.data(), u32(refused.size())), os::PipeResult::Connected);
        // Receive pushes during the whole 300 ms, so new samples were on offer and were held back.
        // The wait is short because it runs to its end.
        EXPECT_EQ(Receive(client, time, 300), "");
    }
    const std::string one = Le32(1);
    // Answered although two refused messages came before: they neither end the connection nor mix
    // with this request.
    ASSERT_EQ(os::WritePipe(client, one.data(), 4), os::PipeResult::Connected);
    const std::string next = Receive(client, time);
    ASSERT_EQ(next.size(), 112u);
    EXPECT_LT(TimeOf(first), TimeOf(next));
    os::ClosePipe(&client);
}

}  // namespace
}  // namespace tavik::test

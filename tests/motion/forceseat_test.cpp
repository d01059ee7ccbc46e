/*
 * Checks the ForceSeat output against small test libraries, one folder for each variant. UseSdk
 * sets the SDK folder in the environment, loads that folder's library and installs Sink, and it
 * has to run before the output is constructed. From then on the library's calls pass through Sink
 * into two static lists, one of call names and one of raw record bytes. The tests compare those
 * lists with expected call orders and with records built byte by byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/os/os_module.h"
#include "motion/forceseat.h"
#include "support/forceseatmi_standin.h"
#include "support/harness.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"

namespace tavik {
namespace {

using Bytes = std::vector<u8>;

// The lists are static because Sink is a plain function pointer with no context argument; they
// outlive a test and are therefore cleared in SetUp.
class ForceSeatOutput : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        s_records.clear();
    }
    // The sink is removed while the library is still loaded, because m_setSink points into it. The
    // setting is cleared even if no library was found.
    void TearDown() override {
        unsetenv(FORCESEATMI_SDK_FOLDER_SETTING);
        if (!m_library) return;
        m_setSink(nullptr);
        os::FreeModule(m_library);
    }

    // Points the setting at the variant's folder and, when it holds a
    // library, listens to that library's calls.
    void UseSdk(const char* variant) {
        // The output finds the library through the environment, while the test loads it by path.
        // Both have to reach the same loaded library for the sink to see the output's calls.
        const std::string folder = std::string(TAVIK_FORCESEAT_DIR) + "/" + variant;
        setenv(FORCESEATMI_SDK_FOLDER_SETTING, folder.c_str(), 1);
        m_library = os::LoadModule((folder + "/" FORCESEATMI_LIBRARY_NAME).c_str());
        if (!m_library) return;
        m_setSink =
            reinterpret_cast<ForceSeatStandin_SetSink_Fn>(os::FindModuleSymbol(m_library, FORCESEAT_STANDIN_SET_SINK));
        ASSERT_NE(m_setSink, nullptr);
        m_setSink(&Sink);
    }

    // Calls that carry no record pass null and leave only their name. Record bytes are copied, so
    // the lists do not depend on the caller's memory.
    static void Sink(const char* call, const void* record, u32 size) {
        s_calls.emplace_back(call);
        if (record) s_records.emplace_back(static_cast<const u8*>(record), static_cast<const u8*>(record) + size);
    }

    static std::vector<std::string> Sends() {
        std::vector<std::string> sends;
        for (const std::string& c : s_calls)
            if (c.rfind("Send", 0) == 0) sends.push_back(c);
        return sends;
    }

    static inline std::vector<std::string> s_calls;
    static inline std::vector<Bytes> s_records;
    os::ModuleHandle m_library;
    ForceSeatStandin_SetSink_Fn m_setSink = nullptr;
};

// Copies bytes because many offsets, such as 38 and 113, are not aligned for their type. Callers
// name T explicitly, as it decides how many bytes are written.
template <class T>
void Put(Bytes& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// A vehicle facing world x, nose along world -z, with every telemetry field set.
MotionVehicleReadout ScriptedVehicle() {
    // The first three vectors are the vehicle's axes. A velocity enters the vehicle frame as its
    // dot product with each: for x, (10, 2, -4) with (0, 0, -1) gives 4.
    MotionVehicleReadout v;
    v.pose = Mat4({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1.5f, -2.25f, 300.0f, 1.0f});
    v.linearVelocity = {10.0f, 2.0f, -4.0f, 0.0f};   // vehicle frame (4, 2, 10)
    v.angularVelocity = {0.5f, -1.0f, 0.25f, 0.0f};  // vehicle frame (-0.25, -1, 0.5)
    v.rpm = 6543.9f;
    v.maxRpm = 8000.7f;
    v.gear = 3;
    v.throttle = 0.5f;
    v.brake = 1.2f;
    v.clutch = -0.3f;
    return v;
}

// Keeps only a pointer, so the vehicle must outlive the result. A temporary vehicle is fine inside
// a single Push call, as it lives until that full expression ends.
MotionOutputVehicleData Reading(const MotionVehicleReadout& vehicle) {
    MotionOutputVehicleData data;
    data.readout = &vehicle;
    return data;
}

// Built by offset, independently of the struct under test. Rpm and time drop their fractions
// (6543.9 to 6543, 12345.6 ms to 12345), the brake of 1.2 becomes 100 percent and the clutch of
// -0.3 becomes 0. Angular velocity is stored as y, x, z, unlike linear velocity.
Bytes GoldenRunningRecord() {
    Bytes b(153, 0);
    b[0] = 153;
    b[1] = 0x46, b[2] = 0x67, b[3] = 0x01, b[4] = 0x00;
    Put<u32>(b, 6, 6543);
    Put<float>(b, 38, -1.0f), Put<float>(b, 42, -0.25f), Put<float>(b, 46, 0.5f);
    Put<float>(b, 62, 4.0f), Put<float>(b, 66, 2.0f), Put<float>(b, 70, 10.0f);
    b[74] = 50, b[75] = 100, b[76] = 0, b[77] = 3;
    Put<float>(b, 96, 1.5f), Put<float>(b, 100, -2.25f), Put<float>(b, 104, 300.0f);
    Put<u32>(b, 108, 12345);
    Put<u32>(b, 113, 8000);
    return b;
}

Bytes GoldenPausedRecord() {
    Bytes b(153, 0);
    b[0] = 153;
    b[1] = 0x02, b[2] = 0x40;
    b[5] = 1;
    Put<u32>(b, 108, 20500);
    return b;
}

TEST_F(ForceSeatOutput, SendsOneRecordATickAndEndsMotionControlOnce) {
    UseSdk("good");
    {
        ForceSeat out;
        EXPECT_TRUE(out.m_active);
        const MotionVehicleReadout vehicle = ScriptedVehicle();
        out.Push(MotionOutputVehicleData(), {}, 1.0);  // no readout: the tick is skipped
        // The 9s appear nowhere in the expected record: its position comes from the vehicle's
        // pose.
        out.Push(Reading(vehicle), {9.0f, 9.0f, 9.0f}, 12.3456);
        out.Pause(20.5);
        ASSERT_EQ(s_records.size(), 2u);
        EXPECT_EQ(s_records[0], GoldenRunningRecord());
        EXPECT_EQ(s_records[1], GoldenPausedRecord());
    }
    // Checked after the inner block, since End and Delete come from the output's destructor.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Create", "Begin", "Send", "Send", "End", "Delete"}));
}

// Pedals are rounded to whole percents, 99.4 to 99 and 99.6 to 100, while rpm is cut. NaN and
// negative rpm or time become 0, gear -1 is kept as the byte 0xFF, and 1e10 seconds stops at the
// largest u32.
TEST_F(ForceSeatOutput, RecordFieldsTruncateAndClampOutsideValues) {
    MotionVehicleReadout v;
    v.rpm = -50.0f;
    v.maxRpm = NAN;
    v.gear = -1;
    v.throttle = NAN;
    v.brake = 0.994f;
    v.clutch = 0.996f;
    // Packed fields are read by value.
    const ForceSeatTelemetry r = ForceSeat::RunningRecord(v, -1.0);
    EXPECT_EQ(u32(r.rpm), 0u);
    EXPECT_EQ(u32(r.maxRpm), 0u);
    EXPECT_EQ(r.gear, 0xFF);
    EXPECT_EQ(r.throttle, 0);
    EXPECT_EQ(r.brake, 99);
    EXPECT_EQ(r.clutch, 100);
    EXPECT_EQ(u32(r.timeMs), 0u);
    EXPECT_EQ(u32(ForceSeat::PausedRecord(1e10).timeMs), 0xFFFFFFFFu);
}

TEST_F(ForceSeatOutput, AMissingLibraryOrEntryPointOrARefusedBeginLeavesItIdle) {
    struct Case {
        const char* variant;
        bool api;
        std::vector<std::string> calls;  // over the output's life
    };
    // A refused Begin still leaves an API object, so End and Delete must follow it even though
    // nothing was ever active.
    const Case cases[] = {
        {"nolib", false, {}},
        {"noentry", false, {}},
        {"nobegin", true, {"Create", "Begin", "End", "Delete"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.variant);
        // SetUp and TearDown are called by hand so that each variant starts with empty lists and
        // its own library.
        SetUp();
        UseSdk(k.variant);
        EXPECT_EQ(bool(m_library), std::string(k.variant) != "nolib");
        {
            ForceSeat out;
            EXPECT_FALSE(out.m_active);
            EXPECT_EQ(out.m_api != nullptr, k.api);
            out.Push(Reading(ScriptedVehicle()), {}, 1.0);
            out.Pause(2.0);
        }
        EXPECT_EQ(Sends(), std::vector<std::string>{});
        EXPECT_EQ(s_calls, k.calls);
        TearDown();
        // TearDown has just freed the module. Clearing the handle keeps the framework's own
        // TearDown, which runs after the loop, from freeing it again.
        m_library = {};
    }
}

// The same records must come out when the output is created and driven through MotionOutputImpl.
// Leaving the block releases the scope, which has to end with Delete.
TEST_F(ForceSeatOutput, Mode5SendsTheFollowedVehicle) {
    UseSdk("good");
    {
        test::HeapScope scope;
        JobPoolImpl pool(scope);
        MotionOutput* motion = scope.Get().New<MotionOutputImpl>(scope, MotionMode::ForceSeat, pool, false);
        motion->Push(Reading(ScriptedVehicle()), {}, 12.3456);
        motion->Pause(20.5);
        ASSERT_EQ(s_records.size(), 2u);
        EXPECT_EQ(s_records[0], GoldenRunningRecord());
        EXPECT_EQ(s_records[1], GoldenPausedRecord());
    }
    EXPECT_EQ(s_calls.back(), "Delete");
}

}  // namespace
}  // namespace tavik

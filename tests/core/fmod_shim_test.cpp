/*
 * Drives the FMOD Studio interface through system creation, bank loading, buses, listeners and
 * output drivers, checking the exact result code of good and bad calls. Banks are tiny RIFF
 * headers built in memory, so no asset is needed. The fixture hands each of its tests an
 * initialized system and releases it afterwards. The plain test manages its own systems, because
 * it looks at the states before initialization and at the memory left after release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fmod/fmod_studio.hpp"
#include "tavik/core/heap.h"

namespace {

// A minimal RIFF bank: the chunk fits the buffer.
std::string Bank(unsigned chunk = 4) {
    std::string b = "RIFF";
    // The size goes in as the machine's own bytes, which matches RIFF on a little-endian machine.
    // With the default of 4 the bank is 4 + 4 + 4 = 12 bytes, and the declared chunk is exactly
    // the \"FEV \" that follows.
    b.append(reinterpret_cast<const char*>(&chunk), 4);
    b += "FEV ";
    return b;
}

// GoogleTest builds a new fixture object for each test, so bank counts and listener settings start
// fresh.
class FmodShimTest : public ::testing::Test {
protected:
    FmodShimTest() {
        EXPECT_EQ(FMOD::Studio::System::create(&system), FMOD_OK);
        EXPECT_EQ(system->initialize(64, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    ~FmodShimTest() override { system->release(); }

    FMOD::Studio::System* system = nullptr;
};

TEST(FmodShim, CreateAndInitializeRefuseBadInput) {
    EXPECT_EQ(FMOD::Studio::System::create(nullptr), FMOD_ERR_INVALID_PARAM);
    // A non-null junk value shows that a failed create overwrites the pointer with null rather
    // than leaving it alone.
    FMOD::Studio::System* s = reinterpret_cast<FMOD::Studio::System*>(1);
    EXPECT_EQ(FMOD::Studio::System::create(&s, FMOD_VERSION + 1), FMOD_ERR_HEADER_MISMATCH);
    EXPECT_EQ(s, nullptr);

    // The process's first mixer makes what lasts the process (its thread's
    // registration, the log's first lines): a system made and released
    // first keeps them out of the count.
    ASSERT_EQ(FMOD::Studio::System::create(&s), FMOD_OK);
    EXPECT_EQ(s->initialize(16, 0, 0, nullptr), FMOD_OK);
    EXPECT_EQ(s->release(), FMOD_OK);

    const tavik::s64 before = tavik::GetTotalMemoryUsage();
    ASSERT_EQ(FMOD::Studio::System::create(&s), FMOD_OK);
    FMOD::Studio::Bus* bus = nullptr;
    // Between create and initialize the system exists but refuses work.
    EXPECT_EQ(s->getBus("bus:/", &bus), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(s->update(), FMOD_ERR_UNINITIALIZED);
    // 0, -1 and 4096 lie just outside or below the accepted range, whose upper end is 4095. A
    // refusal must not mark the system as initialized, or the next call would fail.
    for (int channels : {0, -1, 4096})
        EXPECT_EQ(s->initialize(channels, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM) << channels;
    EXPECT_EQ(s->initialize(4095, 0, 0, nullptr), FMOD_OK);
    EXPECT_EQ(s->initialize(16, 0, 0, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(s->update(), FMOD_OK);
    const std::string bank = Bank();
    FMOD::Studio::Bank* b = nullptr;
    // The bank is deliberately still loaded at release, so the memory comparison below covers it
    // too.
    EXPECT_EQ(s->loadBankMemory(bank.data(), int(bank.size()), FMOD_STUDIO_LOAD_MEMORY, 0, &b), FMOD_OK);
    EXPECT_EQ(s->release(), FMOD_OK);
    EXPECT_EQ(tavik::GetTotalMemoryUsage(), before) << "release frees the system and its banks";
}

TEST_F(FmodShimTest, BanksMustBeRiffDataThatFitsTheBuffer) {
    const std::string good = Bank();
    // The length is kept apart from the data so a case can pass a wrong one. A chunk of 100 would
    // need 108 bytes where 12 are given. For ~0u, adding the 8 header bytes in 32 bits gives 7,
    // which would seem to fit in 12.
    const struct {
        std::string data;
        int length;
        FMOD_RESULT result;
    } cases[] = {
        {good, int(good.size()), FMOD_OK},     {good, 0, FMOD_ERR_INVALID_PARAM},
        {good, -5, FMOD_ERR_INVALID_PARAM},    {"RIF", 3, FMOD_ERR_FORMAT},
        {"JUNKJUNKJUNK", 12, FMOD_ERR_FORMAT}, {Bank(100), 12, FMOD_ERR_FORMAT},  // chunk larger than the buffer
        {Bank(~0u), 12, FMOD_ERR_FORMAT},                                         // and one whose size would wrap
    };
    int loaded = 0;
    for (const auto& c : cases) {
        FMOD::Studio::Bank* bank = reinterpret_cast<FMOD::Studio::Bank*>(1);
        EXPECT_EQ(system->loadBankMemory(c.data.data(), c.length, FMOD_STUDIO_LOAD_MEMORY, 0, &bank), c.result)
            << c.data;
        if (c.result == FMOD_OK) {
            // Counts the accepted cases, so the bank count expected below follows the table when
            // cases are added.
            ++loaded;
            EXPECT_NE(bank, nullptr);
        } else {
            EXPECT_EQ(bank, nullptr);
        }
    }
    EXPECT_EQ(system->loadBankMemory(nullptr, 12, FMOD_STUDIO_LOAD_MEMORY, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    int count = 0;
    EXPECT_EQ(system->getBankCount(&count), FMOD_OK);
    EXPECT_EQ(count, loaded);

    FMOD::Studio::Bank* bank = nullptr;
    // LOAD_MEMORY_POINT lets FMOD use the caller's memory in place, so the string has to outlive
    // the bank.
    ASSERT_EQ(system->loadBankMemory(good.data(), int(good.size()), FMOD_STUDIO_LOAD_MEMORY_POINT, 0, &bank), FMOD_OK);
    EXPECT_EQ(bank->unload(), FMOD_OK);
    // A second unload is answered with an error and must not lower the bank count again.
    EXPECT_EQ(bank->unload(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(system->getBankCount(&count), FMOD_OK);
    EXPECT_EQ(count, loaded);
}

TEST_F(FmodShimTest, BusesAndListenersKeepCheckedState) {
    FMOD::Studio::Bus* bus = nullptr;
    EXPECT_EQ(system->getBus("bus:/music", &bus), FMOD_ERR_EVENT_NOTFOUND);
    EXPECT_EQ(bus, nullptr);
    ASSERT_EQ(system->getBus("bus:/", &bus), FMOD_OK);
    EXPECT_EQ(bus->setVolume(0.25f), FMOD_OK);
    // The value read back below is still 0.25, so a refused volume does not replace the last good
    // one. NAN needs its own check, as it compares false with every bound.
    for (float bad : {-1.0f, NAN, INFINITY}) EXPECT_EQ(bus->setVolume(bad), FMOD_ERR_INVALID_PARAM) << bad;
    float volume = 0, finalVolume = 0;
    EXPECT_EQ(bus->getVolume(&volume, &finalVolume), FMOD_OK);
    EXPECT_EQ(volume, 0.25f);

    FMOD_3D_ATTRIBUTES a = {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    EXPECT_EQ(system->setListenerAttributes(1, &a), FMOD_ERR_INVALID_PARAM) << "one listener by default";
    EXPECT_EQ(system->setNumListeners(0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setNumListeners(FMOD_MAX_LISTENERS + 1), FMOD_ERR_INVALID_PARAM);
    // Listener indexes run from 0 to the count minus one, so index 1 becomes valid here.
    EXPECT_EQ(system->setNumListeners(2), FMOD_OK);
    EXPECT_EQ(system->setListenerAttributes(1, &a), FMOD_OK);
    EXPECT_EQ(system->setListenerAttributes(1, nullptr), FMOD_ERR_INVALID_PARAM);
    // Only one component is bad, so the result must come from checking the vector's contents: a
    // null pointer gives INVALID_PARAM, a non-finite position INVALID_VECTOR.
    FMOD_3D_ATTRIBUTES nan = a;
    nan.position.x = NAN;
    EXPECT_EQ(system->setListenerAttributes(0, &nan), FMOD_ERR_INVALID_VECTOR);
    FMOD_3D_ATTRIBUTES back{};
    EXPECT_EQ(system->getListenerAttributes(1, &back), FMOD_OK);
    EXPECT_EQ(back.position.z, 3.0f);

    FMOD::System* core = nullptr;
    ASSERT_EQ(system->getCoreSystem(&core), FMOD_OK);
    int drivers = 0;
    EXPECT_EQ(core->getNumDrivers(&drivers), FMOD_OK);
    // Drivers are numbered from 0, which makes the count itself the first index out of range.
    EXPECT_EQ(core->setDriver(drivers), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(core->setDriver(0), FMOD_OK);
}

}  // namespace

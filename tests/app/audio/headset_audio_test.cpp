// The headset's audio: only a runtime that names an audio device moves the
// output; the fake headset has none and leaves the driver as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "fmod/fmod_studio.hpp"
#include "tavik/vr/vr_system.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

TEST(HeadsetAudio, TheFakeHeadsetLeavesTheOutputAsItWas) {
    HeapScope scope;
    FakeVrDevice fake(nullptr);
    VrDeviceImpl* headset = scope.Get().New<VrDeviceImpl>(VrBackEnd::FakeVr, &fake);
    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    FMOD::System* core = nullptr;
    ASSERT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);

    FMOD_STANDIN_DRIVER drivers[2] = {{"Speakers", {1, 2, 3, {}}, 48000}, {"Headset", {4, 5, 6, {}}, 48000}};
    FMOD_StandIn_SetDrivers(drivers, 2);
    EXPECT_EQ(core->setDriver(1), FMOD_OK);
    EXPECT_FALSE(headset->Attach(core));
    int driver = -1;
    EXPECT_EQ(core->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 1);
    EXPECT_FALSE(headset->Attach(nullptr));

    FMOD_StandIn_SetDrivers(nullptr, 0);
    EXPECT_EQ(studio->release(), FMOD_OK);
}

}  // namespace
}  // namespace tavik::test

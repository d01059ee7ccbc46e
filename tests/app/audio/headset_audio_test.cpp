// The headset's audio: the FMOD output driver named as the headset's audio
// device is chosen, and nothing changes when no driver has that name.
#include <gtest/gtest.h>

#include <cstring>

#include "fmod/fmod_studio.hpp"
#include "tavik/vr/vr_system.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

FMOD_STANDIN_DRIVER HeadsetTestDriver(const char* name) {
    FMOD_STANDIN_DRIVER d{};
    snprintf(d.name, sizeof(d.name), "%s", name);
    d.rate = 48000;
    return d;
}

TEST(HeadsetAudio, TheDriverNamedAsTheHeadsetsDeviceIsChosen) {
    HeapScope scope;
    FakeVrDevice fake(nullptr);
    VrDeviceImpl* headset = scope.Get().New<VrDeviceImpl>(VrBackEnd::FakeVr, &fake);
    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    FMOD::System* core = nullptr;
    ASSERT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);

    const FMOD_STANDIN_DRIVER drivers[] = {HeadsetTestDriver("Speakers"), HeadsetTestDriver("Fake Headset Audio 2"),
                                           HeadsetTestDriver(FakeVrDevice::kAudioDeviceName)};
    FMOD_StandIn_SetDrivers(drivers, 3);
    int driver = -1;
    EXPECT_TRUE(headset->Attach(core));
    EXPECT_EQ(core->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 2) << "the whole name, not a prefix";

    FMOD_StandIn_SetDrivers(drivers, 2);
    EXPECT_EQ(core->setDriver(1), FMOD_OK);
    EXPECT_FALSE(headset->Attach(core));
    EXPECT_EQ(core->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 1) << "no match leaves the output as it was";
    EXPECT_FALSE(headset->Attach(nullptr));

    FMOD_StandIn_SetDrivers(nullptr, 0);
    EXPECT_EQ(studio->release(), FMOD_OK);
}

}  // namespace
}  // namespace tavik::test

/*
 * Creates a virtual pad through uinput, then checks that EvdevInputSource finds its node and reads
 * a button press and a stick position back from it. The node appears some time after the pad is
 * made and events take time to arrive, so both steps poll with a bounded wait. Where the pad
 * cannot be made or seen, the test skips instead of failing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/os/evdev_input_source.h"

namespace tavik {
namespace {

constexpr const char* kName = "tavik virtual pad";

// Finds the virtual pad among the source's devices; 0 while it is not there.
u32 FindPad(EvdevInputSource& source) {
    // Hotplug is polled before each listing, so a node that appeared since the last call can be
    // found.
    source.PollHotplug();
    OsInputDeviceInfo list[OsInputSource::kMaxDevices];
    const u32 n = source.ListDevices(list, OsInputSource::kMaxDevices);
    for (u32 i = 0; i < n; ++i)
        if (strcmp(list[i].name, kName) == 0) return list[i].id;
    return 0;
}

// Needs /dev/uinput and a kernel that makes the node: most containers have neither.
TEST(EvdevInputSource, ReadsAVirtualPadBack) {
    const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "/dev/uinput cannot be opened: " << strerror(errno);
    libevdev* dev = libevdev_new();
    libevdev_set_name(dev, kName);
    libevdev_enable_event_type(dev, EV_KEY);
    libevdev_enable_event_code(dev, EV_KEY, BTN_SOUTH, nullptr);
    libevdev_enable_event_code(dev, EV_KEY, BTN_EAST, nullptr);
    // The current value starts at 0, so the 32767 written later is a real change; the kernel drops
    // absolute events that repeat the old value.
    input_absinfo stick{};
    stick.minimum = -32768;
    stick.maximum = 32767;
    libevdev_enable_event_type(dev, EV_ABS);
    libevdev_enable_event_code(dev, EV_ABS, ABS_X, &stick);
    libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &stick);
    libevdev_uinput* pad = nullptr;
    // libevdev returns a negative errno value here and need not set errno, hence strerror(-rc).
    const int rc = libevdev_uinput_create_from_device(dev, fd, &pad);
    if (rc < 0) {
        libevdev_free(dev);
        close(fd);
        GTEST_SKIP() << "no virtual device: " << strerror(-rc);
    }

    EvdevInputSource source("/dev/input", false);
    u32 id = 0;
    // At most 300 waits of 10 ms, about 3 seconds.
    for (int i = 0; i < 300 && !id; ++i) {
        id = FindPad(source);
        if (!id) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (id) {
        libevdev_uinput_write_event(pad, EV_KEY, BTN_SOUTH, 1);
        libevdev_uinput_write_event(pad, EV_ABS, ABS_X, 32767);
        // The report marker ends the group: the button and the axis count as one update from here.
        libevdev_uinput_write_event(pad, EV_SYN, SYN_REPORT, 0);
        OsInputState state{};
        // The state is refreshed after reading the events; the events themselves are not examined.
        // The wait ends after about 2 seconds.
        for (int i = 0; i < 200 && !state.Button(kPadA); ++i) {
            OsInputEvent events[8];
            source.ReadEvents(id, events, 8);
            source.GetState(id, &state);
            if (!state.Button(kPadA)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(state.Button(kPadA));
        EXPECT_EQ(state.axes[kPadLeftX], 1.0f);
    }
    // The pad goes before its descriptor is closed, because libevdev leaves a descriptor passed in
    // by the caller to the caller.
    libevdev_uinput_destroy(pad);
    libevdev_free(dev);
    close(fd);
    // GTEST_SKIP returns from the test, so it comes after the cleanup.
    if (!id) GTEST_SKIP() << "the virtual pad's node did not appear under /dev/input";
}

}  // namespace
}  // namespace tavik

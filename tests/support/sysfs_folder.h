#pragma once
// A sysfs tree of a test's own, with the files of the Logitech wheel driver
// (hid-lg4ff) for a scripted device: <root>/class/input/event<handle>/device/device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/harness.h"

namespace tavik::test {

// A sysfs tree of the test's own.
struct SysfsFolder {
    SysfsFolder() {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "sysfsXXXXXX").string();
        root = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~SysfsFolder() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    // The HID parent of the scripted device with this handle.
    std::string Hid(intptr_t handle) const {
        return root + "/class/input/event" + std::to_string(handle) + "/device/device";
    }
    // The files of hid-lg4ff: range and five RPM LEDs.
    void MakeWheelFiles(intptr_t handle) const {
        const std::string hid = Hid(handle);
        std::filesystem::create_directories(hid);
        test::WriteFile((hid + "/range").c_str(), "900\n");
        for (int k = 1; k <= 5; ++k) {
            const std::string led = hid + "/leds/0003:046D:C24F.0001::RPM" + std::to_string(k);
            std::filesystem::create_directories(led);
            test::WriteFile((led + "/brightness").c_str(), "0\n");
        }
    }
    std::string Leds(intptr_t handle) const {
        std::string lit;
        for (int k = 1; k <= 5; ++k)
            lit += test::ReadFile(Hid(handle) + "/leds/0003:046D:C24F.0001::RPM" + std::to_string(k) + "/brightness")
                       .substr(0, 1);
        return lit;
    }
    std::string root;
};

}  // namespace tavik::test

/*
 * Writes the input to a temporary file, loads it as a controls configuration, deletes the file and
 * then checks the result. A refused load must leave the configuration empty, while an accepted one
 * needs a name and items that each pass CfItemKeepsItsRules. Failing to create or fill the file
 * also returns false.
 */
#include "fuzz/controls_fuzz_driver.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tavik/core/alloc/scope.h"
#include "tavik/input/game_control_config.h"

namespace tavik::fuzz {
namespace {

bool CfListsDevice(const ControlsConfig& config, u64 key) {
    for (u64 device : config.devices)
        if (device == key) return true;
    return false;
}

bool CfItemKeepsItsRules(const ControlsConfig& config, const ControlsConfig::Item& item) {
    const InputMapping& m = item.mapping;
    if (!item.context || !item.name) return false;
    if (m.kind != InputMapping::Range && m.kind != InputMapping::Action) return false;
    if (m.device < InputDeviceClass::Keyboard || m.device > InputDeviceClass::VrHands) return false;
    // The model text must end inside its array, or reading it as a C string would run past it.
    if (m.device == InputDeviceClass::VrHands && !memchr(m.vr.model, 0, sizeof m.vr.model)) return false;
    return CfListsDevice(config, m.VidPid());
}

}  // namespace

bool RunControlsInput(const u8* data, size_t size) {
    // The reader takes a file, as the game gives it one: the input becomes a
    // file of its own for the one load.
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/tavik-controls-XXXXXX";
    // mkstemp replaces the X's in place, so path then holds the real name for the load and the
    // unlink.
    const int fd = mkstemp(path.data());
    if (fd < 0) return false;
    size_t written = 0;
    while (written < size) {
        // A write may take fewer bytes than asked, so the loop resumes after those already
        // written.
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    close(fd);
    LocalScope<4096> scope("controls fuzz");
    ControlsConfig config;
    const bool loaded = written == size && LoadControlsConfig(scope, config, nullptr, "fuzz", 0, path.c_str());
    unlink(path.c_str());
    if (written != size) return false;
    if (!loaded) return !config.name && config.items.Empty() && config.devices.Empty();
    if (!config.name) return false;
    for (const ControlsConfig::Item& item : config.items)
        if (!CfItemKeepsItsRules(config, item)) return false;
    return true;
}

}  // namespace tavik::fuzz

/*
 * Keeps a list of simulated devices whose interfaces write what the program asks for into a
 * DeviceRecord that tests read back. Display digits and motor levels are staged in pending fields
 * until Update copies them to the applied ones, while wheel settings take effect at once. The
 * query calls lend out objects embedded in the device and count them; Release only lowers that
 * count and frees nothing.
 */
#include "fanatec/fanatec.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using fanatecshim::DeviceRecord;

class Display final : public IFSCmdLedSevenSegmentDisplayThreeDigits {
public:
    explicit Display(DeviceRecord& r) : m_r(r) {}
    bool DisplayNumber(int number) override {
        if (number < 0 || number > 999) return false;
        // Width 3 pads on the left, so 7 becomes two blanks and a 7. All three digits are
        // rewritten, so a ClearDigit meant for this number has to come after this call.
        snprintf(m_r.pendingDigits, sizeof m_r.pendingDigits, "%3d", number);
        return true;
    }
    bool ClearDigit(int digit) override {
        if (digit < 0 || digit > 2) return false;
        m_r.pendingDigits[digit] = ' ';
        return true;
    }
    bool Update() override {
        memcpy(m_r.digits, m_r.pendingDigits, sizeof m_r.digits);
        ++m_r.displayApplies;
        return true;
    }
    void Release() override { --m_r.references; }

private:
    DeviceRecord& m_r;
};

class Motors final : public IFSCmdRumbleMotors {
public:
    explicit Motors(DeviceRecord& r) : m_r(r) {}
    bool SetMotor(int motor, int percent) override {
        if (motor < 0 || motor > 1 || percent < 0 || percent > 100) return false;
        m_r.pendingMotors[motor] = percent;
        return true;
    }
    bool Update() override {
        m_r.motors[0] = m_r.pendingMotors[0];
        m_r.motors[1] = m_r.pendingMotors[1];
        ++m_r.motorApplies;
        return true;
    }
    void Release() override { --m_r.references; }

private:
    DeviceRecord& m_r;
};

class Wheel final : public IFSCmdWheel {
public:
    explicit Wheel(DeviceRecord& r) : m_r(r) {}
    bool Prepare(int mode) override {
        ++m_r.prepareCalls;
        m_r.prepareMode = mode;
        return true;
    }
    bool SetRotationRange(int degrees) override {
        // Counted before the check, so refused requests show in rotationCalls while rotationRange
        // keeps the last accepted value.
        ++m_r.rotationCalls;
        if (m_r.spec.refusesRotationRange || degrees <= 0) return false;
        m_r.rotationRange = degrees;
        return true;
    }
    void Release() override { --m_r.references; }

private:
    DeviceRecord& m_r;
};

class FanatecDevice final : public IFSCmdDevice {
public:
    // The interface objects hold references to this object's own record, so a device must stay at
    // one address; those in a copy would still refer to the original.
    explicit FanatecDevice(const fanatecshim::DeviceSpec& spec) : m_display(record), m_motors(record), m_wheel(record) {
        record.spec = spec;
    }
    bool GetDeviceInfo(FSCmdDeviceInfo* info) override {
        if (!info) return false;
        // The name is passed as an argument, not as the format, so a percent sign in it is copied
        // literally.
        swprintf(info->name, std::size(info->name), L"%ls", record.spec.name.c_str());
        info->deviceType = record.spec.deviceType;
        info->capabilities = record.spec.capabilities;
        return true;
    }
    IFSCmdLedSevenSegmentDisplayThreeDigits* QuerySevenSegmentDisplay() override {
        return Take(record.spec.capabilities & FS_CAPABILITY_SEVEN_SEGMENT_DISPLAY, &m_display);
    }
    IFSCmdRumbleMotors* QueryRumbleMotors() override {
        return Take(record.spec.capabilities & FS_CAPABILITY_RUMBLE_MOTORS, &m_motors);
    }
    IFSCmdWheel* QueryWheel() override { return Take(record.spec.deviceType == FS_DEVICE_TYPE_WHEELBASE, &m_wheel); }

    DeviceRecord record;

private:
    // Counts a reference only when an interface is really handed out, so a null result needs no
    // Release.
    template <class T>
    T* Take(bool offered, T* object) {
        if (!offered) return nullptr;
        ++record.references;
        return object;
    }
    Display m_display;
    Motors m_motors;
    Wheel m_wheel;
};

// Devices are held by pointer so that growing the vector leaves them, and the pointers already
// given out, in place.
std::vector<std::unique_ptr<FanatecDevice>>& Devices() {
    static std::vector<std::unique_ptr<FanatecDevice>> devices;
    return devices;
}

}  // namespace

IFSCmdDevice* FSCmdGetDevice(unsigned index) { return index < Devices().size() ? Devices()[index].get() : nullptr; }

namespace fanatecshim {

void AddDevice(const DeviceSpec& spec) { Devices().push_back(std::make_unique<FanatecDevice>(spec)); }
void Reset() { Devices().clear(); }
DeviceRecord* Device(unsigned index) { return index < Devices().size() ? &Devices()[index]->record : nullptr; }

}  // namespace fanatecshim

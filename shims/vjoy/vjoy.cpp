/*
 * Answers the feeder library's C calls from one process-wide state object, which a test fills in
 * through VJoyStandin() and reads back afterwards. Calls that take a device number look it up
 * through Device(), so a number out of range gets the call's failure answer. Acquiring moves a
 * device from free to owned, records are taken only while it is owned, and relinquishing frees it
 * again.
 */
#include <cstring>

#include "vjoy/vjoy_standin.h"

namespace {

VJoyStandinDriver s_driver;

// Numbers start at 1, the array at 0: 16 gives devices[15], while 0 and 17 give null.
VJoyStandinDevice* Device(UINT rID) {
    if (rID < 1 || rID > VJOY_MAX_DEVICES) return nullptr;
    return &s_driver.devices[rID - 1];
}

}  // namespace

VJoyStandinDriver& VJoyStandin() { return s_driver; }
// The fresh object also drops the registered callback and zeroes the counters.
void VJoyStandinReset() { s_driver = VJoyStandinDriver(); }

void VJoyStandinRemoval(bool removed, bool first) {
    if (s_driver.removal) s_driver.removal(removed, first, s_driver.removalUser);
}

extern "C" {

BOOL vJoyEnabled(void) { return s_driver.enabled; }
SHORT GetvJoyVersion(void) { return s_driver.enabled ? s_driver.version : 0; }
void* GetvJoyManufacturerString(void) { return const_cast<wchar_t*>(s_driver.manufacturer); }
void* GetvJoyProductString(void) { return const_cast<wchar_t*>(s_driver.product); }
void* GetvJoySerialNumberString(void) { return const_cast<wchar_t*>(s_driver.serial); }

BOOL DriverMatch(WORD* dllVersion, WORD* driverVersion) {
    if (dllVersion) *dllVersion = s_driver.libraryVersion;
    if (driverVersion) *driverVersion = s_driver.driverVersion;
    return s_driver.enabled && s_driver.libraryVersion == s_driver.driverVersion;
}

BOOL vJoyFfbCap(BOOL* supported) {
    if (!supported) return false;
    *supported = s_driver.ffb;
    return true;
}

BOOL GetvJoyMaxDevices(int* count) {
    if (!count) return false;
    *count = s_driver.maxDevices;
    return true;
}

BOOL GetNumberExistingVJD(int* count) {
    if (!count) return false;
    *count = 0;
    // Busy and unknown devices count too: only VJD_STAT_MISS adds 0.
    for (const VJoyStandinDevice& d : s_driver.devices) *count += d.status != VJD_STAT_MISS;
    return true;
}

enum VjdStat GetVJDStatus(UINT rID) {
    const VJoyStandinDevice* d = Device(rID);
    return d ? d->status : VJD_STAT_UNKN;
}

BOOL GetVJDAxisExist(UINT rID, UINT axis) {
    const VJoyStandinDevice* d = Device(rID);
    // The six usages are consecutive, so HID_USAGE_RX (0x33) reads axes[3].
    if (!d || axis < HID_USAGE_X || axis > HID_USAGE_RZ) return false;
    return d->axes[axis - HID_USAGE_X];
}

int GetVJDButtonNumber(UINT rID) {
    const VJoyStandinDevice* d = Device(rID);
    return d ? d->buttons : 0;
}

BOOL AcquireVJD(UINT rID) {
    VJoyStandinDevice* d = Device(rID);
    if (!d || d->status != VJD_STAT_FREE) return false;
    d->status = VJD_STAT_OWN;
    ++s_driver.acquires;
    return true;
}

BOOL UpdateVJD(UINT rID, void* data) {
    VJoyStandinDevice* d = Device(rID);
    if (!d || !data || d->status != VJD_STAT_OWN) return false;
    // Copies all 108 bytes, so data must point to a whole record.
    std::memcpy(&d->last, data, sizeof(d->last));
    ++d->updates;
    return true;
}

void RelinquishVJD(UINT rID) {
    VJoyStandinDevice* d = Device(rID);
    if (!d || d->status != VJD_STAT_OWN) return;
    d->status = VJD_STAT_FREE;
    ++s_driver.relinquishes;
}

void RegisterRemovalCB(RemovalCB callback, void* userData) {
    s_driver.removal = callback;
    s_driver.removalUser = userData;
}
}

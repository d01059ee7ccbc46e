/*
 * Gathers the processor, OS, memory and machine id texts and writes them to the log one line at a
 * time.
 */
#include "online/system_information.h"

#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/cpuinfo.h"
#include "tavik/core/log.h"
#include "tavik/core/sysinfo.h"

namespace tavik {

void LogSystemInformation() {
    const CpuInfo& cpu = GetCpuInfo();
    tqLogInfo("Global", "CPU: %s %s", cpu.m_vendor, cpu.m_brand);
    rde::string text;
    GetOsVersionText(text);
    tqLogInfo("Global", "OS: %s", text.c_str());
    rde::string ram;
    GetInstalledRamText(ram);
    tqLogInfo("Global", "%s", ram.c_str());

    LocalScope<1024> scope;
    u8* id = nullptr;
    u32 length = 0;
    char hex[2 * 512 + 1] = {};
    if (GetMachineId(scope, &id, &length) && id) {
        u32 n = 0;
        // Writes two digits and a terminator per byte, the next byte overwriting that terminator.
        // The last start that passes is n = 1022, which ends exactly at the 1025th char, so an id
        // beyond 512 bytes is cut.
        for (u32 i = 0; i < length && n + 2 < sizeof(hex); ++i) n += u32(snprintf(hex + n, 3, "%02X", id[i]));
    }
    tqLogInfo("Global", "Client: %s", hex);
}

}  // namespace tavik

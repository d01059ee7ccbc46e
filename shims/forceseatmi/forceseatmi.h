#pragma once
// Our form of the ForceSeatMI SDK's loader: the SDK itself is the vendor's
// library, "ForceSeatMI64" (libForceSeatMI64.so), opened at run time.
// [x] ForceSeatMI_LoadApi: opens the library from the SDK folder that the
//     FORCESEATMI_SDK_FOLDER setting names, else by name, through the OS
//     layer, and keeps it only when all ten entry points resolve
// [x] ForceSeatMI_ReleaseApi: releases the library and clears the record
// The ten entry points are the SDK's own; the record they send is
// ForceSeatTelemetry below.
#include <cstddef>
#include <cstdint>

#include "core/os/os_module.h"

using FSMI_Handle = void*;
using FSMI_Bool = std::uint8_t;

// The setting that names the SDK's folder.
#define FORCESEATMI_SDK_FOLDER_SETTING "FORCESEATMI_SDK_FOLDER"
#define FORCESEATMI_LIBRARY_NAME "libForceSeatMI64.so"

// Field mask bits of a running and a paused record.
#define FSMI_TEL_RUNNING_MASK 0x16746u
#define FSMI_TEL_PAUSED_MASK 0x4002u
#define FSMI_STATE_RUNNING 0
#define FSMI_STATE_PAUSED 1

// The telemetry record: packed, little-endian, zero where unused.
#pragma pack(push, 1)
struct ForceSeatTelemetry {
    std::uint8_t structSize;  // 153
    std::uint32_t mask;
    std::uint8_t state;
    std::uint32_t rpm;
    std::uint8_t unused0[28];
    float angularVelocity[3];  // about the vehicle's y, x and z axes, rad/s
    std::uint8_t unused1[12];
    float velocity[3];  // along the vehicle's x, y and z axes, m/s
    std::uint8_t throttle;  // 0..100
    std::uint8_t brake;
    std::uint8_t clutch;
    std::uint8_t gear;
    std::uint8_t unused2[18];
    float position[3];  // world, m
    std::uint32_t timeMs;
    std::uint8_t unused3;
    std::uint32_t maxRpm;
    std::uint8_t unused4[36];
};
#pragma pack(pop)
static_assert(sizeof(ForceSeatTelemetry) == 153);
static_assert(offsetof(ForceSeatTelemetry, mask) == 1 && offsetof(ForceSeatTelemetry, state) == 5 &&
              offsetof(ForceSeatTelemetry, rpm) == 6);
static_assert(offsetof(ForceSeatTelemetry, angularVelocity) == 38 && offsetof(ForceSeatTelemetry, velocity) == 62);
static_assert(offsetof(ForceSeatTelemetry, throttle) == 74 && offsetof(ForceSeatTelemetry, gear) == 77);
static_assert(offsetof(ForceSeatTelemetry, position) == 96 && offsetof(ForceSeatTelemetry, timeMs) == 108 &&
              offsetof(ForceSeatTelemetry, maxRpm) == 113);

// Records of the entry points this game never calls.
struct FSMI_PlatformInfo;
struct FSMI_TopTablePositionLogical;
struct FSMI_TopTablePositionPhysical;
struct FSMI_TopTableMatrixPhysical;
struct FSMI_TactileFeedbackEffects;

extern "C" {
using ForceSeatMI_Create_Fn = FSMI_Handle (*)();
using ForceSeatMI_Delete_Fn = void (*)(FSMI_Handle api);
using ForceSeatMI_BeginMotionControl_Fn = FSMI_Bool (*)(FSMI_Handle api);
using ForceSeatMI_EndMotionControl_Fn = FSMI_Bool (*)(FSMI_Handle api);
using ForceSeatMI_GetPlatformInfoEx_Fn = FSMI_Bool (*)(FSMI_Handle api, FSMI_PlatformInfo* info,
                                                       std::uint32_t size, std::uint32_t timeout);
using ForceSeatMI_SendTelemetry_Fn = FSMI_Bool (*)(FSMI_Handle api, const ForceSeatTelemetry* telemetry);
using ForceSeatMI_SendTopTablePosLog_Fn = FSMI_Bool (*)(FSMI_Handle api, const FSMI_TopTablePositionLogical* pos);
using ForceSeatMI_SendTopTablePosPhy_Fn = FSMI_Bool (*)(FSMI_Handle api, const FSMI_TopTablePositionPhysical* pos);
using ForceSeatMI_SendTopTableMatrixPhy_Fn = FSMI_Bool (*)(FSMI_Handle api,
                                                           const FSMI_TopTableMatrixPhysical* matrix);
using ForceSeatMI_SendTactileFeedbackEffects_Fn = FSMI_Bool (*)(FSMI_Handle api,
                                                                const FSMI_TactileFeedbackEffects* effects);
}

// The SDK library, its object and its entry points; all zero when unavailable.
struct ForceSeatApi {
    tavik::os::ModuleHandle library;
    FSMI_Handle handle = nullptr;
    ForceSeatMI_Create_Fn ForceSeatMI_Create = nullptr;
    ForceSeatMI_Delete_Fn ForceSeatMI_Delete = nullptr;
    ForceSeatMI_BeginMotionControl_Fn ForceSeatMI_BeginMotionControl = nullptr;
    ForceSeatMI_EndMotionControl_Fn ForceSeatMI_EndMotionControl = nullptr;
    ForceSeatMI_GetPlatformInfoEx_Fn ForceSeatMI_GetPlatformInfoEx = nullptr;
    ForceSeatMI_SendTelemetry_Fn ForceSeatMI_SendTelemetry = nullptr;
    ForceSeatMI_SendTopTablePosLog_Fn ForceSeatMI_SendTopTablePosLog = nullptr;
    ForceSeatMI_SendTopTablePosPhy_Fn ForceSeatMI_SendTopTablePosPhy = nullptr;
    ForceSeatMI_SendTopTableMatrixPhy_Fn ForceSeatMI_SendTopTableMatrixPhy = nullptr;
    ForceSeatMI_SendTactileFeedbackEffects_Fn ForceSeatMI_SendTactileFeedbackEffects = nullptr;
};

// Fills api from the SDK library; false (and api all zero) when the library
// or any entry point is missing.
bool ForceSeatMI_LoadApi(ForceSeatApi& api);
// Releases the library, when loaded, and clears api.
void ForceSeatMI_ReleaseApi(ForceSeatApi& api);

#pragma once
// Our stand-in for the FMOD kit: the types and results shared by the core
// and Studio interfaces (fmod.hpp, fmod_studio.hpp). Written by us; the
// numbers are our own.

typedef enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_FORMAT,           // data that is not what the call expects
    FMOD_ERR_HEADER_MISMATCH,  // create called with another header version
    FMOD_ERR_INITIALIZED,      // initialize called twice
    FMOD_ERR_INVALID_HANDLE,   // an object that was released
    FMOD_ERR_INVALID_PARAM,    // a null output, a value out of range
    FMOD_ERR_NOTREADY,         // the object is still loading or in use
    FMOD_ERR_UNINITIALIZED,    // a call that needs initialize first
    FMOD_ERR_EVENT_NOTFOUND,   // no bus, event or bank of that path
    FMOD_ERR_MEMORY,
    FMOD_ERR_INVALID_VECTOR,   // a non-finite vector, or listener axes not unit and perpendicular
} FMOD_RESULT;

typedef unsigned int FMOD_INITFLAGS;
typedef unsigned int FMOD_STUDIO_INITFLAGS;
typedef unsigned int FMOD_STUDIO_LOAD_BANK_FLAGS;

#define FMOD_VERSION 0x00020000u
#define FMOD_MAX_LISTENERS 8
#define FMOD_MAX_CHANNEL_WIDTH 32

#define FMOD_INIT_NORMAL 0x00000000u
#define FMOD_STUDIO_INIT_NORMAL 0x00000000u
#define FMOD_STUDIO_LOAD_BANK_NORMAL 0x00000000u

typedef enum FMOD_STUDIO_LOAD_MEMORY_MODE {
    FMOD_STUDIO_LOAD_MEMORY = 0,
    FMOD_STUDIO_LOAD_MEMORY_POINT = 1,
} FMOD_STUDIO_LOAD_MEMORY_MODE;

typedef struct FMOD_VECTOR {
    float x, y, z;
} FMOD_VECTOR;

typedef struct FMOD_3D_ATTRIBUTES {
    FMOD_VECTOR position;
    FMOD_VECTOR velocity;
    FMOD_VECTOR forward;
    FMOD_VECTOR up;
} FMOD_3D_ATTRIBUTES;

// The text of a result, never null.
const char* FMOD_ErrorString(FMOD_RESULT result);

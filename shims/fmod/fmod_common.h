#pragma once
// Our stand-in for the FMOD kit: the types and results shared by the core
// and Studio interfaces (fmod.hpp, fmod_studio.hpp). Written by us from what
// the game calls; only FMOD_OK (0) and FMOD_ERR_FILE_NOTFOUND (18) carry the
// numbers callers rely on, the other numbers are our own.

typedef enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_FORMAT = 1,                 // data that is not what the call expects
    FMOD_ERR_HEADER_MISMATCH = 2,        // create called with another header version
    FMOD_ERR_INITIALIZED = 3,            // initialize twice, or a set-up call after it
    FMOD_ERR_INVALID_HANDLE = 4,         // an object that is not (or no longer) alive
    FMOD_ERR_INVALID_PARAM = 5,          // a null output, a value out of range
    FMOD_ERR_NOTREADY = 6,               // the object is still loading or in use
    FMOD_ERR_UNINITIALIZED = 7,          // a call that needs initialize first
    FMOD_ERR_EVENT_NOTFOUND = 8,         // no bus, event, parameter or path of that name or id
    FMOD_ERR_MEMORY = 9,                 // the allocation callback gave nothing
    FMOD_ERR_INVALID_VECTOR = 10,        // a non-finite vector, or axes not unit and perpendicular
    FMOD_ERR_FILE_BAD = 11,              // a bank whose bytes do not follow the format
    FMOD_ERR_FILE_EOF = 12,              // a file shorter than it said
    FMOD_ERR_FILE_COULDNOTSEEK = 13,     // the seek callback refused
    FMOD_ERR_EVENT_ALREADY_LOADED = 14,  // a bank (or one of its events) already loaded
    FMOD_ERR_STUDIO_NOT_LOADED = 15,     // an instance that is not playing has no channel group
    FMOD_ERR_OUTPUT_INIT = 16,           // the output (the capture file) could not be opened
    FMOD_ERR_FILE_NOTFOUND = 18,
} FMOD_RESULT;

typedef unsigned int FMOD_INITFLAGS;
typedef unsigned int FMOD_STUDIO_INITFLAGS;
typedef unsigned int FMOD_STUDIO_LOAD_BANK_FLAGS;
typedef unsigned int FMOD_MODE;
typedef unsigned int FMOD_MEMORY_TYPE;

#define FMOD_VERSION 0x00010903u
#define FMOD_MAX_LISTENERS 8
#define FMOD_MAX_CHANNEL_WIDTH 32

#define FMOD_INIT_NORMAL 0x00000000u
#define FMOD_INIT_3D_RIGHTHANDED 0x00000004u
#define FMOD_INIT_CHANNEL_LOWPASS 0x00000100u
#define FMOD_INIT_CHANNEL_DISTANCEFILTER 0x00000200u
#define FMOD_INIT_VOL0_BECOMES_VIRTUAL 0x00020000u

#define FMOD_STUDIO_INIT_NORMAL 0x00000000u
#define FMOD_STUDIO_INIT_ALLOW_MISSING_PLUGINS 0x00000002u

#define FMOD_STUDIO_LOAD_BANK_NORMAL 0x00000000u
#define FMOD_STUDIO_LOAD_BANK_NONBLOCKING 0x00000001u

#define FMOD_LOOP_OFF 0x00000001u
#define FMOD_LOOP_NORMAL 0x00000002u
#define FMOD_2D 0x00000008u
#define FMOD_3D 0x00000010u

#define FMOD_MEMORY_ALL 0xFFFFFFFFu

typedef enum FMOD_OUTPUTTYPE {
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_WAVWRITER = 3,
    FMOD_OUTPUTTYPE_NOSOUND_NRT = 4,
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 5,  // as WAVWRITER: the mix, in real time, to the driver-data file
} FMOD_OUTPUTTYPE;

typedef enum FMOD_SPEAKERMODE {
    FMOD_SPEAKERMODE_DEFAULT = 0,
    FMOD_SPEAKERMODE_MONO = 2,
    FMOD_SPEAKERMODE_STEREO = 3,
} FMOD_SPEAKERMODE;

typedef enum FMOD_STUDIO_LOAD_MEMORY_MODE {
    FMOD_STUDIO_LOAD_MEMORY = 0,
    FMOD_STUDIO_LOAD_MEMORY_POINT = 1,
} FMOD_STUDIO_LOAD_MEMORY_MODE;

typedef enum FMOD_STUDIO_STOP_MODE {
    FMOD_STUDIO_STOP_ALLOWFADEOUT = 0,
    FMOD_STUDIO_STOP_IMMEDIATE = 1,
} FMOD_STUDIO_STOP_MODE;

typedef enum FMOD_STUDIO_PLAYBACK_STATE {
    FMOD_STUDIO_PLAYBACK_PLAYING = 0,
    FMOD_STUDIO_PLAYBACK_SUSTAINING = 1,
    FMOD_STUDIO_PLAYBACK_STOPPED = 2,
    FMOD_STUDIO_PLAYBACK_STARTING = 3,
    FMOD_STUDIO_PLAYBACK_STOPPING = 4,
} FMOD_STUDIO_PLAYBACK_STATE;

typedef enum FMOD_STUDIO_LOADING_STATE {
    FMOD_STUDIO_LOADING_STATE_UNLOADING = 0,
    FMOD_STUDIO_LOADING_STATE_UNLOADED = 1,
    FMOD_STUDIO_LOADING_STATE_LOADING = 2,
    FMOD_STUDIO_LOADING_STATE_LOADED = 3,
    FMOD_STUDIO_LOADING_STATE_ERROR = 4,
} FMOD_STUDIO_LOADING_STATE;

// Event properties the stand-in keeps; others are refused.
typedef enum FMOD_STUDIO_EVENT_PROPERTY {
    FMOD_STUDIO_EVENT_PROPERTY_CHANNELPRIORITY = 0,
    FMOD_STUDIO_EVENT_PROPERTY_MAX = 1,
} FMOD_STUDIO_EVENT_PROPERTY;

typedef struct FMOD_VECTOR {
    float x, y, z;
} FMOD_VECTOR;

typedef struct FMOD_3D_ATTRIBUTES {
    FMOD_VECTOR position;
    FMOD_VECTOR velocity;
    FMOD_VECTOR forward;
    FMOD_VECTOR up;
} FMOD_3D_ATTRIBUTES;

typedef struct FMOD_GUID {
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
} FMOD_GUID;

// File access: every file the stand-in reads goes through these.
typedef FMOD_RESULT (*FMOD_FILE_OPEN_CALLBACK)(const char* name, unsigned int* filesize, void** handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSE_CALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READ_CALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                               unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEK_CALLBACK)(void* handle, unsigned int pos, void* userdata);
struct FMOD_ASYNCREADINFO;
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREAD_CALLBACK)(FMOD_ASYNCREADINFO* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCEL_CALLBACK)(FMOD_ASYNCREADINFO* info, void* userdata);

// Memory: every stand-in allocation goes through these.
typedef void* (*FMOD_MEMORY_ALLOC_CALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOC_CALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type,
                                              const char* sourcestr);
typedef void (*FMOD_MEMORY_FREE_CALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

// cbSize must be the record's size.
typedef struct FMOD_ADVANCEDSETTINGS {
    int cbSize;
    int maxPCMCodecs;
    float vol0virtualvol;  // below this volume a voice becomes virtual
    unsigned int defaultDecodeBufferSize;
    unsigned int randomSeed;
} FMOD_ADVANCEDSETTINGS;

// cbsize must be the record's size (or 0 for none of the fields).
typedef struct FMOD_CREATESOUNDEXINFO {
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    FMOD_FILE_OPEN_CALLBACK fileuseropen;
    FMOD_FILE_CLOSE_CALLBACK fileuserclose;
    FMOD_FILE_READ_CALLBACK fileuserread;
    FMOD_FILE_SEEK_CALLBACK fileuserseek;
    FMOD_FILE_ASYNCREAD_CALLBACK fileuserasyncread;
    FMOD_FILE_ASYNCCANCEL_CALLBACK fileuserasynccancel;
    void* fileuserdata;
} FMOD_CREATESOUNDEXINFO;

// size must be the record's size. With userdatalength > 0 the stand-in
// copies that many bytes of userdata and gives the callbacks its copy.
typedef struct FMOD_STUDIO_BANK_INFO {
    int size;
    void* userdata;
    int userdatalength;
    FMOD_FILE_OPEN_CALLBACK opencallback;
    FMOD_FILE_CLOSE_CALLBACK closecallback;
    FMOD_FILE_READ_CALLBACK readcallback;
    FMOD_FILE_SEEK_CALLBACK seekcallback;
} FMOD_STUDIO_BANK_INFO;

// The text of a result, never null.
const char* FMOD_ErrorString(FMOD_RESULT result);

// Only while no system exists: every later stand-in allocation goes through
// the callbacks (alloc and free required, realloc optional). No pool
// (poolmem null, poollen 0) is supported.
FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOC_CALLBACK useralloc,
                                   FMOD_MEMORY_REALLOC_CALLBACK userrealloc, FMOD_MEMORY_FREE_CALLBACK userfree,
                                   FMOD_MEMORY_TYPE memtypeflags);

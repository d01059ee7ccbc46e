#pragma once
// Named memory blocks shared with other local processes.
#include "tavik/core/types.h"

namespace tavik::os {

struct SharedMemoryMapping {
    s32 handle = -1;
    void* view = nullptr;
    bool created = false;  // this call made the block, so its release removes the name
};

// Opens the block called name, creating it zero-filled when missing, and maps
// size bytes for reading and writing. Returns 0, or the OS error code with
// nothing held. An existing block smaller than size is refused (EINVAL): a
// mapping past its end would fault on access.
int OpenSharedMemory(const char* name, u64 size, SharedMemoryMapping* out);
// Unmaps and closes what is held; removes the name when this side created it.
void CloseSharedMemory(const char* name, u64 size, SharedMemoryMapping* mapping);

}  // namespace tavik::os

#pragma once
// A named memory block shared with another local process (motion platforms,
// dashboards). No synchronisation of its own: the reader sees whatever was
// last written, so owners write whole records.
#include "tavik/core/types.h"

namespace tavik {

class Scope;

class SharedMemory {
public:
    // Opens the block called name, creating it zero-filled when missing, and
    // maps size bytes read/write into view. On failure view stays null and
    // the reason is logged: owners check view before writing.
    SharedMemory(const char* name, u32 size);
    // One in scope, released by the scope's unwind through Instance_Destruct.
    static SharedMemory* New(Scope& scope, const char* name, u32 size);
    // Unmaps and closes; the name goes away when this side created the block.
    static void Instance_Destruct(void* p);

    // Blocks end only through Instance_Destruct; whatever is still held is released.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    const char* name;      // the caller's text, kept
    s32 mapping = -1;      // OS handle, -1 until created
    void* view = nullptr;  // null until mapped
    u32 size;
    bool created = false;
    s32 error = 0;  // the OS error when view is null

private:
    void Release();
};

}  // namespace tavik

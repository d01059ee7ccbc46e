#include "tavik/core/shared_memory.h"

#include <new>

#include "core/os/os_shm.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"

namespace tavik {

SharedMemory::SharedMemory(const char* name_, u32 size_) : name(name_), size(size_) {
    os::SharedMemoryMapping m;
    if (const int failure = os::OpenSharedMemory(name, size, &m)) {
        tqLogError("SharedMemory", "Could not create file mapping object (%d).", failure);
        error = failure;
        return;
    }
    mapping = m.handle;
    view = m.view;
    created = m.created;
}

SharedMemory::~SharedMemory() {
    tqAssertMsg(false, "false");
    Release();
}

SharedMemory* SharedMemory::New(Scope& scope, const char* name, u32 size) {
    void* block = scope.Alloc(sizeof(SharedMemory), alignof(SharedMemory));
    if (!tqVerify(block)) return nullptr;
    auto* shared = new (block) SharedMemory(name, size);
    scope.OnUnwind(shared, &SharedMemory::Instance_Destruct, sizeof(SharedMemory));
    return shared;
}

void SharedMemory::Instance_Destruct(void* p) {
    if (!tqVerifyMsg(p, "p")) return;
    static_cast<SharedMemory*>(p)->Release();
}

void SharedMemory::Release() {
    if (!view && mapping < 0) return;
    os::SharedMemoryMapping m;
    m.handle = mapping;
    m.view = view;
    m.created = created;
    os::CloseSharedMemory(name, size, &m);
    mapping = -1;
    view = nullptr;
    created = false;
}

}  // namespace tavik

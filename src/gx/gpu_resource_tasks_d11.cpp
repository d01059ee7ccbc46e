/*
 * Queues releases of native objects and textures and runs them in a later frame. A task is made by
 * New, filled in, then handed to PushResourceTask, which sets its earliest frame;
 * ExecuteResourceTasks calls the due ones in queue order. Each fn also frees its record, so a task
 * must not be touched after the push.
 */
#include "gx/gpu_resource_tasks.h"

#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

namespace {

template <class T>
T* NewTask(void (*fn)(DeferredResourceTask*, GpuDeviceD11&)) {
    auto* task = static_cast<T*>(AlignedMalloc(sizeof(T), 8, memory_tags::kGX));
    *task = T{};
    // Set after the reset above, which clears it along with the frame, counts and links.
    task->fn = fn;
    return task;
}

}  // namespace

DeferredResourceRelease* DeferredResourceRelease::New() {
    return NewTask<DeferredResourceRelease>(&DeferredResourceRelease::Run);
}

void DeferredResourceRelease::AddResourceToFree(IUnknown* object) {
    DeferredResourceRelease* record = this;
    // The walk starts at the head each time: 20 objects fill records of 8, 8 and 4.
    while (record->resourceCount == std::size(record->release)) {
        if (!record->next) record->next = New();
        record = record->next;
    }
    record->release[record->resourceCount++] = object;
}

void DeferredResourceRelease::Run(DeferredResourceTask* task, GpuDeviceD11&) {
    tqPROFILE_ZONE("DeferredResourceRelease");
    auto* cmd = static_cast<DeferredResourceRelease*>(task);
    while (cmd) {
        for (u32 i = 0; i < cmd->resourceCount; ++i)
            if (tqVerifyMsg(cmd->release[i], "cmd->release")) cmd->release[i]->Release();
        // Read before the record is freed.
        DeferredResourceRelease* next = cmd->next;
        AlignedFree(cmd);
        cmd = next;
    }
}

DeferredTextureRelease* DeferredTextureRelease::New(TextureId id) {
    auto* task = NewTask<DeferredTextureRelease>(&DeferredTextureRelease::Run);
    task->release = id;
    return task;
}

void DeferredTextureRelease::Run(DeferredResourceTask* task, GpuDeviceD11& device) {
    tqPROFILE_ZONE("DeferredTextureRelease");
    auto* cmd = static_cast<DeferredTextureRelease*>(task);
    if (!device.m_textures.IsValidId(cmd->release.Value())) tqFatalError("Double release!");
    device.FreeTexture(cmd->release);
    AlignedFree(cmd);
}

void GpuDeviceD11::PushResourceTask(DeferredResourceTask* task) {
    const u32 next = u32(int(m_frame)) + 1;
    // Only raises the frame: a later one chosen by the caller stays.
    if (task->frame < next) task->frame = next;
    if (!m_resourceTasks.TryPush(task)) tqFatalError("GpuDeviceConfig.maxDeferredResourceTasks was set too low!");
}

bool GpuDeviceD11::ExecuteResourceTasks() {
    tqPROFILE_ZONE("ExecuteResourceTasks");
    for (;;) {
        // Peek waits out a producer still writing the head cell.
        DeferredResourceTask** head = m_resourceTasks.Peek();
        if (!head) return true;
        DeferredResourceTask* cmd = *head;
        if (!tqVerifyMsg(cmd, "cmd")) {
            m_resourceTasks.TryPop(cmd);
            continue;
        }
        // Stops at the first task not yet due, so one with a distant frame also holds back those
        // queued behind it.
        if (cmd->frame > u32(int(m_frame))) return false;
        DeferredResourceTask* cmd2 = nullptr;
        const bool ok = m_resourceTasks.TryPop(cmd2);
        tqAssertMsg(ok && cmd == cmd2, "ok && cmd == cmd2");
        if (!ok || !cmd2) continue;
        tqPROFILE_ZONE("RunTask");
        cmd2->fn(cmd2, *this);
    }
}

}  // namespace tavik::gx

#pragma once
// What a scene's loading asks of the GPU side beyond the device's own
// interface: whether the GPU thread has caught up with the resource tasks,
// and the texture limit the player asked for at start-up.
#include "tavik/core/types.h"

namespace tavik::gx {

class GpuDevice;

// No deferred resource task (creation or release) waits for the GPU thread:
// the queue's read and write positions meet.
bool IsResourceQueueEmpty(const GpuDevice& device);

// Start-up option "maxtexturesize" as given (0: none), kept apart from the
// loader's limit, which the device may replace with its own choice.
void SetMaxTextureSizeOption(u32 size);
u32 GetMaxTextureSizeOption();

}  // namespace tavik::gx

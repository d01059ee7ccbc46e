#pragma once
// What a scene's loading asks of the GPU side beyond the device's own
// interface: whether the GPU thread has caught up with the resource tasks,
// the texture limit the player asked for at start-up, and the request of a
// stream-format pack.
#include "tavik/core/types.h"

namespace tavik {
class AssetScope;
struct AssetName;
struct AssetStorage;
}  // namespace tavik

namespace tavik::gx {

class GpuDevice;

// Requests a ".sfmt" pack into scope through the device's stream-format
// pool; FindStreamFormat sees its formats once it has loaded.
AssetStorage* LoadStreamFormats(GpuDevice& device, AssetScope& scope, AssetName name);

// No deferred resource task (creation or release) waits for the GPU thread:
// the queue's read and write positions meet.
bool IsResourceQueueEmpty(const GpuDevice& device);

// Start-up option "maxtexturesize" as given (0: none), kept apart from the
// loader's limit, which the device may replace with its own choice.
void SetMaxTextureSizeOption(u32 size);
u32 GetMaxTextureSizeOption();

}  // namespace tavik::gx

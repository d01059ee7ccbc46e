#pragma once
// The video list of the streaming service: the tutorial page asks it once
// for its videos' data. Least form: it notes the ids asked for; requests,
// thumbnails and polling come with the online work.
//
// Threads: the hub's update.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JobPool;
namespace gx {
class GpuDevice;
}

class Twitch {
public:
    Twitch(gx::GpuDevice* device, JobPool* assetJobs) : m_device(device), m_assetJobs(assetJobs) {}
    Twitch(const Twitch&) = delete;
    Twitch& operator=(const Twitch&) = delete;

    // Nothing while a request is pending or the list is filled.
    void RequestVideos(ArrayView<const rde::string> ids);
    void Update() {}

    gx::GpuDevice* m_device;
    JobPool* m_assetJobs;
    rde::vector<rde::string> m_requested;
    bool m_requestPending = false;
};

}  // namespace tavik

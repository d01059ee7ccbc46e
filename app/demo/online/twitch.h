#pragma once
// The video list of the streaming service: the tutorial page asks it once
// for its videos' data and shows their thumbnails. Every transfer runs as a
// job on the given pool; nothing here waits for the network, only the
// destruction waits for transfers still running.
//
// Threads: the hub's update and its tutorial page; no lock.
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AsyncGetHandle;
class JobPool;
namespace gx {
class GpuDevice;
}

// The service's API host; tests pass their own to Twitch.
inline constexpr const char* kTwitchApiHost = "https://api.twitch.tv";
// The client id the service issued for the game: none is held, so none is sent.
inline constexpr const char* kTwitchClientId = "";

class TwitchVideo {
public:
    TwitchVideo(JobPool* pool, gx::GpuDevice* device) : m_pool(pool), m_device(device) {}
    // Waits for a running thumbnail download and releases the texture.
    ~TwitchVideo();
    TwitchVideo(const TwitchVideo&) = delete;
    TwitchVideo& operator=(const TwitchVideo&) = delete;

    // The thumbnail texture, 0 while there is none; made on the first call
    // after its download arrived. A failed one stays 0.
    TextureId GetThumbnail();

    JobPool* m_pool;
    gx::GpuDevice* m_device;
    rde::string id;
    rde::string title;
    rde::string url;
    Owner<AsyncGetHandle> thumbnailRequest;
    OwnId<TextureId> thumbnail;
};

class Twitch {
public:
    Twitch(gx::GpuDevice* device, JobPool* assetJobs, const char* apiHost = kTwitchApiHost)
        : m_device(device), m_assetJobs(assetJobs), m_apiHost(apiHost ? apiHost : "") {}
    // Destroys the videos, then waits for a pending list request.
    ~Twitch();
    Twitch(const Twitch&) = delete;
    Twitch& operator=(const Twitch&) = delete;

    // Nothing while a request is pending or the list is filled.
    void RequestVideos(ArrayView<const rde::string> ids);
    // The per-frame step: reads a finished list reply.
    void Poll();
    void Update() { Poll(); }

    // The videos in the order the reply listed them.
    ArrayView<TwitchVideo* const> Videos() const { return {m_videos.data(), u32(m_videos.size())}; }

    gx::GpuDevice* m_device;
    JobPool* m_assetJobs;
    rde::string m_apiHost;
    rde::vector<rde::string> m_requested;  // the ids of the last list request
    bool m_requestPending = false;
    rde::vector<TwitchVideo*> m_videos;       // owned
    rde::vector<AsyncGetHandle*> m_requests;  // owned; at most one list request
};

}  // namespace tavik

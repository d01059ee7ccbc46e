/*
 * Fetches a list of videos and their thumbnails without blocking the caller. RequestVideos starts
 * one transfer on the job pool; Poll, called repeatedly, turns the finished reply into TwitchVideo
 * objects and starts their thumbnail downloads. GetThumbnail later makes the texture from the
 * downloaded picture when it is first asked for. Requests are owned through raw handles, so each
 * path that finishes with one destroys it.
 */
#include "online/twitch.h"

#include "online/twitch_reply.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_image.h"
#include "tavik/web/curl_api.h"

namespace tavik {

namespace {

constexpr u32 kThumbnailTextureFlags = 2;

// The one header line every request of the service carries.
rde::string ClientIdHeader() {
    rde::string line("Client-ID:");
    line.append(kTwitchClientId);
    return line;
}

AsyncGetHandle* StartTwitchRequest(const char* url, JobPool& pool) {
    const rde::string header = ClientIdHeader();
    const char* const lines[] = {header.c_str()};
    AsyncGetHandle* handle = AsyncGetHandle::Create(url, CurlHeaders(lines));
    handle->Start(pool);
    return handle;
}

}  // namespace

TwitchVideo::~TwitchVideo() {
    // The request may be null here: GetThumbnail clears it once the reply is used, and a video
    // without a thumbnail address never had one.
    AsyncGetHandle::Destroy(thumbnailRequest.Get());
    thumbnailRequest = nullptr;
    if (thumbnail.Get() != TextureId(0) && m_device) m_device->ReleaseTexture(thumbnail.Get());
    thumbnail = TextureId(0);
}

TextureId TwitchVideo::GetThumbnail() {
    AsyncGetHandle* request = thumbnailRequest.Get();
    if (request && request->IsDone()) {
        if (request->GetResult() == 0 && m_device) {
            const ReallocBuffer& reply = request->GetResponse();
            u32 width = 0, height = 0;
            if (u8* pixels = DecodeTwitchThumbnail(reply.Begin(), reply.Size(), &width, &height)) {
                // The pixels are handed to CreateTexture and freed right after it, so the texture
                // must be made first.
                thumbnail = m_device->CreateTexture(nullptr, {"ButtonImage", memory_tags::gpu::kTextureAssets},
                                                    kThumbnailTextureFlags, width, height, 1, 1,
                                                    gx::TextureFormat::RGBA8, pixels);
                FreeMarkupImage(pixels);
            }
        }
        // Dropped on success and on failure alike, so a reply is decoded once and a failed
        // download is not tried again; later calls just return the stored id.
        AsyncGetHandle::Destroy(request);
        thumbnailRequest = nullptr;
    }
    return thumbnail.Get();
}

Twitch::~Twitch() {
    for (TwitchVideo* video : m_videos) delete video;
    m_videos.clear();
    for (AsyncGetHandle* request : m_requests) AsyncGetHandle::Destroy(request);
    m_requests.clear();
}

void Twitch::RequestVideos(ArrayView<const rde::string> ids) {
    // A list reply that failed or held no usable video leaves both vectors empty, so a later call
    // may ask again.
    if (!m_requests.empty() || !m_videos.empty() || !m_assetJobs) return;
    rde::string url(m_apiHost);
    url.append("/helix/videos?id=");
    m_requested.clear();
    // Joins the ids with commas: "12" and "34" end the address with "?id=12,34".
    for (u32 i = 0; i < ids.Size(); ++i) {
        if (i) url.append(",");
        url.append(ids[i].c_str());
        m_requested.push_back(ids[i]);
    }
    m_requests.push_back(StartTwitchRequest(url.c_str(), *m_assetJobs));
    m_requestPending = true;
}

void Twitch::Poll() {
    while (!m_requests.empty()) {
        AsyncGetHandle* request = m_requests.front();
        // The unfinished request stays at the front and is looked at again on the next call.
        if (!request->IsDone()) return;
        if (request->GetResult() == 0) {
            const ReallocBuffer& reply = request->GetResponse();
            tqLogInfoIf(g_twitchLog, "%s", reply.Text());
            rde::vector<TwitchVideoEntry> entries;
            ParseTwitchVideoList(reply.Text(), reply.Size(), entries);
            for (const TwitchVideoEntry& entry : entries) {
                auto* video = new TwitchVideo(m_assetJobs, m_device);
                video->id = entry.id;
                video->title = entry.title;
                video->url = entry.url;
                if (!entry.thumbnailUrl.empty())
                    video->thumbnailRequest = StartTwitchRequest(entry.thumbnailUrl.c_str(), *m_assetJobs);
                // From here the list owns the video, and the destructor deletes it.
                m_videos.push_back(video);
            }
        }
        AsyncGetHandle::Destroy(request);
        m_requests.erase(m_requests.begin());
    }
    // Reached only with the queue empty, so the flag drops after a failed reply as well.
    m_requestPending = false;
}

}  // namespace tavik

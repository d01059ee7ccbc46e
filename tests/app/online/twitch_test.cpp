/*
 * Runs the Twitch video list against a local HTTP server and a test graphics device. The ids go
 * out in one list request, the JSON reply becomes video entries, and a picture named in the reply
 * is downloaded and turned into a texture. The fixture owns the server, the job pool and the
 * Twitch object, which Make replaces on demand. Downloads run as jobs, so the tests poll until the
 * list is answered and wait for a thumbnail before they ask for its texture. Replies are queued
 * before the request that uses them, as the server hands them out in order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gx/gx_fixture.h"
#include "online/twitch.h"
#include "online/twitch_reply.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/web/curl_api.h"
#include "thread/test_pool.h"
#include "web/web_support.h"

namespace tavik {
namespace {

using TwitchServer = test::HttpTestServer;

// An uncompressed true-colour TGA of w x h; with pixels false only the header.
std::string TwitchTga(u16 w, u16 h, bool pixels = true) {
    // Byte 2 marks uncompressed true colour, bytes 12 to 15 hold width and height with the low
    // byte first, and 32 is the bits per pixel. A width of 320 is stored as 64, 1.
    const u8 header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, u8(w), u8(w >> 8), u8(h), u8(h >> 8), 32, 8};
    std::string tga(reinterpret_cast<const char*>(header), sizeof(header));
    // Four bytes per pixel: 320 x 180 gives 230400. Widening w first keeps the product out of int,
    // which the largest sizes would overflow.
    if (pixels) tga.append(size_t(w) * h * 4, char(0x7f));
    return tga;
}

class TwitchTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
    }
    // The Twitch object was given the device and the pool, so it has to go before the base class
    // takes the graphics side down.
    void TearDown() override {
        twitch.reset();
        GxFixture::TearDown();
    }
    // The new object is built before the old one is destroyed. A reference from an earlier call is
    // dangling afterwards, which is why callers take a new one each time.
    Twitch& Make() {
        twitch = std::make_unique<Twitch>(m_device, &static_cast<JobPool&>(pool), server.Url("").c_str());
        return *twitch;
    }
    // Polls until the list request is answered, at most 30 s.
    void Answered(Twitch& t) {
        // Poll is called on every turn, because waiting alone does not take the answered request
        // off m_requests. Running out of time is not reported here; the checks that follow in the
        // tests show it.
        for (int i = 0; i < 30000 && !t.m_requests.empty(); ++i) {
            t.Poll();
            usleep(1000);
        }
    }
    // A video without a request counts as arrived, as there is nothing to wait for. This only
    // watches the handle; the texture comes from GetThumbnail.
    static bool ThumbnailArrived(TwitchVideo& video) {
        for (int i = 0; i < 30000 && video.thumbnailRequest && !video.thumbnailRequest->IsDone(); ++i) usleep(1000);
        return !video.thumbnailRequest || video.thumbnailRequest->IsDone();
    }
    static std::vector<rde::string> Ids(std::initializer_list<const char*> ids) {
        std::vector<rde::string> out;
        for (const char* id : ids) out.emplace_back(id);
        return out;
    }

    // Members are destroyed in reverse order, so the curl library, declared first, outlasts the
    // server, the pool and the Twitch object.
    GlobalInitializer<CurlApiUser> library;
    TwitchServer server;
    test::TestPool pool;
    std::unique_ptr<Twitch> twitch;
};

TEST_F(TwitchTest, OneListRequestJoinsTheIds) {
    const struct {
        std::vector<const char*> ids;
        const char* target;
    } cases[] = {{{"A", "B"}, "/helix/videos?id=A,B"}, {{}, "/helix/videos?id="}};
    server.SetDefaultReply(TwitchServer::Reply(200, R"({"data":[]})"));
    for (const auto& c : cases) {
        Twitch& t = Make();
        std::vector<rde::string> ids;
        for (const char* id : c.ids) ids.emplace_back(id);
        const size_t before = server.RequestCount();
        t.RequestVideos({ids.data(), u32(ids.size())});
        t.RequestVideos({ids.data(), u32(ids.size())});  // pending: nothing new
        // The server counts requests from its own start and not per case, hence before + 1.
        ASSERT_TRUE(server.WaitForRequests(before + 1, 10000));
        Answered(t);
        const auto requests = server.Requests();
        // Checked after the answer has arrived, so a duplicate sent by the second call would have
        // had time to show up.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, c.target);
    }
    // An empty list asks again next time.
    twitch->RequestVideos({});
    // The two cases above made one request each, so this is the third.
    ASSERT_TRUE(server.WaitForRequests(3, 10000));
    Answered(*twitch);
}

TEST_F(TwitchTest, TheReplyKeepsItsVideosInOrderAndAFilledListAsksNoMore) {
    test::SwitchOn twitchLog(g_twitchLog);
    // Six elements, of which three survive. 7 and "str" are no objects, and v2 has no url. The
    // second v1 is kept, so ids need not be unique, and the numeric id 4 leaves an empty id
    // without losing the video.
    server.QueueReply(TwitchServer::Reply(
        200, R"({"data":[{"id":"v1","title":"T1","url":"u1"},7,"str",{"id":"v2","title":"T2"},)"
             R"({"id":"v1","title":"T3","url":"u3"},{"id":4,"title":"T4","url":"u4"}]})"));
    Twitch& t = Make();
    test::LogCapture log;
    const std::vector<rde::string> ids = Ids({"v1"});
    t.RequestVideos({ids.data(), 1});
    Answered(t);
    ASSERT_EQ(t.Videos().Size(), 3u);
    const char* const want[][3] = {{"v1", "T1", "u1"}, {"v1", "T3", "u3"}, {"", "T4", "u4"}};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(t.Videos()[i]->id.c_str(), want[i][0]) << i;
        EXPECT_STREQ(t.Videos()[i]->title.c_str(), want[i][1]) << i;
        EXPECT_STREQ(t.Videos()[i]->url.c_str(), want[i][2]) << i;
        EXPECT_EQ(t.Videos()[i]->GetThumbnail(), TextureId(0)) << i;  // no "thumbnail_url"
    }
    // A string element is logged with its text; a number has none to show and appears as
    // [unknown].
    EXPECT_TRUE(log.Has(" something wasn't an object ([unknown])"));
    EXPECT_TRUE(log.Has(" something wasn't an object (str)"));
    EXPECT_EQ(log.Count(" failed to insert something"), 1);
    EXPECT_TRUE(log.Has("tile = [T1] url = [u1]"));
    t.RequestVideos({ids.data(), 1});
    EXPECT_TRUE(t.m_requests.empty());
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(TwitchTest, BadDocumentsAreLoggedAndLeaveTheListEmpty) {
    test::SwitchOn twitchLog(g_twitchLog);
    // These go straight to the parser, with no server involved. A data member of the wrong type
    // and a missing one give the same line.
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {"{", " document has pass error: "},
        {"[1]", " document is not an object."},
        {R"({"data":3})", " couldn't find data."},
        {R"({"other":[]})", " couldn't find data."},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        rde::vector<TwitchVideoEntry> entries;
        ParseTwitchVideoList(c.body, strlen(c.body), entries);
        EXPECT_TRUE(entries.empty()) << c.body;
        EXPECT_TRUE(log.Has(c.line)) << c.body;
    }
}

TEST_F(TwitchTest, ThumbnailsBecomeTexturesOnceAndFailuresStayZero) {
    // The width appears twice, so replacing just the first match would leave a placeholder in the
    // address.
    EXPECT_STREQ(TwitchThumbnailAddress("x/%{width}x%{height}-%{width}.jpg").c_str(), "x/320x180-320.jpg");
    // In each of the two oversized pictures the other side is 2, so width and height are shown to
    // be refused separately.
    const struct {
        std::string picture;
        u32 width;  // 0: no texture
    } cases[] = {
        {TwitchTga(320, 180), 320},
        {"nope", 0},
        {TwitchTga(4097, 2, false), 0},  // a claim above the gate, refused before decoding
        {TwitchTga(2, 5000, false), 0},
    };
    for (const auto& c : cases) {
        const size_t before = server.RequestCount();
        // Both replies are queued before the list is asked for, because the picture's download
        // starts once the list is answered, without a call to GetThumbnail.
        server.QueueReply(TwitchServer::Reply(200, "{\"data\":[{\"id\":\"p\",\"title\":\"P\",\"url\":\"u\",\"thumbnail_url\":\"" +
                                                       server.Url("/p-%{width}x%{height}.tga") + "\"}]}"));
        server.QueueReply(TwitchServer::Reply(200, c.picture));
        Twitch& t = Make();
        t.RequestVideos({});
        Answered(t);
        ASSERT_EQ(t.Videos().Size(), 1u);
        TwitchVideo& video = *t.Videos()[0];
        ASSERT_TRUE(ThumbnailArrived(video));
        const TextureId texture = video.GetThumbnail();
        // The second call has to give the same texture back instead of making another. By then the
        // finished request has been let go.
        EXPECT_EQ(video.GetThumbnail(), texture);
        EXPECT_FALSE(video.thumbnailRequest);
        // Index before is the list request, so the picture's request is the one after it.
        EXPECT_EQ(server.Requests()[before + 1].target, "/p-320x180.tga");
        if (!c.width) {
            EXPECT_EQ(texture, TextureId(0)) << c.picture.size();
            // A refused picture has no texture to describe, so the device is not asked about it.
            continue;
        }
        ASSERT_NE(texture, TextureId(0));
        const gx::TextureInfo info = m_device->GetTextureInfo(texture);
        EXPECT_EQ(info.width, 320u);
        EXPECT_EQ(info.height, 180u);
        EXPECT_EQ(info.depth, 1u);
        EXPECT_EQ(info.mipCount, 1u);
        EXPECT_EQ(info.format, u32(gx::TextureFormat::RGBA8));
        EXPECT_STREQ(info.name, "ButtonImage");
    }
}

TEST_F(TwitchTest, DestructionWaitsForADownloadStillRunning) {
    server.QueueReply(TwitchServer::Reply(
        200, "{\"data\":[{\"id\":\"p\",\"title\":\"P\",\"url\":\"u\",\"thumbnail_url\":\"" + server.Url("/slow") + "\"}]}"));
    server.QueueReply(TwitchServer::Reply(200, TwitchTga(2, 2)).WithDelay(300));
    Twitch& t = Make();
    t.RequestVideos({});
    Answered(t);
    ASSERT_EQ(t.Videos().Size(), 1u);
    // Once the server has seen the second request, the job is inside its transfer, and the delayed
    // reply keeps it there for 300 ms. Without this wait the object could be destroyed before the
    // download had begun.
    ASSERT_TRUE(server.WaitForRequests(2, 10000));
    AsyncGetHandle* running = t.Videos()[0]->thumbnailRequest.Get();
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->IsDone());
    twitch.reset();  // the sanitizer sees a job writing into a freed handle otherwise
}

}  // namespace
}  // namespace tavik

/*
 * Checks the blocking curl handle, the asynchronous get and post handles, the write function that
 * fills the response buffer, and the trace dump. Most tests script replies on a loopback server,
 * perform a request, then compare the result code, the buffer and what the server received. The
 * asynchronous handles run on a job pool, so their results are read after waiting for them to be
 * done. Several tests bound the elapsed time, because the point there is what ended the transfer
 * and not just that it ended.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "support/harness.h"
#include "support/http_test_server.h"
#include "support/loopback.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/web/curl_api.h"
#include "web/web_support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

// These are libcurl's CURLcode numbers, compared with the plain s32 that Get and Post return.
constexpr s32 kCouldNotConnect = 7;
constexpr s32 kWriteError = 23;
constexpr s32 kTimedOut = 28;
constexpr s32 kUnsupportedProtocol = 1;
constexpr s32 kTooManyRedirects = 47;

class CurlTest : public ::testing::Test {
protected:
    // Declared first, so that the library is released after the server has gone.
    GlobalInitializer<CurlApiUser> library;
    Server server;
};

TEST_F(CurlTest, GetReadsTheBodyAsTextAndSendsTheUserAgent) {
    server.QueueReply(Server::Reply(200, "hello"));
    server.QueueReply(Server::Reply(404, "missing"));  // a status is no failure
    server.QueueReply(Server::Reply(200));
    CurlHandle handle;
    ReallocBuffer response;
    const char* const headers[] = {"Accept: text/plain", "X-Second: 2"};
    EXPECT_EQ(handle.Get(response, server.Url("/a").c_str(), headers), 0);
    EXPECT_STREQ(response.Text(), "hello");
    // Size leaves out the ending zero, which the next check finds at index 5, just past "hello".
    EXPECT_EQ(response.Size(), 5u);
    EXPECT_EQ(response.Begin()[5], 0);

    // The write function appends to what the buffer already holds, so each reuse starts from a
    // cleared one.
    response.Clear();
    EXPECT_EQ(handle.Get(response, server.Url("/b").c_str()), 0);
    EXPECT_STREQ(response.Text(), "missing");

    response.Clear();
    EXPECT_EQ(handle.Get(response, server.Url("/c").c_str()), 0);
    // A reply without a body still reads as a valid empty string.
    EXPECT_STREQ(response.Text(), "");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/a");
    EXPECT_EQ(requests[0].Header("User-Agent"), "mervane/1.0 Mozilla/5.0 (Windows NT 10.0; x64) libcurl 7.54.1");
    EXPECT_EQ(requests[0].Header("Accept"), "text/plain");
    EXPECT_EQ(requests[0].Header("X-Second"), "2");
}

TEST_F(CurlTest, PostSendsTheBodyWithItsContentTypeLine) {
    struct Case {
        ContentType type;
        const char* header;  // "" for none
    } const cases[] = {{ContentType::None, ""},
                       {ContentType::Json, "application/json"},
                       {ContentType::Xml, "application/xml"},
                       {ContentType::FormUrlEncoded, "application/x-www-form-urlencoded"},
                       {ContentType::Html, "text/html"}};
    // One handle serves all the cases, so a header line left over from the post before would show
    // up in the next.
    CurlHandle handle;
    for (const Case& c : cases) {
        ReallocBuffer response;
        const char body[] = "a=1&b=2";
        EXPECT_EQ(handle.Post(response, body, 7, server.Url("/p").c_str(), c.type), 0);
        const auto request = server.Requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, "a=1&b=2");
        // With ContentType::None the line must be absent altogether. libcurl adds a
        // form-urlencoded line to a POST by itself unless told not to.
        EXPECT_EQ(request.HasHeader("Content-Type"), c.header[0] != 0) << c.header;
        EXPECT_EQ(request.Header("Content-Type"), c.header);
    }
    // A GET after a POST on the same handle is a GET.
    ReallocBuffer response;
    EXPECT_EQ(handle.Get(response, server.Url("/g").c_str()), 0);
    EXPECT_EQ(server.Requests().back().method, "GET");
}

TEST_F(CurlTest, UnknownContentTypeIsReportedAndSendsNoLine) {
    test::ExpectAssertions expect;
    CurlHandle handle;
    ReallocBuffer response;
    // The value matches none of the content types above. The assertion is reported, yet the post
    // still goes out and succeeds.
    EXPECT_EQ(handle.Post(response, "x", 1, server.Url("/").c_str(), static_cast<ContentType>(9)), 0);
    EXPECT_TRUE(expect.Saw("false"));
    EXPECT_FALSE(server.Requests().back().HasHeader("Content-Type"));
}

TEST_F(CurlTest, ClosedPortTimeoutsAndSchemesFail) {
    CurlHandle handle;
    ReallocBuffer response;
    const u16 closed = test::FreeLoopbackPort();
    EXPECT_EQ(handle.Get(response, ("http://127.0.0.1:" + std::to_string(closed) + "/").c_str()), kCouldNotConnect);
    // No reach beyond the web's schemes, directly or by a redirect.
    const std::string path = std::filesystem::absolute(test::UserFolder() + "curl_secret.txt").string();
    // The file really exists, so the failures below come from its scheme and not from a missing
    // file.
    ASSERT_TRUE(test::WriteFile(path.c_str(), "secret"));
    std::string fileUrl = "file://";
    // A raw space is not valid in a URL, so a folder name with spaces would otherwise fail for the
    // wrong reason.
    for (const char c : path) fileUrl += c == ' ' ? std::string("%20") : std::string(1, c);
    response.Clear();
    EXPECT_EQ(handle.Get(response, fileUrl.c_str()), kUnsupportedProtocol);
    // The first hop is plain http and allowed; the refusal has to come when the redirect is
    // followed.
    server.QueueReply(Server::Reply(302).WithLocation(fileUrl));
    response.Clear();
    EXPECT_EQ(handle.Get(response, server.Url("/redirect").c_str()), kUnsupportedProtocol);
    EXPECT_EQ(std::string(response.Text()).find("secret"), std::string::npos);
    // A redirect inside http is followed.
    server.QueueReply(Server::Reply(301).WithLocation(server.Url("/moved")));
    server.QueueReply(Server::Reply(200, "arrived"));
    response.Clear();
    EXPECT_EQ(handle.Get(response, server.Url("/old").c_str()), 0);
    EXPECT_STREQ(response.Text(), "arrived");
    EXPECT_EQ(server.Requests().back().target, "/moved");
}

TEST_F(CurlTest, ARedirectLoopEndsAfterAFewHopsNotAtTheTimeOut) {
    // The default reply answers each request of the loop, so the redirects would never run out by
    // themselves.
    server.SetDefaultReply(Server::Reply(302).WithLocation(server.Url("/loop")));
    CurlHandle handle;
    ReallocBuffer response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handle.Get(response, server.Url("/loop").c_str()), kTooManyRedirects);
    // Staying under a quarter of the time-out shows that the hop limit ended the loop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCurlTimeoutMs / 4));
    // The first request plus one for each redirect followed; the redirect after the last allowed
    // hop is not requested.
    EXPECT_EQ(server.RequestCount(), size_t(kCurlMaxRedirects) + 1);
}

TEST_F(CurlTest, StalledReplyTimesOutAfterTenSeconds) {
    // The server stays silent longer than the time-out, so the transfer cannot end by a reply.
    server.QueueReply(Server::Reply(200, "late").WithDelay(15000));
    CurlHandle handle;
    ReallocBuffer response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handle.Get(response, server.Url("/").c_str()), kTimedOut);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The window leaves some slack on both sides of ten seconds and still ends before the reply
    // would be due at fifteen.
    EXPECT_GE(elapsed, std::chrono::milliseconds(9500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(14000));
}

TEST_F(CurlTest, RepliesGrowTheBufferToExactlyTheirSize) {
    server.QueueReply(Server::Reply(200).WithSize(20000));
    AsyncGetHandle* get = AsyncGetHandle::Create(server.Url("/big").c_str());
    // The handle starts with this capacity before anything is received, and its text is already
    // readable as "".
    EXPECT_EQ(get->GetResponse().Capacity(), 16384u);
    EXPECT_STREQ(get->GetResponse().Text(), "");
    test::TestPool pool;
    get->Start(pool);
    ASSERT_TRUE(test::WaitDone(*get));
    EXPECT_EQ(get->GetResult(), 0);
    EXPECT_EQ(get->GetAttempts(), 1u);
    EXPECT_EQ(get->GetResponse().Size(), 20000u);
    // 20000 bytes and the ending zero. Doubling the first 16384 would have given 32768.
    EXPECT_EQ(get->GetResponse().Capacity(), 20001u);
    EXPECT_EQ(get->GetResponse().Begin()[20000], 0);
    AsyncGetHandle::Destroy(get);
}

TEST_F(CurlTest, ReplyOverTheLimitEndsWithTheWriteError) {
    // 64 MiB may take longer than the usual time-out on a loaded machine.
    internal::SetCurlTimeoutMsForTest(120000);
    // The handle must be created between the two calls: the raised time-out is put back before the
    // transfer starts, so it counts at construction.
    CurlHandle handle;
    internal::SetCurlTimeoutMsForTest(0);
    ReallocBuffer over;
    // One byte over the limit is enough to fail the whole transfer.
    server.QueueReply(Server::Reply(200).WithSize(kMaxResponseBytes + 1));
    EXPECT_EQ(handle.Get(over, server.Url("/over").c_str()), kWriteError);
    // The chunk that would cross the limit is refused, so the buffer may end anywhere up to the
    // limit.
    EXPECT_LE(over.Size(), kMaxResponseBytes);
}

TEST(WriteToReallocBuffer, TakesExactlyTheLimit) {
    ReallocBuffer buffer;
    // The largest chunk libcurl passes to a write function by default. The limit must be a
    // multiple of it for the loop to land exactly on the limit: 64 MiB in chunks of 16 KiB takes
    // 4096 writes.
    std::string chunk(CURL_MAX_WRITE_SIZE, 'x');
    u64 written = 0;
    while (written < kMaxResponseBytes) {
        ASSERT_EQ(WriteToReallocBuffer(chunk.data(), 1, chunk.size(), &buffer), chunk.size());
        written += chunk.size();
    }
    EXPECT_EQ(buffer.Size(), kMaxResponseBytes);
    EXPECT_EQ(buffer.Begin()[kMaxResponseBytes], 0);
    // Returning fewer bytes than were passed is how a write function makes libcurl stop, which the
    // caller sees as the write error.
    EXPECT_EQ(WriteToReallocBuffer(chunk.data(), 1, 1, &buffer), 0u);
    EXPECT_EQ(buffer.Size(), kMaxResponseBytes);
    // Past the exact range the buffer doubles, never past the limit.
    EXPECT_EQ(buffer.Capacity(), kMaxResponseBytes + 1);
}

TEST(WriteToReallocBuffer, RefusesOverflowingCounts) {
    ReallocBuffer buffer;
    char data[4] = {'a', 'b', 'c', 'd'};
    // Size times count: 2 * 2 = 4 bytes, and a capacity of 5 with the ending zero.
    EXPECT_EQ(WriteToReallocBuffer(data, 2, 2, &buffer), 4u);
    EXPECT_STREQ(buffer.Text(), "abcd");
    EXPECT_EQ(buffer.Capacity(), 5u);
    // SIZE_MAX / 2 + 1 times 2 wraps to 0, so the product alone would look like an empty write.
    // The overflow has to be caught before multiplying.
    EXPECT_EQ(WriteToReallocBuffer(data, SIZE_MAX / 2 + 1, 2, &buffer), 0u);
    // Four bytes are held already, so a write of the full limit goes over it. It must be refused
    // before the copy, as data has just four bytes to read.
    EXPECT_EQ(WriteToReallocBuffer(data, 1, kMaxResponseBytes, &buffer), 0u);
    // For an empty write 0 equals the count passed, so libcurl does not take it as a failure.
    EXPECT_EQ(WriteToReallocBuffer(data, 1, 0, &buffer), 0u);
    EXPECT_EQ(WriteToReallocBuffer(data, 1, 4, nullptr), 0u);
    EXPECT_STREQ(buffer.Text(), "abcd");
}

TEST(CurlDump, RowsOfHexAndText) {
    LocalScope<4096> scope;
    u8 data[40];
    // The bytes run from 'A' (0x41) to 'h' (0x68). Two of them are then replaced by a zero and a
    // byte above ASCII, which the text column must show as dots.
    for (u8 i = 0; i < 40; ++i) data[i] = u8('A' + i);
    data[1] = 0;
    data[2] = 0x80;
    const std::string text = dump(scope, "<= Recv data", data, 40);
    EXPECT_EQ(text.substr(0, 13), "<= Recv data\n");
    // The offset column takes 12 characters: "0x", eight hex digits, a colon and a space.
    EXPECT_EQ(text.substr(13, 12), "0x00000000: ");
    EXPECT_EQ(text.substr(25, 6), "410080");
    EXPECT_NE(text.find("A..DEFG"), std::string::npos);
    // The second row starts at offset 32 = 0x20 and holds the last eight bytes, 0x61 to 0x68.
    EXPECT_NE(text.find("\n0x00000020: 6162636465666768"), std::string::npos);
    // The label line has 13 characters. The full row has 12 for the offset, 64 for the hex, 2
    // between and 32 of text. The second adds a line break and its offset (13), hex padded to 64
    // so the text lines up, 2 and 8. No line break follows, giving 210.
    EXPECT_EQ(text.size(), 13 + 12 + 64 + 2 + 32 + 13 + 64 + 2 + 8);
    EXPECT_EQ(std::string(dump(scope, "x", data, 0)), "x\n");
}

TEST_F(CurlTest, VerboseHandleTracesOnTheCurlChannel) {
    server.QueueReply(Server::Reply(200, "traced"));
    test::LogCapture log;
    {
        // Declared before the handle, so the channel is still switched on while the handle is
        // destroyed.
        test::SwitchOn on(g_curlLog);
        CurlHandle handle(true);
        ReallocBuffer response;
        EXPECT_EQ(handle.Get(response, server.Url("/v").c_str()), 0);
    }
    EXPECT_TRUE(log.Has("INFO : Curl : == Info: "));
    EXPECT_TRUE(log.Has("=> Send header"));
    EXPECT_TRUE(log.Has("<= Recv data"));
}

TEST_F(CurlTest, EscapeKeepsTheUnreservedCharacters) {
    CurlHandle handle;
    // Escaping works on bytes: the two UTF-8 bytes at the end become two separate escapes.
    EXPECT_STREQ(handle.Escape("aZ09-._~ &=/\xc3\xa9").c_str(), "aZ09-._~%20%26%3D%2F%C3%A9");
    EXPECT_STREQ(handle.Escape("").c_str(), "");
}

TEST_F(CurlTest, FullQueueFailsTheRequestWithoutPerformingIt) {
    // With a single worker, one blocking job is enough to stop the queue from draining.
    test::TestPool pool(1);
    // The jobs are lambdas without captures, so they can reach nothing but static variables. These
    // keep their values when the test is repeated in one process, hence the reset.
    static Atomic release{0};
    static Atomic running{0};
    static Atomic ran{0};
    release = 0;
    running = 0;
    ran = 0;
    JobPoolImpl& jobs = pool.Get();
    jobs.PushJob(JobPool::Job{[](void*, internal::ThreadId*) {
                                  running = 1;
                                  while (release == 0) usleep(1000);
                              },
                              nullptr});
    while (running == 0) usleep(1000);
    // The ring keeps one cell free.
    for (u32 i = 0; i + 1 < JobPoolImpl::kQueueCells; ++i)
        jobs.PushJob(JobPool::Job{[](void*, internal::ThreadId*) { ++ran; }, nullptr});
    // This reply would be read if the request were performed on the calling thread after all.
    server.QueueReply(Server::Reply(200, "inline"));
    AsyncGetHandle* get = AsyncGetHandle::Create(server.Url("/").c_str());
    get->Start(jobs);
    // Start itself finishes the request when the queue is full, so there is nothing to wait for.
    EXPECT_TRUE(get->IsDone());
    EXPECT_EQ(get->GetResult(), CurlQueueFullCode);
    // The refused start counts as an attempt although nothing was sent.
    EXPECT_EQ(get->GetAttempts(), 1u);
    EXPECT_STREQ(get->GetResponse().Text(), "");
    EXPECT_EQ(ran, 0) << "no queued job ran on the caller's thread";
    EXPECT_EQ(server.RequestCount(), 0u);
    // The worker loops until this is set and must be let go before the pool ends with the test.
    release = 1;
    AsyncGetHandle::Destroy(get);
}

// libcurl's CURLE_ABORTED_BY_CALLBACK: the transfer was ended from inside one of its own
// callbacks.
constexpr s32 kAbortedByCallback = 42;

// A silent peer holds a cancellable transfer only until its flag is set: set
// later it ends the wait within a poll step, set before no request goes out.
TEST_F(CurlTest, ACancelScopeEndsTransfersOnItsThread) {
    server.SetDefaultReply(Server::Reply(200, "late").WithDelay(15000));
    Atomic cancel{0};
    EXPECT_EQ(CurlCancelScope::Current(), nullptr);
    {
        // The scope is current for the thread that made it, while the flag itself may be set from
        // another one, as the setter does.
        CurlCancelScope scope(cancel);
        EXPECT_EQ(CurlCancelScope::Current(), &cancel);
        CurlHandle handle;
        ReallocBuffer response;
        std::thread setter([&] {
            // Waits for the request to arrive and then a little longer, so the flag is set in the
            // middle of the wait for the reply.
            server.WaitForRequests(1, 10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancel = 1;
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(handle.Get(response, server.Url("/").c_str()), kAbortedByCallback);
        // Well below both the ten-second time-out and the server's fifteen-second delay, so it can
        // be neither of them that ended the transfer.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
        setter.join();
        const auto again = std::chrono::steady_clock::now();
        // The flag is still 1 from before, so this post is aborted at its start and the server's
        // count stays at one.
        EXPECT_EQ(handle.Post(response, "x", 1, server.Url("/").c_str(), ContentType::Json), kAbortedByCallback);
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
        EXPECT_EQ(server.RequestCount(), 1u);
    }
    EXPECT_EQ(CurlCancelScope::Current(), nullptr);

    // Unset, the same handle kind completes as ever.
    Atomic idle{0};
    CurlCancelScope scope(idle);
    // A queued reply goes out before the slow default one.
    server.QueueReply(Server::Reply(200, "now"));
    CurlHandle handle;
    ReallocBuffer response;
    EXPECT_EQ(handle.Get(response, server.Url("/").c_str()), 0);
    EXPECT_STREQ(response.Text(), "now");
    EXPECT_EQ(handle.Status(), 200);
}

// A handle's reply limit stops a large reply while it downloads: the buffer
// never grows past it.
TEST_F(CurlTest, AReplyLimitStopsTheDownloadAtIt) {
    constexpr u64 kLimit = 1ull << 20;
    CurlHandle handle;
    handle.SetReplyLimit(kLimit);
    ReallocBuffer fits;
    server.QueueReply(Server::Reply(200).WithSize(kLimit));
    EXPECT_EQ(handle.Get(fits, server.Url("/fits").c_str()), 0);
    // A reply of exactly the limit, 1048576 bytes, is accepted.
    EXPECT_EQ(fits.Size(), kLimit);
    ReallocBuffer over;
    server.QueueReply(Server::Reply(200).WithSize(200ull << 20));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handle.Get(over, server.Url("/over").c_str()), kWriteError);
    // The transfer has to stop soon after the first MiB instead of reading all 200 to the end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    // The one byte above the limit is room for the ending zero.
    EXPECT_LE(over.Capacity(), kLimit + 1);
    // Zero puts the general limit back; it does not mean unlimited.
    handle.SetReplyLimit(0);
    EXPECT_EQ(handle.m_replyLimit, kMaxResponseBytes);
}

TEST_F(CurlTest, DestroyingARunningRequestWaitsForIt) {
    test::TestPool pool;
    server.QueueReply(Server::Reply(200, "slow").WithDelay(600));
    AsyncGetHandle* get = AsyncGetHandle::Create(server.Url("/").c_str());
    get->Start(pool);
    // The request must be under way, or Destroy might find nothing to wait for.
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    EXPECT_FALSE(get->IsDone());
    const auto start = std::chrono::steady_clock::now();
    AsyncGetHandle::Destroy(get);
    // Half of the server's delay, which allows for the time that passed between the request's
    // arrival and the start of the clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // One that was never started has nothing to wait for.
    AsyncGetHandle::Destroy(AsyncGetHandle::Create(server.Url("/").c_str()));
    AsyncGetHandle::Destroy(nullptr);
}

TEST_F(CurlTest, PostHandleCopiesTheBodyAndRetriesKeepCounting) {
    test::TestPool pool;
    // A 500 status is a completed transfer, so the result below is still 0 and the retry is the
    // caller's decision.
    server.QueueReply(Server::Reply(500, "first"));
    server.QueueReply(Server::Reply(200, "second"));
    std::string body = "{\"lap\":1}";
    // Create takes the pool and starts the post itself; no Start call follows.
    AsyncPostHandle* post =
        AsyncPostHandle::Create(pool, body.data(), u32(body.size()), server.Url("/p").c_str(), ContentType::Json);
    // The caller's text changes while the request may still be unsent, so the handle must have its
    // own copy.
    body.assign("overwritten");
    ASSERT_TRUE(test::WaitDone(*post));
    EXPECT_EQ(post->GetResult(), 0);
    EXPECT_STREQ(post->GetResponse().Text(), "first");
    // The retry reuses the handle: the attempt count goes on to 2, while the text is replaced and
    // does not become "firstsecond".
    post->Retry(pool);
    ASSERT_TRUE(test::WaitDone(*post));
    EXPECT_EQ(post->GetAttempts(), 2u);
    EXPECT_STREQ(post->GetResponse().Text(), "second");
    EXPECT_EQ(post->GetResponse().Capacity(), 16384u);
    AsyncPostHandle::Destroy(post);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The copy of the body has to survive the first perform to be sent again.
    EXPECT_EQ(requests[1].body, "{\"lap\":1}");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/json");
}

}  // namespace
}  // namespace tavik

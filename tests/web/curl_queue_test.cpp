/*
 * Runs the curl request queue against a loopback HTTP server and checks what reaches the callback:
 * result code, number of performs and text. A test passes a Delivery as the user pointer, Record
 * fills it in, and the callback fires either from a poll or from the end of the queue. A request
 * that finished before the queue ends is delivered with its own result. One still running is
 * reported as timed out, and its handle moves to a leaked list shared under a lock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/harness.h"
#include "support/http_test_server.h"
#include "support/loopback.h"
#include "tavik/web/curl_api.h"
#include "web/web_support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

struct Delivery {
    int calls = 0;
    bool response = false;
    std::string text;
    s32 result = 0;
    u32 attempts = 0;
};

void Record(ReallocBuffer* response, s32 result, u32 attempts, void* user) {
    auto* d = static_cast<Delivery*>(user);
    // Counted rather than flagged, so a second callback for the same request shows up as 2.
    ++d->calls;
    d->response = response != nullptr;
    // The text is copied, so the checks do not depend on the buffer living past the callback. A
    // null response and an empty body both give "", which is why the response flag is kept as
    // well.
    d->text = response ? response->Text() : "";
    d->result = result;
    d->attempts = attempts;
}

// Polls until every item of the queue was delivered, at most 30 s.
void PollUntilEmpty(CurlQueue& queue, bool retry = true) {
    // The bounded number of turns makes a stuck request show up as a missing callback instead of a
    // hang.
    for (int i = 0; i < 30000 && (queue.m_gets.size() || queue.m_posts.size()); ++i) {
        queue.Poll(queue.m_gets, retry);
        queue.Poll(queue.m_posts, retry);
        usleep(1000);
    }
}

class CurlQueueTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the library is set up before the server and the
    // pool and released after both.
    GlobalInitializer<CurlApiUser> library;
    Server server;
    test::TestPool pool;
};

TEST_F(CurlQueueTest, FinishedRequestsCallBackOnce) {
    server.QueueReply(Server::Reply(200, "body"));
    server.QueueReply(Server::Reply(200, "posted"));
    // Both are declared before the queue, whose end can still call Record with their addresses.
    Delivery get;
    Delivery post;
    CurlQueue queue(pool);
    queue.Get(server.Url("/get").c_str(), &Record, &get);
    const char json[] = "{\"a\":1}";
    // The get must have arrived before the post is sent, or the post could take the "body" reply.
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    queue.Post(json, 7, server.Url("/post").c_str(), &Record, &post);
    // Replies go out in arrival order: the post must have its reply first.
    ASSERT_TRUE(server.WaitForRequests(2, 10000));
    queue.Get(server.Url("/none").c_str(), nullptr, nullptr);  // a request nobody waits for
    PollUntilEmpty(queue);
    EXPECT_EQ(get.calls, 1);
    EXPECT_EQ(get.result, 0);
    EXPECT_EQ(get.attempts, 1u);
    EXPECT_EQ(get.text, "body");
    EXPECT_EQ(post.calls, 1);
    EXPECT_EQ(post.text, "posted");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The post names no content type, so this one is the queue's default.
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, "{\"a\":1}");
}

TEST_F(CurlQueueTest, FailuresAreRetriedUpToThreePerformsOnlyWithRetry) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/";
    struct Case {
        bool retry;
        u32 attempts;
    } const cases[] = {{true, 3}, {false, 1}};
    for (const Case& c : cases) {
        Delivery d;
        CurlQueue queue(pool);
        queue.Get(closed.c_str(), &Record, &d);
        PollUntilEmpty(queue, c.retry);
        // The failed performs in between are not reported: three attempts still give one callback.
        EXPECT_EQ(d.calls, 1);
        // 7 is libcurl's CURLE_COULDNT_CONNECT, as nothing listens on the port.
        EXPECT_EQ(d.result, 7);
        EXPECT_EQ(d.attempts, c.attempts);
    }
    // A failure that heals on the second perform is delivered as a success.
    server.QueueReply(Server::Reply(200).ClosingEarly());
    server.QueueReply(Server::Reply(200, "second"));
    Delivery healed;
    CurlQueue queue(pool);
    queue.Get(server.Url("/").c_str(), &Record, &healed);
    PollUntilEmpty(queue);
    EXPECT_EQ(healed.result, 0);
    EXPECT_EQ(healed.attempts, 2u);
    EXPECT_EQ(healed.text, "second");
}

TEST_F(CurlQueueTest, EndingTheQueueDeliversFinishedRequestsWithoutRetry) {
    server.QueueReply(Server::Reply(200).ClosingEarly());  // fails at once
    Delivery d;
    {
        CurlQueue queue(pool);
        queue.Get(server.Url("/").c_str(), &Record, &d);
        // The request must be finished but not yet polled; if it were still running, the queue
        // would abandon it with the time-out code instead.
        ASSERT_TRUE(test::WaitDone(*queue.m_gets[0].handle));
    }
    EXPECT_EQ(d.calls, 1);
    // A failed request still hands over its buffer; an abandoned one passes null.
    EXPECT_TRUE(d.response);
    EXPECT_EQ(d.result, 52);  // nothing came back
    EXPECT_EQ(d.attempts, 1u);
}

// What a running request leaves behind when its queue ends: one callback with
// the time-out code, the handle in the leaked list until it finished and
// some handle ended, and libcurl held to the end of the process. In a child
// process, since nothing releases the library again.
int AbandonRunningRequests() {
    // Held by pointer so that this reference can be dropped before the count is read at the end.
    auto* library = new GlobalInitializer<CurlApiUser>;
    Server server;
    // The delay keeps both requests running while the queue ends. Each failed step below returns
    // its own number, which becomes the exit code of the child process.
    server.SetDefaultReply(Server::Reply(200, "late").WithDelay(500));
    test::TestPool pool;
    Delivery get;
    Delivery post;
    {
        CurlQueue queue(pool);
        queue.Get(server.Url("/g").c_str(), &Record, &get);
        queue.Post("{}", 2, server.Url("/p").c_str(), &Record, &post);
        if (!server.WaitForRequests(2, 10000)) return 1;
    }
    for (const Delivery* d : {&get, &post})
        if (d->calls != 1 || d->response || d->result != CurlTimeoutCode || d->result != -1 || d->attempts != 0)
            return 2;
    AsyncGetHandle* leakedGet = nullptr;
    AsyncPostHandle* leakedPost = nullptr;
    {
        FutexLock lock(s_leakedAsyncHandlesLock);
        if (s_leakedAsyncHandles->m_gets.size() != 1 || s_leakedAsyncHandles->m_posts.size() != 1) return 3;
        leakedGet = s_leakedAsyncHandles->m_gets[0];
        leakedPost = s_leakedAsyncHandles->m_posts[0];
    }
    // Waited for outside the lock. The pool outlives the queue, so its workers can still finish
    // both requests.
    if (!test::WaitDone(*leakedGet) || !test::WaitDone(*leakedPost)) return 4;
    {
        FutexLock lock(s_leakedAsyncHandlesLock);
        if (s_leakedAsyncHandles->m_gets.size() != 1) return 5;  // nothing collected yet
    }
    { CurlHandle any; }
    {
        FutexLock lock(s_leakedAsyncHandlesLock);
        if (s_leakedAsyncHandles->m_gets.size() || s_leakedAsyncHandles->m_posts.size()) return 6;
    }
    delete library;
    if (GlobalInitializer<CurlApiUser>::count != 2) return 7;  // the two leaked handles' references
    if (!s_leakedAsyncHandles) return 8;
    return 0;
}

TEST(CurlQueueAbandon, RunningRequestsAreReportedAndLeaked) {
    // This style runs the test binary afresh for the child instead of continuing in a fork of a
    // process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(AbandonRunningRequests()), ::testing::ExitedWithCode(0), "");
}

TEST(LeakedAsyncHandles, NullEntriesAreReportedAndDropped) {
    GlobalInitializer<CurlApiUser> library;
    test::ExpectAssertions expect;
    {
        FutexLock lock(s_leakedAsyncHandlesLock);
        // The list is changed and polled under its lock, as in the abandon test.
        s_leakedAsyncHandles->m_gets.push_back(nullptr);
        s_leakedAsyncHandles->Poll();
        EXPECT_EQ(s_leakedAsyncHandles->m_gets.size(), 0u);
    }
    EXPECT_TRUE(expect.Saw("*it"));
}

}  // namespace
}  // namespace tavik

// The chain client: its node rotation against loopback servers standing in
// for the nodes, the request texts, how replies become records and codes,
// and its random node choice.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "support/deep_json.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "support/loopback.h"
#include "tarvel-api/rpc/chain_rpc_api.h"
#include "tarvel-api/rpc/rpc_node_client.h"
#include "tavik/core/math/random.h"
#include "tarvel_text.h"

namespace tavik {
namespace {

using phantasma::rpc::AccountData;
using phantasma::rpc::ChainRpcApi;
using phantasma::rpc::RpcError;
using phantasma::rpc::TokenData;
using Server = test::HttpTestServer;

using test::Str;

// Turns a braced list into the vector the client takes, in the same order, since the tests refer
// to nodes by index. An empty list gives an empty vector.
rde::vector<rde::string> NodeList(std::initializer_list<std::string> urls) {
    rde::vector<rde::string> nodes;
    for (const std::string& url : urls) nodes.push_back(rde::string(url.c_str()));
    return nodes;
}

// A node's base address: no path, the client appends "/rpc".
std::string Node(const Server& server) { return server.Url(""); }

TEST(TarvelRpcNodeClient, StartsAtTheFirstOfItsOwnCopyOfTheNodes) {
    rde::vector<rde::string> nodes;
    // Nothing is sent in this test, so the addresses need no server behind them.
    nodes.push_back("http://127.0.0.1:1/rpc");
    nodes.push_back("http://127.0.0.1:2/rpc");
    RpcNodeClient client(nodes);
    // Changes the caller's vector after construction; the client must go on with the text it was
    // given.
    nodes[0] = "changed";
    ASSERT_EQ(client.Nodes().size(), 2u);
    EXPECT_EQ(client.Nodes()[0], rde::string("http://127.0.0.1:1/rpc"));
    EXPECT_EQ(client.Current(), 0u);
    EXPECT_EQ(client.Tries(), 3u);
    // The reply buffer starts with its room reserved but no contents, and its text is already a
    // readable empty string before the first call.
    EXPECT_EQ(client.Response().Size(), 0u);
    EXPECT_EQ(client.Response().Capacity(), 16384u);
    EXPECT_STREQ(client.Response().Text(), "");
    EXPECT_FALSE(client.Document().HasParseError());
    EXPECT_TRUE(client.Document().IsNull());
}

TEST(TarvelRpcNodeClient, MovesPastARefusingNodeAndStaysOnTheOneThatAnswered) {
    Server node1;
    node1.SetDefaultReply(Server::Reply(200, R"({"jsonrpc":"2.0","result":{"rom":"R0","ram":"M0"},"id":"1"})"));
    // Nothing listens on the first port, so the connection is refused and the call goes on to
    // index 1. The caller sees code 0, with no trace of the failed try.
    RpcNodeClient client(NodeList({"http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()), Node(node1)}));
    ChainRpcApi api(client);
    RpcError error;
    const TokenData token = api.GetTokenData("42", &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(Str(token.rom), "R0");
    EXPECT_EQ(Str(token.ram), "M0");
    EXPECT_EQ(client.Current(), 1u);
    ASSERT_EQ(node1.RequestCount(), 1u);

    const Server::Request request = node1.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/rpc");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    // The whole body is compared, so the order of the members, the id as a string and the leading
    // "QOVA" parameter are all fixed by this line.
    EXPECT_EQ(request.body, R"({"jsonrpc":"2.0","method":"getTokenData","id":"1","params":["QOVA","42"]})");

    // The quote in the address must be escaped in the JSON text, or it would end the string early.
    // This second call starts at node 1, where the first one succeeded, and its id is "1" again.
    api.GetAccount("P2K\"x", &error);
    EXPECT_EQ(client.Current(), 1u);
    ASSERT_EQ(node1.RequestCount(), 2u);
    EXPECT_EQ(node1.Requests()[1].body, R"({"jsonrpc":"2.0","method":"getAccount","id":"1","params":["P2K\"x"]})");
}

TEST(TarvelRpcNodeClient, EveryNodeFailingGivesTheDefaultRecordAfterEachTry) {
    Server node0;
    Server node1;
    node0.SetDefaultReply(Server::Reply(404, "{}"));
    node1.SetDefaultReply(Server::Reply(404, "{}"));
    // The client is left at its default of 3 tries, one more than there are nodes, so the rotation
    // has to wrap around.
    RpcNodeClient client(NodeList({Node(node0), Node(node1)}));
    ChainRpcApi api(client);
    RpcError error;
    const AccountData account = api.GetAccount("P2K", &error);
    // A code of -2 means that no try brought an accepted reply; a reply that arrived but could not
    // be used gives other codes.
    EXPECT_EQ(error.code, -2);
    EXPECT_TRUE(account.balances.empty());
    EXPECT_EQ(Str(account.name), "");
    // 0, 1, then round to 0 and on to 1.
    EXPECT_EQ(node0.RequestCount(), 2u);
    EXPECT_EQ(node1.RequestCount(), 1u);
    // The index moves on after the last failed try too: 0 to 1, 1 to 0, 0 to 1. The next call
    // therefore does not begin with the node that failed last.
    EXPECT_EQ(client.Current(), 1u);
    EXPECT_TRUE(client.Document().IsNull());

    // No tries at all counts as one.
    client.SetTries(0);
    // A fresh record, because a code already set would keep the reply from being read. The single
    // try goes to node 1 and brings the total from 3 requests to 4.
    RpcError once;
    api.GetTokenData("1", &once);
    EXPECT_EQ(once.code, -2);
    EXPECT_EQ(node0.RequestCount() + node1.RequestCount(), 4u);
}

TEST(TarvelRpcNodeClient, AFailedTryLeavesNothingOfItsReplyForTheNext) {
    Server node0;
    Server node1;
    // Half a document on purpose. If these bytes stayed in the response buffer, the second reply
    // would be appended to them and the joined text would have three opening braces and two
    // closing ones, which does not parse. The result "R" shows that the buffer was emptied between
    // the tries.
    node0.SetDefaultReply(Server::Reply(500, R"({"result":)"));
    node1.SetDefaultReply(Server::Reply(200, R"({"result":{"rom":"R"}})"));
    RpcNodeClient client(NodeList({Node(node0), Node(node1)}));
    ChainRpcApi api(client);
    RpcError error;
    EXPECT_EQ(Str(api.GetTokenData("7", &error).rom), "R");
    EXPECT_EQ(error.code, 0);
}

TEST(TarvelRpcNodeClient, AnEmptyNodeListFailsEveryCall) {
    // With no nodes there is no index to wrap, so the rotation must not divide by the count. The
    // call ends with -2, as when every node fails, and the index stays 0.
    RpcNodeClient client(NodeList({}));
    EXPECT_EQ(Str(client.CurrentNode()), "");
    ChainRpcApi api(client);
    RpcError error;
    api.GetAccount("P2K", &error);
    EXPECT_EQ(error.code, -2);
    EXPECT_EQ(client.Current(), 0u);
}

TEST(TarvelRpcNodeClient, AnIndexPastTheListPicksAnyNodeAndStays) {
    RpcNodeClient client(NodeList({"http://a", "http://b"}));
    // An index outside the list is a valid state that asks for a random node. Each CurrentNode
    // call may answer differently, so the loop checks that the answer is in the list and not which
    // one it is.
    client.SetCurrent(5);
    for (int i = 0; i < 20; ++i) {
        const std::string node = Str(client.CurrentNode());
        EXPECT_TRUE(node == "http://a" || node == "http://b") << node;
    }
    EXPECT_EQ(client.Current(), 5u);
}

// Replies as the node sends them, and what the caller gets to see.
TEST(TarvelRpcNodeClient, RepliesBecomeRecordsOrCodes) {
    struct ReplyCase {
        const char* name;
        std::string reply;
        bool account;  // getAccount, else getTokenData
        // What the cases show: 0 is success, -1 an account record that is incomplete or not an
        // object, -3 a reply with no readable result, -4 an error without a usable code. Any other
        // value is the node's own code passed on.
        s32 code;
        const char* message;
        const char* text;  // the account's name or the token's rom
    };
    // An error member wins over a result beside it: the case with both gives -4 and no rom. An
    // error whose code is 0 also becomes -4, since passing on 0 would report success. A code sent
    // as the string "-7" is read as a number, while 1.5 is not accepted. An incomplete account
    // keeps the fields that were read, so "racer" comes back together with -1.
    const ReplyCase cases[] = {
        {"token", R"({"result":{"rom":"AA","ram":"BB"}})", false, 0, "", "AA"},
        {"error text", R"({"error":"node busy"})", false, -4, "node busy", ""},
        {"error that is a number", R"({"error":5,"result":{"rom":"AA"}})", false, -4, "", ""},
        {"error inside the result", R"({"result":{"error":{"code":-32000,"message":"no token"}}})", false, -32000,
         "no token", ""},
        {"code as a string", R"({"error":{"code":"-7","message":"seven"}})", false, -7, "seven", ""},
        {"error without a code", R"({"error":{"message":"m"}})", false, -4, "m", ""},
        {"error with code 0", R"({"error":{"code":0,"message":"zero"}})", false, -4, "zero", ""},
        {"error with a fractional code", R"({"error":{"code":1.5}})", false, -4, "", ""},
        {"neither member", R"({"jsonrpc":"2.0","id":"1"})", false, -3, "", ""},
        {"array", R"([{"result":{}}])", false, -3, "", ""},
        {"not JSON", "<html>bad gateway</html>", false, -3, "", ""},
        {"nothing", "", false, -3, "", ""},
        {"account without storage or stakes", R"({"result":{"name":"racer","address":"P2K"}})", true, -1, "",
         "racer"},
        {"whole account", R"({"result":{"name":"racer","stakes":{"time":1},"storage":{"available":2,"used":3}}})",
         true, 0, "", "racer"},
        {"account that is a string", R"({"result":"racer"})", true, -1, "", ""},
    };
    Server node;
    // Replies are queued in table order and used up one per call, so the loop below must run in
    // the same order. A call that retried after an unusable reply would take the next case's reply
    // and shift all that follow.
    for (const ReplyCase& c : cases) node.QueueReply(Server::Reply(200, c.reply));
    RpcNodeClient client(NodeList({Node(node)}));
    ChainRpcApi api(client);
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RpcError error;
        const std::string text =
            c.account ? Str(api.GetAccount("P2K", &error).name) : Str(api.GetTokenData("1", &error).rom);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(Str(error.message), c.message);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(client.Current(), 0u);
}

TEST(TarvelRpcNodeClient, AnErrorThatArrivesSetStillSendsButReadsNothing) {
    Server node;
    node.SetDefaultReply(Server::Reply(200, R"({"result":{"rom":"AA"}})"));
    RpcNodeClient client(NodeList({Node(node)}));
    ChainRpcApi api(client);
    RpcError error;
    // Stands for a record reused from an earlier failed call. The request still goes out, but the
    // token stays at its defaults and the 9 is not overwritten.
    error.code = 9;
    EXPECT_EQ(Str(api.GetTokenData("1", &error).rom), "");
    EXPECT_EQ(error.code, 9);
    EXPECT_EQ(node.RequestCount(), 1u);
    // Without an error record the call reads the reply all the same.
    EXPECT_EQ(Str(api.GetTokenData("1", nullptr).rom), "AA");
}

TEST(TarvelRpcNodeClient, DeeplyNestedRepliesAreRefusedWithoutExhaustingTheStack) {
    // The size passed is 4 shifted by 20 bits, 4194304. Each case says through its valid flag
    // whether the reply must be accepted, and the code, the rom and the log line must all agree
    // with it.
    for (const test::DeepJsonCase& c : test::DeepJsonCases(R"({"result":{"rom":"AA"}})", size_t(4) << 20)) {
        SCOPED_TRACE(c.name);
        Server node;
        node.SetDefaultReply(Server::Reply(200, c.text));
        RpcNodeClient client(NodeList({Node(node)}));
        ChainRpcApi api(client);
        RpcError error;
        test::LogCapture log;
        const TokenData token = api.GetTokenData("1", &error);
        EXPECT_EQ(error.code, c.valid ? 0 : -3);
        EXPECT_EQ(Str(token.rom), c.valid ? "AA" : "");
        EXPECT_EQ(log.Has("Node reply refused"), !c.valid);
    }
}

TEST(TarvelRandomIndex, JoinsTwoDrawsLowFirstWithinTheCount) {
    EXPECT_EQ(RandomIndex(1), 0u);
    {
        test::ExpectAssertions expect;
        // Zero has no valid index, and a remainder by zero is undefined. The call raises an
        // assertion and returns 0 instead.
        EXPECT_EQ(RandomIndex(0), 0u);
        EXPECT_TRUE(expect.Saw("count"));
    }
    // A count above 2^32 shows which draw fills which half.
    std::mt19937 reference(12345);
    // Puts the thread's generator at the same point as the reference. No other draw may come
    // between this and the RandomIndex call, or the two sequences no longer match. Drawing from
    // the reference does not advance the thread's generator.
    GetThreadRandom().seed(12345);
    const u64 low = reference();
    const u64 high = reference();
    // For a count of 2^32 or a smaller power of two, the remainder would drop the high half and
    // the test could not see it. With 2^40 + 3 both halves affect the result, so swapped draws
    // give another index.
    const u64 count = (u64(1) << 40) + 3;
    EXPECT_EQ(RandomIndex(count), (low | high << 32) % count);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(RandomIndex(1), 0u);
        EXPECT_LT(RandomIndex(3), 3u);
    }
}

// The handle the client makes: its own connect and transfer time-outs.
TEST(TarvelCurlTimeouts, AStalledReplyEndsAtTheTransferTimeOutGiven) {
    Server server;
    server.SetDefaultReply(Server::Reply(200, "late").WithDelay(5000));
    // The server answers after 5000 ms, but the transfer may take 300 ms. The connection itself is
    // made at once, so the 2000 ms connect limit plays no part.
    CurlHandle handle(false, 2000, 300);
    ReallocBuffer response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handle.Get(response, server.Url("/stall").c_str()), 28);  // libcurl's time-out
    // The bound lies below the server's delay, which proves that the call did not wait for the
    // reply, and well above 300 ms to leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

}  // namespace
}  // namespace tavik

// The chain client as it is made: its response buffer, node list and tries.
#include <gtest/gtest.h>

#include "tarvel-api/rpc/rpc_node_client.h"

namespace tavik {
namespace {

TEST(TarvelRpcNodeClient, StartsAtTheFirstOfItsOwnCopyOfTheNodes) {
    rde::vector<rde::string> nodes;
    nodes.push_back("http://127.0.0.1:1/rpc");
    nodes.push_back("http://127.0.0.1:2/rpc");
    RpcNodeClient client(nodes);
    nodes[0] = "changed";
    ASSERT_EQ(client.Nodes().size(), 2u);
    EXPECT_EQ(client.Nodes()[0], rde::string("http://127.0.0.1:1/rpc"));
    EXPECT_EQ(client.CurrentNode(), 0u);
    EXPECT_EQ(client.Tries(), 3u);
    EXPECT_EQ(client.Response().Size(), 0u);
    EXPECT_EQ(client.Response().Capacity(), 16384u);
    EXPECT_STREQ(client.Response().Text(), "");
    EXPECT_FALSE(client.Document().HasParseError());
    EXPECT_TRUE(client.Document().IsNull());
}

}  // namespace
}  // namespace tavik

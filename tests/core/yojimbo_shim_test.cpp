// Our yojimbo stand-in: configurations it refuses, addresses, and a server
// and client whose UDP sockets are really bound, on loopback only.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/os/os_socket.h"
#include "support/loopback.h"
#include "yojimbo/yojimbo.h"
#include "yojimbo_net_fixture.h"

namespace tavik {
namespace {

using test::YojimboKit;

// Each case applies one change to a default configuration, so the verdict depends on that change
// alone. Several sit right at a limit: 64 channels pass and 65 fail.
TEST(YojimboConfig, ValidationRefusesWhatNoConnectionCouldRunOn) {
    struct Case {
        const char* name;
        std::function<void(yojimbo::ClientServerConfig&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"the kit's defaults", [](auto&) {}, true},
        {"64 channels", [](auto& c) { c.numChannels = 64; }, true},
        {"no channel", [](auto& c) { c.numChannels = 0; }, false},
        {"65 channels", [](auto& c) { c.numChannels = 65; }, false},
        {"fragment above the block size",
         [](auto& c) {
             // A fragment of 1024 bytes cannot belong to a block of at most 512. The next case
             // sets the same sizes with blocks disabled and passes, so the rule holds only for
             // channels that carry blocks.
             c.channel[0].maxBlockSize = 512;
             c.channel[0].blockFragmentSize = 1024;
         },
         false},
        {"the same, on a channel without blocks",
         [](auto& c) {
             c.channel[0].disableBlocks = true;
             c.channel[0].maxBlockSize = 512;
             c.channel[0].blockFragmentSize = 1024;
         },
         true},
        {"a fault on a later channel",
         [](auto& c) {
             // Two channels bring index 1 into use, so validation has to look past channel 0. With
             // one channel, as in the next case, the same fault lies outside the range and is
             // ignored.
             c.numChannels = 2;
             c.channel[1].messageSendQueueSize = 0;
         },
         false},
        {"an unused channel's fault does not count",
         [](auto& c) {
             c.numChannels = 1;
             c.channel[1].messageSendQueueSize = 0;
         },
         true},
        {"no client memory", [](auto& c) { c.clientMemory = 0; }, false},
        {"negative per-client memory", [](auto& c) { c.serverPerClientMemory = -1; }, false},
        {"a packet its fragments cannot carry", [](auto& c) { c.maxPacketSize = 16 * 1024 + 1; }, false},
        {"a fragment too large for a datagram", [](auto& c) { c.packetFragmentSize = 1200; }, false},
        {"whole packets too large for a datagram", [](auto& c) { c.fragmentPacketsAbove = 1500; }, false},
        {"no reassembly buffer", [](auto& c) { c.packetReassemblyBufferSize = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        yojimbo::ClientServerConfig config;
        c.change(config);
        EXPECT_EQ(yojimbo::ValidateClientServerConfig(config), c.valid);
    }
}

TEST(YojimboAddress, ParsesIpv4TextsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
        u8 a, b, c, d;
        u16 port;
    };
    // A text without a port gives port 0. 65535 is the largest 16-bit port, and 65536 must be
    // refused rather than wrap to 0.
    const Case cases[] = {
        {"127.0.0.1", true, 127, 0, 0, 1, 0},
        {"10.1.2.3:40000", true, 10, 1, 2, 3, 40000},
        {"0.0.0.0:65535", true, 0, 0, 0, 0, 65535},
        {"1.2.3.4:65536", false, 0, 0, 0, 0, 0},
        {"256.0.0.1", false, 0, 0, 0, 0, 0},
        {"1.2.3", false, 0, 0, 0, 0, 0},
        {"1.2.3.4:", false, 0, 0, 0, 0, 0},
        {"1.2.3.4:80:1", false, 0, 0, 0, 0, 0},
        {"::1", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const yojimbo::Address address(c.text);
        ASSERT_EQ(address.IsValid(), c.valid);
        // A refused text has no address to compare, so its zeros in the table are only fillers.
        if (!c.valid) continue;
        EXPECT_EQ(address, yojimbo::Address(c.a, c.b, c.c, c.d, c.port));
        char text[yojimbo::MaxAddressLength];
        // Printing and parsing again must lead back to the same address, port included.
        EXPECT_EQ(yojimbo::Address(address.ToString(text, sizeof text)), address);
    }
    // The port argument applies here because the text names none.
    EXPECT_EQ(yojimbo::Address("127.0.0.1", 7).GetPort(), 7);
    EXPECT_FALSE(yojimbo::Address(nullptr).IsValid());
}

// Has no YojimboKit on purpose. It relies on each earlier test's kit having shut down in its
// destructor, so the library is uninitialised again here.
TEST(YojimboServer, NothingRunsBeforeTheKitIsInitialised) {
    yojimbo::Adapter adapter;
    yojimbo::ClientServerConfig config;
    yojimbo::Server server(yojimbo::GetDefaultAllocator(), nullptr, yojimbo::Address(127, 0, 0, 1), config, adapter,
                           0.0);
    server.Start(4);
    EXPECT_FALSE(server.IsRunning());
    yojimbo::Client client(yojimbo::GetDefaultAllocator(), yojimbo::Address(127, 0, 0, 1), config, adapter, 0.0);
    // A constructor cannot return an error, so the client reports through ConnectionFailed that it
    // never became usable.
    EXPECT_TRUE(client.ConnectionFailed());
}

TEST(YojimboServer, StartBindsItsPortAndStopFreesIt) {
    // Declared first and so destroyed last: the servers are gone before the kit shuts down.
    YojimboKit kit;
    yojimbo::Adapter adapter;
    yojimbo::ClientServerConfig config;
    yojimbo::Server server(yojimbo::GetDefaultAllocator(), nullptr, yojimbo::Address(127, 0, 0, 1), config, adapter,
                           1.5);
    server.Start(8);
    ASSERT_TRUE(server.IsRunning());
    EXPECT_EQ(server.GetMaxClients(), 8);
    // The address was given without a port, so the system picks a free one at the bind; GetAddress
    // reports the real port, not 0.
    const u16 port = server.GetAddress().GetPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server.GetAddress().IsLoopback());
    EXPECT_FALSE(test::LoopbackUdpPortIsFree(port));

    // A second server on the taken port does not run.
    yojimbo::Server second(yojimbo::GetDefaultAllocator(), nullptr, yojimbo::Address(127, 0, 0, 1, port), config,
                           adapter, 0.0);
    // Start returns nothing, so the failed bind shows only in IsRunning.
    second.Start(8);
    EXPECT_FALSE(second.IsRunning());

    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.GetMaxClients(), 0);
    EXPECT_TRUE(test::LoopbackUdpPortIsFree(port));
    server.Stop();  // twice is harmless
}

TEST(YojimboServer, StartRefusesClientCountsAndConfigurationsItCannotServe) {
    YojimboKit kit;
    yojimbo::Adapter adapter;
    yojimbo::ClientServerConfig config;
    // Values just outside 1 to MaxClients, and a negative one. The configuration is still valid
    // here, so only the count can cause the refusal.
    for (int clients : {0, -1, yojimbo::MaxClients + 1}) {
        yojimbo::Server server(yojimbo::GetDefaultAllocator(), nullptr, yojimbo::Address(127, 0, 0, 1), config, adapter,
                               0.0);
        server.Start(clients);
        EXPECT_FALSE(server.IsRunning()) << clients;
    }
    // Changed only after the loop, and paired with the valid count of 1, so this refusal comes
    // from the configuration.
    config.numChannels = 65;
    yojimbo::Server server(yojimbo::GetDefaultAllocator(), nullptr, yojimbo::Address(127, 0, 0, 1), config, adapter,
                           0.0);
    server.Start(1);
    EXPECT_FALSE(server.IsRunning());
    // "nowhere" does not parse, which leaves an invalid address. A new configuration is passed
    // because config now has 65 channels.
    yojimbo::Server noAddress(yojimbo::GetDefaultAllocator(), nullptr, yojimbo::Address("nowhere"),
                              yojimbo::ClientServerConfig(), adapter, 0.0);
    noAddress.Start(1);
    EXPECT_FALSE(noAddress.IsRunning());
}

TEST(YojimboClient, HoldsABoundSocketForItsLife) {
    YojimboKit kit;
    yojimbo::Adapter adapter;
    yojimbo::ClientServerConfig config;
    // Lives outside the block so the port can be probed again once the client's destructor has
    // run.
    u16 port = 0;
    {
        yojimbo::Client client(yojimbo::GetDefaultAllocator(), yojimbo::Address(127, 0, 0, 1), config, adapter, 2.0);
        // The socket is bound by the constructor alone; no connection has been asked for.
        EXPECT_EQ(client.GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
        port = client.GetAddress().GetPort();
        ASSERT_NE(port, 0);
        EXPECT_FALSE(test::LoopbackUdpPortIsFree(port));
        EXPECT_EQ(client.GetTime(), 2.0);
    }
    EXPECT_TRUE(test::LoopbackUdpPortIsFree(port));
    // One byte more than a block may hold, which validation refuses, so the client counts as
    // failed from the start.
    config.channel[0].blockFragmentSize = config.channel[0].maxBlockSize + 1;
    yojimbo::Client bad(yojimbo::GetDefaultAllocator(), yojimbo::Address(127, 0, 0, 1), config, adapter, 0.0);
    EXPECT_TRUE(bad.ConnectionFailed());
}

TEST(YojimboKitStart, RandomBytesComeFromTheCryptoSource) {
    YojimboKit kit;
    u8 a[32] = {}, b[32] = {};
    yojimbo::yojimbo_random_bytes(a, sizeof a);
    yojimbo::yojimbo_random_bytes(b, sizeof b);
    // Two honest draws of 32 bytes practically never match. Both buffers start as zeros, so a call
    // that wrote nothing would fail here too.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    yojimbo::yojimbo_random_bytes(nullptr, 4);  // refused, harmless
}

// The hooks are plain function pointers without a context, so the captured text has to be a
// global. Each test clears it before it starts.
std::string s_printed;
// Adds a newline after each message so that separate calls can be told apart. Text beyond 511
// characters is cut, though the return value is still the full length vsnprintf reports.
int CapturePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[512];
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s_printed += line;
    s_printed += '\n';
    return n;
}

TEST(YojimboLog, EachLayerPrintsThroughItsHookUpToItsLevel) {
    YojimboKit kit;
    // The three layers offer the same function shapes, so one loop can drive them all through
    // pointers.
    struct Layer {
        const char* name;
        void (*level)(int);
        void (*hook)(yojimbo::PrintfFunction);
        void (*print)(int, const char*, ...);
    };
    const Layer layers[] = {
        {"yojimbo", yojimbo::yojimbo_log_level, yojimbo::yojimbo_set_printf_function, yojimbo::yojimbo_printf},
        {"netcode", netcode_log_level, netcode_set_printf_function, netcode_printf},
        {"reliable", reliable_log_level, reliable_set_printf_function, reliable_printf},
    };
    for (const Layer& layer : layers) {
        SCOPED_TRACE(layer.name);
        s_printed.clear();
        layer.hook(CapturePrintf);
        // No level has been set yet, so this line and the next rely on the layer standing at the
        // error level: the first prints, the second does not.
        layer.print(YOJIMBO_LOG_LEVEL_ERROR, "error %d", 1);
        layer.print(YOJIMBO_LOG_LEVEL_DEBUG, "hidden at the error level");
        layer.level(YOJIMBO_LOG_LEVEL_DEBUG);
        layer.print(YOJIMBO_LOG_LEVEL_DEBUG, "debug %s", "shown");
        layer.level(YOJIMBO_LOG_LEVEL_NONE);
        layer.print(YOJIMBO_LOG_LEVEL_ERROR, "silenced");
        // Level and hook are global to the layer and outlast the test, so both are put back for
        // whatever runs next.
        layer.level(YOJIMBO_LOG_LEVEL_ERROR);
        layer.hook(nullptr);
        EXPECT_EQ(s_printed, "error 1\ndebug shown\n");
    }
}

TEST(YojimboLog, ADroppedDatagramIsADebugLine) {
    YojimboKit kit;
    yojimbo::Adapter adapter;
    yojimbo::Server server(yojimbo::GetDefaultAllocator(), nullptr, test::Loopback(), yojimbo::ClientServerConfig(),
                           adapter, 0.0);
    server.Start(2);
    ASSERT_TRUE(server.IsRunning());
    os::Socket sender;
    const u8 loopback[4] = {127, 0, 0, 1};
    ASSERT_EQ(os::BindUdp(loopback, 0, &sender), 0);
    s_printed.clear();
    netcode_set_printf_function(CapturePrintf);
    netcode_log_level(NETCODE_LOG_LEVEL_DEBUG);
    // The escape ends before g, which is no hex digit, so the text is one byte plus seven letters:
    // the 8 sent, without the terminating zero.
    ASSERT_EQ(os::SendDatagram(sender, loopback, server.GetAddress().GetPort(), "\x25garbage", 8), 0);
    // The server reads its socket here. Loopback has already delivered the datagram, so one call
    // is enough to drop and count it.
    server.AdvanceTime(0.01);
    netcode_log_level(NETCODE_LOG_LEVEL_ERROR);
    netcode_set_printf_function(nullptr);
    os::CloseSocket(&sender);
    EXPECT_EQ(server.GetNumDroppedPackets(), 1u);
    EXPECT_NE(s_printed.find("dropped"), std::string::npos) << s_printed;
}

}  // namespace
}  // namespace tavik

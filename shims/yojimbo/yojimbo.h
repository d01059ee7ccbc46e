#pragma once
// Our stand-in for the yojimbo network kit. So far only its configuration
// records, with the kit's field names and defaults.
//
// [x] ChannelConfig, ConnectionConfig, ClientServerConfig   plain records
// [ ] Client, Server, Message, adapters, the transport: later.
#include <cstdint>

namespace yojimbo {

constexpr int MaxChannels = 64;

enum ChannelType {
    CHANNEL_TYPE_RELIABLE_ORDERED,
    CHANNEL_TYPE_UNRELIABLE_UNORDERED,
};

struct ChannelConfig {
    ChannelType type = CHANNEL_TYPE_RELIABLE_ORDERED;
    bool disableBlocks = false;
    int sentPacketBufferSize = 1024;
    int messageSendQueueSize = 1024;
    int messageReceiveQueueSize = 1024;
    int maxMessagesPerPacket = 256;
    int packetBudget = -1;  // bytes per packet, -1: no budget
    int maxBlockSize = 256 * 1024;
    int blockFragmentSize = 1024;
    float messageResendTime = 0.1f;
    float blockFragmentResendTime = 0.25f;
};

struct ConnectionConfig {
    int numChannels = 1;
    int maxPacketSize = 8 * 1024;
    ChannelConfig channel[MaxChannels];
};

struct ClientServerConfig : ConnectionConfig {
    uint64_t protocolId = 0;
    int timeout = 5;  // seconds
    int clientMemory = 10 * 1024 * 1024;
    int serverGlobalMemory = 10 * 1024 * 1024;
    int serverPerClientMemory = 10 * 1024 * 1024;
    bool networkSimulator = true;
    int maxSimulatorPackets = 4 * 1024;
    int fragmentPacketsAbove = 1024;
    int packetFragmentSize = 1024;
    int maxPacketFragments = 16;
    int packetReassemblyBufferSize = 64;
    int acksBufferSize = 256;
    int receivedPacketsBufferSize = 256;
    float rttSmoothingFactor = 0.0025f;
    float packetLossSmoothingFactor = 0.1f;
    float bandwidthSmoothingFactor = 0.1f;
};

}  // namespace yojimbo

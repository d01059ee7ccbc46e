#pragma once
// The client-server configuration of a network game: client and server must
// agree on all of it.
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

// Channel 0: unreliable state; channel 1: reliable, ordered messages.
struct NetConfig : yojimbo::ClientServerConfig {
    static constexpr u64 kProtocolId = 0x4B4F52564F4E4554ull;  // "KORVONET"
    static constexpr int kUnreliableChannel = 0;
    static constexpr int kReliableChannel = 1;

    NetConfig() {
        protocolId = kProtocolId;
        numChannels = 2;
        channel[kUnreliableChannel].type = yojimbo::CHANNEL_TYPE_UNRELIABLE_UNORDERED;
        channel[kUnreliableChannel].maxBlockSize = 8192;
        channel[kReliableChannel].type = yojimbo::CHANNEL_TYPE_RELIABLE_ORDERED;
        channel[kReliableChannel].maxBlockSize = 65536;
        channel[kReliableChannel].blockFragmentSize = 1024;
        maxPacketSize = 16384;
        clientMemory = 0xA00000;
        serverGlobalMemory = 0xA00000;
        serverPerClientMemory = 0xA00000;
    }
};

}  // namespace tavik

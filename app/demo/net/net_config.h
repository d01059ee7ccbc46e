#pragma once
// The client-server configuration of a network game: client and server must
// agree on all of it.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

// Channel 0: unreliable state; channel 1: reliable, ordered messages.
struct NetConfig : yojimbo::ClientServerConfig {
    static constexpr u64 kProtocolId = 0x4B4F52564F4E4554ull;  // "KORVONET"
    static constexpr int kUnreliableChannel = 0;
    static constexpr int kReliableChannel = 1;
    // The key both ends seal and open connect tokens with: the same in every
    // build that must talk to each other.
    static constexpr u8 kDefaultPrivateKey[yojimbo::KeyBytes] = {
        0x5a, 0x1c, 0x93, 0x7e, 0x20, 0xd4, 0x6b, 0x88, 0xf1, 0x0e, 0x47, 0xb2, 0x39, 0xc5, 0x7a, 0x16,
        0xe8, 0x53, 0x2f, 0x9d, 0x64, 0x0b, 0xa7, 0x31, 0xce, 0x85, 0x12, 0x6f, 0xd9, 0x40, 0xbb, 0x27};

    u8 privateKey[yojimbo::KeyBytes];  // = kDefaultPrivateKey
    // The server listens on every interface, so another machine can join; a
    // client's token names the address it dialled, which the server takes
    // when it is one of this machine's.
    char bindAddress[16] = "0.0.0.0";  // = "0.0.0.0"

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
        for (int i = 0; i < yojimbo::KeyBytes; ++i) privateKey[i] = kDefaultPrivateKey[i];
    }

    // The scope's entry: nothing to release.
    static void Instance_Destruct(void* p) { tqAssertMsg(p, "p"); }
};

}  // namespace tavik

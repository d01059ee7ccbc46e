#pragma once
// The connection layer under the stand-in's Client and Server: connect
// tokens, the handshake's packets, packets sealed under each direction's key
// and the replay window. Not part of the kit's interface; tests and the fuzz
// target reach it to build and read packets by hand.
//
// Wire forms (little endian):
//   request     prefix 0 | version | protocol id | create | expire | timeout |
//               token nonce | sealed private token      (not sealed as a whole)
//   others      prefix (type | sequence bytes << 4) | sequence | sealed body
//               ChaCha20-Poly1305 IETF, nonce = sequence, data = prefix + protocol id
#include <cstdint>

#include "yojimbo/yojimbo.h"

namespace yojimbo {
// False, logged, until InitializeYojimbo has run.
bool YojimboReady(const char* what);
}  // namespace yojimbo

namespace yojimbo::netcode {

constexpr char kVersion[] = "YOJIMBO 1.00";
constexpr int kVersionBytes = 13;
static_assert(sizeof(kVersion) == kVersionBytes);
constexpr int kMacBytes = 16;
constexpr int kTokenNonceBytes = 24;
constexpr int kPrivateTokenBytes = 1024;   // sealed, tag included
constexpr int kChallengeTokenBytes = 300;  // sealed, tag included
constexpr int kUserDataBytes = 256;
constexpr int kMaxPayloadBytes = 1200;
constexpr int kRequestBytes = 1 + kVersionBytes + 8 + 8 + 8 + 4 + kTokenNonceBytes + kPrivateTokenBytes;
constexpr int kMaxPacketBytes = 1 + 8 + kMaxPayloadBytes + kMacBytes;
static_assert(kRequestBytes <= kMaxPacketBytes);
constexpr int kReplayWindow = 256;
constexpr int kDisconnectPackets = 10;
constexpr double kPacketSendInterval = 0.1;  // requests, responses and keep-alives
// The most datagrams one receive pass reads: a flood waits in the socket
// (and the system drops what does not fit) rather than holding the caller's
// frame and its sends.
constexpr int kMaxDatagramsPerReceive = 256;

enum PacketType : uint8_t {
    PACKET_REQUEST,
    PACKET_DENIED,
    PACKET_CHALLENGE,
    PACKET_RESPONSE,
    PACKET_KEEP_ALIVE,
    PACKET_PAYLOAD,
    PACKET_DISCONNECT,
    PACKET_TYPES,
};

// The secret half of a connect token: only the server's private key opens it.
struct PrivateToken {
    uint64_t clientId = 0;
    int32_t timeoutSeconds = 0;
    Address serverAddress;
    uint8_t clientToServerKey[KeyBytes] = {};
    uint8_t serverToClientKey[KeyBytes] = {};
    uint8_t userData[kUserDataBytes] = {};
};

// A connect token as the client holds it (ConnectTokenBytes on the wire).
struct ConnectToken {
    uint64_t protocolId = 0;
    uint64_t createTimestamp = 0;
    uint64_t expireTimestamp = 0;
    int32_t timeoutSeconds = 0;
    uint8_t nonce[kTokenNonceBytes] = {};
    uint8_t sealedPrivate[kPrivateTokenBytes] = {};
    Address serverAddress;  // where the client sends
    uint8_t clientToServerKey[KeyBytes] = {};
    uint8_t serverToClientKey[KeyBytes] = {};
};

// The public half sealed with the private one as associated data.
bool SealPrivateToken(const PrivateToken& token, const ConnectToken& header, const uint8_t key[KeyBytes],
                      uint8_t out[kPrivateTokenBytes]);
// False when the tag does not match (wrong key, changed bytes) or the opened
// token is malformed.
bool OpenPrivateToken(const ConnectToken& header, const uint8_t key[KeyBytes], PrivateToken* out);

void WriteConnectToken(const ConnectToken& token, uint8_t out[ConnectTokenBytes]);
// False (logged) for a token of another version or with malformed fields.
bool ReadConnectToken(const uint8_t data[ConnectTokenBytes], ConnectToken* out);

int WriteRequestPacket(const ConnectToken& token, uint8_t out[kMaxPacketBytes]);
// The token's public half and sealed private half; false when the size,
// version or prefix is wrong.
bool ReadRequestPacket(const uint8_t* data, int bytes, ConnectToken* out);

// Seals body under key; returns the packet's size, 0 when the body is too big.
int WriteSealedPacket(PacketType type, uint64_t sequence, const uint8_t* body, int bodyBytes, uint64_t protocolId,
                      const uint8_t key[KeyBytes], uint8_t out[kMaxPacketBytes]);

struct SealedPacket {
    PacketType type = PACKET_TYPES;
    uint64_t sequence = 0;
    int bodyBytes = 0;
};
// The prefix of a sealed packet without opening it: false for a request, an
// unknown type or a sequence size outside 1..8 or past the end.
bool PeekSealedPacket(const uint8_t* data, int bytes, PacketType* type);
// Opens a sealed packet into body (kMaxPayloadBytes); false (with the reason
// in *why) when it is short, its prefix is unknown, its tag does not match
// or its body has the wrong size for its type.
bool OpenSealedPacket(const uint8_t* data, int bytes, uint64_t protocolId, const uint8_t key[KeyBytes],
                      SealedPacket* out, uint8_t body[kMaxPayloadBytes], const char** why);

// The challenge the server hands back: the client's id and user data sealed
// under a key only the server holds.
struct ChallengeToken {
    uint64_t clientId = 0;
    uint8_t userData[kUserDataBytes] = {};
};
void SealChallengeToken(const ChallengeToken& token, uint64_t sequence, const uint8_t key[KeyBytes],
                        uint8_t out[kChallengeTokenBytes]);
bool OpenChallengeToken(const uint8_t data[kChallengeTokenBytes], uint64_t sequence, const uint8_t key[KeyBytes],
                        ChallengeToken* out);

constexpr int kChallengeBodyBytes = 8 + kChallengeTokenBytes;
constexpr int kKeepAliveBodyBytes = 8;

// Drops repeats and sequences older than the window.
class ReplayProtection {
public:
    ReplayProtection() { Reset(); }
    void Reset();
    bool AlreadyReceived(uint64_t sequence) const;
    void Advance(uint64_t sequence);

private:
    uint64_t m_mostRecent = 0;
    uint64_t m_received[kReplayWindow];
};

// Seconds since 1970 by the wall clock: tokens expire by it on both ends.
uint64_t UnixSeconds();

// A UDP socket of the kit, bound at address (its port written back); -1,
// logged, when it cannot be.
int BindSocket(Address& address, const char* who);
void CloseSocket(int& handle);
// This machine's IPv4 interface addresses, with port, for a server bound
// to any address; at most max, the number written.
int LocalAddresses(uint16_t port, Address* out, int max);
void SendPacket(int handle, const Address& to, const uint8_t* data, int bytes);
// The next waiting datagram: its size, 0 when none waits, -1 when the socket
// failed, -2 when it was bigger than size (dropped).
int ReceivePacket(int handle, uint8_t* buffer, int size, Address* from);

}  // namespace yojimbo::netcode

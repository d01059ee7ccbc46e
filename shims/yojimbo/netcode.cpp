/*
 * Builds and parses the handshake's tokens and packets with libsodium's authenticated ciphers,
 * tracks received sequences and wraps the OS's UDP calls. SealPrivateToken encrypts a connect
 * token's secret half; WriteConnectToken and ReadConnectToken carry the whole token, while a
 * request packet leaves out the plain address and keys, so its reader needs OpenPrivateToken to
 * get them. The other packet types go through WriteSealedPacket and OpenSealedPacket. The
 * functions share no mutable state: each ReplayProtection holds its own window, and
 * OpenSealedPacket does not consult it.
 */
#include "yojimbo/netcode.h"

#include <sodium.h>

#include <chrono>
#include <cstring>

#include "core/os/os_socket.h"

namespace yojimbo::netcode {

namespace {

// libsodium takes bare pointers and cannot check buffer sizes, so a constant that drifted from the
// cipher's would otherwise become an overrun.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kTokenNonceBytes);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kMacBytes);
static_assert(crypto_aead_chacha20poly1305_ietf_ABYTES == kMacBytes);
static_assert(crypto_aead_chacha20poly1305_ietf_KEYBYTES == KeyBytes);

// Bounded little-endian writing and reading: a reader past its end fails and
// stays failed, so one check after a run of reads covers them all.
struct ByteWriter {
    uint8_t* p;
    uint8_t* end;
    void Bytes(const void* data, int n) {
        // Compares against the room left instead of forming p + n, which could point past the
        // buffer. On overflow the field is dropped whole and p jumps to end, so later non-empty
        // writes are dropped too.
        if (n > end - p) {
            p = end;
            return;
        }
        std::memcpy(p, data, size_t(n));
        p += n;
    }
    void U64(uint64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
        Bytes(b, 8);
    }
    void U32(uint32_t v) {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
        Bytes(b, 4);
    }
    // Seven bytes: type, four IPv4 bytes, port low byte first. Port 40000 (0x9C40) goes out as 40
    // 9C.
    void AddressBytes(const Address& a) {
        const uint8_t type = uint8_t(a.GetType());
        Bytes(&type, 1);
        Bytes(a.GetAddress4(), 4);
        const uint8_t port[2] = {uint8_t(a.GetPort()), uint8_t(a.GetPort() >> 8)};
        Bytes(port, 2);
    }
};

struct ByteReader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    void Bytes(void* out, int n) {
        if (!ok || n > end - p) {
            ok = false;
            // Zero-fills on failure, so callers that check ok only at the end never act on
            // uninitialised bytes.
            std::memset(out, 0, size_t(n));
            return;
        }
        std::memcpy(out, p, size_t(n));
        p += n;
    }
    uint64_t U64() {
        uint8_t b[8];
        Bytes(b, 8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(b[i]) << (8 * i);
        return v;
    }
    uint32_t U32() {
        uint8_t b[4];
        Bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    Address AddressBytes() {
        uint8_t type = 0, ip[4], port[2];
        Bytes(&type, 1);
        Bytes(ip, 4);
        Bytes(port, 2);
        // Only IPv4 is accepted; any other type fails the whole reader, so the reads after it give
        // zeros.
        if (!ok || type != ADDRESS_IPV4) {
            ok = false;
            return Address();
        }
        return Address(ip[0], ip[1], ip[2], ip[3], uint16_t(port[0] | port[1] << 8));
    }
};

// 13 + 8 + 8 + 8 + 4 = 41 bytes. These bytes are both sent in the clear and used as associated
// data for the private token, so a change of layout breaks tokens already sealed.
constexpr int kPublicDataBytes = kVersionBytes + 8 + 8 + 8 + 4;

void WritePublicData(const ConnectToken& t, uint8_t out[kPublicDataBytes]) {
    ByteWriter w{out, out + kPublicDataBytes};
    w.Bytes(kVersion, kVersionBytes);
    w.U64(t.protocolId);
    w.U64(t.createTimestamp);
    w.U64(t.expireTimestamp);
    w.U32(uint32_t(t.timeoutSeconds));
}

// The 12-byte nonce is four zero bytes, then the sequence in little endian. Since nothing else
// varies it, a sequence must not be used twice under one key: that would repeat the cipher's
// keystream.
void SequenceNonce(uint64_t sequence, uint8_t nonce[12]) {
    std::memset(nonce, 0, 12);
    for (int i = 0; i < 8; ++i) nonce[4 + i] = uint8_t(sequence >> (8 * i));
}

// A sealed packet's associated data (prefix, protocol id) and nonce.
void SealedPacketInputs(uint8_t prefix, uint64_t protocolId, uint64_t sequence, uint8_t ad[9], uint8_t nonce[12]) {
    // Neither value is encrypted, but the tag covers both. A changed type or sequence size fails
    // to open, and so does a packet of another protocol id, although that id is never sent.
    ad[0] = prefix;
    for (int i = 0; i < 8; ++i) ad[1 + i] = uint8_t(protocolId >> (8 * i));
    SequenceNonce(sequence, nonce);
}

// The fewest bytes that hold the sequence, from 1 to 8: 0 and 255 take one, 256 takes two. Testing
// n < 8 first keeps the shift below 64, where it would be undefined.
int SequenceBytes(uint64_t sequence) {
    int n = 1;
    while (n < 8 && (sequence >> (8 * n)) != 0) ++n;
    return n;
}

int BodyBytesFor(PacketType type) {
    switch (type) {
        case PACKET_CHALLENGE:
        case PACKET_RESPONSE:
            return kChallengeBodyBytes;
        case PACKET_KEEP_ALIVE:
            return kKeepAliveBodyBytes;
        case PACKET_DENIED:
        case PACKET_DISCONNECT:
            return 0;
        default:
            return -1;  // any size from 1 to kMaxPayloadBytes
    }
}

}  // namespace

// The header's nonce, protocol id, timestamps and timeout must be final before this call, because
// the tag depends on them; changing one later makes OpenPrivateToken fail.
bool SealPrivateToken(const PrivateToken& token, const ConnectToken& header, const uint8_t key[KeyBytes],
                      uint8_t out[kPrivateTokenBytes]) {
    // 1024 - 16 = 1008 bytes, zeroed first so that the space after the last field is sealed as
    // zeros and not as leftover stack.
    uint8_t plain[kPrivateTokenBytes - kMacBytes] = {};
    ByteWriter w{plain, plain + sizeof plain};
    w.U64(token.clientId);
    w.U32(uint32_t(token.timeoutSeconds));
    w.AddressBytes(token.serverAddress);
    w.Bytes(token.clientToServerKey, KeyBytes);
    w.Bytes(token.serverToClientKey, KeyBytes);
    w.Bytes(token.userData, kUserDataBytes);
    uint8_t ad[kPublicDataBytes];
    WritePublicData(header, ad);
    unsigned long long sealedBytes = 0;
    const bool ok = crypto_aead_xchacha20poly1305_ietf_encrypt(out, &sealedBytes, plain, sizeof plain, ad, sizeof ad,
                                                               nullptr, header.nonce, key) == 0 &&
                    sealedBytes == kPrivateTokenBytes;
    // Wipes the session keys from the stack; sodium_memzero is used because a plain memset of a
    // dying buffer may be optimised away.
    sodium_memzero(plain, sizeof plain);
    return ok;
}

bool OpenPrivateToken(const ConnectToken& header, const uint8_t key[KeyBytes], PrivateToken* out) {
    uint8_t plain[kPrivateTokenBytes - kMacBytes];
    uint8_t ad[kPublicDataBytes];
    WritePublicData(header, ad);
    unsigned long long plainBytes = 0;
    // Rebuilding the associated data from the received header ties the public fields to the sealed
    // ones. When the tag fails, out is left untouched.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain, &plainBytes, nullptr, header.sealedPrivate,
                                                   kPrivateTokenBytes, ad, sizeof ad, header.nonce, key) != 0)
        return false;
    ByteReader r{plain, plain + sizeof plain};
    out->clientId = r.U64();
    out->timeoutSeconds = int32_t(r.U32());
    out->serverAddress = r.AddressBytes();
    r.Bytes(out->clientToServerKey, KeyBytes);
    r.Bytes(out->serverToClientKey, KeyBytes);
    r.Bytes(out->userData, kUserDataBytes);
    sodium_memzero(plain, sizeof plain);
    // A private token that opens but holds no IPv4 address still fails here, with out already
    // partly filled, so callers must go by the result.
    return r.ok;
}

void WriteConnectToken(const ConnectToken& t, uint8_t out[ConnectTokenBytes]) {
    // Clears the bytes after the last field, so the fixed-size token carries no stale memory.
    std::memset(out, 0, ConnectTokenBytes);
    ByteWriter w{out, out + ConnectTokenBytes};
    uint8_t publicData[kPublicDataBytes];
    WritePublicData(t, publicData);
    w.Bytes(publicData, kPublicDataBytes);
    w.Bytes(t.nonce, kTokenNonceBytes);
    w.Bytes(t.sealedPrivate, kPrivateTokenBytes);
    w.AddressBytes(t.serverAddress);
    w.Bytes(t.clientToServerKey, KeyBytes);
    w.Bytes(t.serverToClientKey, KeyBytes);
}

namespace {

// The fields are filled even when the version differs, so out means nothing unless this returns
// true. The comparison covers all 13 bytes, the terminating zero included.
bool ReadPublicData(ByteReader& r, ConnectToken* out) {
    char version[kVersionBytes];
    r.Bytes(version, kVersionBytes);
    out->protocolId = r.U64();
    out->createTimestamp = r.U64();
    out->expireTimestamp = r.U64();
    out->timeoutSeconds = int32_t(r.U32());
    return r.ok && std::memcmp(version, kVersion, kVersionBytes) == 0;
}

}  // namespace

bool ReadConnectToken(const uint8_t data[ConnectTokenBytes], ConnectToken* out) {
    *out = ConnectToken();
    ByteReader r{data, data + ConnectTokenBytes};
    // The result is kept and reading goes on, so that the log below can tell a wrong version from
    // a bad address.
    const bool version = ReadPublicData(r, out);
    r.Bytes(out->nonce, kTokenNonceBytes);
    r.Bytes(out->sealedPrivate, kPrivateTokenBytes);
    out->serverAddress = r.AddressBytes();
    r.Bytes(out->clientToServerKey, KeyBytes);
    r.Bytes(out->serverToClientKey, KeyBytes);
    // Equal timestamps pass. Expiry against the current time is not checked here.
    if (version && r.ok && out->createTimestamp <= out->expireTimestamp) return true;
    netcode_printf(NETCODE_LOG_LEVEL_ERROR, "connect token refused: %s",
                   !version ? "unknown version"
                   : !r.ok  ? "no server address"
                            : "expires before it was made");
    return false;
}

// Writes 1 + 41 + 24 + 1024 = 1090 bytes, which is kRequestBytes, the exact size ReadRequestPacket
// demands.
int WriteRequestPacket(const ConnectToken& token, uint8_t out[kMaxPacketBytes]) {
    ByteWriter w{out, out + kMaxPacketBytes};
    const uint8_t prefix = PACKET_REQUEST;
    w.Bytes(&prefix, 1);
    uint8_t publicData[kPublicDataBytes];
    WritePublicData(token, publicData);
    w.Bytes(publicData, kPublicDataBytes);
    w.Bytes(token.nonce, kTokenNonceBytes);
    w.Bytes(token.sealedPrivate, kPrivateTokenBytes);
    return int(w.p - out);
}

bool ReadRequestPacket(const uint8_t* data, int bytes, ConnectToken* out) {
    // The size is tested first, so an empty datagram's prefix byte is never read.
    if (bytes != kRequestBytes || data[0] != PACKET_REQUEST) return false;
    ByteReader r{data + 1, data + bytes};
    // Success here means only that the packet is well formed: nothing is authenticated until
    // OpenPrivateToken succeeds. The server address and plain keys in out are not touched, since a
    // request does not carry them.
    if (!ReadPublicData(r, out)) return false;
    r.Bytes(out->nonce, kTokenNonceBytes);
    r.Bytes(out->sealedPrivate, kPrivateTokenBytes);
    return r.ok;
}

int WriteSealedPacket(PacketType type, uint64_t sequence, const uint8_t* body, int bodyBytes, uint64_t protocolId,
                      const uint8_t key[KeyBytes], uint8_t out[kMaxPacketBytes]) {
    if (type == PACKET_REQUEST || type >= PACKET_TYPES || bodyBytes < 0 || bodyBytes > kMaxPayloadBytes) return 0;
    const int sequenceBytes = SequenceBytes(sequence);
    // Low four bits hold the type, high four the sequence size. A payload (5) with sequence 300
    // gets prefix 0x25, then 2C 01; with a 100-byte body the packet is 1 + 2 + 100 + 16 = 119
    // bytes.
    out[0] = uint8_t(type | sequenceBytes << 4);
    for (int i = 0; i < sequenceBytes; ++i) out[1 + i] = uint8_t(sequence >> (8 * i));
    uint8_t ad[9], nonce[12];
    SealedPacketInputs(out[0], protocolId, sequence, ad, nonce);
    unsigned long long sealedBytes = 0;
    if (crypto_aead_chacha20poly1305_ietf_encrypt(out + 1 + sequenceBytes, &sealedBytes, body, size_t(bodyBytes), ad,
                                                  sizeof ad, nullptr, nonce, key) != 0)
        return 0;
    return 1 + sequenceBytes + int(sealedBytes);
}

// Needs no key, so it proves nothing about the sender. The size test guarantees room for the
// sequence and the tag, which OpenSealedPacket relies on when it subtracts them.
bool PeekSealedPacket(const uint8_t* data, int bytes, PacketType* type) {
    if (bytes < 1) return false;
    const int kind = data[0] & 0xF;
    const int sequenceBytes = data[0] >> 4;
    if (kind == PACKET_REQUEST || kind >= PACKET_TYPES || sequenceBytes < 1 || sequenceBytes > 8 ||
        bytes < 1 + sequenceBytes + kMacBytes)
        return false;
    *type = PacketType(kind);
    return true;
}

bool OpenSealedPacket(const uint8_t* data, int bytes, uint64_t protocolId, const uint8_t key[KeyBytes],
                      SealedPacket* out, uint8_t body[kMaxPayloadBytes], const char** why) {
    PacketType type;
    if (!PeekSealedPacket(data, bytes, &type)) {
        *why = "short or unknown prefix";
        return false;
    }
    const int sequenceBytes = data[0] >> 4;
    const int sealedBytes = bytes - 1 - sequenceBytes;
    const int bodyBytes = sealedBytes - kMacBytes;
    const int expected = BodyBytesFor(type);
    // Must come before decryption, which writes bodyBytes into a buffer of kMaxPayloadBytes.
    // Fixed-size types must match exactly; a payload needs at least one byte.
    if (bodyBytes > kMaxPayloadBytes || (expected >= 0 ? bodyBytes != expected : bodyBytes < 1)) {
        *why = "wrong size for its type";
        return false;
    }
    uint64_t sequence = 0;
    for (int i = 0; i < sequenceBytes; ++i) sequence |= uint64_t(data[1 + i]) << (8 * i);
    uint8_t ad[9], nonce[12];
    SealedPacketInputs(data[0], protocolId, sequence, ad, nonce);
    unsigned long long plainBytes = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(body, &plainBytes, nullptr, data + 1 + sequenceBytes,
                                                  size_t(sealedBytes), ad, sizeof ad, nonce, key) != 0) {
        *why = "bad tag";
        return false;
    }
    // out is filled only once the tag has matched, so its type and sequence are authenticated. A
    // repeated packet still opens; spotting it is left to ReplayProtection.
    out->type = type;
    out->sequence = sequence;
    out->bodyBytes = int(plainBytes);
    return true;
}

void SealChallengeToken(const ChallengeToken& token, uint64_t sequence, const uint8_t key[KeyBytes],
                        uint8_t out[kChallengeTokenBytes]) {
    // The id and user data take 8 + 256 = 264 of the 284 bytes; the rest are sealed as zeros.
    uint8_t plain[kChallengeTokenBytes - kMacBytes] = {};
    ByteWriter w{plain, plain + sizeof plain};
    w.U64(token.clientId);
    w.Bytes(token.userData, kUserDataBytes);
    uint8_t nonce[12];
    SequenceNonce(sequence, nonce);
    unsigned long long sealedBytes = 0;
    // No associated data is used, so OpenChallengeToken needs just the same sequence and key;
    // either one differing fails the tag.
    crypto_aead_chacha20poly1305_ietf_encrypt(out, &sealedBytes, plain, sizeof plain, nullptr, 0, nullptr, nonce, key);
}

bool OpenChallengeToken(const uint8_t data[kChallengeTokenBytes], uint64_t sequence, const uint8_t key[KeyBytes],
                        ChallengeToken* out) {
    uint8_t plain[kChallengeTokenBytes - kMacBytes];
    uint8_t nonce[12];
    SequenceNonce(sequence, nonce);
    unsigned long long plainBytes = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain, &plainBytes, nullptr, data, kChallengeTokenBytes, nullptr, 0,
                                                  nonce, key) != 0)
        return false;
    ByteReader r{plain, plain + sizeof plain};
    out->clientId = r.U64();
    r.Bytes(out->userData, kUserDataBytes);
    return r.ok;
}

void ReplayProtection::Reset() {
    m_mostRecent = 0;
    // UINT64_MAX marks an empty slot, because 0 is a real sequence.
    for (uint64_t& s : m_received) s = UINT64_MAX;
}

bool ReplayProtection::AlreadyReceived(uint64_t sequence) const {
    // With 1000 as the most recent, 744 is too old (744 + 256 <= 1000) while 745 is still looked
    // up in its slot.
    if (sequence + kReplayWindow <= m_mostRecent) return true;
    const uint64_t seen = m_received[sequence % kReplayWindow];
    // Sequences 256 apart share a slot. If slot 233 holds 489, then 745 is new; if it holds 745 or
    // later, 745 counts as received.
    return seen != UINT64_MAX && seen >= sequence;
}

// Call it only after AlreadyReceived returned false: the slot is overwritten without a check, so
// an older sequence could replace a newer one and let that one through again.
void ReplayProtection::Advance(uint64_t sequence) {
    if (sequence > m_mostRecent) m_mostRecent = sequence;
    m_received[sequence % kReplayWindow] = sequence;
}

uint64_t UnixSeconds() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

int BindSocket(Address& address, const char* who) {
    char text[MaxAddressLength];
    if (address.GetType() != ADDRESS_IPV4) {
        netcode_printf(NETCODE_LOG_LEVEL_ERROR, "%s: no IPv4 address to bind", who);
        return -1;
    }
    const uint8_t* bytes = address.GetAddress4();
    const tavik::u8 ipv4[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    tavik::os::Socket socket;
    const int error = tavik::os::BindUdp(ipv4, address.GetPort(), &socket);
    if (error != 0) {
        netcode_printf(NETCODE_LOG_LEVEL_ERROR, "%s: cannot bind %s (error %d)", who,
                       address.ToString(text, sizeof text), error);
        return -1;
    }
    // Reads back the port actually bound, so a caller that asked for port 0 learns which one the
    // system chose.
    address.SetPort(tavik::os::SocketPort(socket));
    return socket.handle;
}

int LocalAddresses(uint16_t port, Address* out, int max) {
    constexpr int kMost = 64;
    tavik::u8 ipv4[kMost][4];
    // Clamps max to 0..64 before the unsigned cast, where a negative value would turn huge.
    const int n = int(tavik::os::LocalAddresses(ipv4, tavik::u32(max < kMost ? (max > 0 ? max : 0) : kMost)));
    for (int i = 0; i < n; ++i) out[i] = Address(ipv4[i][0], ipv4[i][1], ipv4[i][2], ipv4[i][3], port);
    return n;
}

void CloseSocket(int& handle) {
    tavik::os::Socket socket{handle};
    tavik::os::CloseSocket(&socket);
    // SendPacket ignores negative handles, so sending on the closed handle does nothing.
    handle = -1;
}

void SendPacket(int handle, const Address& to, const uint8_t* data, int bytes) {
    if (handle < 0 || bytes <= 0 || to.GetType() != ADDRESS_IPV4) return;
    const uint8_t* b = to.GetAddress4();
    const tavik::u8 ipv4[4] = {b[0], b[1], b[2], b[3]};
    // A full send buffer loses the datagram, as a network would.
    tavik::os::SendDatagram(tavik::os::Socket{handle}, ipv4, to.GetPort(), data, uint32_t(bytes));
}

int ReceivePacket(int handle, uint8_t* buffer, int size, Address* from) {
    tavik::u8 ipv4[4];
    tavik::u16 port = 0;
    const int n = tavik::os::ReceiveDatagram(tavik::os::Socket{handle}, buffer, uint32_t(size), ipv4, &port);
    if (n < 0) return -1;
    // A count above size marks a datagram that did not fit; it is refused rather than passed on
    // cut short, and from stays unset.
    if (n > size) return -2;
    *from = Address(ipv4[0], ipv4[1], ipv4[2], ipv4[3], port);
    return n;
}

}  // namespace yojimbo::netcode

#pragma once
// The message layer of one connection: its channels, the packets they fill
// and read, and their errors. Not part of the kit's interface.
//
// Packet payload (bits): per channel with data, "more" 1 | channel index |
// channel data; then "more" 0. Reliable-ordered data: block flag | either
// messages (count, then id 16 | type | fields each) or one block fragment
// (id 16 | fragments | fragment id | size | bytes | type and fields with the
// first fragment). Unreliable data: count, then type | block size and bytes
// for block messages | fields each.
#include <cstdint>

#include "yojimbo/reliable.h"
#include "yojimbo/yojimbo.h"

namespace yojimbo {

enum ConnectionErrorLevel {
    CONNECTION_ERROR_NONE,
    CONNECTION_ERROR_CHANNEL,
    CONNECTION_ERROR_ALLOCATOR,
    CONNECTION_ERROR_MESSAGE_FACTORY,
    CONNECTION_ERROR_READ_PACKET_FAILED,
};

class Channel;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False (logged) when the channels' queues do not fit the allocator.
    bool Init(Allocator& allocator, MessageFactory& factory, const ConnectionConfig& config, double time);
    void Reset();
    bool IsReady() const { return m_numChannels > 0; }
    // Releases every queued message and frees the channels.
    void Shutdown();

    bool CanSendMessage(int channelIndex) const;
    bool HasMessagesToSend(int channelIndex) const;
    // Takes the caller's reference; a message it cannot queue is a channel
    // error and is released.
    void SendMessage(int channelIndex, Message* message);
    // The caller owns the reference it gets.
    Message* ReceiveMessage(int channelIndex);

    int GeneratePacket(uint16_t packetSequence, uint8_t* buffer, int maxBytes);
    // False for a packet that does not read: the connection is then in error.
    bool ProcessPacket(uint16_t packetSequence, const uint8_t* data, int bytes);
    void ProcessAcks(const uint16_t* acks, int numAcks);
    void AdvanceTime(double time);
    ConnectionErrorLevel GetErrorLevel() const { return m_error; }

private:
    Allocator* m_allocator = nullptr;
    MessageFactory* m_factory = nullptr;
    Channel* m_channels[MaxChannels] = {};
    int m_numChannels = 0;
    ConnectionErrorLevel m_error = CONNECTION_ERROR_NONE;
};

// One end's memory, message factory and channels, as the client and each of
// the server's clients hold them.
struct MessageLink {
    Allocator* allocator = nullptr;
    MessageFactory* factory = nullptr;
    Connection connection;
    uint8_t* packet = nullptr;  // the next packet's payload
    int packetBytes = 0;

    // False (logged) when the memory or the channels cannot be had; a
    // missing factory is no failure, only no messages.
    bool Create(Adapter& adapter, Allocator& parent, size_t budget, const ClientServerConfig& config, double time);
    void Destroy(Allocator& parent);
    // Channel errors and unreadable packets.
    bool Failed() const { return connection.GetErrorLevel() != CONNECTION_ERROR_NONE; }

    Message* CreateMessage(int type);
    uint8_t* AllocateBlock(int bytes);
    void AttachBlock(Message* message, uint8_t* block, int bytes);
    void FreeBlock(uint8_t* block);
    void ReleaseMessage(Message* message);
    // The payload of packet sequence, in packet; its size.
    int Generate(uint16_t sequence);
    bool Process(uint16_t sequence, const uint8_t* data, int bytes);
};

// An allocator that takes from a parent up to a budget of bytes; past it,
// Allocate gives null.
class BudgetAllocator final : public Allocator {
public:
    BudgetAllocator(Allocator& parent, size_t budget) : m_parent(parent), m_budget(budget) {}
    void* Allocate(size_t size, const char* file, int line) override;
    void Free(void* p, const char* file, int line) override;
    size_t GetUsed() const { return m_used; }
    size_t GetBudget() const { return m_budget; }

private:
    Allocator& m_parent;
    size_t m_budget;
    size_t m_used = 0;
};

}  // namespace yojimbo

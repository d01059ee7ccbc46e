#pragma once
// The kit's bit streams, messages and message factories (part of yojimbo.h).
// A ReadStream reads outside data: every read checks the bits left and every
// integer its range, and a failed read fails the whole message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace yojimbo {

class Allocator;

// Bits into 32-bit words, little endian; a write past the end fails.
class BitWriter {
public:
    BitWriter(uint8_t* data, int bytes) : m_data(data), m_bits(bytes * 8) {}
    bool WriteBits(uint32_t value, int bits);
    bool WriteAlign();
    bool WriteBytes(const uint8_t* data, int bytes);
    int GetBitsWritten() const { return m_bitsWritten; }
    int GetBitsAvailable() const { return m_bits - m_bitsWritten; }
    int GetBytesWritten() const { return (m_bitsWritten + 7) / 8; }
    // Forgets what was written after bits.
    void Rewind(int bits) {
        if (bits >= 0 && bits < m_bitsWritten) m_bitsWritten = bits;
    }

private:
    uint8_t* m_data;
    int m_bits;
    int m_bitsWritten = 0;
};

class BitReader {
public:
    BitReader(const uint8_t* data, int bytes) : m_data(data), m_bits(bytes * 8) {}
    bool ReadBits(uint32_t& value, int bits);
    bool ReadAlign();
    bool ReadBytes(uint8_t* data, int bytes);
    int GetBitsRead() const { return m_bitsRead; }
    int GetBitsRemaining() const { return m_bits - m_bitsRead; }

private:
    const uint8_t* m_data;
    int m_bits;
    int m_bitsRead = 0;
};

int BitsRequired(uint32_t min, uint32_t max);

class WriteStream {
public:
    enum { IsWriting = 1, IsReading = 0 };
    WriteStream(uint8_t* buffer, int bytes) : m_writer(buffer, bytes) {}
    bool SerializeInteger(int32_t value, int32_t min, int32_t max);
    bool SerializeBits(uint32_t value, int bits) { return bits >= 1 && bits <= 32 && m_writer.WriteBits(value, bits); }
    bool SerializeBytes(const uint8_t* data, int bytes) { return bytes >= 0 && m_writer.WriteBytes(data, bytes); }
    bool SerializeAlign() { return m_writer.WriteAlign(); }
    int GetAlignBits() const { return (8 - m_writer.GetBitsWritten() % 8) % 8; }
    int GetBitsProcessed() const { return m_writer.GetBitsWritten(); }
    int GetBytesProcessed() const { return m_writer.GetBytesWritten(); }
    int GetBitsAvailable() const { return m_writer.GetBitsAvailable(); }
    void Rewind(int bits) { m_writer.Rewind(bits); }

private:
    BitWriter m_writer;
};

class ReadStream {
public:
    enum { IsWriting = 0, IsReading = 1 };
    ReadStream(const uint8_t* buffer, int bytes) : m_reader(buffer, bytes) {}
    bool SerializeInteger(int32_t& value, int32_t min, int32_t max);
    bool SerializeBits(uint32_t& value, int bits) { return bits >= 1 && bits <= 32 && m_reader.ReadBits(value, bits); }
    bool SerializeBytes(uint8_t* data, int bytes) { return bytes >= 0 && m_reader.ReadBytes(data, bytes); }
    bool SerializeAlign() { return m_reader.ReadAlign(); }
    int GetAlignBits() const { return (8 - m_reader.GetBitsRead() % 8) % 8; }
    int GetBitsProcessed() const { return m_reader.GetBitsRead(); }
    int GetBitsRemaining() const { return m_reader.GetBitsRemaining(); }

private:
    BitReader m_reader;
};

// Counts the bits a write would take, with alignment at its worst.
class MeasureStream {
public:
    enum { IsWriting = 1, IsReading = 0 };
    bool SerializeInteger(int32_t, int32_t min, int32_t max) {
        if (min > max) return false;
        m_bits += BitsRequired(uint32_t(min), uint32_t(max));
        return true;
    }
    bool SerializeBits(uint32_t, int bits) {
        m_bits += bits;
        return bits >= 1 && bits <= 32;
    }
    bool SerializeBytes(const uint8_t*, int bytes) {
        m_bits += 7 + bytes * 8;
        return bytes >= 0;
    }
    bool SerializeAlign() {
        m_bits += 7;
        return true;
    }
    int GetAlignBits() const { return 7; }
    int GetBitsProcessed() const { return m_bits; }
    int GetBytesProcessed() const { return (m_bits + 7) / 8; }

private:
    int m_bits = 0;
};

// The serialize_* forms: inside a bool Serialize(Stream&), each reads or
// writes one value and returns false from it on failure.
#define serialize_int(stream, value, min, max)                                     \
    do {                                                                           \
        int32_t yojimbo_int32 = 0;                                                 \
        if (Stream::IsWriting) yojimbo_int32 = int32_t(value);                     \
        if (!(stream).SerializeInteger(yojimbo_int32, (min), (max))) return false; \
        if (Stream::IsReading) value = decltype(value)(yojimbo_int32);             \
    } while (0)
#define serialize_bits(stream, value, bits)                                \
    do {                                                                   \
        uint32_t yojimbo_uint32 = 0;                                       \
        if (Stream::IsWriting) yojimbo_uint32 = uint32_t(value);           \
        if (!(stream).SerializeBits(yojimbo_uint32, (bits))) return false; \
        if (Stream::IsReading) value = decltype(value)(yojimbo_uint32);    \
    } while (0)
#define serialize_bool(stream, value)                               \
    do {                                                            \
        uint32_t yojimbo_bool = 0;                                  \
        if (Stream::IsWriting) yojimbo_bool = (value) ? 1 : 0;      \
        if (!(stream).SerializeBits(yojimbo_bool, 1)) return false; \
        if (Stream::IsReading) value = yojimbo_bool != 0;           \
    } while (0)
#define serialize_uint16(stream, value) serialize_bits(stream, value, 16)
#define serialize_uint32(stream, value) serialize_bits(stream, value, 32)
#define serialize_uint64(stream, value)                                           \
    do {                                                                          \
        uint32_t yojimbo_lo = 0, yojimbo_hi = 0;                                  \
        if (Stream::IsWriting) {                                                  \
            yojimbo_lo = uint32_t(uint64_t(value));                               \
            yojimbo_hi = uint32_t(uint64_t(value) >> 32);                         \
        }                                                                         \
        if (!(stream).SerializeBits(yojimbo_lo, 32)) return false;                \
        if (!(stream).SerializeBits(yojimbo_hi, 32)) return false;                \
        if (Stream::IsReading) value = (uint64_t(yojimbo_hi) << 32) | yojimbo_lo; \
    } while (0)
#define serialize_float(stream, value)                                   \
    do {                                                                 \
        uint32_t yojimbo_float = 0;                                      \
        if (Stream::IsWriting) std::memcpy(&yojimbo_float, &(value), 4); \
        if (!(stream).SerializeBits(yojimbo_float, 32)) return false;    \
        if (Stream::IsReading) std::memcpy(&(value), &yojimbo_float, 4); \
    } while (0)
#define serialize_bytes(stream, data, bytes)                         \
    do {                                                             \
        if (!(stream).SerializeBytes((data), (bytes))) return false; \
    } while (0)
#define serialize_align(stream)                       \
    do {                                              \
        if (!(stream).SerializeAlign()) return false; \
    } while (0)

// Something the three streams can carry.
class Serializable {
public:
    virtual ~Serializable() = default;
    virtual bool SerializeInternal(ReadStream& stream) = 0;
    virtual bool SerializeInternal(WriteStream& stream) = 0;
    virtual bool SerializeInternal(MeasureStream& stream) = 0;
};

// In a message class with a template Serialize: the three stream entries.
#define YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()                                                   \
    bool SerializeInternal(yojimbo::ReadStream& stream) override { return Serialize(stream); }  \
    bool SerializeInternal(yojimbo::WriteStream& stream) override { return Serialize(stream); } \
    bool SerializeInternal(yojimbo::MeasureStream& stream) override { return Serialize(stream); }

class MessageFactory;

// Counted by reference: the factory that made it frees it at zero.
class Message : public Serializable {
public:
    explicit Message(int blockMessage = 0) : m_blockMessage(blockMessage != 0) {}
    int GetId() const { return m_id; }
    void SetId(uint16_t id) { m_id = id; }
    int GetType() const { return m_type; }
    int GetRefCount() const { return m_refCount; }
    bool IsBlockMessage() const { return m_blockMessage; }

private:
    friend class MessageFactory;
    void SetType(int type) { m_type = type; }
    void Acquire() { ++m_refCount; }
    void Release() { --m_refCount; }

    int m_refCount = 1;
    int m_type = 0;
    uint16_t m_id = 0;
    bool m_blockMessage;
};

// A message that can carry a block of bytes beside its fields; the block is
// the allocator's, freed with the message.
class BlockMessage : public Message {
public:
    BlockMessage() : Message(1) {}
    ~BlockMessage() override;
    // Takes the block (AllocateBlock's) over; one block at a time.
    void AttachBlock(Allocator& allocator, uint8_t* blockData, int blockSize);
    // Hands the block back without freeing it.
    void DetachBlock();
    uint8_t* GetBlockData() { return m_blockData; }
    const uint8_t* GetBlockData() const { return m_blockData; }
    int GetBlockSize() const { return m_blockSize; }

    template <typename Stream>
    bool Serialize(Stream&) {
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()

private:
    Allocator* m_allocator = nullptr;
    uint8_t* m_blockData = nullptr;
    int m_blockSize = 0;
};

// Makes the game's messages by type, from its allocator.
class MessageFactory {
public:
    MessageFactory(Allocator& allocator, int numTypes) : m_allocator(&allocator), m_numTypes(numTypes) {}
    virtual ~MessageFactory() = default;
    MessageFactory(const MessageFactory&) = delete;
    MessageFactory& operator=(const MessageFactory&) = delete;

    // Null for a type outside 0..numTypes-1 or when the allocator is spent.
    Message* CreateMessage(int type);
    void AcquireMessage(Message* message);
    // Frees the message when its last reference goes.
    void ReleaseMessage(Message* message);
    int GetNumTypes() const { return m_numTypes; }
    Allocator& GetAllocator() { return *m_allocator; }

protected:
    virtual Message* CreateMessageInternal(int type) = 0;
    // The message in the allocator's memory, or null.
    template <typename T>
    T* NewMessage();

private:
    Allocator* m_allocator;
    int m_numTypes;
};

}  // namespace yojimbo

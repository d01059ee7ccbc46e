#include "yojimbo/yojimbo.h"

namespace yojimbo {

bool BitWriter::WriteBits(uint32_t value, int bits) {
    if (bits < 0 || bits > 32 || bits > GetBitsAvailable()) return false;
    if (bits < 32) value &= (1u << bits) - 1;
    while (bits > 0) {
        const int byte = m_bitsWritten / 8, offset = m_bitsWritten % 8;
        const int n = bits < 8 - offset ? bits : 8 - offset;
        m_data[byte] = uint8_t((m_data[byte] & ((1u << offset) - 1)) | ((value & ((1u << n) - 1)) << offset));
        value >>= n;
        bits -= n;
        m_bitsWritten += n;
    }
    return true;
}

bool BitWriter::WriteAlign() {
    const int pad = (8 - m_bitsWritten % 8) % 8;
    return pad == 0 || WriteBits(0, pad);
}

bool BitWriter::WriteBytes(const uint8_t* data, int bytes) {
    if (!WriteAlign() || bytes < 0 || bytes * 8 > GetBitsAvailable()) return false;
    if (bytes > 0) std::memcpy(m_data + m_bitsWritten / 8, data, size_t(bytes));
    m_bitsWritten += bytes * 8;
    return true;
}

bool BitReader::ReadBits(uint32_t& value, int bits) {
    value = 0;
    if (bits < 0 || bits > 32 || bits > GetBitsRemaining()) return false;
    int shift = 0;
    while (bits > 0) {
        const int byte = m_bitsRead / 8, offset = m_bitsRead % 8;
        const int n = bits < 8 - offset ? bits : 8 - offset;
        value |= uint32_t((m_data[byte] >> offset) & ((1u << n) - 1)) << shift;
        shift += n;
        bits -= n;
        m_bitsRead += n;
    }
    return true;
}

bool BitReader::ReadAlign() {
    const int pad = (8 - m_bitsRead % 8) % 8;
    uint32_t zero = 0;
    // Padding is written as zeros: anything else is a damaged stream.
    return pad == 0 || (ReadBits(zero, pad) && zero == 0);
}

bool BitReader::ReadBytes(uint8_t* data, int bytes) {
    if (!ReadAlign() || bytes < 0 || bytes * 8 > GetBitsRemaining()) return false;
    if (bytes > 0) std::memcpy(data, m_data + m_bitsRead / 8, size_t(bytes));
    m_bitsRead += bytes * 8;
    return true;
}

int BitsRequired(uint32_t min, uint32_t max) {
    const uint32_t range = max - min;
    int bits = 0;
    while (bits < 32 && (range >> bits) != 0) ++bits;
    return bits;
}

bool WriteStream::SerializeInteger(int32_t value, int32_t min, int32_t max) {
    if (min > max || value < min || value > max) return false;
    const int bits = BitsRequired(uint32_t(min), uint32_t(max));
    return bits == 0 || m_writer.WriteBits(uint32_t(value) - uint32_t(min), bits);
}

bool ReadStream::SerializeInteger(int32_t& value, int32_t min, int32_t max) {
    value = min;
    if (min > max) return false;
    const int bits = BitsRequired(uint32_t(min), uint32_t(max));
    uint32_t raw = 0;
    if (bits > 0 && !m_reader.ReadBits(raw, bits)) return false;
    if (raw > uint32_t(max) - uint32_t(min)) return false;
    value = int32_t(uint32_t(min) + raw);
    return true;
}

BlockMessage::~BlockMessage() {
    if (m_allocator && m_blockData) m_allocator->Free(m_blockData, __FILE__, __LINE__);
}

void BlockMessage::AttachBlock(Allocator& allocator, uint8_t* blockData, int blockSize) {
    if (m_allocator && m_blockData) m_allocator->Free(m_blockData, __FILE__, __LINE__);
    const bool valid = blockData && blockSize > 0;
    m_allocator = valid ? &allocator : nullptr;
    m_blockData = valid ? blockData : nullptr;
    m_blockSize = valid ? blockSize : 0;
}

void BlockMessage::DetachBlock() {
    m_allocator = nullptr;
    m_blockData = nullptr;
    m_blockSize = 0;
}

Message* MessageFactory::CreateMessage(int type) {
    if (type < 0 || type >= m_numTypes) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "CreateMessage: type %d outside 0..%d", type, m_numTypes - 1);
        return nullptr;
    }
    Message* message = CreateMessageInternal(type);
    if (!message) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_DEBUG, "CreateMessage: no memory for a message of type %d", type);
        return nullptr;
    }
    message->SetType(type);
    return message;
}

void MessageFactory::AcquireMessage(Message* message) {
    if (message) message->Acquire();
}

void MessageFactory::ReleaseMessage(Message* message) {
    if (!message || message->GetRefCount() <= 0) return;
    message->Release();
    if (message->GetRefCount() > 0) return;
    message->~Message();
    m_allocator->Free(message, __FILE__, __LINE__);
}

}  // namespace yojimbo

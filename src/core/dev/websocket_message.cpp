/*
 * Joins websocket frames into whole messages, and reads and writes payloads. AssembleMessageFrame
 * appends each frame to the record's buffer and, at the final one, hands the text or bytes to the
 * record's message callback. The buffer is kept from message to message and only replaced when it
 * is too small; length 0 means that no bytes are gathered. Its result is 0 to go on and nonzero on
 * failure.
 */
#include <cstring>

#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/web/websocket_endpoint.h"

namespace tavik {

constinit Atomic g_webbyLogging{0};

namespace {

// A block of capacity + 1 bytes (room for the terminating zero) holding the
// gathered bytes of the old one.
bool Grow(WebsocketUserFunctions& record, u32 capacity) {
    auto* block = static_cast<u8*>(AlignedMalloc(u64(capacity) + 1, 8, memory_tags::kEngineCore));
    // On false the record still has its old block, capacity and bytes.
    if (!block) return false;
    if (record.buffer) {
        memcpy(block, record.buffer, record.length);
        AlignedFree(record.buffer);
    }
    record.buffer = block;
    record.capacity = capacity;
    return true;
}

}  // namespace

int AssembleMessageFrame(WebbyConnection* connection, const WebbyWsFrame* frame, WebsocketUserFunctions* record,
                         WebsocketHost* host) {
    if (!tqVerifyMsg(connection && frame && record, "connection && frame && record")) return 1;
    WebsocketUserFunctions& r = *record;
    switch (frame->opcode) {
        // A continuation keeps the kind set by the message's first frame.
        case WEBBY_WS_OP_CONTINUATION:
            break;
        case WEBBY_WS_OP_TEXT_FRAME:
            r.isText = true;
            break;
        case WEBBY_WS_OP_BINARY_FRAME:
            r.isText = false;
            break;
        default:
            // Other opcodes leave the gathered bytes alone, so a control frame between two
            // fragments does not break the message.
            tqLogWarn("Webby", "Got WebSocket frame with opcode %d", int(frame->opcode));
            return 0;
    }
    // A new message while one is unfinished: the fragment is dropped.
    if (r.length != 0 && frame->opcode != WEBBY_WS_OP_CONTINUATION) r.length = 0;

    const bool final = (frame->flags & WEBBY_WS_FLAG_FIN) != 0;
    const u64 payload = frame->payload_length > 0 ? u64(frame->payload_length) : 0;
    // Summed in 64 bits, so a huge payload length cannot wrap past the limit below, which is
    // tested before any memory is taken.
    const u64 needed = u64(r.length) + payload;
    if (needed > kMaxWebsocketMessage) {
        tqLogError("Webby", "WebSocket message of %s longer than %u bytes: connection closed",
                   connection->request.uri ? connection->request.uri : "", kMaxWebsocketMessage);
        r.length = 0;
        return 1;
    }
    // The test for a missing buffer gives even an empty message a block for its zero.
    if (!r.buffer || needed > r.capacity) {
        // Fragments reserve room for more to come.
        u64 capacity = needed;
        // A first fragment of 1000 bytes reserves 2000; 1500 more need 2500, so the buffer doubles
        // to 4000. A final frame gets just what it needs. The clamp below still leaves enough, as
        // needed is within the limit.
        if (!final) capacity = r.buffer ? (u64(r.capacity) * 2 > needed ? u64(r.capacity) * 2 : needed) : payload * 2;
        if (capacity > kMaxWebsocketMessage) capacity = kMaxWebsocketMessage;
        if (!Grow(r, u32(capacity))) return 1;
    }
    if (payload && WebbyRead(connection, r.buffer + r.length, payload) != 0) {
        r.length = 0;
        return 1;
    }
    r.length += u32(payload);
    if (!final) return 0;
    // Fits even in a full buffer, because Grow adds one byte beyond the capacity. The length
    // passed on leaves the zero out.
    r.buffer[r.length] = 0;
    const u32 length = r.length;
    // Reset before the callback, so the next message starts afresh whatever it returns. The bytes
    // it gets last only until a later frame overwrites them.
    r.length = 0;
    return r.message ? r.message(reinterpret_cast<const char*>(r.buffer), length, r.isText, record, host) : 0;
}

bool ReadWebsocketPayload(WebbyConnection* connection, void* buffer, u32 size) {
    return size == 0 || WebbyRead(connection, buffer, size) == 0;
}

bool WriteWebsocketMessage(WebbyConnection* connection, int opcode, const void* bytes, u32 size) {
    WebbySetWsOpcode(connection, opcode);
    // The kit's write sends a frame without its end; an empty final
    // continuation ends the message.
    const bool sent = WebbyWrite(connection, bytes, size) == 0;
    // The two bytes are a frame header: 0x80 marks the final frame, and the 0 means no mask and no
    // payload. The opcode is read after the write, not taken from the argument.
    const u8 end[2] = {u8(0x80 | WebbyGetWsOpcode(connection)), 0};
    return sent && WebbySocketSend(connection, end, sizeof(end)) == 0;
}

}  // namespace tavik

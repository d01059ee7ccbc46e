#include "tarvel-api/link/link_requests.h"

#include <cstring>

namespace tavik {

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

BootRequest MakeBootRequest(BootCommand command) {
    const u32 value = u32(command);
    return {{'M', 'E', 'R', 'V', u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)}};
}

LinkRequest::LinkRequest(const char* rpc) {
    m_writer.StartObject();
    Text("rpc", rpc);
}

LinkRequest::LinkRequest(const char* rpc, u32 id) : LinkRequest(rpc) {
    m_writer.Key("msg_id");
    m_writer.Uint(id);
}

void LinkRequest::Text(const char* key, const char* value) {
    m_writer.Key(key);
    m_writer.String(OrEmpty(value));
}

void LinkRequest::Int(const char* key, s32 value) {
    m_writer.Key(key);
    m_writer.Int(value);
}

const char* LinkRequest::Finish(u32* size) {
    m_writer.EndObject();
    *size = u32(m_text.GetSize()) + 1;  // GetString's terminator goes too
    return m_text.GetString();
}

u32 WriteSetInventoryRam(LinkRequest& request, const TarvelApiTextPair* items, s32 count) {
    auto& writer = request.Writer();
    writer.Key("items");
    writer.StartObject();
    u32 written = 0;
    for (s32 i = 0; items && i < count; ++i) {
        const char* id = OrEmpty(items[i].first);
        bool seen = false;
        for (s32 j = 0; j < i && !seen; ++j) seen = strcmp(OrEmpty(items[j].first), id) == 0;
        if (seen) continue;
        writer.Key(id);
        writer.String(OrEmpty(items[i].second));
        ++written;
    }
    writer.EndObject();
    return written;
}

void WriteUpload(LinkRequest& request, const char* boardId, const s32* scores, s32 scoreCount,
                 const TarvelApiTextPair* tags, s32 tagCount) {
    request.Text("id", boardId);
    request.Text("auth", "todo");
    auto& writer = request.Writer();
    writer.Key("scores");
    writer.StartArray();
    for (s32 i = 0; i < scoreCount; ++i) writer.Int(scores[i]);
    writer.EndArray();
    writer.Key("tags");
    writer.StartArray();
    for (s32 i = 0; tags && i < tagCount; ++i) {
        writer.String(OrEmpty(tags[i].first));
        writer.String(OrEmpty(tags[i].second));
    }
    writer.EndArray();
}

}  // namespace tavik

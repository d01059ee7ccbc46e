#pragma once
// The requests Link mode writes: the boot process's 8-byte commands and the
// UI process's compact JSON, keys in the platform client's order, each sent
// with its terminating NUL.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tavik/core/types.h"
#include "tavik/platform/tarvel_api.h"

namespace tavik {

enum class BootCommand : u32 { GetProtocolVersion = 0, GetBootProcessPath = 1, GetBootProcessSig = 2, GetUiProcessPath = 3 };

struct BootRequest {
    u8 bytes[8];
};
static_assert(sizeof(BootRequest) == 8);
// "MERV", then the command little-endian.
BootRequest MakeBootRequest(BootCommand command);

// Both pipes take it: the platform client's processes end.
inline constexpr char kQuitMessage[] = "quit";
inline constexpr u32 kQuitMessageBytes = sizeof(kQuitMessage);  // with its NUL

// Fixed requests, sent with their NUL.
inline constexpr char kInventoryRequest[] = "{\"rpc\":\"account.getInventory\",\"refresh\":true}";
inline constexpr char kInventoryCachedRequest[] = "{\"rpc\":\"account.getInventory\",\"refresh\":false}";
inline constexpr char kInventoryRamRequest[] = "{\"rpc\":\"account.getInventoryRam\"}";
static_assert(sizeof(kInventoryRamRequest) == 34);

// One JSON request being written; Finish gives its bytes with the NUL.
class LinkRequest {
public:
    // {"rpc":rpc, then "msg_id":id for the asynchronous ones.
    explicit LinkRequest(const char* rpc);
    LinkRequest(const char* rpc, u32 id);
    rapidjson::Writer<rapidjson::StringBuffer>& Writer() { return m_writer; }
    void Text(const char* key, const char* value);
    void Int(const char* key, s32 value);
    const char* Finish(u32* size);

private:
    rapidjson::StringBuffer m_text;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer{m_text};
};

// "items": one member per distinct id, the first entry of each; the number
// of members.
u32 WriteSetInventoryRam(LinkRequest& request, const TarvelApiTextPair* items, s32 count);
void WriteUpload(LinkRequest& request, const char* boardId, const s32* scores, s32 scoreCount,
                 const TarvelApiTextPair* tags, s32 tagCount);

}  // namespace tavik

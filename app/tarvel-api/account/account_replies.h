#pragma once
// The readers of the platform web API's replies to the account: the node
// list, a board lookup, an upload's acceptance, and the two replies of the
// private session exchange. Replies are outside data: each reader takes the
// text with its length, parses it iteratively and refuses what it cannot use.
#include "tarvel-api/buffers/locked_buffer.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// A node list is a few hundred bytes a node.
inline constexpr u64 kNodeListReplyCap = 1ull << 20;
inline constexpr u32 kSealedSecretOverhead = 48;  // ephemeral key and tag

struct NodeEntry {
    rde::string url;
    rde::string location;
};

// The elements up to the first that is not an object with string "url" and
// "location"; nothing for a reply that is no array or over the cap.
void ReadNodeList(const char* text, u64 length, rde::vector<NodeEntry>& nodes);

enum class FindReply : u8 { Id, NotFound, Failed };
// Id (with id set) for a sent request whose "id" is a string; NotFound when
// "error" is "not found", whatever the status; Failed otherwise.
FindReply ReadFindReply(const char* text, u64 length, bool sent, rde::string& id);

// An object whose "ok" is there and not null, with "inserted" or "replaced"
// an integer other than 0.
bool ReadUploadAccepted(const char* text, u64 length);

// The "id" string of "make_private_session".
bool ReadSessionId(const char* text, u64 length, rde::string& id);
// The "secret" of "commit_private_session": Base64 of a box sealed to the
// box key pair, longer than its overhead; opened into secret.
bool ReadSessionSecret(const char* text, u64 length, const u8* boxPublic, const u8* boxSecret,
                       LockedBuffer<u8>& secret);

}  // namespace tavik

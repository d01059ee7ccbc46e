#pragma once
// The streaming service's replies, read apart from the transfers: the video
// list and the thumbnail pictures (outside data: checked, never trusted).
#include "tavik/core/log_switch.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// "Twitch": the replies and what the parse makes of them; off unless switched on.
extern LogSwitch g_twitchLog;

// One usable element of a list reply.
struct TwitchVideoEntry {
    rde::string id;  // empty when the element's "id" is no string
    rde::string title;
    rde::string url;
    rde::string thumbnailUrl;  // the 320 x 180 address; empty without "thumbnail_url"
};

// The videos of a list reply's "data", in order; elements that do not fit
// are skipped with their INFO line.
void ParseTwitchVideoList(const char* text, u64 size, rde::vector<TwitchVideoEntry>& out);

// A thumbnail address with every "%{width}" as 320 and "%{height}" as 180.
rde::string TwitchThumbnailAddress(const char* pattern);

// Pictures claiming more than this per side are refused before decoding.
constexpr u32 kMaxTwitchThumbnailSide = 4096;
// RGBA8 pixels of a thumbnail reply, null when it does not decode or claims
// a side above kMaxTwitchThumbnailSide. Free with FreeMarkupImage.
u8* DecodeTwitchThumbnail(const u8* bytes, u64 size, u32* width, u32* height);

}  // namespace tavik

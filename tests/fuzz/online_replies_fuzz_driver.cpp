#include "fuzz/online_replies_fuzz_driver.h"

#include <cstring>
#include <string>

#include "online/expo_competition_replies.h"
#include "online/twitch_reply.h"
#include "tavik/ui/markup_image.h"

namespace tavik::fuzz {
namespace {

bool IfVideoListKeepsItsRules(const std::string& text) {
    rde::vector<TwitchVideoEntry> videos;
    ParseTwitchVideoList(text.c_str(), text.size(), videos);
    for (const TwitchVideoEntry& video : videos) {
        if (strstr(video.thumbnailUrl.c_str(), "%{width}") || strstr(video.thumbnailUrl.c_str(), "%{height}"))
            return false;
    }
    return videos.size() <= text.size();
}

// Decoding a picture of millions of pixels takes seconds under the
// sanitizers: larger claims within the gate are only sized.
constexpr u64 kFuzzDecodePixels = u64(1) << 20;

bool IfThumbnailPassesTheGate(const u8* bytes, size_t size) {
    u32 width = 0, height = 0;
    if (MarkupImageSize(bytes, size, &width, &height) && u64(width) * height > kFuzzDecodePixels &&
        width <= kMaxTwitchThumbnailSide && height <= kMaxTwitchThumbnailSide)
        return true;
    u8* pixels = DecodeTwitchThumbnail(bytes, size, &width, &height);
    if (!pixels) return width == 0 && height == 0;
    const bool ok = width && height && width <= kMaxTwitchThumbnailSide && height <= kMaxTwitchThumbnailSide;
    // Every pixel is there to read.
    volatile u8 last = pixels[size_t(width) * height * 4 - 1];
    (void)last;
    FreeMarkupImage(pixels);
    return ok;
}

bool IfPlayerIsTheirPins(const u8* data, size_t size) {
    if (size < 1) return true;
    const size_t pinLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string pin(reinterpret_cast<const char*>(data + 1), pinLength);
    const std::string body(reinterpret_cast<const char*>(data + 1 + pinLength), size - 1 - pinLength);
    rde::string name;
    if (!ParseExpoPlayerInfo(body.c_str(), body.size(), pin.c_str(), name)) return name.empty();
    // Accepted only for the PIN asked about: one more character is another PIN.
    rde::string other;
    return !ParseExpoPlayerInfo(body.c_str(), body.size(), (pin + "x").c_str(), other);
}

bool IfBoardKeepsItsRows(const std::string& text) {
    rde::vector<ExpoLeaderboardEntry> rows;
    ExpoLeaderboardEntry kept;
    kept.name = "kept";
    rows.push_back(kept);
    if (!ParseExpoLeaderboard(text.c_str(), text.size(), rows))
        return rows.size() == 1 && !strcmp(rows[0].name.c_str(), "kept");
    // At most one row per element, and an element takes at least one byte.
    return rows.size() <= text.size();
}

}  // namespace

bool RunOnlineRepliesInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const u8* rest = data + 1;
    const size_t restSize = size - 1;
    const std::string text(reinterpret_cast<const char*>(rest), restSize);
    switch (data[0] % 4) {
        case 0: return IfVideoListKeepsItsRules(text);
        case 1: return IfThumbnailPassesTheGate(rest, restSize);
        case 2: return IfPlayerIsTheirPins(rest, restSize);
        default: return IfBoardKeepsItsRows(text);
    }
}

}  // namespace tavik::fuzz

/*
 * Turns reply bytes into data the video list can use: JSON text into entries, a picture into
 * pixels. ParseTwitchVideoList checks the type of each value before reading it and passes
 * thumbnail patterns through TwitchThumbnailAddress. A document of the wrong shape ends the parse,
 * while an unfit element costs just itself.
 */
#include "online/twitch_reply.h"

#include <rapidjson/document.h>

#include <cstring>

#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"
#include "tavik/ui/markup_image.h"

namespace tavik {

constinit LogSwitch g_twitchLog("Twitch");

namespace {

// Builds the result in a second string, since p walks the old text until the end. Inserted text is
// not searched again. from must not be empty: strstr would match at p each time and the loop would
// not advance.
void ReplaceAll(rde::string& text, const char* from, const char* to) {
    const size_t fromLength = strlen(from);
    rde::string out;
    const char* p = text.c_str();
    while (const char* hit = strstr(p, from)) {
        out.append(p, int(hit - p));
        out.append(to);
        p = hit + fromLength;
    }
    out.append(p);
    text = out;
}

}  // namespace

rde::string TwitchThumbnailAddress(const char* pattern) {
    rde::string address(pattern ? pattern : "");
    // "a-%{width}x%{height}.jpg" becomes "a-320x180.jpg"; a pattern without the marks comes back
    // unchanged.
    ReplaceAll(address, "%{width}", "320");
    ReplaceAll(address, "%{height}", "180");
    return address;
}

// Appends to out without clearing it, so entries already there stay, and an early return adds
// nothing.
void ParseTwitchVideoList(const char* text, u64 size, rde::vector<TwitchVideoEntry>& out) {
    rapidjson::Document document;
    if (const JsonParseResult parsed = ParseJson(document, text, size); !parsed) {
        tqLogInfoIf(g_twitchLog, " document has pass error: %s", parsed.error);
        return;
    }
    // rapidjson allows FindMember on objects only, so this test has to come before the lookup; the
    // loop does the same for its elements.
    if (!document.IsObject()) {
        tqLogInfoIf(g_twitchLog, " document is not an object.");
        return;
    }
    const auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsArray()) {
        tqLogInfoIf(g_twitchLog, " couldn't find data.");
        return;
    }
    for (const rapidjson::Value& element : data->value.GetArray()) {
        if (!element.IsObject()) {
            tqLogInfoIf(g_twitchLog, " something wasn't an object (%s)",
                        element.IsString() ? element.GetString() : "[unknown]");
            continue;
        }
        const auto title = element.FindMember("title");
        const auto url = element.FindMember("url");
        if (title == element.MemberEnd() || !title->value.IsString() || url == element.MemberEnd() ||
            !url->value.IsString()) {
            tqLogInfoIf(g_twitchLog, " failed to insert something");
            continue;
        }
        tqLogInfoIf(g_twitchLog, "tile = [%s] url = [%s]", title->value.GetString(), url->value.GetString());
        TwitchVideoEntry entry;
        const auto id = element.FindMember("id");
        // The id is optional, unlike title and url: an element without a string id is still
        // listed.
        if (id != element.MemberEnd() && id->value.IsString()) entry.id = id->value.GetString();
        entry.title = title->value.GetString();
        entry.url = url->value.GetString();
        const auto thumbnail = element.FindMember("thumbnail_url");
        if (thumbnail != element.MemberEnd() && thumbnail->value.IsString())
            entry.thumbnailUrl = TwitchThumbnailAddress(thumbnail->value.GetString());
        out.push_back(entry);
    }
}

u8* DecodeTwitchThumbnail(const u8* bytes, u64 size, u32* width, u32* height) {
    return DecodeMarkupImage(bytes, size, width, height, kMaxTwitchThumbnailSide);
}

}  // namespace tavik

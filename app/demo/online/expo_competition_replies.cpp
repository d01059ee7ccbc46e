/*
 * Turns JSON reply bodies into plain values: a player's name, or the rows of a board. Both parsers
 * check a member's type before reading it, keep no state between calls, and write to the output
 * only once the checks that can return false have passed.
 */
#include "online/expo_competition_replies.h"

#include <rapidjson/document.h>

#include <cstring>

#include "tavik/core/json_parse.h"

namespace tavik {

namespace {

constexpr const char* kUnknownPlayer = "?";
constexpr float kUnknownTime = 9000.0f;

}  // namespace

bool ParseExpoPlayerInfo(const char* body, u64 size, const char* pin, rde::string& name) {
    if (!body || !pin) return false;
    rapidjson::Document document;
    if (!ParseJson(document, body, size) || !document.IsObject()) return false;
    const auto error = document.FindMember("error");
    if (error != document.MemberEnd() && error->value.IsString()) return false;
    const auto pinMember = document.FindMember("pin");
    if (pinMember == document.MemberEnd() || !pinMember->value.IsString() ||
        pinMember->value.GetStringLength() != strlen(pin) || strcmp(pinMember->value.GetString(), pin))
        return false;
    const auto nameMember = document.FindMember("name");
    if (nameMember == document.MemberEnd() || !nameMember->value.IsString()) return false;
    name = nameMember->value.GetString();
    return true;
}

bool ParseExpoLeaderboard(const char* body, u64 size, rde::vector<ExpoLeaderboardEntry>& out) {
    if (!body) return false;
    rapidjson::Document document;
    if (!ParseJson(document, body, size) || !document.IsArray()) return false;
    out.clear();
    for (const rapidjson::Value& element : document.GetArray()) {
        ExpoLeaderboardEntry entry;
        // A malformed element keeps these values, so rows still match the array in count and
        // order.
        entry.name = kUnknownPlayer;
        entry.time = kUnknownTime;
        if (element.IsObject()) {
            const auto name = element.FindMember("name");
            const auto time = element.FindMember("time");
            if (name != element.MemberEnd() && name->value.IsString() && time != element.MemberEnd() &&
                time->value.IsNumber()) {
                entry.name = name->value.GetString();
                // 6543 becomes 65.43 s.
                entry.time = float(time->value.GetDouble() * 0.01);
            }
        }
        out.push_back(entry);
    }
    return true;
}

}  // namespace tavik

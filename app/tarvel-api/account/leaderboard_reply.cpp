#include "tarvel-api/account/leaderboard_reply.h"

#include <memory>

#include "tarvel-api/api/tarvel_api_impl.h"
#include "tavik/core/assert.h"
#include "tarvel-api/web/json_text.h"
#include "tarvel-api/web/log_text.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik {
namespace {


const char* InternedText(std::set<std::string>& texts, const rapidjson::Value& value) {
    return texts.emplace(value.GetString(), value.GetStringLength()).first->c_str();
}

void ReadEntry(LeaderboardContents& contents, const rapidjson::Value& element) {
    if (!element.IsObject()) return;
    const rapidjson::Value* nickname = JsonMember(element, "nickname");
    const rapidjson::Value* address = JsonMember(element, "address");
    const rapidjson::Value* license = JsonMember(element, "license");
    const rapidjson::Value* scores = JsonMember(element, "scores");
    const rapidjson::Value* rank = JsonMember(element, "rank");
    const rapidjson::Value* tags = JsonMember(element, "tags");
    if (!IsJsonText(nickname) || !IsJsonText(address) || !IsJsonText(license) || !scores || !scores->IsArray() || !rank ||
        !rank->IsInt())
        return;

    contents.scoreStorage.push_back(rde::vector<s32>());
    rde::vector<s32>& scoreList = contents.scoreStorage.back();
    scoreList.reserve(scores->Size());
    for (const rapidjson::Value& score : scores->GetArray())
        if (score.IsInt()) scoreList.push_back(score.GetInt());

    rde::vector<TarvelApiTextPair>* tagList = nullptr;
    if (tags && tags->IsArray() && !tags->Empty()) {
        contents.tagStorage.push_back(rde::vector<TarvelApiTextPair>());
        tagList = &contents.tagStorage.back();
        tagList->reserve(tags->Size() / 2);
        for (rapidjson::SizeType i = 0; i + 1 < tags->Size(); i += 2) {
            const rapidjson::Value& key = (*tags)[i];
            const rapidjson::Value& value = (*tags)[i + 1];
            if (!key.IsString() || !value.IsString()) continue;
            tagList->push_back({InternedText(contents.tagTexts, key), InternedText(contents.tagTexts, value)});
        }
    }

    TarvelLeaderboardEntry entry = {};
    entry.nickname = nickname->GetString();
    entry.address = address->GetString();
    entry.extra = license->GetString();
    entry.scores = scoreList.empty() ? nullptr : scoreList.data();
    entry.scoreCount = s32(scoreList.size());
    entry.rank = rank->GetInt();
    entry.tags = tagList && !tagList->empty() ? tagList->data() : nullptr;
    entry.tagCount = tagList ? s32(tagList->size()) : 0;
    contents.entries.push_back(entry);
}

}  // namespace

void ParseLeaderboardReply(TarvelApiImpl& api, TarvelApiLeaderboard handle, const char* text, u64 length,
                           TarvelApiLeaderboardCallback callback, void* user) {
    if (!tqVerifyMsg(handle, "board")) return;
    auto& board = *static_cast<TarvelApiImpl::Leaderboard*>(handle);
    bool failed = false;
    auto made = std::make_shared<LeaderboardContents>();
    {
        LeaderboardContents& contents = *made;
        const JsonParseResult parsed =
            ParseJson(contents.reply, text, length, JsonLimits{kLeaderboardReplyMaxBytes, kJsonMaxDepth});
        if (!parsed || !contents.reply.IsArray()) {
            if (length > 0)
                tqLogWarn("Tarvel", "Refused the entries of board \"%s\": %s (byte %llu)", LogText(board.name.c_str()).c_str(),
                          parsed ? "not an array" : parsed.error, static_cast<unsigned long long>(parsed.offset));
            failed = true;
        } else {
            const rapidjson::SizeType count = contents.reply.Size();
            contents.entries.reserve(count);
            contents.scoreStorage.reserve(count);
            contents.tagStorage.reserve(count);
            for (const rapidjson::Value& element : contents.reply.GetArray()) ReadEntry(contents, element);
        }
    }
    std::shared_ptr<const LeaderboardContents> previous(std::move(made));
    {
        FutexLock lock(board.lock);
        board.contents.swap(previous);
    }
    // The old contents go here, outside the lock, unless a callback still
    // reads them.
    previous.reset();
    if (!callback) return;
    // A failed reply is reported as failed; a good one hands over the
    // entries of the latest reply parsed by the time the callback runs.
    if (failed) {
        api.QueueCallback([handle, callback, user] { callback(handle, nullptr, 0, user); });
        return;
    }
    api.QueueCallback([&board, handle, callback, user] {
        std::shared_ptr<const LeaderboardContents> latest;
        {
            FutexLock lock(board.lock);
            latest = board.contents;
        }
        const bool any = latest && !latest->entries.empty();
        callback(handle, any ? latest->entries.data() : kNoLeaderboardEntries, any ? s32(latest->entries.size()) : 0,
                 user);
    });
}

}  // namespace tavik

// The leaderboard calls of the platform web API: a board looked up by name,
// a range of its entries, and an upload of scores with tags. Each chooses a
// session of the account, writes its body, and queues a job that posts it
// signed and hands the outcome to the caller's completion. An upload without
// a session waits in the deferred list, a refused one is posted again; both
// count one attempt number.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "tarvel-api/account/account.h"
#include "tarvel-api/account/account_replies.h"
#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/tarvel_texts.h"
#include "tarvel-api/web/log_text.h"
#include "tarvel-api/web/signed_request.h"
#include "tavik/core/log.h"
#include "tavik/platform/tarvel_api.h"
#include "tavik/web/curl_api.h"

namespace tavik {

// These replies are made here and handed to the completion without a post, as JSON with an "error"
// text. SetLeaderboardEntry picks among them: no scores at all, a private session still being
// fetched, or no session to be had.
inline constexpr char kNoScoresReply[] = "{\"error\":\"numScores\"}";
inline constexpr char kRetryReply[] = "{\"error\":\"retry\"}";
inline constexpr char kNoSessionReply[] = "{\"error\":\"session\"}";

// A copy of one key's session, made under the keys lock so that the caller can write and sign a
// body after the lock is released. Both flags can be true at once: one private key started its
// exchange and a later key already had a session.
struct Account::ChosenSession {
    bool found = false;
    bool startedPrivate = false;
    rde::string id;
    rde::string address;
    LockedBuffer<char> secret;
};

// One type serves all three calls and owns every text the job needs, since the job runs after the
// caller's pointers may be gone. It has one owner at a time: the method that made it until the
// queue accepts it, then the job, which frees it itself or through Claim.
struct LeaderboardRequest {
    // What the request counts against while it lives.
    enum class Slot { None, Lookup, Upload };

    // The constructor only notes the slot. The method that creates the request has already raised
    // the matching counter, and the destructor lowers it, so every path that deletes the request
    // gives its place back.
    LeaderboardRequest(Account& owner, Slot held) : account(&owner), slot(held) {}
    ~LeaderboardRequest() {
        if (slot == Slot::Lookup) --account->m_lookupsInFlight;
        if (slot == Slot::Upload) --account->m_uploadsPending;
    }
    // A copy would lower the same counter a second time when destroyed.
    LeaderboardRequest(const LeaderboardRequest&) = delete;
    LeaderboardRequest& operator=(const LeaderboardRequest&) = delete;

    // The destructor and Claim both go through this pointer, so the account must outlive each
    // queued request.
    Account* account;
    Slot slot;
    rde::string call;
    rde::string body;
    LockedBuffer<char> secret;  // empty without a session
    rde::string requestKey;     // the "HMAC" key the body was made for
    // Asks for the second signature header even when the secret is empty; uploads set it, while
    // the other calls let the secret decide.
    bool bothHeaders = false;
    // Only the completion that belongs to the call is filled in; the other two stay empty.
    Account::FindCompletion find;
    Account::EntriesCompletion entries;
    Account::EntryCompletion entry;
    // The upload's values, for a post again.
    rde::string boardId;
    // Holds the finished token, not the automatic marker, so a repeated upload sends the same text
    // without computing it again.
    rde::string auth;
    rde::vector<s32> scores;
    rde::vector<rde::string> tags;  // key, value, key, value...
    u32 attempt = 0;
    // The entries lane's queue was full: the job runs on the caller's thread
    // and fails without a post.
    bool refused = false;
};

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along, so the writer does not have to stop at the first NUL, and it escapes
// what JSON needs escaped.
void WriteText(Writer& writer, const char* key, const rde::string& text) {
    writer.Key(key);
    writer.String(text.c_str(), rapidjson::SizeType(text.length()));
}

rde::string Finish(rapidjson::StringBuffer& text) {
    return rde::string(text.GetString(), rde::string::size_type(text.GetSize()));
}

// The secret's text without its NUL.
u32 SecretLength(const LockedBuffer<char>& secret) {
    // The NUL must not become part of the HMAC key, or the signature would differ. A buffer
    // holding "abc" and its NUL has size 4 and gives 3; strnlen keeps the scan inside the buffer
    // when there is no NUL.
    return secret.Empty() ? 0 : u32(strnlen(secret.Data(), secret.Size()));
}

// The arguments follow the shape of a curl write callback, hence the element size of 1 and the
// cast away from const. The NUL is not counted in the length.
void SetReply(ReallocBuffer& reply, const char* text) {
    reply.Clear();
    WriteToReallocBuffer(const_cast<char*>(text), 1, strlen(text), &reply);
}

// The signed post of a request: "HMAC", and "SESSION_HMAC" when asked for
// or when there is a secret.
bool Post(const LeaderboardRequest& request, ReallocBuffer& reply, u64 replyLimit) {
    // Failing here, before a handle exists, lets a request the queue turned away end through the
    // same job code as a failed post.
    if (request.refused) return false;
    CurlHandle handle(false, kLeaderboardTimeoutMs, kLeaderboardTimeoutMs);
    handle.SetReplyLimit(replyLimit);
    const rde::string url = GetTarvelSettings().WebApiUrl(request.call.c_str());
    // The views point into the request, which stays alive until the post returns. Keys and header
    // names are matched by index, so both arrays must keep the same order.
    const ByteView keys[] = {
        ByteView(reinterpret_cast<const u8*>(request.requestKey.c_str()), request.requestKey.length()),
        ByteView(reinterpret_cast<const u8*>(request.secret.Data()), SecretLength(request.secret)),
    };
    const char* const names[] = {kHmacHeaderName, kSessionHmacHeaderName};
    // The condition groups as (bothHeaders or a secret) ? 2 : 1. An entries request without a
    // session sends one header, the same request with a session sends two, and an upload sends two
    // in either case.
    const u32 count = request.bothHeaders || SecretLength(request.secret) != 0 ? 2 : 1;
    return PostSignedMulti(handle, reply, url.c_str(), request.body.c_str(), request.body.length(),
                           ArrayView<const ByteView>(keys, count), ArrayView<const char* const>(names, count));
}

// The job's request, or null when the account has ended and it was freed;
// an upload freed so is logged, as the game took it as sent.
LeaderboardRequest* Claim(void* data) {
    // Each job calls this first and must return at once on null, because the request is then
    // already deleted. Uploads ask MayUpload and the other calls ask MayRun, so the account can
    // treat the two differently while it ends.
    auto* request = static_cast<LeaderboardRequest*>(data);
    const bool upload = request->slot == LeaderboardRequest::Slot::Upload;
    if (upload ? request->account->MayUpload() : request->account->MayRun()) return request;
    // Logged before the delete, since the board's id is read from the request.
    if (upload) tqLogWarn("Account", kUploadUnsentText, LogText(request->boardId.c_str()).c_str(), kUploadShutdownReason);
    delete request;
    return nullptr;
}

rde::vector<s32> CopyScores(const s32* scores, s32 count) {
    rde::vector<s32> copy;
    for (s32 i = 0; i < count; ++i) copy.push_back(scores[i]);
    return copy;
}

// Tags as key, value, key, value... texts, and back as pairs into them.
rde::vector<rde::string> CopyTags(const TarvelApiTextPair* tags, s32 count) {
    rde::vector<rde::string> texts;
    // Two pairs (mode, hard) and (map, 3) become the four texts mode, hard, map, 3. A null key or
    // value is kept as an empty text, so the pairs stay aligned.
    for (s32 i = 0; i < count; ++i) {
        texts.push_back(rde::string(tags[i].first ? tags[i].first : ""));
        texts.push_back(rde::string(tags[i].second ? tags[i].second : ""));
    }
    return texts;
}

rde::vector<TarvelApiTextPair> TagPairs(const rde::vector<rde::string>& texts) {
    rde::vector<TarvelApiTextPair> pairs;
    // Writing i + 1 < size rather than i < size - 1 keeps an empty list from wrapping the unsigned
    // subtraction. The pairs only borrow their pointers, so texts must stay alive and unchanged
    // while they are in use.
    for (u32 i = 0; i + 1 < texts.size(); i += 2) pairs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    return pairs;
}

// The token is the Base64 of an HMAC-SHA512 over the board, address, first score, score count and
// suffix, joined with underscores. Board b1, address A and the scores 500 and 70 give
// "b1_A_500_2_" followed by the suffix. Only the first score and the count go in, not the other
// scores.
rde::string ScoreToken(const rde::string& boardId, const rde::string& address, s32 firstScore, s32 count) {
    const TarvelSettings& settings = GetTarvelSettings();
    // The longest text is two 11-character numbers with three underscores and the NUL, 26 bytes,
    // so 32 is enough.
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "_%d_%d_", firstScore, count);
    rde::string text = boardId;
    text.append("_");
    text.append(address.c_str(), address.length());
    text.append(numbers);
    text.append(settings.ScoreSuffix().c_str(), settings.ScoreSuffix().length());
    u8 digest[kHmacSha512Bytes];
    HmacSha512(digest, settings.ScoreKey().c_str(), settings.ScoreKey().length(), text.c_str(), text.length());
    return EncodeBytesToBase64(digest, kHmacSha512Bytes);
}

}  // namespace

// Under the keys lock, the first key with a session.
void Account::ChooseSession(ChosenSession& chosen) {
    // The order of m_keys decides which session wins. The lock is held through the copying because
    // session points into a key, and StartPrivateSession relies on it too, as it reads and changes
    // that key's fields.
    FutexLock lock(m_keysLock);
    for (Key* key : m_keys) {
        const Session* session = nullptr;
        // A login key's session is taken as it stands, while a private key counts only once its
        // session has an id. A private key without one asks for the exchange and the loop goes on,
        // so a later key can still serve this call.
        if (key->kind == kLoginKey)
            session = &key->login.session;
        else if (key->kind == kPrivateKey && !key->privateSession.id.empty())
            session = &key->privateSession;
        else if (key->kind == kPrivateKey && StartPrivateSession(*key))
            chosen.startedPrivate = true;
        if (!session) continue;
        chosen.found = true;
        chosen.id = session->id;
        chosen.address = session->address.Text();
        chosen.secret.Assign(session->secret);
        return;
    }
}

bool Account::QueueRequest(LeaderboardRequest* request, AccountLane lane, const char* call,
                           rapidjson::StringBuffer& body, const LockedBuffer<char>& secret,
                           void (*fn)(void*, internal::ThreadId*)) {
    // Everything is filled in before TryQueue, because a worker may start the job, and delete the
    // request, before TryQueue even returns. On true the caller must not touch the request again;
    // on false it still owns it.
    request->call = call;
    request->body = Finish(body);
    request->secret.Assign(secret);
    // The key is copied now so that the job signs with the key that was current when the body was
    // written.
    request->requestKey = GetTarvelSettings().HmacKey();
    return TryQueue(lane, fn, request);
}

void Account::LookupAnswered(bool answered) {
    const u32 now = Now();
    FutexLock lock(m_lookupLock);
    // A success is recorded whether or not a retry is due. With three lookups failing together,
    // the first finds the retry due and takes the step, and the other two then find it no longer
    // due and leave it alone.
    if (answered)
        m_lookupRetry.Succeeded();
    // Lookups under way together fail together: one step for them all.
    else if (m_lookupRetry.Due(now))
        m_lookupRetry.Failed(now);
}

// False means that the completion will not be called: the wait after a failure is still running,
// too many lookups are under way, or the queue is full. The lookup lock is released before
// ChooseSession takes the keys lock, so the two are not nested here.
bool Account::FindLeaderboard(const char* appId, const char* name, FindCompletion completion) {
    {
        FutexLock lock(m_lookupLock);
        if (!m_lookupRetry.Due(Now())) return false;
    }
    // The count is raised first and then compared, so that two callers cannot both pass on the
    // last free place. A caller that goes over the limit takes its own step back.
    if (++m_lookupsInFlight > kLookupsInFlight) {
        --m_lookupsInFlight;
        return false;
    }
    auto* request = new LeaderboardRequest(*this, LeaderboardRequest::Slot::Lookup);
    ChosenSession session;
    ChooseSession(session);
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    WriteText(writer, "app_id", rde::string(appId ? appId : ""));
    WriteText(writer, "name", rde::string(name ? name : ""));
    // A lookup also works without a session: the body then has only the app and the name, and the
    // secret stays empty, which leaves out the second header.
    if (session.found) {
        WriteText(writer, "session_id", session.id);
        writer.Key("timestamp");
        writer.Uint(Now());
    }
    writer.EndObject();
    // Moved in before queueing, as the job may run at once.
    request->find = std::move(completion);
    if (QueueRequest(request, AccountLane::Lookup, kFindLeaderboardCall, text, session.secret, &RunFindJob))
        return true;
    // The request's destructor gives back the place taken above.
    delete request;
    return false;
}

void Account::RunFindJob(void* data, internal::ThreadId*) {
    LeaderboardRequest* request = Claim(data);
    if (!request) return;
    tqAssertMsg(request->requestKey == GetTarvelSettings().HmacKey(), "key == kRequestKey");
    ReallocBuffer reply;
    const bool sent = Post(*request, reply, kLookupReplyMaxBytes);
    rde::string id;
    // The reply is read even when the post failed, because "not found" can arrive with an error
    // status.
    const FindReply answer = ReadFindReply(reply.Text(), reply.Size(), sent, id);
    // A board that does not exist is still an answer from the service, so only Failed counts
    // towards the retry wait.
    request->account->LookupAnswered(answer != FindReply::Failed);
    // One pointer carries three outcomes: a text is the id, null means no such board, and an empty
    // text means the lookup failed. The id's text lives only until this job returns, so the
    // completion must copy what it keeps.
    switch (answer) {
        case FindReply::Id:
            request->find(id.c_str());
            break;
        case FindReply::NotFound:
            request->find(nullptr);
            break;
        case FindReply::Failed:
            request->find("");
            break;
    }
    delete request;
}

void Account::GetLeaderboardEntries(const char* boardId, s32 begin, s32 end, EntriesCompletion completion) {
    // The slot None means that entries requests are not counted against any limit of the account.
    auto* request = new LeaderboardRequest(*this, LeaderboardRequest::Slot::None);
    ChosenSession session;
    ChooseSession(session);
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    if (session.found) {
        WriteText(writer, "address", session.address);
        WriteText(writer, "session_id", session.id);
    }
    writer.Key("begin");
    writer.Int(begin);
    writer.Key("end");
    writer.Int(end);
    WriteText(writer, "id", rde::string(boardId ? boardId : ""));
    writer.Key("timestamp");
    writer.Uint(Now());
    writer.EndObject();
    request->entries = std::move(completion);
    if (QueueRequest(request, AccountLane::Entries, kLeaderboardEntriesCall, text, session.secret, &RunEntriesJob))
        return;
    // Unlike a lookup, this call has no return value to report a full queue, so the job is run
    // here by hand. If the account may still run, the completion is called with an empty reply
    // before this method returns.
    request->refused = true;
    RunEntriesJob(request, nullptr);
}

void Account::RunEntriesJob(void* data, internal::ThreadId*) {
    LeaderboardRequest* request = Claim(data);
    if (!request) return;
    Account* account = request->account;
    ReallocBuffer reply;
    // The two times enclose the post, so the completion can tell between which moments the reply
    // was made.
    const u32 before = account->Now();
    const bool sent = Post(*request, reply, kLeaderboardReplyMaxBytes);
    const u32 after = account->Now();
    // A failed post can leave an error body behind; clearing it makes an empty reply the one sign
    // of failure.
    if (!sent) reply.Clear();
    request->entries(reply, before, after);
    delete request;
}

void Account::SetLeaderboardEntry(const char* boardId, const char* auth, const s32* scores, s32 scoreCount,
                                  const TarvelApiTextPair* tags, s32 tagCount, EntryCompletion completion,
                                  u32 attempt) {
    // The token needs scores[0], so at least one score must be there. The completion is answered
    // on the caller's thread.
    if (scoreCount < 1 || !scores) {
        ReallocBuffer reply;
        SetReply(reply, kNoScoresReply);
        if (completion) completion(reply);
        return;
    }
    // Keeps CopyTags from reading through a null pointer when the count is not 0.
    if (!tags) tagCount = 0;
    ChosenSession session;
    ChooseSession(session);
    const rde::string board(boardId ? boardId : "");
    if (!session.found) {
        // The test is >= because an upload deferred on a full queue gets a higher number without a
        // check, so attempt can pass the limit.
        if (attempt >= kUploadAttempts) {
            tqLogWarn("Account", kUploadUnsentText, LogText(board.c_str()).c_str(), kUploadNoSessionReason);
            ReallocBuffer reply;
            // A private session being fetched may be there soon, so the caller is told to retry;
            // otherwise no key could give one.
            SetReply(reply, session.startedPrivate ? kRetryReply : kNoSessionReply);
            if (completion) completion(reply);
            return;
        }
        // Owned copies: the caller's texts are gone by the deferred run.
        DeferUpload(board, auth, CopyScores(scores, scoreCount), CopyTags(tags, tagCount), std::move(completion),
                    attempt);
        return;
    }
    ++m_uploadsPending;
    auto* request = new LeaderboardRequest(*this, LeaderboardRequest::Slot::Upload);
    request->boardId = board;
    // The whole || expression is the condition. A null auth or the automatic marker asks for a
    // token computed here; other text, an empty one included, is sent as given.
    request->auth = !auth || strcmp(auth, kAutoAuthText) == 0 ? ScoreToken(board, session.address, scores[0], scoreCount)
                                                             : rde::string(auth);
    request->scores = CopyScores(scores, scoreCount);
    request->tags = CopyTags(tags, tagCount);
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    WriteText(writer, "address", session.address);
    WriteText(writer, "session_id", session.id);
    {
        // m_displayName is guarded by the keys lock. ChooseSession has already released it, so it
        // is taken again just for this one field.
        FutexLock lock(m_keysLock);
        WriteText(writer, "nickname", m_displayName);
    }
    WriteText(writer, "id", board);
    WriteText(writer, "auth", request->auth);
    writer.Key("timestamp");
    writer.Uint(Now());
    writer.Key("scores");
    writer.StartArray();
    for (s32 score : request->scores) writer.Int(score);
    writer.EndArray();
    writer.Key("tags");
    writer.StartArray();
    // Tags go out as one flat array, so the pair (mode, hard) is written as "mode","hard".
    for (const rde::string& tag : request->tags) writer.String(tag.c_str(), rapidjson::SizeType(tag.length()));
    writer.EndArray();
    writer.EndObject();
    request->bothHeaders = true;
    request->entry = std::move(completion);
    request->attempt = attempt;
    if (QueueRequest(request, AccountLane::Upload, kSetLeaderboardEntryCall, text, session.secret, &RunSetEntryJob))
        return;
    // Kept, never dropped behind the 1 its caller had: the next deferred run
    // queues it again.
    DeferUpload(request->boardId, request->auth.c_str(), request->scores, request->tags, std::move(request->entry),
                attempt);
    delete request;
}

void Account::DeferUpload(const rde::string& board, const char* auth, const rde::vector<s32>& scores,
                          const rde::vector<rde::string>& tags, EntryCompletion completion, u32 attempt) {
    // Null and empty must stay apart: on the later run null asks for a computed token, while an
    // empty text would be sent as it is.
    const bool hasAuth = auth != nullptr;
    const rde::string ownAuth(auth ? auth : "");
    DeferredCall call = [board, hasAuth, ownAuth, scores, tags, completion, attempt](Account& account) {
        // The pairs point into the call's own copy of the tags, which lives as long as the call
        // does.
        const rde::vector<TarvelApiTextPair> pairs = TagPairs(tags);
        account.SetLeaderboardEntry(board.c_str(), hasAuth ? ownAuth.c_str() : nullptr, scores.data(),
                                    s32(scores.size()), pairs.data(), s32(pairs.size()), completion, attempt + 1);
    };
    // The call is built before the lock is taken, so the copying does not hold up others that use
    // the list.
    FutexLock lock(m_deferredLock);
    m_deferred.push_back(Deferred{std::move(call), true, board});
}

void Account::RunSetEntryJob(void* data, internal::ThreadId*) {
    LeaderboardRequest* request = Claim(data);
    if (!request) return;
    Account* account = request->account;
    ReallocBuffer reply;
    const bool sent = Post(*request, reply, kLookupReplyMaxBytes);
    const bool accepted = sent && ReadUploadAccepted(reply.Text(), reply.Size());
    if (accepted) {
        if (request->entry) request->entry(reply);
    } else if (request->attempt < kUploadAttempts) {
        // The pairs borrow from this request, and SetLeaderboardEntry copies them, so the request
        // must not be deleted before that call returns. The body is written anew, with a fresh
        // timestamp and the session chosen now.
        const rde::vector<TarvelApiTextPair> pairs = TagPairs(request->tags);
        account->SetLeaderboardEntry(request->boardId.c_str(), request->auth.c_str(), request->scores.data(),
                                     s32(request->scores.size()), pairs.data(), s32(pairs.size()),
                                     std::move(request->entry), request->attempt + 1);
    } else {
        tqLogWarn("Account", kUploadUnsentText, LogText(request->boardId.c_str()).c_str(), kUploadRefusedReason);
    }
    // Deleted last: the repeat has by now been counted or put on the deferred list, so
    // m_uploadsPending does not drop while the upload is in neither place.
    delete request;
}

}  // namespace tavik

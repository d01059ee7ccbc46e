// A private key's own session: the web API hands out a session id for the
// key's address, the key signs it, and the session secret comes back sealed
// to a fresh box key. The seed and every secret key of the exchange stay in
// locked memory, wiped after use.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sodium.h>

#include <cstring>

#include "tarvel-api/account/account.h"
#include "tarvel-api/account/account_replies.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/buffers/locked_array.h"
#include "tavik/core/byte_codecs.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/web/signed_request.h"
#include "tavik/web/curl_api.h"

namespace tavik {

// What the exchange job needs, owned by the job once it is queued. It holds the address rather
// than a pointer to the key, as the list of keys may change before the job ends.
struct PrivateSessionRecord {
    Account* account = nullptr;
    rde::string address;
    // 0, the 32-byte seed, 0.
    LockedArray<34> seed;
};

namespace {

// Base64 writes 4 characters for each 3 bytes begun: 32 bytes make 11 groups, so 44 characters.
constexpr u32 kBase64Of32 = 45;  // 44 characters and the NUL

// The signed post of body; false when it did not succeed.
bool PostCall(const char* call, rapidjson::StringBuffer& body, ReallocBuffer& reply) {
    CurlHandle handle(false, kLeaderboardTimeoutMs, kLeaderboardTimeoutMs);
    handle.SetReplyLimit(kLookupReplyMaxBytes);
    const TarvelSettings& settings = GetTarvelSettings();
    const rde::string url = settings.WebApiUrl(call);
    const ByteView key(reinterpret_cast<const u8*>(settings.HmacKey().c_str()), settings.HmacKey().length());
    return PostSigned(handle, reply, url.c_str(), body.GetString(), u32(body.GetSize()), key);
}

// The text with its NUL in a locked buffer.
bool LockedText(LockedBuffer<char>& out, const void* bytes, u32 count) {
    // The first call has no output and only asks for the size, NUL included; the second one
    // encodes and returns 0 on success.
    const s32 size = EncodeBase64(nullptr, 0, bytes, s32(count));
    if (size <= 0 || !out.Resize(u32(size))) return false;
    return EncodeBase64(out.Data(), size, bytes, s32(count)) == 0;
}

// Steps of the exchange after the session id arrived; false when one fails.
bool Exchange(const u8* seed, const char* sessionId, const rde::vector<u8>& fixedBoxKey, Account::Session& result,
              LockedBuffer<u8>& boxSecret) {
    LockedArray<kBase64Of32> seedText;
    LockedArray<kBase64Of32> boxText;
    LockedArray<crypto_sign_SECRETKEYBYTES> signingKey;
    // The plain encoder is used with a locked array so that the seed's text does not pass through
    // an ordinary string.
    if (EncodeBase64(reinterpret_cast<char*>(seedText.Data()), kBase64Of32, seed, kKeySeedBytes) != 0) return false;
    result.signingPrivateKey = LockedBuffer<char>(reinterpret_cast<const char*>(seedText.Data()));
    const rde::vector<u8> publicKey = PublicKeyFromSeed(seed);
    result.signingPublicKey = EncodeBytesToBase64(publicKey.data(), s32(publicKey.size()));

    const rde::vector<u8> message = DecodeBase64ToBytes(sessionId, 0);
    u8 signingPublic[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_seed_keypair(signingPublic, signingKey.Data(), seed);
    rde::string signature;
    // An id that decodes to nothing is not signed, and the signature goes out as an empty text.
    if (!message.empty()) {
        u8 bytes[crypto_sign_BYTES];
        crypto_sign_detached(bytes, nullptr, message.data(), message.size(), signingKey.Data());
        signature = EncodeBytesToBase64(bytes, crypto_sign_BYTES);
    }

    if (!boxSecret.Resize(crypto_box_SECRETKEYBYTES)) return false;
    // The fixed key is used only when it has exactly the right length; with any other length, an
    // empty one included, a random key is made.
    if (fixedBoxKey.size() == crypto_box_SECRETKEYBYTES)
        memcpy(boxSecret.Data(), fixedBoxKey.data(), crypto_box_SECRETKEYBYTES);
    else
        randombytes_buf(boxSecret.Data(), crypto_box_SECRETKEYBYTES);
    u8 boxPublic[crypto_box_PUBLICKEYBYTES];
    // The public half is derived from the secret one, so the two match for a fixed key as well. It
    // goes out in the body and is needed again to open the reply.
    crypto_scalarmult_base(boxPublic, boxSecret.Data());
    if (EncodeBase64(reinterpret_cast<char*>(boxText.Data()), kBase64Of32, boxSecret.Data(),
                     crypto_box_SECRETKEYBYTES) != 0)
        return false;
    result.boxPrivateKey = LockedBuffer<char>(reinterpret_cast<const char*>(boxText.Data()));
    result.boxPublicKey = EncodeBytesToBase64(boxPublic, crypto_box_PUBLICKEYBYTES);

    rapidjson::StringBuffer body;
    rapidjson::Writer<rapidjson::StringBuffer> writer(body);
    writer.StartObject();
    writer.Key("id");
    writer.String(sessionId);
    writer.Key("signature");
    writer.String(signature.c_str(), rapidjson::SizeType(signature.length()));
    writer.Key("box");
    writer.String(result.boxPublicKey.c_str(), rapidjson::SizeType(result.boxPublicKey.length()));
    writer.EndObject();
    ReallocBuffer reply;
    LockedBuffer<u8> secret;
    // The secret is read only after the post succeeded. Opening it needs the same box key pair
    // whose public half was just sent.
    if (!PostCall(kCommitPrivateSessionCall, body, reply) ||
        !ReadSessionSecret(reply.Text(), reply.Size(), boxPublic, boxSecret.Data(), secret))
        return false;
    if (!LockedText(result.secret, secret.Data(), secret.Size())) return false;
    // Set last, as a session with an id is what ChooseSession takes for a usable one.
    result.id = sessionId;
    return true;
}

}  // namespace

// True means that an exchange is queued or already under way; false means none was started by this
// call. The caller must hold the keys lock, as ChooseSession does, because the key's flag is read
// and written here and by the job.
bool Account::StartPrivateSession(Key& key) {
    if (key.kind != kPrivateKey || !key.privateSession.id.empty()) return false;
    // One exchange at a time for a key: further calls while it runs do not queue another.
    if (key.privateSessionRequested) return true;
    key.privateSessionRequested = true;
    auto* record = new PrivateSessionRecord;
    record->account = this;
    record->address = key.encryptedKey.address.Text();
    KeyPair pair;
    bool unlocked = false;
    {
        ProtectedBuffer::ReadView password = m_password.AcquireRead();
        // The password text ends at its NUL, or at the buffer's end.
        LockedBuffer<char> text;
        // The extra byte leaves room for a NUL when the password fills its whole buffer.
        if (password.Data() && text.Resize(u32(password.Length()) + 1)) {
            memcpy(text.Data(), password.Data(), size_t(password.Length()));
            unlocked = UnlockKeyPair(key.encryptedKey, pair, text.Data(), m_keyDerivation);
        }
    }
    // The length is checked because the copy below reads exactly kKeySeedBytes.
    if (!unlocked || pair.secret.Length() != s32(kKeySeedBytes)) {
        delete record;
        return false;
    }
    {
        ProtectedBuffer::ReadView seed = pair.secret.AcquireRead();
        // The seed starts at index 1, between the two zero bytes; the job reads it from the same
        // offset.
        memcpy(record->seed.Data() + 1, seed.Data(), kKeySeedBytes);
    }
    if (TryQueue(AccountLane::Session, &RunPrivateSessionJob, record)) return true;
    // A full queue: the next call asks again.
    key.privateSessionRequested = false;
    // A refused record still belongs to this method.
    delete record;
    return false;
}

void Account::RunPrivateSessionJob(void* data, internal::ThreadId*) {
    auto* record = static_cast<PrivateSessionRecord*>(data);
    Account& account = *record->account;
    if (!account.MayRun()) {
        delete record;
        return;
    }
    Session result;
    // The address is parsed from the record's text, so the job does not touch the key until it
    // holds the lock.
    result.address = Address::Parse(record->address.c_str(), 0, nullptr);
    LockedBuffer<u8> boxSecret;
    bool done = false;
    {
        rapidjson::StringBuffer body;
        rapidjson::Writer<rapidjson::StringBuffer> writer(body);
        writer.StartObject();
        writer.Key("address");
        writer.String(record->address.c_str(), rapidjson::SizeType(record->address.length()));
        writer.EndObject();
        ReallocBuffer reply;
        rde::string id;
        // The steps run from left to right and stop at the first failure, so Exchange sees only an
        // id that was really read.
        done = PostCall(kMakePrivateSessionCall, body, reply) && ReadSessionId(reply.Text(), reply.Size(), id) &&
               Exchange(record->seed.Data() + 1, id.c_str(), account.m_testBoxKey, result, boxSecret);
    }
    // Taken only after the network calls, so that the keys are not locked while the service
    // answers.
    FutexLock lock(account.m_keysLock);
    for (Key* key : account.m_keys) {
        // The key is looked up again by its address. If it is gone by now, the loop finds no match
        // and the result is dropped.
        if (key->kind != kPrivateKey || key->encryptedKey.address.Text() != record->address) continue;
        if (done) key->privateSession = result;
        // Cleared after a failure too, so that the next ChooseSession can ask for a new exchange.
        key->privateSessionRequested = false;
        break;
    }
    delete record;
}

}  // namespace tavik

// Signature lines of the platform web API's calls: HMAC-SHA512 against the
// published vectors, the header's form, and the signed posts on a loopback
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/http_test_server.h"
#include "support/loopback.h"
#include "tarvel-api/web/signed_request.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/web/curl_api.h"

namespace tavik {
namespace {

std::string Hex(const u8* bytes, u32 count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (u32 i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}
std::vector<u8> Repeat(u8 byte, u32 count) { return std::vector<u8>(count, byte); }
std::vector<u8> TextBytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }
ByteView View(const std::vector<u8>& bytes) { return ByteView(bytes.data(), u32(bytes.size())); }

// RFC 4231, HMAC-SHA-512; case 5 compares its first 16 bytes.
struct HmacCase {
    std::vector<u8> key;
    std::vector<u8> message;
    std::string digest;
};

std::vector<HmacCase> Rfc4231Cases() {
    std::vector<u8> key4;
    for (u8 b = 1; b <= 25; ++b) key4.push_back(b);
    return {
        {Repeat(0x0b, 20), TextBytes("Hi There"),
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {TextBytes("Jefe"), TextBytes("what do ya want for nothing?"),
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {key4, Repeat(0xcd, 50),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {Repeat(0x0c, 20), TextBytes("Test With Truncation"), "415fad6271580a531d4179bc891d87a6"},
        {Repeat(0xaa, 131), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {Repeat(0xaa, 131),
         TextBytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
               "needs to be hashed before being used by the HMAC algorithm."),
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
}

TEST(HmacSha512, MatchesRfc4231) {
    int number = 1;
    for (const HmacCase& c : Rfc4231Cases()) {
        u8 out[kHmacSha512Bytes];
        HmacSha512(out, c.key.data(), u32(c.key.size()), c.message.data(), u32(c.message.size()));
        EXPECT_EQ(Hex(out, u32(c.digest.size() / 2)), c.digest) << "case " << number;
        ++number;
    }
}

TEST(ToLowerText, OnlyCapitalLettersChange) {
    EXPECT_STREQ(ToLowerText(rde::string("AZaz09-_ ~@[`{")).c_str(), "azaz09-_ ~@[`{");
    EXPECT_TRUE(ToLowerText(rde::string()).empty());
}

TEST(MakeSignatureHeader, NameColonSpaceAndLowerCaseDigits) {
    LocalScope<512> scope;
    const HmacCase rfc1 = Rfc4231Cases()[0];
    // Length 0 measures the text; case 1's digest holds letter digits (0xAA).
    const char* line = MakeSignatureHeader(scope, "Hi There", 0, View(rfc1.key), kHmacHeaderName);
    EXPECT_EQ(std::string(line), "HMAC: " + rfc1.digest);
    EXPECT_EQ(strlen(line), 134u);
    EXPECT_EQ(line[134], '\0');

    // The empty message is still signed: 128 digits.
    u8 empty[kHmacSha512Bytes];
    HmacSha512(empty, rfc1.key.data(), u32(rfc1.key.size()), nullptr, 0);
    const char* emptyLine = MakeSignatureHeader(scope, "", 0, View(rfc1.key), kSessionHmacHeaderName);
    EXPECT_EQ(std::string(emptyLine), "SESSION_HMAC: " + Hex(empty, kHmacSha512Bytes));
    // No body is the empty one, whatever length comes with it.
    EXPECT_STREQ(MakeSignatureHeader(scope, nullptr, 0, View(rfc1.key), kSessionHmacHeaderName), emptyLine);
    EXPECT_STREQ(MakeSignatureHeader(scope, nullptr, 5, View(rfc1.key), kSessionHmacHeaderName), emptyLine);
}

TEST(MakeSignatureHeader, SameInputSameLineOneByteChangesIt) {
    LocalScope<1024> scope;
    const std::vector<u8> key = TextBytes("0123456789abcd");
    const char body[] = "{\"begin\":0,\"end\":10}";
    std::string changed = body;
    changed[3] = 'B';
    const std::string first = MakeSignatureHeader(scope, body, sizeof body - 1, View(key), kHmacHeaderName);
    EXPECT_EQ(first, MakeSignatureHeader(scope, body, sizeof body - 1, View(key), kHmacHeaderName));
    EXPECT_NE(first, MakeSignatureHeader(scope, changed.data(), u32(changed.size()), View(key), kHmacHeaderName));
    // Only the given bytes are signed.
    EXPECT_NE(first, MakeSignatureHeader(scope, body, sizeof body - 2, View(key), kHmacHeaderName));
}

using Server = test::HttpTestServer;

// The header names of a request, in the order sent.
std::vector<std::string> HeaderNames(const Server::Request& request) {
    std::vector<std::string> names;
    for (const auto& header : request.headers) names.push_back(header.first);
    return names;
}
size_t Position(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return names.size();
}

class SignedPostTest : public ::testing::Test {
protected:
    GlobalInitializer<CurlApiUser> library;
    Server server;
    CurlHandle handle;
    ReallocBuffer response;
    const HmacCase rfc1 = Rfc4231Cases()[0];
    const HmacCase rfc2 = Rfc4231Cases()[1];
};

TEST_F(SignedPostTest, SendsTheExactBodyWithItsDigestAsJson) {
    ASSERT_TRUE(PostSigned(handle, response, server.Url("/api/steam_auth").c_str(), "Hi There", 0, View(rfc1.key)));
    ASSERT_EQ(server.RequestCount(), 1u);
    const Server::Request request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/steam_auth");
    EXPECT_EQ(request.body, "Hi There");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("HMAC"), rfc1.digest);
    EXPECT_FALSE(request.HasHeader("SESSION_HMAC"));
}

TEST_F(SignedPostTest, SucceedsBelowStatus400AndKeepsTheReplyEitherWay) {
    const struct {
        int status;
        bool ok;
    } cases[] = {{200, true}, {399, true}, {400, false}, {404, false}, {500, false}};
    for (const auto& c : cases) {
        server.QueueReply(Server::Reply(c.status, "reply " + std::to_string(c.status)));
        response.Clear();
        EXPECT_EQ(PostSigned(handle, response, server.Url().c_str(), "{}", 0, View(rfc1.key)), c.ok) << c.status;
        EXPECT_EQ(std::string(response.Text()), "reply " + std::to_string(c.status));
    }
}

TEST_F(SignedPostTest, RedirectsAreFollowedAndTheFinalStatusJudged) {
    for (const int final : {200, 404}) {
        server.QueueReply(Server::Reply(301).WithLocation(server.Url("/moved")));
        server.QueueReply(Server::Reply(final, "end"));
        response.Clear();
        EXPECT_EQ(PostSigned(handle, response, server.Url("/old").c_str(), "{}", 0, View(rfc1.key)), final == 200);
        EXPECT_EQ(server.Requests().back().target, "/moved");
        EXPECT_EQ(handle.Status(), final);
    }
}

TEST_F(SignedPostTest, NoConnectionFails) {
    const std::string url = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/";
    EXPECT_FALSE(PostSigned(handle, response, url.c_str(), "{}", 0, View(rfc1.key)));
    const ByteView keys[] = {View(rfc1.key)};
    const char* const names[] = {kHmacHeaderName};
    EXPECT_FALSE(PostSignedMulti(handle, response, url.c_str(), "{}", 0, keys, names));
}

TEST_F(SignedPostTest, MultiSignsOneLinePerPairInKeyOrder) {
    const ByteView keys[] = {View(rfc1.key), View(rfc2.key), View(rfc2.key)};
    const char* const names[] = {kHmacHeaderName, kSessionHmacHeaderName, "EXTRA"};
    const char body[] = "what do ya want for nothing?";
    const u32 length = sizeof body - 1;
    // One key; surplus names ignored.
    ASSERT_TRUE(PostSignedMulti(handle, response, server.Url().c_str(), body, length, ArrayView(keys, 1), names));
    // Two keys: "HMAC" first; surplus keys ignored.
    ASSERT_TRUE(PostSignedMulti(handle, response, server.Url().c_str(), body, length, keys, ArrayView(names, 2)));
    const std::vector<Server::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);

    EXPECT_FALSE(requests[0].HasHeader("SESSION_HMAC"));
    EXPECT_EQ(requests[0].Header("HMAC").size(), kSignatureDigits);
    const std::vector<std::string> names1 = HeaderNames(requests[1]);
    EXPECT_LT(Position(names1, "Content-Type"), Position(names1, "HMAC"));
    EXPECT_LT(Position(names1, "HMAC"), Position(names1, "SESSION_HMAC"));
    EXPECT_LT(Position(names1, "SESSION_HMAC"), names1.size());
    EXPECT_FALSE(requests[1].HasHeader("EXTRA"));
    EXPECT_EQ(requests[1].Header("SESSION_HMAC"), rfc2.digest);
    EXPECT_EQ(requests[1].Header("HMAC"), requests[0].Header("HMAC"));
}

TEST_F(SignedPostTest, MultiWithoutKeysIsReportedAndGoesOutUnsigned) {
    const char* const names[] = {kHmacHeaderName};
    {
        test::ExpectAssertions expect;
        EXPECT_TRUE(PostSignedMulti(handle, response, server.Url().c_str(), "{}", 0, {}, names));
        EXPECT_TRUE(expect.Saw("!empty()"));
    }
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "{}");
    EXPECT_FALSE(server.Requests()[0].HasHeader("HMAC"));
}

TEST_F(SignedPostTest, MultiLengthZeroSignsAndSendsTheWholeText) {
    const ByteView keys[] = {View(rfc2.key)};
    const char* const names[] = {kHmacHeaderName};
    ASSERT_TRUE(
        PostSignedMulti(handle, response, server.Url().c_str(), "what do ya want for nothing?", 0, keys, names));
    EXPECT_EQ(server.Requests()[0].body, "what do ya want for nothing?");
    EXPECT_EQ(server.Requests()[0].Header("HMAC"), rfc2.digest);
}

}  // namespace
}  // namespace tavik

// Embed mode's login request and the reading of its reply: which replies
// make a login, and what the login result holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel-api/api/embed_login.h"
#include "tarvel/tarvel_text.h"

namespace tavik {
namespace {

using test::Str;

const std::string kLoginAddressText = Str(Address::FromPublicKey(std::vector<u8>(32, 7).data(), 32).Text());

// A reply with the required members, then extra ones.
std::string Reply(const std::string& userId, const std::string& more = "") {
    return R"({"user_id":)" + userId + R"(,"session_id":"s1","secret":"sec","address":")" + kLoginAddressText + "\"" + more +
           "}";
}

struct LoginRead {
    bool ok = false;
    Account::LoginResult login;
    rde::string applicationId;
};

LoginRead ReadText(std::string text) {
    LoginRead read;
    read.ok = ReadLoginReply(text.data(), read.login, read.applicationId);
    return read;
}

TEST(TarvelEmbedLogin, RepliesWithoutTheRequiredMembersMakeNoLogin) {
    const char* const refused[] = {
        "not json",
        "[]",
        R"({"session_id":"s1","secret":"sec","address":"x"})",
    };
    for (const char* text : refused) EXPECT_FALSE(ReadText(text).ok) << text;
    struct Case {
        std::string reply;
        bool ok;
    };
    const Case cases[] = {
        {Reply("42"), true},
        {Reply("\"u-7\""), true},
        {Reply("18446744073709551615"), true},
        {Reply("-1"), false},
        {Reply("4.2"), false},
        {Reply("null"), false},
        {R"({"user_id":1,"secret":"sec","address":")" + kLoginAddressText + "\"}", false},
        {R"({"user_id":1,"session_id":5,"secret":"sec","address":")" + kLoginAddressText + "\"}", false},
        {R"({"user_id":1,"session_id":"s","secret":null,"address":")" + kLoginAddressText + "\"}", false},
        {R"({"user_id":1,"session_id":"s","secret":"sec","address":"Pnot-an-address"})", false},
        {R"({"user_id":1,"session_id":"s","secret":"sec","address":7})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadText(c.reply).ok, c.ok) << c.reply;
}

TEST(TarvelEmbedLogin, TheResultHoldsEveryMemberInItsPlace) {
    const LoginRead read = ReadText(Reply("42", R"(,"user_name":"user","nickname":"Nick","kp_sig_private":"sp",)"
                                           R"("kp_sig_public":"pp","kp_box_private":"bp","kp_box_public":"bb",)"
                                           R"("steam_id":"765","player_data":"{}","extra":"e","app_id":"APP")"));
    ASSERT_TRUE(read.ok);
    const Account::LoginResult& login = read.login;
    EXPECT_EQ(Str(login.userId), "42");
    EXPECT_EQ(Str(login.userName), "user");
    EXPECT_EQ(Str(login.session.id), "s1");
    EXPECT_STREQ(login.session.secret.Data(), "sec");
    EXPECT_EQ(Str(login.session.address.Text()), kLoginAddressText);
    EXPECT_STREQ(login.session.signingPrivateKey.Data(), "sp");
    EXPECT_EQ(Str(login.session.signingPublicKey), "pp");
    EXPECT_STREQ(login.session.boxPrivateKey.Data(), "bp");
    EXPECT_EQ(Str(login.session.boxPublicKey), "bb");
    EXPECT_EQ(Str(login.steamId), "765");
    EXPECT_EQ(Str(login.playerData), "{}");
    EXPECT_EQ(Str(login.extra), "e");
    EXPECT_EQ(Str(login.nickname), "Nick");
    EXPECT_EQ(Str(read.applicationId), "APP");

    // Optional members of another type read as empty; no "app_id" gives the
    // fallback, itself a valid address.
    const LoginRead bare = ReadText(Reply("1", R"(,"user_name":5,"kp_sig_private":null,"kp_box_private":[],"app_id":3)"));
    ASSERT_TRUE(bare.ok);
    EXPECT_TRUE(bare.login.userName.empty());
    EXPECT_TRUE(bare.login.session.signingPrivateKey.Empty());
    EXPECT_TRUE(bare.login.session.boxPrivateKey.Empty());
    EXPECT_EQ(Str(bare.applicationId), kFallbackApplicationId);
    bool error = false;
    EXPECT_EQ(Address::Parse(kFallbackApplicationId, 0, &error).Kind(), 1);
    EXPECT_FALSE(error);
}

TEST(TarvelEmbedLogin, TheNicknameFallsBackToThePlayersPersonaName) {
    struct Case {
        const char* members;
        const char* nickname;
    };
    const Case cases[] = {
        {R"(,"nickname":"","player_data":"{\"personaname\":\"Racer\"}")", "Racer"},
        {R"(,"player_data":"{\"personaname\":\"Racer\"}")", "Racer"},
        {R"(,"nickname":"Nick","player_data":"{\"personaname\":\"Racer\"}")", "Nick"},
        {R"(,"player_data":"not json")", ""},
        {R"(,"player_data":"{\"personaname\":5}")", ""},
        {R"(,"player_data":"[\"personaname\"]")", ""},
    };
    for (const Case& c : cases) {
        const LoginRead read = ReadText(Reply("1", c.members));
        ASSERT_TRUE(read.ok) << c.members;
        EXPECT_EQ(Str(read.login.nickname), c.nickname) << c.members;
    }
}

TEST(TarvelEmbedLogin, TheRequestCarriesTheTicketInHexAndAFreshNonce) {
    rde::vector<u8> ticket;
    for (u8 b : {0x01, 0xAB, 0xFF}) ticket.push_back(b);
    EXPECT_EQ(Str(LoginRequestBody(480, ticket, "nonce")),
              R"({"app_id":480,"tarvel_nonce":"nonce","ticket":"01ABFF"})");
    const std::string first = Str(LoginNonce());
    const std::string second = Str(LoginNonce());
    EXPECT_NE(first, second);
    for (const std::string& nonce : {first, second}) {
        EXPECT_EQ(nonce.size(), 24u);
        EXPECT_EQ(nonce.substr(22), "==");
    }
}

}  // namespace
}  // namespace tavik

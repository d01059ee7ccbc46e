// The one JSON parse of outside texts: its depth and size caps, in place and
// not, and the engine's readers and the content tool's over it.
#include "tavik/core/json_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
#include "support/deep_json.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/dev/dev_connection.h"

namespace tavik::test {
namespace {

// Nests exactly `depth` arrays and closes them all, so Closed(3) is "[[[]]]". The text is valid
// JSON, which leaves the depth cap as the only ground for refusing it. The first bracket past a
// cap of n sits at byte n, which is why the offsets below equal kJsonMaxDepth.
std::string Closed(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, RefusesWhatIsDeeperOrLargerThanItsCaps) {
    const struct {
        const char* name;
        std::string text;
        JsonLimits limits;
        const char* error;  // null: read
        // Byte at which the parse stopped, 0 when the text is read. In the mixed case the openings
        // are at bytes 0, 5, 6 and 11, so with a cap of 3 the fourth, at 11, is refused. For a
        // text over the size cap it is the cap itself.
        u64 offset;
    } cases[] = {
        {"arrays at the cap", Closed(kJsonMaxDepth), {}, nullptr, 0},
        {"arrays one past the cap", Closed(kJsonMaxDepth + 1), {}, json_texts::kTooDeep, kJsonMaxDepth},
        {"a million closed arrays", Closed(1000000), {}, json_texts::kTooDeep, kJsonMaxDepth},
        {"objects and arrays mixed, one past", R"({"a":[{"b":[1]}]})", {kJsonMaxBytes, 3}, json_texts::kTooDeep, 11},
        {"brackets in a string are text", R"(["[[[[{{{{"])", {kJsonMaxBytes, 1}, nullptr, 0},
        {"a text at the size cap", "[1]", {3}, nullptr, 0},
        {"a text past the size cap", "[1] ", {3}, json_texts::kTooLarge, 3},
        {"cut short", "[1,", {}, "Invalid value.", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool insitu : {false, true}) {
            rapidjson::Document doc;
            doc.SetObject();  // what a refusal must not leave behind
            // In-place parsing writes into its buffer, so each pass works on its own copy and
            // c.text stays whole for the next one.
            std::string text = c.text;
            const JsonParseResult r = insitu ? ParseJsonInsitu(doc, text.data(), c.limits)
                                             : ParseJson(doc, text.data(), text.size(), c.limits);
            EXPECT_EQ(bool(r), c.error == nullptr) << insitu;
            EXPECT_STREQ(r.error, c.error ? c.error : "") << insitu;
            EXPECT_EQ(r.offset, c.offset) << insitu;
            // The texts that are read all have an array as root, so a null document can only come
            // from a refusal.
            EXPECT_EQ(doc.IsNull(), c.error != nullptr) << insitu;
        }
    }
}

TEST(JsonParse, SizedTextsNeedNoTerminatorAndInPlaceStringsPointIntoTheText) {
    // The parser is told 5 bytes. Reading on to the 'x' would find a stray character after the
    // closed array and fail.
    const char sized[] = {'[', '"', 'a', '"', ']', 'x'};
    rapidjson::Document doc;
    ASSERT_TRUE(ParseJson(doc, sized, 5));
    EXPECT_STREQ(doc[0].GetString(), "a");
    EXPECT_FALSE(ParseJson(doc, nullptr, 5));

    std::string text = R"(["name"])";
    ASSERT_TRUE(ParseJsonInsitu(doc, text.data()));
    // Byte 0 is the bracket and byte 1 the quote, so the string starts at byte 2. Equal pointers
    // show that nothing was copied: the text must outlive any use of the document's strings.
    EXPECT_EQ(doc[0].GetString(), text.data() + 2);
    EXPECT_FALSE(ParseJsonInsitu(doc, nullptr));
}

// The engine's and the content tool's readers: each refuses the deep texts
// with its own message and reads its valid one.
TEST(JsonParse, TheEnginesReadersRefuseDeepNesting) {
    const struct {
        const char* name;
        std::string valid;
        const char* error;  // in the reader's log line or message
        size_t maxBytes;    // its size cap, under which the depth is what is refused
        // Returns whether the text was accepted. The devtool reader leaves the error string alone
        // and reports through the log; the other two fill it.
        std::function<bool(const std::string&, std::string&)> read;
    } readers[] = {
        {"devtool message", R"({"type":"refresh","files":[]})", "Refused a devtool message: ",
         DevConnectionImpl::kMaxRefreshText,
         [](const std::string& text, std::string&) {
             // A new connection for each text, so one refused message cannot affect the next.
             LocalScope<4096> scope("devtool");
             DevConnectionImpl* dev = scope->New<DevConnectionImpl>();
             return dev->RefreshFiles(text.data(), u32(text.size()), true);
         }},
        {"model source", "{}", "JSON error at byte ", size_t(64) << 20,
         [](const std::string& text, std::string& error) {
             content::ModelDescription description;
             return content::ParseModelJson(text, description, error);
         }},
        {"shader pack source", R"({"name": "a.fxp"})", "JSON error at byte ", size_t(64) << 20,
         [](const std::string& text, std::string& error) {
             content::ShaderPackSource source;
             return content::ParseShaderPackJson(text, source, error);
         }},
    };
    for (const auto& reader : readers) {
        for (const DeepJsonCase& c : DeepJsonCases(reader.valid, reader.maxBytes)) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            LogCapture log;
            std::string error;
            EXPECT_EQ(reader.read(c.text, error), c.valid) << error;
            // Joins the two places a reader may report to, so the same checks serve all of them.
            // The capture is made anew for each case and holds no earlier case's lines.
            const std::string said = error + (log.Lines().empty() ? "" : log.Lines().back());
            // Works both ways: a refusal must carry the reader's own prefix and the depth message,
            // and a valid text must produce neither.
            EXPECT_EQ(said.find(reader.error) != std::string::npos, !c.valid) << said;
            EXPECT_EQ(said.find(json_texts::kTooDeep) != std::string::npos, !c.valid) << said;
        }
    }
}

}  // namespace
}  // namespace tavik::test

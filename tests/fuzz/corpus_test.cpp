// Every input the fuzzers kept runs through their readers again, under the
// ordinary sanitizer build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/big_integer_text_fuzz_driver.h"
#include "fuzz/billboard_fuzz_driver.h"
#include "fuzz/account_replies_fuzz_driver.h"
#include "fuzz/embed_replies_fuzz_driver.h"
#include "fuzz/chain_reply_fuzz_driver.h"
#include "fuzz/controls_fuzz_driver.h"
#include "fuzz/dds_fuzz_driver.h"
#include "fuzz/fmod_bank_fuzz_driver.h"
#include "fuzz/fxp_fuzz_driver.h"
#include "fuzz/game_record_fuzz_driver.h"
#include "fuzz/gui_asset_fuzz_driver.h"
#include "fuzz/hero_cams_fuzz_driver.h"
#include "fuzz/imgui_ini_fuzz_driver.h"
#include "fuzz/inventory_fuzz_driver.h"
#include "fuzz/item_rom_fuzz_driver.h"
#include "fuzz/leaderboard_fuzz_driver.h"
#include "fuzz/link_replies_fuzz_driver.h"
#include "fuzz/manifest_fuzz_driver.h"
#include "fuzz/markup_fuzz_driver.h"
#include "fuzz/mesh_fuzz_driver.h"
#include "fuzz/midi_fuzz_driver.h"
#include "fuzz/motion_message_fuzz_driver.h"
#include "fuzz/ois_fuzz_driver.h"
#include "fuzz/online_replies_fuzz_driver.h"
#include "fuzz/overlay_fuzz_driver.h"
#include "fuzz/part_catalogue_fuzz_driver.h"
#include "fuzz/proxy_fuzz_driver.h"
#include "fuzz/pulse_fuzz_driver.h"
#include "fuzz/replication_fuzz_driver.h"
#include "fuzz/scene_config_fuzz_driver.h"
#include "fuzz/sfmt_fuzz_driver.h"
#include "fuzz/table_fuzz_driver.h"
#include "fuzz/tarvel_cache_fuzz_driver.h"
#include "fuzz/tarvel_codecs_fuzz_driver.h"
#include "fuzz/tarvel_fuzz_driver.h"
#include "fuzz/replay_fuzz_driver.h"
#include "fuzz/track_fuzz_driver.h"
#include "fuzz/web_fuzz_driver.h"
#include "fuzz/yojimbo_fuzz_driver.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Calls check(path, bytes) for every file of the corpus folder; expects some.
template <class Check>
void ForEachInput(const char* folder, Check&& check) {
    namespace fs = std::filesystem;
    const fs::path corpus = folder;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        check(entry.path().string(), bytes);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(ManifestCorpus, EveryInputIsReadSafely) {
    ForEachInput(TAVIK_MANIFEST_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunManifestInput(bytes.data(), bytes.size())) << path;
        // Only colliding names may trip the name-consistency checks.
        for (const std::string& e : expect.Expressions()) EXPECT_EQ(e.rfind("found == ", 0), 0u) << path << e;
    });
}

TEST(MidiCorpus, EveryMessageKeepsTheBoardInItsRanges) {
    ForEachInput(TAVIK_MIDI_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunMidiInput(bytes.data(), bytes.size())) << path;
        for (const std::string& e : expect.Expressions()) EXPECT_TRUE(fuzz::MidiExpectedReport(e.c_str())) << path << e;
    });
}

TEST(ImGuiIniCorpus, EveryInputIsReadSafely) {
    // A settings file is the user's: any report fails the test.
    ForEachInput(TAVIK_IMGUI_INI_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunImGuiIniInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(MarkupCorpus, EveryInputIsReadSafely) {
    // Markup is checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_MARKUP_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunMarkupInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(GuiAssetCorpus, EveryInputIsReadSafely) {
    // Images and fonts are the user's or the packs': any report fails the test.
    ForEachInput(TAVIK_GUI_ASSET_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunGuiAssetInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(OverlayCorpus, EveryInputIsReadSafely) {
    ForEachInput(TAVIK_OVERLAY_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunOverlayInput(bytes.data(), bytes.size())) << path;
        for (const std::string& e : expect.Expressions()) EXPECT_TRUE(fuzz::IsExpectedOverlayReport(e.c_str())) << path;
    });
}

TEST(ReplicationCorpus, EveryInputIsReadSafely) {
    // Stream contents are checked, never asserted: any report fails the test.
    // The gameplay's inputs replay in app_tests, which links the game.
    ForEachInput(TAVIK_REPLICATION_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        if (fuzz::IsGameplayReplicationInput(bytes.data(), bytes.size())) return;
        EXPECT_TRUE(fuzz::RunReplicationInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(SceneConfigCorpus, EveryAcceptedImageComesOutAgain) {
    // Stream contents are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_SCENE_CONFIG_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunSceneConfigInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(TableCorpus, EveryInputIsReadSafely) {
    // Stream contents are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_TABLE_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunTableInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(BillboardCorpus, EveryInputIsReadSafely) {
    // Replicated billboards are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_BILLBOARDS_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunBillboardInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(FmodBankCorpus, EveryInputIsReadSafely) {
    // Bank bytes are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_FMOD_BANK_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunFmodBankInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(ProxyCorpus, EveryInputIsReadSafely) {
    // Environment values are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_PROXY_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunProxyInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(YojimboCorpus, EveryInputIsDroppedOrReadSafely) {
    ForEachInput(TAVIK_YOJIMBO_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunYojimboInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(WebCorpora, EveryInputIsReadSafely) {
    const struct {
        const char* folder;
        bool (*run)(const u8*, size_t);
    } targets[] = {
        {TAVIK_WEBBY_REQUEST_CORPUS, &fuzz::RunWebbyRequestInput},
        {TAVIK_WEBBY_FRAME_CORPUS, &fuzz::RunWebbyFrameInput},
        {TAVIK_WEBBY_STREAM_CORPUS, &fuzz::RunWebbyStreamInput},
        {TAVIK_REFRESH_FILES_CORPUS, &fuzz::RunRefreshFilesInput},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.folder);
        ForEachInput(target.folder, [&](const std::string& path, const std::vector<u8>& bytes) {
            ExpectAssertions expect;
            EXPECT_TRUE(target.run(bytes.data(), bytes.size())) << path;
            for (const std::string& e : expect.Expressions())
                EXPECT_TRUE(fuzz::IsExpectedRefreshAssertion(e.c_str())) << path << e;
        });
    }
}

TEST(MotionMessageCorpus, EveryInputIsHandledSafely) {
    // Client messages are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_MOTION_MESSAGE_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunMotionMessageInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(OisStreamCorpus, EveryInputIsReadSafely) {
    // A device's bytes are checked, never asserted: any report fails the test.
    ForEachInput(TAVIK_OIS_STREAM_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunOisStreamInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(DdsCorpus, EveryInputIsReadSafely) {
    // Damaged files are outside data: checked, never asserted.
    ForEachInput(TAVIK_DDS_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunDdsInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(SfmtCorpus, EveryInputIsReadSafely) {
    // Damaged packs and containers are outside data: checked, never asserted.
    ForEachInput(TAVIK_SFMT_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions none;
        EXPECT_TRUE(fuzz::RunStreamFormatInput(bytes.data(), bytes.size())) << path;
        EXPECT_EQ(none.Count(), 0) << path;
    });
}

TEST(FxpCorpus, EveryInputIsReadSafely) {
    // Damaged packs are outside data: checked, never asserted (names with
    // capitals aside).
    ForEachInput(TAVIK_FXP_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunShaderPackInput(bytes.data(), bytes.size())) << path;
        for (const std::string& e : expect.Expressions())
            EXPECT_TRUE(fuzz::IsExpectedShaderPackAssertion(e.c_str())) << path << e;
    });
}

TEST(MeshCorpus, EveryInputIsReadSafely) {
    ForEachInput(TAVIK_MESH_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunMeshInput(bytes.data(), bytes.size())) << path;
        for (const std::string& e : expect.Expressions())
            EXPECT_TRUE(fuzz::IsExpectedMeshAssertion(e.c_str())) << path << e;
    });
}

TEST(TrackCorpus, EveryInputIsReadSafely) {
    // Spline points and names are outside data: checked, never asserted.
    ForEachInput(TAVIK_TRACK_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunTrackInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(PulseCorpus, EveryRewriteTouchesOnlyItsValue) {
    // Popup markup and attributes come from the content: no input asserts.
    ForEachInput(TAVIK_PULSE_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunPulseInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(ReplayCorpus, EveryInputIsReadSafely) {
    // Replay files are outside data: checked, never asserted.
    ForEachInput(TAVIK_REPLAY_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunReplayInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(GameRecordCorpus, EveryInputIsReadSafely) {
    // Record files are outside data: checked, never asserted.
    ForEachInput(TAVIK_GAME_RECORD_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunGameRecordInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(HeroCamsCorpus, EveryInputIsReadSafely) {
    // Hero-shot files are outside data: checked, never asserted.
    ForEachInput(TAVIK_HERO_CAMS_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunHeroCamsInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(LeaderboardCorpus, EveryReplyShowsAsTextInItsRows) {
    ForEachInput(TAVIK_LEADERBOARD_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunLeaderboardInput(bytes.data(), bytes.size())) << path;
        for (const std::string& e : expect.Expressions())
            EXPECT_TRUE(fuzz::LeaderboardExpectedAssertion(e.c_str())) << path;
    });
}

TEST(TarvelCorpus, EveryInputKeepsTheDecodeRules) {
    // The library's records are outside data: checked, never asserted.
    ForEachInput(TAVIK_TARVEL_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunTarvelInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(TarvelCodecsCorpus, EveryTextDecodesIntoItsExactBuffer) {
    // Codec input is outside data: checked, never asserted.
    ForEachInput(TAVIK_TARVEL_CODECS_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunTarvelCodecsInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(BigIntegerTextCorpus, EveryTextParsesCanonicallyAndPlainOnesRoundTrip) {
    // Id texts come from replies: refused by the flag, never asserted.
    ForEachInput(TAVIK_BIG_INTEGER_TEXT_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        EXPECT_TRUE(fuzz::RunBigIntegerTextInput(bytes.data(), bytes.size())) << path;
    });
}

TEST(TarvelReaderCorpora, EveryInputIsReadSafely) {
    // Node replies, ROM bytes, web API replies and cache files are outside
    // data: refused by their results, never asserted.
    fuzz::PrepareTarvelCacheInput();
    const struct {
        const char* folder;
        bool (*run)(const u8*, size_t);
    } corpora[] = {{TAVIK_CHAIN_REPLY_CORPUS, &fuzz::RunChainReplyInput},
                   {TAVIK_ITEM_ROM_CORPUS, &fuzz::RunItemRomInput},
                   {TAVIK_TARVEL_CACHE_CORPUS, &fuzz::RunTarvelCacheInput},
                   {TAVIK_ACCOUNT_REPLIES_CORPUS, &fuzz::RunAccountRepliesInput},
                   {TAVIK_LINK_REPLIES_CORPUS, &fuzz::RunLinkRepliesInput},
                   {TAVIK_EMBED_REPLIES_CORPUS, &fuzz::RunEmbedRepliesInput}};
    for (const auto& corpus : corpora) {
        ForEachInput(corpus.folder, [&](const std::string& path, const std::vector<u8>& bytes) {
            ExpectAssertions expect;
            EXPECT_TRUE(corpus.run(bytes.data(), bytes.size())) << path;
            EXPECT_EQ(expect.Count(), 0) << path;
        });
    }
}

TEST(InventoryCorpus, EveryInputIsReadSafely) {
    // Cache files and definition texts are outside data: checked, never asserted.
    ForEachInput(TAVIK_INVENTORY_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunInventoryInput(bytes.data(), bytes.size())) << path;
        EXPECT_EQ(expect.Count(), 0) << path;
    });
}

TEST(JsonFileCorpora, EveryInputIsReadSafely) {
    // The user's controls files and the packs' part catalogue: checked, never
    // asserted; any report fails the test.
    const struct {
        const char* folder;
        bool (*run)(const u8*, size_t);
    } targets[] = {
        {TAVIK_CONTROLS_CORPUS, &fuzz::RunControlsInput},
        {TAVIK_PART_CATALOGUE_CORPUS, &fuzz::RunPartCatalogueInput},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.folder);
        ForEachInput(target.folder, [&](const std::string& path, const std::vector<u8>& bytes) {
            EXPECT_TRUE(target.run(bytes.data(), bytes.size())) << path;
        });
    }
}

TEST(OnlineRepliesCorpus, EveryInputIsReadSafely) {
    // Replies of outside services: checked, never asserted.
    ForEachInput(TAVIK_ONLINE_REPLIES_CORPUS, [](const std::string& path, const std::vector<u8>& bytes) {
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunOnlineRepliesInput(bytes.data(), bytes.size())) << path;
        EXPECT_EQ(expect.Count(), 0) << path;
    });
}

}  // namespace
}  // namespace tavik::test

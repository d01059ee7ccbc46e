// The gameplay recording window: the record files it lists and loads into a
// scene switch, the record file check, and the timeline's scale and clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/scene/scene_rig.h"
#include "dev/game_record_window.h"
#include "scene/game_record.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik::test {
namespace {

// Checks the gameplay recording window together with the record files it reads. RecordFileFolder
// builds the bytes of a record by hand and writes them to the records folder, from where
// GameRecord loads them by name, directly or through the window's ScanFiles and LoadSelected. A
// successful load in the window ends as a scene request in the SceneTransition, which the test
// takes back and frees itself. The timeline is checked twice: its static scale functions with
// plain numbers, and its drawing through headless mouse and key input, where a click arrives as a
// requested playback time in the record.
struct RecordChunkLayout {
    double start, end;
    u32 compressedBytes;
};

// Record files as the recording writes them: header, the scene
// configuration as a framed object, then the chunk records.
class RecordFileFolder {
public:
    // The path is the same for every instance and the destructor removes the whole folder, so keep
    // one alive at a time; each test then starts with no files from another.
    RecordFileFolder() : m_folder(UserFolder() + "records/") { std::filesystem::create_directories(m_folder); }
    ~RecordFileFolder() { std::filesystem::remove_all(m_folder); }

    static std::string Bytes(const char* scene, const std::vector<RecordChunkLayout>& chunks) {
        GameSceneConfig config;
        config.scene = scene;
        std::vector<u64> words(4096);
        BitStream<1> stream(words.data(), u32(words.size()));
        SerializeObjectFramed(stream, &config, bind::TypeOf<GameSceneConfig>());
        // Counts whole 64-bit words and adds one for a partly filled last word: cursor 5 with bits
        // left over gives 6 words, 48 bytes. The size has to be a multiple of 8, as the loader
        // refuses others.
        const u32 objectBytes = 8 * (stream.cursor + (stream.bit ? 1 : 0));
        std::string out;
        Put(out, GameRecord::kTypeTag);
        Put(out, GameRecord::kVersion);
        Put(out, objectBytes);
        Put(out, u32(chunks.size()));
        Put(out, GameRecord::StreamLayoutHash());
        // The checksum reads the fields already in out, so it must come after them and before the
        // object. Its argument is evaluated before Put appends, so out.data() is still valid
        // during the call.
        Put(out, GameRecord::HeaderChecksum(reinterpret_cast<const u8*>(out.data()), words.data(), objectBytes));
        out.append(reinterpret_cast<const char*>(words.data()), objectBytes);
        for (const RecordChunkLayout& c : chunks) {
            Put(out, c.start);
            Put(out, c.end);
            Put(out, u32(c.compressedBytes + 10808));
            Put(out, c.compressedBytes);
            // Filler in place of real compressed data. Loading accepts it, so these files test the
            // layout and the times but cannot be played.
            out.append(c.compressedBytes, 'z');
        }
        return out;
    }
    void Write(const std::string& name, const std::string& bytes) const {
        // A fatal assertion in a helper returns from the helper alone: the test is marked as
        // failed, but its next line still runs.
        ASSERT_TRUE(WriteFile((m_folder + name).c_str(), bytes));
    }
    const std::string& Folder() const { return m_folder; }

private:
    // Appends the value's bytes as they lie in memory, so the argument's type sets the field's
    // width; this is why sizes and counts are passed as u32.
    template <class T>
    static void Put(std::string& out, T value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }

    std::string m_folder;
};

// A record read from a file of the folder; null when it does not load.
struct LoadedRecord {
    // Owns its record and destroys it at the end, so it must not be copied: a copy would destroy
    // the same record again.
    explicit LoadedRecord(const char* name) : record(GameRecord::Create()) {
        if (!record->LoadRecordFromFile(name)) {
            GameRecord::Destroy(record);
            record = nullptr;
        }
    }
    ~LoadedRecord() { GameRecord::Destroy(record); }
    GameRecord* record;
};

// In every row the step times k stays above 30 pixels, so labels have room: 30.5 pixels per second
// still takes a step of 1, at exactly 30 it goes to 5, and at 0.1 it takes 310, which is 31
// pixels.
TEST(GameRecordTimeline, LabelStepFollowsThePixelsPerSecond) {
    struct Case {
        double k;  // pixels per second
        double step;
    };
    const Case cases[] = {{40, 1}, {30.5, 1}, {30, 5}, {20, 5}, {6, 30}, {2, 30}, {1, 40}, {0.5, 70}, {0.1, 310}};
    const double width = 600.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        // The second argument is the number of seconds that fit on the ruler, for example 600 / 40
        // = 15.
        EXPECT_EQ(ImGuiGameRecordWindow::LabelStep(c.k, width / c.k, width), c.step);
    }
}

// The count is the width divided by the pixels of one step, rounded up: 510 / (5 * 20) is 5.1 and
// gives 6. NaN needs its own handling, because converting it to an unsigned integer is undefined.
TEST(GameRecordTimeline, SegmentsCoverTheRulerAndEmptyScalesHaveNone) {
    struct Case {
        const char* name;
        double width, step, k;
        u32 segments;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"exact", 500, 5, 20, 5},
        {"the last one clipped", 510, 5, 20, 6},
        {"narrower than one", 10, 30, 2, 1},
        {"no width", 0, 1, 40, 0},
        {"infinite scale", 500, 1, inf, 0},
        {"no scale", 500, 1, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImGuiGameRecordWindow::SegmentCount(c.width, c.step, c.k), c.segments);
    }
}

TEST(GameRecordTimeline, MouseFractionMapsToRecordTime) {
    LocalScope<4096> scope("records");
    auto* window = scope->New<ImGuiGameRecordWindow>();
    struct Case {
        float viewStart, viewSpan;
        double mouseX;  // on a ruler from x = 100, 400 wide
        double seconds;  // of a 60-second record
    };
    // The time is (viewStart + viewSpan * fraction) * duration. In the fourth row the mouse is at
    // (300 - 100) / 400 = 0.5, so (0.5 + 0.25 * 0.5) * 60 = 37.5.
    const Case cases[] = {{0, 1, 100, 0}, {0, 1, 500, 60}, {0, 1, 300, 30}, {0.5f, 0.25f, 300, 37.5}, {0.25f, 1, 100, 15}};
    for (const Case& c : cases) {
        window->m_viewStart = c.viewStart;
        window->m_viewSpan = c.viewSpan;
        EXPECT_DOUBLE_EQ(window->MouseTime(c.mouseX, 100, 400, 60), c.seconds);
    }
}

TEST(GameRecordFile, LoadsOnlyWholeRecordsOfThisVersion) {
    RecordFileFolder files;
    // The second chunk starts at 50, exactly where the first ends, which is allowed. The record
    // then runs from the first chunk's start to the last chunk's end.
    const std::string good = RecordFileFolder::Bytes("testtrack", {{10, 50, 16}, {50, 110, 8}});
    files.Write("GOODFILE", good);
    {
        LoadedRecord loaded("GOODFILE");
        ASSERT_NE(loaded.record, nullptr);
        EXPECT_EQ(loaded.record->StartTime(), 10.0);
        EXPECT_EQ(loaded.record->EndTime(), 110.0);
        // -1 means that no playback time has been requested, as after every load here.
        EXPECT_EQ(loaded.record->TakeRequestedPlaybackTime(), -1.0);
    }

    // Overwrites one 32-bit header field in a copy of the good file. The offsets follow Bytes: 0
    // the type tag, 4 the version, 8 the object size, 12 the chunk count. Everything else, the
    // checksum included, stays as it was.
    auto patched = [&](size_t offset, u32 value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string file;  // written as "BADFILE"; empty: nothing written
        const char* load;
    };
    // The row named "empty" writes a newline, because an empty string means that no file is
    // written. The patched object sizes are 1 << 19 = 524288 bytes, more than the file holds, and
    // 12, which is no multiple of 8.
    const Case cases[] = {
        {"missing", "", "NOFILE"},
        {"empty", "\n", "BADFILE"},
        {"wrong type tag", patched(0, 0x12345678), "BADFILE"},
        {"wrong version", patched(4, 299), "BADFILE"},
        {"header object past the end", patched(8, 1 << 19), "BADFILE"},
        {"header object not whole words", patched(8, 12), "BADFILE"},
        {"more chunks than written", patched(12, 3), "BADFILE"},
        {"chunk data cut short", good.substr(0, good.size() - 1), "BADFILE"},
        {"bytes after the last chunk", good + "x", "BADFILE"},
        {"chunks out of order", RecordFileFolder::Bytes("t", {{50, 60, 0}, {10, 20, 0}}), "BADFILE"},
        {"a chunk ending before it starts", RecordFileFolder::Bytes("t", {{50, 40, 0}}), "BADFILE"},
        {"a name above the folder", "", "../GOODFILE"},
        {"a name in a folder", "", "sub/GOODFILE"},
        {"no name", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.empty()) files.Write("BADFILE", c.file);
        GameRecord* record = GameRecord::Create();
        // Loads the good file first, so the failed load below has something it could spoil.
        ASSERT_TRUE(record->LoadRecordFromFile("GOODFILE"));
        EXPECT_FALSE(record->LoadRecordFromFile(c.load));
        // A failed load keeps what the record held.
        EXPECT_EQ(record->StartTime(), 10.0);
        EXPECT_EQ(record->EndTime(), 110.0);
        GameRecord::Destroy(record);
    }
}

TEST(GameRecordWindow, ScanListsTheRecordsFolderAndCloseEmptiesIt) {
    RecordFileFolder files;
    files.Write("BBBBBBBB", "x");
    files.Write("aaaaaaaa", "x");
    files.Write("CCCCCCCC", "x");
    LocalScope<4096> scope("records");
    auto* window = scope->New<ImGuiGameRecordWindow>();
    // Shows that a scan replaces the list and does not append to it.
    window->m_files.push_back("stale");
    window->ScanFiles();
    std::vector<std::string> names;
    for (const auto& f : window->m_files) names.emplace_back(f.c_str());
    // The expected order ignores case; by plain character codes the capitals would come before
    // "aaaaaaaa".
    EXPECT_EQ(names, (std::vector<std::string>{"aaaaaaaa", "BBBBBBBB", "CCCCCCCC"}));

    struct Case {
        s32 selected;
        bool valid;
    };
    // With three files the valid selections are 0 to 2; -1 stands for none, and 3 is the first
    // index past the end.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{2, true}, Case{3, false}, Case{100, false}}) {
        window->m_selected = c.selected;
        EXPECT_EQ(window->HasValidSelection(), c.valid) << c.selected;
    }

    // The destructor of files removes the folder once more, which is no error for std::filesystem
    // when the path is already gone.
    std::filesystem::remove_all(files.Folder());
    window->ScanFiles();
    EXPECT_TRUE(window->m_files.empty()) << "a missing folder lists nothing";
}

TEST(GameRecordWindow, LoadSwitchesToASceneThatPlaysTheRecordBack) {
    RecordFileFolder files;
    files.Write("AGOODONE", RecordFileFolder::Bytes("recordedtrack", {{5, 65, 8}}));
    files.Write("BROKEN", "not a record");
    Watchdog watchdog;
    SceneRig rig;
    // A fatal assertion in this lambda leaves just the lambda, so the check of rig.ran after it
    // shows that the body was run at all.
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        LocalScope<4096> scope("records");
        auto* window = scope->New<ImGuiGameRecordWindow>();
        window->ScanFiles();
        ASSERT_EQ(window->m_files.size(), 2u);
        SceneTransition& transition = *scene.m_transition;

        // No selection, or past the list: nothing is loaded.
        for (s32 selected : {-1, 2}) {
            // The list holds two files, so 2 is the first index past it.
            window->m_selected = selected;
            EXPECT_EQ(window->LoadSelected(transition, systems, t, FrameTime{}, scene), nullptr);
        }
        // A file that is no record changes nothing.
        window->m_selected = 1;
        {
            LogCapture log;
            EXPECT_EQ(window->LoadSelected(transition, systems, t, FrameTime{}, scene), nullptr);
            EXPECT_TRUE(log.Has("is not a game record"));
        }
        EXPECT_FALSE(transition.IsLoading());

        // The good one, through the window's button.
        window->m_selected = 0;
        // Ends up as renderPlayback in the configuration of the scene that the load makes, checked
        // below.
        window->m_renderNextLoaded = true;
        window->SetOpen(true);
        ImGuiHeadless gui(1280, 2000);
        auto draw = [&] {
            ImGuiLock lock;
            ImGuiGameRecordWindow::DrawFileList(window, &lock, transition, systems, t, FrameTime{}, scene);
        };
        gui.Frame(draw);
        gui.Press(gui.Id("Gameplay Recording", {"Load"}), draw);
        ASSERT_TRUE(transition.IsLoading());
        // The transition publishes the new scene through an atomic pointer; the test reads it here
        // and compares against it later.
        GameScene* next = transition.m_nextSceneRequest.load();
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next->m_playbackRecord, nullptr);
        EXPECT_EQ(next->m_playbackRecord->StartTime(), 5.0);
        EXPECT_TRUE(next->Config().renderPlayback);
        EXPECT_FALSE(next->Config().gameRecord) << "the scene holds the record, its configuration does not";
        EXPECT_EQ(next->m_transition->m_prevScene, &scene);

        // This frame's record of the switch names the new scene.
        LocalScope<4096> frame("frame");
        const SceneTransitionData* data = SceneTransition::PrepareFrame(&transition, frame, nullptr);
        EXPECT_EQ(data->nextScene, next);

        // A second load while one is under way is refused and loses nothing.
        {
            // The refused load trips an assertion inside the transition, so the catcher must be in
            // place before the call.
            ExpectAssertions expect;
            EXPECT_EQ(window->LoadSelected(transition, systems, t, FrameTime{}, scene), nullptr);
            EXPECT_TRUE(expect.Saw("!IsLoading()"));
        }
        EXPECT_EQ(transition.m_nextSceneRequest.load(), next);
        // The switch is not carried out here, so the test has to free the scene itself. The
        // request is cleared first, so that the transition does not keep a pointer to freed
        // memory.
        transition.m_nextSceneRequest = nullptr;
        FreeGameScene(next);
    });
    EXPECT_TRUE(rig.ran);
}

TEST(GameRecordWindow, TheTimelineScrubsAndItsKeysMoveTheView) {
    RecordFileFolder files;
    files.Write("LONGRACE", RecordFileFolder::Bytes("t", {{10, 110, 8}}));
    // Starts and ends at 5, so the file loads but its duration is zero.
    files.Write("ONEFRAME", RecordFileFolder::Bytes("t", {{5, 5, 8}}));
    LoadedRecord race("LONGRACE");
    LoadedRecord still("ONEFRAME");
    ASSERT_TRUE(race.record && still.record);
    LocalScope<4096> scope("records");
    auto* window = scope->New<ImGuiGameRecordWindow>();
    ImGuiHeadless gui(1280, 720);
    GameRecord* shown = race.record;
    // Captures shown by reference: pointing it at another record later changes what the next frame
    // draws.
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGuiLock lock;
        ImGuiGameRecordWindow::DrawTimeline(window, &lock, scope, *shown);
    };
    // Closed: nothing, not even the window.
    gui.Frame(draw);
    EXPECT_EQ(gui.Id("Gameplay Recording", {"##timeline"}), 0u);

    window->SetOpen(true);
    gui.Frame(draw);
    // FindWindowByName searches the current ImGui context, so the headless one has to be made
    // current first.
    ImGui::SetCurrentContext(&gui.Context());
    ::ImGuiWindow* w = ImGui::FindWindowByName("Gameplay Recording");
    ASSERT_NE(w, nullptr);
    // The ruler is taken to fill the content area, from where the first item is placed to the
    // right edge of the work rectangle.
    const float left = w->DC.CursorStartPos.x, top = w->DC.CursorStartPos.y;
    const float width = w->WorkRect.Max.x - left;

    // A click three quarters along asks for start + 0.75 of the duration.
    gui.MouseAt(int(left + 0.75f * width), int(top + 50));
    gui.Frame(draw);
    // Press and release get a frame each, since ImGui sees the mouse state once per frame.
    gui.MouseButton(true);
    gui.Frame(draw);
    gui.MouseButton(false);
    gui.Frame(draw);
    // The tolerance covers the cut to whole pixels: 100 seconds over a little less than 600 pixels
    // is about 0.17 seconds a pixel.
    EXPECT_NEAR(race.record->TakeRequestedPlaybackTime(), 10.0 + 75.0, 0.5);
    EXPECT_EQ(race.record->TakeRequestedPlaybackTime(), -1.0) << "taken once";

    struct KeyCase {
        int key;
        float viewStart, viewSpan;
    };
    // The rows build on one another: W widens the view by 1.2, S narrows it by 1 / 1.2 back to
    // about 1, D moves the start on by 0.1 and A moves it back to 0. Reordering them changes the
    // expected values.
    const KeyCase keys[] = {{'W', 0.0f, 1.2f}, {'S', 0.0f, 1.2f * 0.8333333f}, {'D', 0.1f, 1.0f}, {'A', 0.0f, 1.0f}};
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(char(k.key));
        gui.Renderer().InputLayer().Key(k.key, InputAction::Press);
        gui.Frame(draw);
        gui.Renderer().InputLayer().Key(k.key, InputAction::Release);
        gui.Frame(draw);
        EXPECT_NEAR(window->m_viewSpan, k.viewSpan, 1e-6f);
        EXPECT_NEAR(window->m_viewStart, k.viewStart, 1e-6f);
        // Takes out the rounding of 1.2 * 0.8333333, so the last two rows start from a span of
        // exactly 1.
        if (k.key == 'S') window->m_viewSpan = 1.0f;
    }

    // A record without duration draws no ruler, so a click asks for nothing.
    shown = still.record;
    gui.Frame(draw);
    gui.MouseButton(true);
    gui.Frame(draw);
    gui.MouseButton(false);
    gui.Frame(draw);
    EXPECT_EQ(still.record->TakeRequestedPlaybackTime(), -1.0);
}

}  // namespace
}  // namespace tavik::test
